/*
 * Loads a precompiled script from memory. loadScriptPackage checks the header's offsets against
 * the size, turns the constants into slots of the object at stack position 1, and then lets the
 * machine read the closure through readFromByteReader. The caller must put that object in place
 * first. A failure restores the stack height, but slots already made stay in the object.
 */
#include "Script/ScriptPackage.h"

#include <bit>
#include <cstring>

#include "ByteIO/CByteReader.h"

namespace Vaskel {

namespace {

constexpr uint32_t kNullTag = 0x01000001;
constexpr uint32_t kIntegerTag = 0x05000002;
constexpr uint32_t kFloatTag = 0x05000004;
constexpr uint32_t kStringTag = 0x08000010;

// A text of `length` bytes that ends with its terminating zero (and has no
// earlier one); the reader moves past it. Null when it is not one.
const char* readText(ByteIO::CByteReader& reader, uint32_t length)
{
    // The length counts the terminating zero, so "ab" has length 3 and an empty text has length 1;
    // length 0 is refused.
    if (length == 0 || !reader.fits(length)) return nullptr;
    const auto bytes = reader.view(length);
    const char* text = reinterpret_cast<const char*>(bytes.data());
    if (text[length - 1] != '\0' || std::memchr(text, '\0', length - 1)) return nullptr;
    return text;
}

// One constant: name, tag, payload. A known value becomes a slot of the
// object at stack position 1 (a refused slot is dropped). False when malformed.
bool readConstant(HSQUIRRELVM v, ByteIO::CByteReader& reader)
{
    // The name's length takes 16 bits, a string value's 32.
    const uint32_t nameLength = reader.u16();
    const char* name = reader ? readText(reader, nameLength) : nullptr;
    const uint32_t tag = reader.u32();
    if (!name || !reader) return false;
    SQInteger top = sq_gettop(v);
    sq_pushstring(v, name, -1);
    switch (tag) {
        case kNullTag:
            sq_pushnull(v);
            break;
        case kIntegerTag:
        case kFloatTag: {
            const uint32_t bits = reader.u32();
            // The name is already pushed here, so a failure has to drop it.
            if (!reader) return sq_settop(v, top), false;
            if (tag == kIntegerTag)
                sq_pushinteger(v, static_cast<SQInteger>(bits));
            else
                sq_pushfloat(v, std::bit_cast<float>(bits));
            break;
        }
        case kStringTag: {
            const uint32_t length = reader.u32();
            const char* text = reader ? readText(reader, length) : nullptr;
            if (!text) return sq_settop(v, top), false;
            sq_pushstring(v, text, -1);
            break;
        }
        default:
            sq_settop(v, top);
            // Nothing after the tag is consumed, so the next constant is read from right here.
            return true;  // unknown kind: name and tag only
    }
    sq_newslot(v, 1, SQFalse);
    sq_settop(v, top);
    return true;
}

}  // namespace

SQInteger readFromByteReader(SQUserPointer reader, SQUserPointer destination, SQInteger size)
{
    // A negative size would become a huge one in the cast below.
    if (size <= 0) return 0;
    auto* bytes = static_cast<ByteIO::CByteReader*>(reader);
    return bytes->bytes(destination, static_cast<std::size_t>(size)) ? size : 0;
}

bool isScriptPackage(const uint8_t* data, std::size_t size)
{
    // The size is tested first, so memcmp never reads beyond short data.
    return size >= 4 && std::memcmp(data, "SCRP", 4) == 0;
}

int loadScriptPackage(HSQUIRRELVM v, const uint8_t* data, std::size_t size)
{
    if (!isScriptPackage(data, size) || size < SScriptPackageHeader::kSize) return -1;
    ByteIO::CByteReader headerReader(data, size);
    headerReader.skip(4);  // the magic
    SScriptPackageHeader header;
    header.bytecodeOffset = headerReader.u32();
    header.bytecodeSize = headerReader.u32();
    header.constantsOffset = headerReader.u32();
    // The sum is made in 64 bits: in 32 bits, offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10
    // and pass.
    if (header.constantsOffset > size || uint64_t(header.bytecodeOffset) + header.bytecodeSize > size)
        return -1;

    SQInteger top = sq_gettop(v);
    ByteIO::CByteReader constants(data + header.constantsOffset, size - header.constantsOffset);
    const uint32_t count = constants.u32();
    if (!constants) return -1;
    // A count larger than the data ends with -1 once the reader runs out. From 0x80000000 on it
    // turns negative and no constant is read.
    for (int32_t i = 0; i < static_cast<int32_t>(count); ++i) {
        if (!readConstant(v, constants)) {
            sq_settop(v, top);
            return -1;
        }
    }
    // This reader covers only the stated bytecode size, so a longer stream runs out instead of
    // reading on into other parts of the package.
    ByteIO::CByteReader bytecode(data + header.bytecodeOffset, header.bytecodeSize);
    if (SQ_FAILED(sq_readclosure(v, readFromByteReader, &bytecode))) {
        sq_settop(v, top);
        return -1;
    }
    return 0;
}

}  // namespace Vaskel
