/*
 * Reads and writes a growing byte vector at one shared position, which both operations advance. A
 * read near the end returns fewer bytes than asked, and 0 at the end.
 */
#include "Script/CMemoryStateStream.h"

#include <algorithm>
#include <cstring>

namespace Vaskel::Squirrel {

uint32_t CMemoryStateStream::read(void* buffer, uint32_t count)
{
    if (position >= bytes.size()) return 0;
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, bytes.size() - position));
    std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    return n;
}

uint32_t CMemoryStateStream::write(const void* data, uint32_t count)
{
    if (count == 0) return 0;
    size_t end = static_cast<size_t>(position) + count;
    if (end > 0xFFFFFFFFu) return 0;  // positions are 32-bit
    const uint8_t* from = static_cast<const uint8_t*>(data);
    // Overwrite what exists, append the rest (appending does not zero-fill first).
    size_t overlap = std::min<size_t>(count, bytes.size() - std::min<size_t>(position, bytes.size()));
    if (position > bytes.size()) bytes.resize(position);
    // With 10 bytes stored, position 8 and count 5, overlap is 2: two bytes are overwritten, three
    // appended, and the position becomes 13.
    if (overlap) std::memcpy(bytes.data() + position, from, overlap);
    bytes.insert(bytes.end(), from + overlap, from + count);
    position = static_cast<uint32_t>(end);
    return count;
}

int CMemoryStateStream::seekStart(uint32_t to)
{
    // Seeking to exactly the end is allowed, so that the next write appends.
    if (to > bytes.size()) return -1;
    position = to;
    return 0;
}

}  // namespace Vaskel::Squirrel
