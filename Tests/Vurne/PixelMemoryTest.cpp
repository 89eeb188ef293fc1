// Pixel memory: every block comes zeroed and apart from every other live
// block, whatever its size and whatever was freed before it, including
// memory a freed block had written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Util/PixelMemory.h"

using namespace Vurne;

namespace {

struct SBlock {
    uint8_t* memory;
    size_t size;
    uint8_t mark;
};

bool AllZero(const uint8_t* memory, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (memory[i] != 0) return false;
    return true;
}

TEST(PixelMemory, BlocksComeZeroedAndStayApartAcrossReuse)
{
    // Small (heap), shared (huge-page slots, a whole chunk at the top) and
    // large (own mapping) sizes, odd ones among them.
    const size_t sizes[] = {4096,    100'000,   128 << 10,      (128 << 10) + 1,  600'000,  (1 << 20) - 4,
                            1 << 20, 1'900'000, (2 << 20) - 64, (2 << 20) + 4096, 3'686'400};
    std::vector<SBlock> live;
    uint8_t mark = 1;
    for (int round = 0; round < 3; ++round) {
        for (const size_t size : sizes) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << size << " bytes");
            uint8_t* memory = static_cast<uint8_t*>(AllocateZeroedPixels(size));
            ASSERT_NE(memory, nullptr);
            EXPECT_TRUE(AllZero(memory, size));
            std::memset(memory, mark, size);
            live.push_back({memory, size, mark});
            mark = static_cast<uint8_t>(mark % 250 + 1);
        }
        // Every live block still holds its own mark: none overlaps another.
        for (const SBlock& block : live) {
            EXPECT_EQ(block.memory[0], block.mark);
            EXPECT_EQ(block.memory[block.size - 1], block.mark);
        }
        // Free every other block, so that the next round reuses written memory.
        std::vector<SBlock> kept;
        for (size_t i = 0; i < live.size(); ++i) {
            if (i % 2 == 0)
                FreeZeroedPixels(live[i].memory, live[i].size);
            else
                kept.push_back(live[i]);
        }
        live.swap(kept);
    }
    for (const SBlock& block : live) FreeZeroedPixels(block.memory, block.size);
}

}  // namespace
