#include "Script/ScriptPackage.h"

#include <algorithm>
#include <cstring>

namespace Vaskel {

namespace {

constexpr uint32_t kNullTag = 0x01000001;
constexpr uint32_t kIntegerTag = 0x05000002;
constexpr uint32_t kFloatTag = 0x05000004;
constexpr uint32_t kStringTag = 0x08000010;

bool readBytes(SMemoryReader& reader, void* destination, std::size_t size)
{
    return readFromMemory(&reader, destination, static_cast<SQInteger>(size)) == static_cast<SQInteger>(size);
}

bool readU16(SMemoryReader& reader, uint32_t& value)
{
    uint8_t bytes[2];
    if (!readBytes(reader, bytes, sizeof bytes)) return false;
    value = bytes[0] | (bytes[1] << 8);
    return true;
}

bool readU32(SMemoryReader& reader, uint32_t& value)
{
    uint8_t bytes[4];
    if (!readBytes(reader, bytes, sizeof bytes)) return false;
    value =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

uint32_t u32At(const uint8_t* data)
{
    return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
}

// A text of `length` bytes that ends with its terminating zero (and has no
// earlier one); the reader moves past it. Null when it is not one.
const char* readText(SMemoryReader& reader, uint32_t length)
{
    if (length == 0 || length > reader.remaining) return nullptr;
    const char* text = reinterpret_cast<const char*>(reader.cursor);
    if (text[length - 1] != '\0' || std::memchr(text, '\0', length - 1)) return nullptr;
    reader.cursor += length;
    reader.remaining -= length;
    return text;
}

// One constant: name, tag, payload. A known value becomes a slot of the
// object at stack position 1 (a refused slot is dropped). False when malformed.
bool readConstant(HSQUIRRELVM v, SMemoryReader& reader)
{
    uint32_t nameLength = 0;
    uint32_t tag = 0;
    if (!readU16(reader, nameLength)) return false;
    const char* name = readText(reader, nameLength);
    if (!name || !readU32(reader, tag)) return false;
    SQInteger top = sq_gettop(v);
    sq_pushstring(v, name, -1);
    switch (tag) {
        case kNullTag:
            sq_pushnull(v);
            break;
        case kIntegerTag:
        case kFloatTag: {
            uint32_t bits = 0;
            if (!readU32(reader, bits)) return sq_settop(v, top), false;
            if (tag == kIntegerTag) {
                sq_pushinteger(v, static_cast<SQInteger>(bits));
            } else {
                float value;
                std::memcpy(&value, &bits, sizeof value);
                sq_pushfloat(v, value);
            }
            break;
        }
        case kStringTag: {
            uint32_t length = 0;
            const char* text = readU32(reader, length) ? readText(reader, length) : nullptr;
            if (!text) return sq_settop(v, top), false;
            sq_pushstring(v, text, -1);
            break;
        }
        default:
            sq_settop(v, top);
            return true;  // unknown kind: name and tag only
    }
    sq_newslot(v, 1, SQFalse);
    sq_settop(v, top);
    return true;
}

}  // namespace

SQInteger readFromMemory(SQUserPointer reader, SQUserPointer destination, SQInteger size)
{
    auto* memory = static_cast<SMemoryReader*>(reader);
    if (size <= 0) return 0;
    uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(size), memory->remaining);
    std::memcpy(destination, memory->cursor, count);
    memory->cursor += count;
    memory->remaining -= count;
    return static_cast<SQInteger>(count);
}

bool isScriptPackage(const uint8_t* data, std::size_t size)
{
    return size >= 4 && std::memcmp(data, "SCRP", 4) == 0;
}

int loadScriptPackage(HSQUIRRELVM v, const uint8_t* data, std::size_t size)
{
    if (!isScriptPackage(data, size) || size < SScriptPackageHeader::kSize) return -1;
    SScriptPackageHeader header;
    header.bytecodeOffset = u32At(data + 4);
    header.bytecodeSize = u32At(data + 8);
    header.constantsOffset = u32At(data + 12);
    if (header.constantsOffset > size || uint64_t(header.bytecodeOffset) + header.bytecodeSize > size)
        return -1;

    SQInteger top = sq_gettop(v);
    SMemoryReader constants{data + header.constantsOffset, size - header.constantsOffset};
    uint32_t count = 0;
    if (!readU32(constants, count)) return -1;
    for (int32_t i = 0; i < static_cast<int32_t>(count); ++i) {
        if (!readConstant(v, constants)) {
            sq_settop(v, top);
            return -1;
        }
    }
    SMemoryReader bytecode{data + header.bytecodeOffset, header.bytecodeSize};
    if (SQ_FAILED(sq_readclosure(v, readFromMemory, &bytecode))) {
        sq_settop(v, top);
        return -1;
    }
    return 0;
}

}  // namespace Vaskel
