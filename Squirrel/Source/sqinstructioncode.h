// The stored form of an instruction, shared by the closure stream and the
// object parts a host saves: the 32-bit argument (little-endian), then the
// opcode and the three one-byte arguments, 8 bytes in all.
#pragma once

#include "ByteIO/CByteReader.h"
#include "ByteIO/CByteWriter.h"
#include "sqobjectparts.h"
#include "sqpcheader.h"
// after the common header, which it needs
#include "sqopcodes.h"

// The public header states the size for hosts; the encoding below must match it.
static_assert(SQ_INSTRUCTION_BYTES == 4 + 4 * sizeof(unsigned char));

inline bool sq_writeinstruction(ByteIO::CByteWriter& out, const SQInstruction& in)
{
    out.i32(in._arg1);
    out.u8(in.op);
    out.u8(in._arg0);
    out.u8(in._arg2);
    out.u8(in._arg3);
    return out.ok();
}

inline bool sq_readinstruction(ByteIO::CByteReader& in, SQInstruction& out)
{
    out._arg1 = in.i32();
    out.op = in.u8();
    out._arg0 = in.u8();
    out._arg2 = in.u8();
    out._arg3 = in.u8();
    return in.ok();
}
