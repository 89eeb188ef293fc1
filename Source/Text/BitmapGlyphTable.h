#pragma once
// The glyph table of a bitmap font (NAME.bin): no header, a sequence of
// 9-byte little-endian records (code unit 2, width 1, height 1, x 2, y 2,
// page 1); a trailing partial record is ignored.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vaskel {

struct SBitmapGlyphRecord {
    uint16_t code = 0;
    uint8_t width = 0;
    uint8_t height = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t page = 0;
};

constexpr size_t kBitmapGlyphRecordSize = 9;

std::vector<SBitmapGlyphRecord> ReadBitmapGlyphTable(const uint8_t* bytes, size_t size);
std::vector<uint8_t> WriteBitmapGlyphTable(const std::vector<SBitmapGlyphRecord>& records);

}  // namespace Vaskel
