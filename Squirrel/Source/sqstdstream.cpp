// Script methods of the `stream` base class. Numbers are read and written
// little-endian, byte by byte, whatever the host's byte order.
#include "sqstdstream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "sqstdblob.h"
#include "sqstdutils.h"

namespace {

// stream_readblob grows its buffer by at most this much per read: a request for 150000 bytes is
// read as 65536, 65536 and 18928.
constexpr SQInteger kReadChunk = 64 * 1024;

SQRESULT ioError(HSQUIRRELVM v)
{
    return sq_throwerror(v, "io error");
}

// All or nothing: a short read raises the error even when some bytes arrived, and the position is
// not moved back over those bytes.
SQRESULT readBytes(HSQUIRRELVM v, SQStream* stream, unsigned char* bytes, SQInteger size)
{
    return stream->Read(bytes, size) == size ? SQ_OK : ioError(v);
}

// The last byte is taken first, so 34 12 (hex) becomes 0x12 and then 0x1234. The accumulator has
// 32 bits, so size must not exceed 4. The result is unsigned; callers that want a sign narrow it
// themselves.
uint32_t littleEndian(const unsigned char* bytes, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// Bytes of the value above size are dropped. A size over 8 would shift a 64-bit value by 64 or
// more, which is undefined.
void toLittleEndian(uint64_t value, unsigned char* bytes, int size)
{
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// readblob(n): a new blob with up to n bytes from the current position. The
// bytes are read in chunks so that a large n costs only what the stream holds.
SQInteger stream_readblob(HSQUIRRELVM v)
{
    SQStream* self = nullptr;
    if (SQ_FAILED(sqstd_getstream(v, self))) return SQ_ERROR;
    SQInteger size = 0;
    // The result goes unchecked because the "xn" mask in streamMethods asks for a number in slot
    // 2.
    sq_getinteger(v, 2, &size);
    if (size < 0) return sq_throwerror(v, "invalid size");
    std::vector<unsigned char> data;
    while (static_cast<SQInteger>(data.size()) < size) {
        SQInteger want = std::min<SQInteger>(kReadChunk, size - static_cast<SQInteger>(data.size()));
        size_t at = data.size();
        data.resize(at + want);
        SQInteger got = self->Read(data.data() + at, want);
        // The buffer was enlarged before the read, so it is cut back to what arrived. A negative
        // result counts as nothing read; without the max it would eat into earlier chunks.
        data.resize(at + std::max<SQInteger>(got, 0));
        // A short read ends the loop without an error, and the bytes gathered so far still become
        // the blob.
        if (got < want) break;
    }
    // A size of 0 also ends here, since the loop never runs.
    if (data.empty()) return sq_throwerror(v, "no data left to read");
    // The new blob is left on the stack as the return value; the pointer is to its storage, still
    // to be filled.
    SQUserPointer blob = sqstd_createblob(v, static_cast<SQInteger>(data.size()));
    if (blob == nullptr) return SQ_ERROR;
    std::memcpy(blob, data.data(), data.size());
    return 1;
}

// readn(format): one number; the format is a character code.
SQInteger stream_readn(HSQUIRRELVM v)
{
    SQStream* self = nullptr;
    if (SQ_FAILED(sqstd_getstream(v, self))) return SQ_ERROR;
    SQInteger format = 0;
    sq_getinteger(v, 2, &format);
    unsigned char bytes[8] = {};
    switch (format) {
        case 'l':
        case 'i':
            if (SQ_FAILED(readBytes(v, self, bytes, 4))) return SQ_ERROR;
            sq_pushinteger(v, static_cast<SQInteger>(littleEndian(bytes, 4)));
            break;
        case 's':
            if (SQ_FAILED(readBytes(v, self, bytes, 2))) return SQ_ERROR;
            // The int16_t cast brings back the sign: bytes FE FF give -2 here, but 65534 under
            // 'w'. 'c' and 'b' differ in the same way for one byte.
            sq_pushinteger(v, static_cast<int16_t>(littleEndian(bytes, 2)));
            break;
        case 'w':
            if (SQ_FAILED(readBytes(v, self, bytes, 2))) return SQ_ERROR;
            sq_pushinteger(v, static_cast<SQInteger>(littleEndian(bytes, 2)));
            break;
        case 'c':
            if (SQ_FAILED(readBytes(v, self, bytes, 1))) return SQ_ERROR;
            sq_pushinteger(v, static_cast<int8_t>(bytes[0]));
            break;
        case 'b':
            if (SQ_FAILED(readBytes(v, self, bytes, 1))) return SQ_ERROR;
            sq_pushinteger(v, bytes[0]);
            break;
        case 'f': {
            if (SQ_FAILED(readBytes(v, self, bytes, 4))) return SQ_ERROR;
            uint32_t bits = littleEndian(bytes, 4);
            float f;
            // Copies the bit pattern rather than converting the number: 0x3F800000 becomes 1.0,
            // not 1065353216.
            std::memcpy(&f, &bits, 4);
            sq_pushfloat(v, f);
            break;
        }
        case 'd': {
            if (SQ_FAILED(readBytes(v, self, bytes, 8))) return SQ_ERROR;
            // Built from two halves because littleEndian holds only 32 bits. The high half must be
            // widened before the shift, or its bits would be lost.
            uint64_t bits =
                (static_cast<uint64_t>(littleEndian(bytes + 4, 4)) << 32) | littleEndian(bytes, 4);
            double d;
            std::memcpy(&d, &bits, 8);
            sq_pushfloat(v, static_cast<SQFloat>(d));
            break;
        }
        default:
            return sq_throwerror(v, "invalid format");
    }
    return 1;
}

// writen(value, format): one number; integers are cut to the format's width.
SQInteger stream_writen(HSQUIRRELVM v)
{
    SQStream* self = nullptr;
    if (SQ_FAILED(sqstd_getstream(v, self))) return SQ_ERROR;
    SQInteger format = 0;
    sq_getinteger(v, 3, &format);
    SQInteger i = 0;
    SQFloat f = 0;
    // The value is fetched as both integer and float before the format is looked at; each case
    // uses the one it needs. So 2.7 written as 'i' is stored as 2.
    sq_getinteger(v, 2, &i);
    sq_getfloat(v, 2, &f);
    unsigned char bytes[8] = {};
    int size = 0;
    switch (format) {
        case 'l':
        case 'i':
            size = 4;
            toLittleEndian(static_cast<uint32_t>(i), bytes, size);
            break;
        case 's':
        case 'w':
            size = 2;
            // Signed and unsigned formats share a case because the low bytes are the same. 70000
            // is 0x11170, so 70 11 is written, which 'w' reads back as 4464.
            toLittleEndian(static_cast<uint32_t>(i), bytes, size);
            break;
        case 'c':
        case 'b':
            size = 1;
            toLittleEndian(static_cast<uint32_t>(i), bytes, size);
            break;
        case 'f': {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            size = 4;
            toLittleEndian(bits, bytes, size);
            break;
        }
        case 'd': {
            // Widened first so that eight bytes are written, matching what readn takes for 'd'.
            double d = f;
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            size = 8;
            toLittleEndian(bits, bytes, size);
            break;
        }
        default:
            return sq_throwerror(v, "invalid format");
    }
    if (self->Write(bytes, size) != size) return ioError(v);
    return 0;
}

// writeblob(blob): appends the other blob's bytes; returns the count.
SQInteger stream_writeblob(HSQUIRRELVM v)
{
    SQStream* self = nullptr;
    if (SQ_FAILED(sqstd_getstream(v, self))) return SQ_ERROR;
    SQUserPointer data = nullptr;
    // The "xx" mask lets any instance through; this call is what turns away those that are not
    // blobs.
    if (SQ_FAILED(sqstd_getblob(v, 2, &data))) return sq_throwerror(v, "invalid parameter");
    SQInteger size = sqstd_getblobsize(v, 2);
    // An empty blob skips the write and returns 0 as its count.
    if (size > 0 && self->Write(data, size) != size) return ioError(v);
    sq_pushinteger(v, size);
    return 1;
}

// seek(offset [, origin]): origin 'b' (start, default), 'c' (current), 'e' (end).
SQInteger stream_seek(HSQUIRRELVM v)
{
    SQStream* self = nullptr;
    if (SQ_FAILED(sqstd_getstream(v, self))) return SQ_ERROR;
    SQInteger offset = 0;
    sq_getinteger(v, 2, &offset);
    SQInteger origin = 'b';
    if (sq_gettop(v) > 2) sq_getinteger(v, 3, &origin);
    SQInteger seekOrigin = SQ_SEEK_SET;
    switch (origin) {
        case 'b':
            seekOrigin = SQ_SEEK_SET;
            break;
        case 'c':
            seekOrigin = SQ_SEEK_CUR;
            break;
        case 'e':
            seekOrigin = SQ_SEEK_END;
            break;
        default:
            return sq_throwerror(v, "invalid origin");
    }
    // The stream's own result is handed to the script as it is; a failed seek raises no error
    // here.
    sq_pushinteger(v, self->Seek(offset, seekOrigin));
    return 1;
}

SQInteger stream_tell(HSQUIRRELVM v)
{
    SQStream* self = nullptr;
    if (SQ_FAILED(sqstd_getstream(v, self))) return SQ_ERROR;
    sq_pushinteger(v, self->Tell());
    return 1;
}

SQInteger stream_len(HSQUIRRELVM v)
{
    SQStream* self = nullptr;
    if (SQ_FAILED(sqstd_getstream(v, self))) return SQ_ERROR;
    sq_pushinteger(v, self->Len());
    return 1;
}

// Returns 1 when the stream's Flush gives 0, and null otherwise, so a script can test the result
// as a condition.
SQInteger stream_flush(HSQUIRRELVM v)
{
    SQStream* self = nullptr;
    if (SQ_FAILED(sqstd_getstream(v, self))) return SQ_ERROR;
    if (self->Flush() == 0) {
        sq_pushinteger(v, 1);
    } else {
        sq_pushnull(v);
    }
    return 1;
}

SQInteger stream_eos(HSQUIRRELVM v)
{
    SQStream* self = nullptr;
    if (SQ_FAILED(sqstd_getstream(v, self))) return SQ_ERROR;
    if (self->EOS()) {
        sq_pushinteger(v, 1);
    } else {
        sq_pushnull(v);
    }
    return 1;
}

// A negative count is a minimum that includes `this`, so seek may leave out its origin. The null
// name ends the list.
const SQRegFunction streamMethods[] = {
    {"readblob", stream_readblob, 2, "xn"},
    {"readn", stream_readn, 2, "xn"},
    {"writeblob", stream_writeblob, -2, "xx"},
    {"writen", stream_writen, 3, "xnn"},
    {"seek", stream_seek, -2, "xnn"},
    {"tell", stream_tell, 1, "x"},
    {"len", stream_len, 1, "x"},
    {"eos", stream_eos, 1, "x"},
    {"flush", stream_flush, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

// Leaves the `stream` class on the top of the stack, creating it (in the
// registry and as the root-table slot "stream") the first time.
void pushStreamClass(HSQUIRRELVM v)
{
    sq_pushregistrytable(v);
    sq_pushstring(v, "std_stream", -1);
    if (SQ_SUCCEEDED(sq_rawget(v, -2))) {
        sq_remove(v, -2);
        return;
    }
    // The key is pushed again because the failed lookup consumed the first one.
    sq_pushstring(v, "std_stream", -1);
    sq_newclass(v, SQFalse);
    // sqstd_getstream asks for this same tag, and the check also accepts instances of derived
    // classes, so these methods work on them.
    sq_settypetag(v, -1, sqstd_numbertag(SQSTD_STREAM_TYPE_TAG));
    sqstd_registerfunctions(v, streamMethods);
    sq_newslot(v, -3, SQFalse);

    sq_pushroottable(v);
    sq_pushstring(v, "stream", -1);
    sq_pushstring(v, "std_stream", -1);
    // At this point the stack holds the registry, the root table, "stream" and the lookup key,
    // which puts the registry at -4.
    sq_rawget(v, -4);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);

    sq_pushstring(v, "std_stream", -1);
    sq_rawget(v, -2);
    sq_remove(v, -2);
}

}  // namespace

SQRESULT sqstd_getstream(HSQUIRRELVM v, SQStream*& stream)
{
    SQUserPointer up = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &up, sqstd_numbertag(SQSTD_STREAM_TYPE_TAG)))) return SQ_ERROR;
    // The cast from void* adjusts nothing, so the pointer stored in an instance must have been an
    // SQStream* when it was set.
    stream = static_cast<SQStream*>(up);
    // The null test must come first, as IsValid is called through the pointer.
    if (stream == nullptr || !stream->IsValid()) return sq_throwerror(v, "the stream is invalid");
    return SQ_OK;
}

SQRESULT sqstd_declarestream(HSQUIRRELVM v, const SQChar* name, SQUserPointer typetag, const SQChar* regName,
                             const SQRegFunction* methods, const SQRegFunction* globals)
{
    if (sq_gettype(v, -1) != OT_TABLE) return sq_throwerror(v, "table expected");
    SQInteger top = sq_gettop(v);

    sq_pushregistrytable(v);
    sq_pushstring(v, regName, -1);
    // Adds exactly one value, the base class, which sq_newclass then consumes. The new class thus
    // ends up right above regName, ready for sq_newslot.
    pushStreamClass(v);
    sq_newclass(v, SQTrue);
    sq_settypetag(v, -1, typetag);
    sqstd_registerfunctions(v, methods);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);

    sq_pushstring(v, name, -1);
    sq_pushregistrytable(v);
    sq_pushstring(v, regName, -1);
    sq_rawget(v, -2);
    // Removing the registry leaves name and class directly above the caller's table, which is then
    // at -3.
    sq_remove(v, -2);
    sq_newslot(v, -3, SQFalse);

    // The caller's table is on top again here, so the globals land in it.
    if (globals != nullptr) sqstd_registerfunctions(v, globals);
    sq_settop(v, top);
    return SQ_OK;
}
