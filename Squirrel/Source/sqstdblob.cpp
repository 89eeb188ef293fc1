// The blob library: `blob` (a growable byte buffer that is a `stream`) and the
// global byte-casting helpers.
#include "sqstdblob.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "sqstdstream.h"
#include "sqstdutils.h"

#define SQSTD_BLOB_TYPE_TAG (SQSTD_STREAM_TYPE_TAG | 0x00000002)

namespace {

constexpr int64_t kMaxBlobSize = std::numeric_limits<SQInteger>::max();

// The bytes of a blob and its read/write position (0 <= position <= size).
class SQBlob : public SQStream {
public:
    explicit SQBlob(SQInteger size) : data_(static_cast<size_t>(size), 0) {}

    SQInteger Read(void* buffer, SQInteger size) override
    {
        SQInteger n = std::clamp<SQInteger>(size, 0, Len() - position_);
        if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
        position_ += n;
        return n;
    }

    // Writing past the end grows the blob. The bytes may be the blob's own
    // (b.writeblob(b)): they are found again at their offset after the
    // growth moved them, and copied as they were before the write.
    SQInteger Write(const void* buffer, SQInteger size) override
    {
        if (size <= 0) return 0;
        int64_t end = static_cast<int64_t>(position_) + size;
        if (end > kMaxBlobSize) return 0;
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        const std::ptrdiff_t ownOffset = OffsetOf(bytes);
        if (end > Len()) data_.resize(static_cast<size_t>(end));
        if (ownOffset >= 0) bytes = data_.data() + ownOffset;
        std::memmove(data_.data() + position_, bytes, static_cast<size_t>(size));
        position_ = static_cast<SQInteger>(end);
        return size;
    }

    SQInteger Flush() override { return 0; }
    SQInteger Tell() override { return position_; }
    SQInteger Len() override { return static_cast<SQInteger>(data_.size()); }

    SQInteger Seek(SQInteger offset, SQInteger origin) override
    {
        int64_t base = 0;
        switch (origin) {
            case SQ_SEEK_SET:
                base = 0;
                break;
            case SQ_SEEK_CUR:
                base = position_;
                break;
            case SQ_SEEK_END:
                base = Len();
                break;
            default:
                return -1;
        }
        int64_t target = base + offset;
        if (target < 0 || target > Len()) return -1;
        position_ = static_cast<SQInteger>(target);
        return 0;
    }

    bool IsValid() override { return true; }
    bool EOS() override { return position_ == Len(); }

    void Resize(SQInteger size)
    {
        data_.resize(static_cast<size_t>(size), 0);
        position_ = std::min(position_, size);
    }

    // Reverses the bytes of every whole unit of `width` bytes; a shorter tail
    // is left as it is.
    void SwapUnits(size_t width)
    {
        for (size_t at = 0; at + width <= data_.size(); at += width) {
            std::reverse(data_.begin() + static_cast<std::ptrdiff_t>(at),
                         data_.begin() + static_cast<std::ptrdiff_t>(at + width));
        }
    }

    unsigned char* GetBuf() { return data_.data(); }
    unsigned char& At(SQInteger index) { return data_[static_cast<size_t>(index)]; }

private:
    // Where p lies in the blob's bytes, or -1 when it lies outside them.
    std::ptrdiff_t OffsetOf(const unsigned char* p) const
    {
        const auto address = reinterpret_cast<uintptr_t>(p);
        const auto start = reinterpret_cast<uintptr_t>(data_.data());
        if (data_.empty() || address < start || address >= start + data_.size()) return -1;
        return static_cast<std::ptrdiff_t>(address - start);
    }

    std::vector<unsigned char> data_;
    SQInteger position_ = 0;
};

SQUserPointer blobTag()
{
    return sqstd_numbertag(SQSTD_BLOB_TYPE_TAG);
}

SQInteger releaseBlob(SQUserPointer p, SQInteger)
{
    delete static_cast<SQStream*>(p);
    return 1;
}

// The blob at stack slot idx, or null with a script error set.
SQBlob* getBlob(HSQUIRRELVM v, SQInteger idx)
{
    SQUserPointer up = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, idx, &up, blobTag()))) return nullptr;
    if (up == nullptr) {
        sq_throwerror(v, "invalid blob");
        return nullptr;
    }
    return static_cast<SQBlob*>(static_cast<SQStream*>(up));
}

