/*
 * Converts a glyph table between bytes and records. Reader and writer go through the fields in the
 * same order, so a written table reads back equal, and a change to one side needs the same change
 * in the other.
 */
#include "Text/BitmapGlyphTable.h"

#include "ByteIO/CByteReader.h"
#include "ByteIO/CByteWriter.h"

namespace Vaskel {

std::vector<SBitmapGlyphRecord> ReadBitmapGlyphTable(const uint8_t* bytes, size_t size)
{
    std::vector<SBitmapGlyphRecord> records;
    if (!bytes) return records;
    const size_t count = size / kBitmapGlyphRecordSize;  // a trailing partial record is ignored
    // The reader sees whole records only: 20 bytes give a count of 2 and a range of 18.
    ByteIO::CByteReader reader(bytes, count * kBitmapGlyphRecordSize);
    records.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        SBitmapGlyphRecord record;
        record.code = reader.u16();
        record.width = reader.u8();
        record.height = reader.u8();
        record.x = reader.u16();
        record.y = reader.u16();
        record.page = reader.u8();
        if (!reader.ok()) break;
        records.push_back(record);
    }
    return records;
}

std::vector<uint8_t> WriteBitmapGlyphTable(const std::vector<SBitmapGlyphRecord>& records)
{
    ByteIO::CByteWriter writer;
    for (const SBitmapGlyphRecord& record : records) {
        writer.u16(record.code);
        writer.u8(record.width);
        writer.u8(record.height);
        writer.u16(record.x);
        writer.u16(record.y);
        writer.u8(record.page);
    }
    return writer.release();
}

}  // namespace Vaskel
