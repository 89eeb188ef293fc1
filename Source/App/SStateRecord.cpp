/*
 * Frames state records so that a damaged one cannot throw off the records after it. The writer
 * reserves an end word, emits the fields with their check words, then goes back to fill in the
 * end. The reader takes that end from open, may pull the rest into memory with readRest, and
 * passes the end to close, which repositions the stream.
 */
#include "App/SStateRecord.h"

#include <algorithm>
#include <vector>

#include "App/CFile.h"
#include "App/StateValues.h"

namespace Vaskel {

namespace {
constexpr uint32_t kWordSize = 4;
}

uint32_t SStateRecord::begin(CFile& file)
{
    const uint32_t start = file.getPosition();
    writeU32(file, start);  // placeholder, patched by end
    // The caller must keep this value and hand it to end, which has no other way to find the
    // placeholder.
    return start;
}

void SStateRecord::putCheckWord(CFile& file)
{
    // The position is taken before the write, so a check word at offset 120 holds 120.
    writeU32(file, file.getPosition());
}

void SStateRecord::end(CFile& file, uint32_t start)
{
    const uint32_t endPosition = file.getPosition();
    file.seekStart(start);
    writeU32(file, endPosition);
    // Returns to the end after patching; otherwise the next record would overwrite this one's
    // first field.
    file.seekStart(endPosition);
}

uint32_t SStateRecord::open(CFile& file)
{
    const uint32_t start = file.getPosition();
    uint32_t endPosition = 0;
    if (!readU32(file, endPosition)) return 0;
    // The end lies at least past the end word itself; anything else would
    // send the reader backwards (and a record loop round forever).
    if (endPosition < start + kWordSize || start + kWordSize < start) return 0;
    // With start at 100, 104 is the smallest end accepted, an empty record. The second half of the
    // test rejects a start so near the 32-bit limit that adding 4 wraps.
    return endPosition;
}

bool SStateRecord::expectCheckWord(CFile& file)
{
    const uint32_t position = file.getPosition();
    uint32_t word = 0;
    return readU32(file, word) && word == position;
}

void SStateRecord::readRest(CFile& file, uint32_t endPosition, CFile& record)
{
    const uint32_t first = file.getPosition();
    const uint32_t limit = std::min(endPosition, file.getSize());
    // An end at or before the current position gives an empty buffer instead of a wrapped, huge
    // size.
    std::vector<uint8_t> bytes(limit > first ? limit - first : 0);
    // Shrinks to what really arrived, so a short read leaves no made-up zero bytes at the end.
    bytes.resize(file.read(bytes.data(), static_cast<uint32_t>(bytes.size())));
    // Passing first keeps positions absolute, so check words still match when read from memory.
    record.openBuffer(first, std::move(bytes));
}

int SStateRecord::close(CFile& file, uint32_t endPosition, bool failed)
{
    // open gave no usable end, so there is nowhere to seek.
    if (endPosition == 0) return 0;
    if (!failed && file.getPosition() == endPosition) return 1;
    file.seekStart(endPosition);
    // Stopping short of the end without a failure still counts as success: the unread remainder,
    // such as fields of a longer format, has been skipped.
    return failed ? 0 : 1;
}

}  // namespace Vaskel
