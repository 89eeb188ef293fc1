#pragma once
// Reads fixed-width little-endian fields from a byte span or from a stream.
//
// Every read either moves the whole field or fails. A failure is sticky: the
// reader stays failed, later reads return zero and move nothing, so a decoder
// can read a whole record and check `ok()` once at the end. Over a span the
// reader never touches a byte past the end; over a stream it never asks the
// source for more than the field it reads.
//
// Counts read from a file are checked with `fits()` before anything is
// allocated for them, so a corrupt count fails instead of asking for gigabytes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace ByteIO {

// A stream to read from: copies up to `size` bytes to `buffer` and returns
// how many it copied; 0 means the end of the stream or an error.
using PullSource = std::function<std::size_t(void* buffer, std::size_t size)>;

class CByteReader {
public:
    // The length of a stream whose size is not known beforehand.
    static constexpr std::uint64_t kUnknownSize = std::numeric_limits<std::uint64_t>::max();

    explicit CByteReader(std::span<const std::uint8_t> bytes) : m_data(bytes.data()), m_size(bytes.size()) {}
    CByteReader(const void* data, std::size_t size)
        : m_data(static_cast<const std::uint8_t*>(data)), m_size(size)
    {
    }
    // `size` is the count of bytes the stream still holds, when known: it
    // bounds the reads and makes `fits()` meaningful.
    explicit CByteReader(PullSource source, std::uint64_t size = kUnknownSize)
        : m_source(std::move(source)), m_size(size)
    {
    }

    bool ok() const { return !m_failed; }
    bool failed() const { return m_failed; }
    explicit operator bool() const { return !m_failed; }
    // Marks the input as bad, e.g. when a decoded value is out of range.
    void fail() { m_failed = true; }

    // Bytes consumed so far.
    std::uint64_t position() const { return m_position; }
    bool knowsSize() const { return m_size != kUnknownSize; }
    // Bytes left before the end; kUnknownSize for a stream of unknown length.
    std::uint64_t remaining() const { return knowsSize() ? m_size - m_position : kUnknownSize; }
    bool atEnd() const { return knowsSize() && m_position == m_size; }

    std::uint8_t u8() { return readInteger<std::uint8_t>(); }
    std::uint16_t u16() { return readInteger<std::uint16_t>(); }
    std::uint32_t u32() { return readInteger<std::uint32_t>(); }
    std::uint64_t u64() { return readInteger<std::uint64_t>(); }
    std::int8_t i8() { return readInteger<std::int8_t>(); }
    std::int16_t i16() { return readInteger<std::int16_t>(); }
    std::int32_t i32() { return readInteger<std::int32_t>(); }
    std::int64_t i64() { return readInteger<std::int64_t>(); }
    float f32() { return std::bit_cast<float>(u32()); }
    double f64() { return std::bit_cast<double>(u64()); }

    // The same reads into a variable, returning whether the reader is still
    // good: `if (!reader.read(count)) return false;`.
    template <typename T>
    bool read(T& value)
    {
        if constexpr (std::is_same_v<T, float>)
            value = f32();
        else if constexpr (std::is_same_v<T, double>)
            value = f64();
        else {
            static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "fixed-width integer or float");
            value = readInteger<T>();
        }
        return ok();
    }

    // Copies `size` raw bytes; on failure `buffer` is zeroed.
    bool bytes(void* buffer, std::size_t size)
    {
        if (size == 0) return ok();
        if (!take(buffer, size)) {
            std::memset(buffer, 0, size);
            return false;
        }
        return true;
    }

    // `size` raw bytes as a vector, checked against the bytes left before it
    // is allocated; empty on failure.
    std::vector<std::uint8_t> bytes(std::size_t size)
    {
        if (!fits(size)) return {};
        std::vector<std::uint8_t> out(size);
        if (!bytes(out.data(), size)) return {};
        return out;
    }

    // `size` raw bytes as a string (no terminator expected), checked like bytes().
    std::string text(std::size_t size)
    {
        if (!fits(size)) return {};
        std::string out(size, '\0');
        if (!bytes(out.data(), size)) return {};
        return out;
    }

    // The next `size` bytes of a span without copying; empty on failure. A
    // stream cannot lend its bytes, so there this fails.
    std::span<const std::uint8_t> view(std::size_t size)
    {
        if (m_source || !fits(size)) {
            m_failed = true;
            return {};
        }
        const std::span<const std::uint8_t> out(m_data + m_position, size);
        m_position += size;
        return out;
    }

    bool skip(std::uint64_t size)
    {
        if (m_failed) return false;
        if (size > remaining()) return failWith();
        if (!m_source) {
            m_position += size;
            return true;
        }
        std::uint8_t scratch[256];
        while (size > 0) {
            const std::size_t chunk =
                size < sizeof(scratch) ? static_cast<std::size_t>(size) : sizeof(scratch);
            if (!take(scratch, chunk)) return false;
            size -= chunk;
        }
        return true;
    }

    // Whether `count` elements of `elementSize` bytes each fit in the bytes
    // left. When they do not, the reader fails. A stream of unknown length
    // passes every count whose byte size does not overflow: read such a
    // stream element by element.
    bool fits(std::uint64_t count, std::uint64_t elementSize = 1)
    {
        if (m_failed) return false;
        if (elementSize != 0 && count > std::numeric_limits<std::uint64_t>::max() / elementSize)
            return failWith();
        if (count * elementSize > remaining()) return failWith();
        return true;
    }

private:
    template <typename T>
    T readInteger()
    {
        using Unsigned = std::make_unsigned_t<T>;
        std::uint8_t raw[sizeof(T)];
        if (!take(raw, sizeof(T))) return 0;
        Unsigned value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<Unsigned>(static_cast<Unsigned>(raw[i]) << (8 * i));
        return static_cast<T>(value);
    }

    bool take(void* buffer, std::size_t size)
    {
        if (m_failed) return false;
        if (size > remaining()) return failWith();
        if (m_source) {
            // A source may hand out fewer bytes than asked (a pipe, a chunked
            // stream): ask again until the field is whole or the source is dry.
            auto* out = static_cast<std::uint8_t*>(buffer);
            std::size_t got = 0;
            while (got < size) {
                const std::size_t step = m_source(out + got, size - got);
                if (step == 0 || step > size - got) break;
                got += step;
            }
            m_position += got;
            if (got != size) return failWith();
            return true;
        }
        std::memcpy(buffer, m_data + m_position, size);
        m_position += size;
        return true;
    }

    bool failWith()
    {
        m_failed = true;
        return false;
    }

    const std::uint8_t* m_data = nullptr;
    PullSource m_source;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0;
    bool m_failed = false;
};

}  // namespace ByteIO
