/*
 * Stores a vector as a count word followed by one word per item, and reads it back the same way.
 * The reader weighs the count against the bytes left before it resizes the vector, and both
 * directions stop at the first word that fails.
 */
#include "App/IntVectorField.h"

#include "App/CFile.h"
#include "App/StateValues.h"

namespace Vaskel {

int writeIntVector(CFile& file, const std::vector<int>& items)
{
    if (!writeU32(file, static_cast<uint32_t>(items.size()))) return 0;
    for (int item : items) {
        // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and the reader's cast
        // turns it back into -1.
        if (!writeU32(file, static_cast<uint32_t>(item))) return 0;
    }
    return 1;
}

int readIntVector(CFile& file, std::vector<int>& items, uint32_t endPosition)
{
    uint32_t count = 0;
    if (!readU32(file, count)) return 0;
    const uint32_t position = file.getPosition();
    const uint32_t size = file.getSize();
    const uint32_t end = endPosition < size ? endPosition : size;
    const uint64_t bytesLeft = end > position ? end - position : 0;
    // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass this test.
    if (static_cast<uint64_t>(count) * 4 > bytesLeft) return 0;
    items.resize(count);
    for (int& item : items) {
        uint32_t word = 0;
        // A failure here leaves items already resized and only partly filled, so the caller must
        // not use them after a 0.
        if (!readU32(file, word)) return 0;
        item = static_cast<int>(word);
    }
    return 1;
}

}  // namespace Vaskel