// Gives the instance at slot 1 a new blob. With `freeOld` a blob it already
// owned (a constructor called twice) is freed.
SQRESULT attachBlob(HSQUIRRELVM v, SQBlob* blob, bool freeOld)
{
    SQUserPointer old = nullptr;
    sq_getinstanceup(v, 1, &old, nullptr);
    if (SQ_FAILED(sq_setinstanceup(v, 1, static_cast<SQStream*>(blob)))) {
        delete blob;
        return SQ_ERROR;
    }
    sq_setreleasehook(v, 1, releaseBlob);
    if (freeOld && old != nullptr) delete static_cast<SQStream*>(old);
    return SQ_OK;
}

SQInteger blob_constructor(HSQUIRRELVM v)
{
    SQInteger size = 0;
    if (sq_gettop(v) > 1) sq_getinteger(v, 2, &size);
    if (size < 0) return sq_throwerror(v, "cannot create blob with negative size");
    SQBlob* blob = nullptr;
    try {
        blob = new SQBlob(size);
    } catch (const std::bad_alloc&) {
        return sq_throwerror(v, "out of memory");
    }
    return SQ_FAILED(attachBlob(v, blob, true)) ? SQ_ERROR : 0;
}

SQInteger blob_resize(HSQUIRRELVM v)
{
    SQBlob* self = getBlob(v, 1);
    if (self == nullptr) return SQ_ERROR;
    SQInteger size = 0;
    sq_getinteger(v, 2, &size);
    if (size < 0) return sq_throwerror(v, "negative size");
    try {
        self->Resize(size);
    } catch (const std::bad_alloc&) {
        return sq_throwerror(v, "out of memory");
    }
    return 0;
}

SQInteger blob_swap2(HSQUIRRELVM v)
{
    SQBlob* self = getBlob(v, 1);
    if (self == nullptr) return SQ_ERROR;
    self->SwapUnits(2);
    return 0;
}

SQInteger blob_swap4(HSQUIRRELVM v)
{
    SQBlob* self = getBlob(v, 1);
    if (self == nullptr) return SQ_ERROR;
    self->SwapUnits(4);
    return 0;
}

// b[i]: the byte at i as 0..255.
SQInteger blob__get(HSQUIRRELVM v)
{
    SQBlob* self = getBlob(v, 1);
    if (self == nullptr) return SQ_ERROR;
    SQInteger index = 0;
    sq_getinteger(v, 2, &index);
    if (index < 0 || index >= self->Len()) return sq_throwerror(v, "index out of range");
    sq_pushinteger(v, self->At(index));
    return 1;
}

// b[i] = value: stores the low byte; the expression's value is the whole value.
SQInteger blob__set(HSQUIRRELVM v)
{
    SQBlob* self = getBlob(v, 1);
    if (self == nullptr) return SQ_ERROR;
    SQInteger index = 0;
    SQInteger value = 0;
    sq_getinteger(v, 2, &index);
    sq_getinteger(v, 3, &value);
    if (index < 0 || index >= self->Len()) return sq_throwerror(v, "index out of range");
    self->At(index) = static_cast<unsigned char>(value & 0xFF);
    sq_push(v, 3);
    return 1;
}

// foreach over a blob visits the indexes 0 .. len-1.
SQInteger blob__nexti(HSQUIRRELVM v)
{
    SQBlob* self = getBlob(v, 1);
    if (self == nullptr) return SQ_ERROR;
    SQInteger next = 0;
    switch (sq_gettype(v, 2)) {
        case OT_NULL:
            next = 0;
            break;
        case OT_INTEGER: {
            SQInteger previous = 0;
            sq_getinteger(v, 2, &previous);
            next = previous + 1;
            break;
        }
        default:
            return sq_throwerror(v, "internal error (_nexti) wrong argument type");
    }
    if (next >= 0 && next < self->Len()) {
        sq_pushinteger(v, next);
    } else {
        sq_pushnull(v);
    }
    return 1;
}

SQInteger blob__typeof(HSQUIRRELVM v)
{
    sq_pushstring(v, "blob", -1);
    return 1;
}

