#pragma once
// Writes fixed-width little-endian fields to a growable buffer or to a stream.
//
// A short write is sticky: the writer stays failed and writes nothing more,
// so an encoder can write a whole record and check `ok()` once at the end.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ByteIO {

// A stream to write to: takes `size` bytes from `data` and returns how many it
// took (fewer only on an error, e.g. a full disk).
using PushSink = std::function<std::size_t(const void* data, std::size_t size)>;

class CByteWriter {
public:
    // Appends to an internal buffer, taken with `buffer()` or `release()`.
    CByteWriter() = default;
    explicit CByteWriter(PushSink sink) : m_sink(std::move(sink)) {}

    bool ok() const { return !m_failed; }
    bool failed() const { return m_failed; }
    explicit operator bool() const { return !m_failed; }

    // Bytes written so far (a buffer writer's clear() does not reset it).
    std::uint64_t position() const { return m_position; }

    bool u8(std::uint8_t value) { return writeInteger(value); }
    bool u16(std::uint16_t value) { return writeInteger(value); }
    bool u32(std::uint32_t value) { return writeInteger(value); }
    bool u64(std::uint64_t value) { return writeInteger(value); }
    bool i8(std::int8_t value) { return writeInteger(value); }
    bool i16(std::int16_t value) { return writeInteger(value); }
    bool i32(std::int32_t value) { return writeInteger(value); }
    bool i64(std::int64_t value) { return writeInteger(value); }
    bool f32(float value) { return u32(std::bit_cast<std::uint32_t>(value)); }
    bool f64(double value) { return u64(std::bit_cast<std::uint64_t>(value)); }

    // The same writes chosen by the value's type.
    template <typename T>
    bool write(T value)
    {
        if constexpr (std::is_same_v<T, float>)
            return f32(value);
        else if constexpr (std::is_same_v<T, double>)
            return f64(value);
        else {
            static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "fixed-width integer or float");
            return writeInteger(value);
        }
    }

    bool bytes(const void* data, std::size_t size) { return put(data, size); }
    bool bytes(std::span<const std::uint8_t> data) { return put(data.data(), data.size()); }
    bool text(std::string_view text) { return put(text.data(), text.size()); }

    // Overwrites a 32-bit field written earlier, e.g. a length known only
    // after its block; buffer writers only.
    bool patchU32(std::uint64_t at, std::uint32_t value)
    {
        if (m_failed || m_sink || at > m_buffer.size() || m_buffer.size() - at < 4) {
            m_failed = true;
            return false;
        }
        for (std::size_t i = 0; i < 4; ++i) m_buffer[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return true;
    }

    const std::vector<std::uint8_t>& buffer() const { return m_buffer; }
    // Empties the buffer and keeps its memory, for a writer that hands its
    // bytes on in blocks and fills the buffer again.
    void clear() { m_buffer.clear(); }
    void reserve(std::size_t size) { m_buffer.reserve(size); }
    std::vector<std::uint8_t> release() { return std::exchange(m_buffer, {}); }

private:
    template <typename T>
    bool writeInteger(T value)
    {
        const auto bits = static_cast<std::make_unsigned_t<T>>(value);
        std::uint8_t raw[sizeof(T)];
        for (std::size_t i = 0; i < sizeof(T); ++i) raw[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        if (!m_sink && !m_failed && m_buffer.capacity() - m_buffer.size() >= sizeof(T)) {
            // The common case of a buffer writer with room left: a fixed-size
            // append is one store, where put() copies through calls.
            m_buffer.insert(m_buffer.end(), raw, raw + sizeof(T));
            m_position += sizeof(T);
            return true;
        }
        return put(raw, sizeof(T));
    }

    bool put(const void* data, std::size_t size)
    {
        if (m_failed) return false;
        if (size == 0) return true;
        if (m_sink) {
            const std::size_t took = m_sink(data, size);
            m_position += took < size ? took : size;
            if (took != size) m_failed = true;
            return !m_failed;
        }
        // Grow, then copy: GCC 12 reports overflows that cannot happen when
        // vector::insert of a small fixed-size range is inlined here.
        const std::size_t end = m_buffer.size();
        m_buffer.resize(end + size);
        std::memcpy(m_buffer.data() + end, data, size);
        m_position += size;
        return true;
    }

    PushSink m_sink;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_position = 0;
    bool m_failed = false;
};

}  // namespace ByteIO
