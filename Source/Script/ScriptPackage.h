#pragma once
// Precompiled script packages ("SCRP"): a 16-byte header (magic, bytecode
// offset, bytecode size, constants offset; little-endian), a constants block
// whose entries become slots of the object at stack position 1, and a closure
// stream. Every offset, size and length is checked against the data; a
// malformed package gives -1 and its closure is never made. The closure
// reader verifies every prototype, so no unchecked bytecode runs.
#include <cstddef>
#include <cstdint>

#include "squirrel.h"

namespace Vaskel {

struct SScriptPackageHeader {
    static constexpr std::size_t kSize = 16;
    uint32_t bytecodeOffset = 0;
    uint32_t bytecodeSize = 0;
    uint32_t constantsOffset = 0;
};

// An SQREADFUNC over a ByteIO::CByteReader: copies `size` bytes and gives
// `size`, or 0 when fewer are left.
SQInteger readFromByteReader(SQUserPointer reader, SQUserPointer destination, SQInteger size);

bool isScriptPackage(const uint8_t* data, std::size_t size);
// Defines the constants and leaves the package's closure on the stack top.
// 0, or -1 for a malformed package (the stack is then as before).
int loadScriptPackage(HSQUIRRELVM v, const uint8_t* data, std::size_t size);

}  // namespace Vaskel