// After `clone`, the copy gets bytes of its own (whatever user pointer the copy
// started with belongs to the original).
SQInteger blob__cloned(HSQUIRRELVM v)
{
    SQBlob* original = getBlob(v, 2);
    if (original == nullptr) return SQ_ERROR;
    SQBlob* copy = nullptr;
    try {
        copy = new SQBlob(*original);
    } catch (const std::bad_alloc&) {
        return sq_throwerror(v, "out of memory");
    }
    return SQ_FAILED(attachBlob(v, copy, false)) ? SQ_ERROR : 0;
}

const SQRegFunction blobMethods[] = {
    {"constructor", blob_constructor, -1, "xn"},
    {"resize", blob_resize, 2, "xn"},
    {"swap2", blob_swap2, 1, "x"},
    {"swap4", blob_swap4, 1, "x"},
    {"_set", blob__set, 3, "xnn"},
    {"_get", blob__get, 2, "xn"},
    {"_typeof", blob__typeof, 1, "x"},
    {"_nexti", blob__nexti, 2, "x"},
    {"_cloned", blob__cloned, 2, "xx"},
    {nullptr, nullptr, 0, nullptr},
};

uint32_t swapBytes32(uint32_t x)
{
    return (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
}

// casti2f(i): the float with the integer's bit pattern.
SQInteger bloblib_casti2f(HSQUIRRELVM v)
{
    SQInteger i = 0;
    sq_getinteger(v, 2, &i);
    SQFloat f;
    std::memcpy(&f, &i, sizeof f);
    sq_pushfloat(v, f);
    return 1;
}

// castf2i(f): the integer with the float's bit pattern.
SQInteger bloblib_castf2i(HSQUIRRELVM v)
{
    SQFloat f = 0;
    sq_getfloat(v, 2, &f);
    SQInteger i;
    std::memcpy(&i, &f, sizeof i);
    sq_pushinteger(v, i);
    return 1;
}

// swap2(i): the low 16 bits with their two bytes exchanged (0x1234 -> 0x3412).
SQInteger bloblib_swap2(HSQUIRRELVM v)
{
    SQInteger i = 0;
    sq_getinteger(v, 2, &i);
    uint32_t x = static_cast<uint32_t>(i) & 0xFFFFu;
    sq_pushinteger(v, static_cast<SQInteger>(((x << 8) | (x >> 8)) & 0xFFFFu));
    return 1;
}

SQInteger bloblib_swap4(HSQUIRRELVM v)
{
    SQInteger i = 0;
    sq_getinteger(v, 2, &i);
    sq_pushinteger(v, static_cast<SQInteger>(swapBytes32(static_cast<uint32_t>(i))));
    return 1;
}

SQInteger bloblib_swapfloat(HSQUIRRELVM v)
{
    SQFloat f = 0;
    sq_getfloat(v, 2, &f);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits = swapBytes32(bits);
    std::memcpy(&f, &bits, sizeof f);
    sq_pushfloat(v, f);
    return 1;
}

const SQRegFunction blobGlobals[] = {
    {"casti2f", bloblib_casti2f, 2, ".n"},     {"castf2i", bloblib_castf2i, 2, ".n"},
    {"swap2", bloblib_swap2, 2, ".n"},         {"swap4", bloblib_swap4, 2, ".n"},
    {"swapfloat", bloblib_swapfloat, 2, ".n"}, {nullptr, nullptr, 0, nullptr},
};

}  // namespace

SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size)
{
    SQInteger top = sq_gettop(v);
    sq_pushregistrytable(v);
    sq_pushstring(v, "std_blob", -1);
    if (SQ_SUCCEEDED(sq_rawget(v, -2))) {
        sq_remove(v, -2);
        sq_pushroottable(v);
        sq_pushinteger(v, size);
        if (SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse))) {
            sq_remove(v, -2);
            SQBlob* blob = getBlob(v, -1);
            if (blob != nullptr) return blob->GetBuf();
        }
    }
    sq_settop(v, top);
    return nullptr;
}

SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer* ptr)
{
    SQBlob* blob = getBlob(v, idx);
    if (blob == nullptr) return SQ_ERROR;
    *ptr = blob->GetBuf();
    return SQ_OK;
}

SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx)
{
    SQBlob* blob = getBlob(v, idx);
    return blob == nullptr ? -1 : blob->Len();
}

SQRESULT sqstd_register_bloblib(HSQUIRRELVM v)
{
    return sqstd_declarestream(v, "blob", blobTag(), "std_blob", blobMethods, blobGlobals);
}
