#include "Sound/OggStreamSerial.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <span>

#include "ByteIO/CByteReader.h"

namespace Vurne {

namespace {

// A page: "OggS", version, flags, granule position (8 bytes), serial,
// sequence number, checksum, the count of segments, then one length byte
// per segment and the segments.
constexpr std::size_t kSerialAt = 14;
constexpr std::size_t kChecksumAt = 22;
constexpr std::size_t kSegmentCountAt = 26;

// The checksum of a page with its checksum field zeroed: CRC-32 of the
// polynomial 0x04C11DB7, most significant bit first, starting from 0.
uint32_t PageChecksum(std::span<const uint8_t> page)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t byte = 0; byte < 256; ++byte) {
            uint32_t value = byte << 24;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
            entries[byte] = value;
        }
        return entries;
    }();
    uint32_t crc = 0;
    for (uint8_t byte : page) crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    return crc;
}

// The length of the whole page that `rest` starts with, 0 when it does not
// start with one.
std::size_t PageLength(std::span<const uint8_t> rest)
{
    ByteIO::CByteReader reader(rest);
    const std::span<const uint8_t> capture = reader.view(4);
    if (!reader || std::memcmp(capture.data(), "OggS", 4) != 0) return 0;
    reader.skip(kSegmentCountAt - 4);
    const uint8_t segmentCount = reader.u8();
    const std::span<const uint8_t> lengths = reader.view(segmentCount);
    std::size_t bodyLength = 0;
    for (uint8_t length : lengths) bodyLength += length;
    if (!reader.skip(bodyLength)) return 0;
    return static_cast<std::size_t>(reader.position());
}

void PutU32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

bool SetOggStreamSerial(std::vector<uint8_t>& bytes, uint32_t serial)
{
    std::vector<std::span<uint8_t>> pages;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::span<uint8_t> rest = std::span<uint8_t>(bytes).subspan(at);
        const std::size_t length = PageLength(rest);
        if (length == 0) return false;
        pages.push_back(rest.first(length));
        at += length;
    }
    for (const std::span<uint8_t> page : pages) {
        PutU32(page.data() + kSerialAt, serial);
        PutU32(page.data() + kChecksumAt, 0);
        PutU32(page.data() + kChecksumAt, PageChecksum(page));
    }
    return !pages.empty();
}

}  // namespace Vurne
