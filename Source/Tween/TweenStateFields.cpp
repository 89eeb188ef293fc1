/*
 * Stores record fields as a check word followed by 32-bit words. The integer and float overloads
 * convert and pass through the uint32_t ones, which handle the check word for them; a vector has
 * one check word before its three floats.
 */
#include "Tween/TweenStateFields.h"

#include <bit>

#include "App/SStateRecord.h"
#include "App/StateValues.h"

namespace Vaskel::TweenStateFields {

namespace {

bool writeFloat(CFile& file, float value)
{
    return writeU32(file, std::bit_cast<uint32_t>(value)) == 1;
}

bool readFloat(CFile& file, float& value)
{
    uint32_t bits = 0;
    if (!readU32(file, bits)) return false;
    value = std::bit_cast<float>(bits);
    return true;
}

}  // namespace

bool put(CFile& file, uint32_t value)
{
    SStateRecord::putCheckWord(file);
    return writeU32(file, value) == 1;
}

bool put(CFile& file, int32_t value)
{
    // The cast keeps the bits: -1 is stored as 0xFFFFFFFF and get turns it back into -1.
    return put(file, static_cast<uint32_t>(value));
}

bool put(CFile& file, float value)
{
    // A bit copy, not a conversion: 1.0f is stored as 0x3F800000, so fractions survive exactly.
    return put(file, std::bit_cast<uint32_t>(value));
}

bool put(CFile& file, const Vurne::Vector3D& value)
{
    SStateRecord::putCheckWord(file);
    // Stops at the first component that fails.
    return writeFloat(file, value.x) && writeFloat(file, value.y) && writeFloat(file, value.z);
}

bool get(CFile& file, uint32_t& value)
{
    uint32_t word = 0;
    if (!SStateRecord::expectCheckWord(file) || !readU32(file, word)) return false;
    value = word;
    return true;
}

bool get(CFile& file, int32_t& value)
{
    uint32_t word = 0;
    if (!get(file, word)) return false;
    value = static_cast<int32_t>(word);
    return true;
}

bool get(CFile& file, float& value)
{
    uint32_t word = 0;
    if (!get(file, word)) return false;
    value = std::bit_cast<float>(word);
    return true;
}

bool get(CFile& file, Vurne::Vector3D& value)
{
    // Collected in a local so that a failure at z doesn't leave the caller with a new x and y.
    Vurne::Vector3D read;
    if (!SStateRecord::expectCheckWord(file)) return false;
    if (!readFloat(file, read.x) || !readFloat(file, read.y) || !readFloat(file, read.z)) return false;
    value = read;
    return true;
}

}  // namespace Vaskel::TweenStateFields
