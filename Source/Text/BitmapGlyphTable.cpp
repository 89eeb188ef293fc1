#include "Text/BitmapGlyphTable.h"

namespace Vaskel {
namespace {

uint16_t readU16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

void writeU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

std::vector<SBitmapGlyphRecord> ReadBitmapGlyphTable(const uint8_t* bytes, size_t size)
{
    std::vector<SBitmapGlyphRecord> records;
    if (!bytes) return records;
    const size_t count = size / kBitmapGlyphRecordSize;
    records.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* at = bytes + i * kBitmapGlyphRecordSize;
        SBitmapGlyphRecord record;
        record.code = readU16(at);
        record.width = at[2];
        record.height = at[3];
        record.x = readU16(at + 4);
        record.y = readU16(at + 6);
        record.page = at[8];
        records.push_back(record);
    }
    return records;
}

std::vector<uint8_t> WriteBitmapGlyphTable(const std::vector<SBitmapGlyphRecord>& records)
{
    std::vector<uint8_t> out;
    out.reserve(records.size() * kBitmapGlyphRecordSize);
    for (const SBitmapGlyphRecord& record : records) {
        writeU16(out, record.code);
        out.push_back(record.width);
        out.push_back(record.height);
        writeU16(out, record.x);
        writeU16(out, record.y);
        out.push_back(record.page);
    }
    return out;
}

}  // namespace Vaskel
