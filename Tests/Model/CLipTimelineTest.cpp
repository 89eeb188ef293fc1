// Lip timelines: reading the file's keys, and playing them against the
// system clock into a character's mouth weight.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CharacterTestSupport.h"
#include "Model/CLipTimeline.h"

using namespace Vaskel;

namespace {

// The count goes in as given and is not checked against keys, so a case can claim more or fewer
// keys than the bytes hold. Each key takes 8 bytes after the 4-byte count, time first: key 1 has
// its time at byte 12 and its weight at byte 16.
std::vector<uint8_t> lipFile(int32_t count, const std::vector<SLipKey>& keys)
{
    std::vector<uint8_t> bytes(4 + 8 * keys.size());
    std::memcpy(bytes.data(), &count, 4);
    for (size_t i = 0; i < keys.size(); ++i) {
        std::memcpy(bytes.data() + 4 + 8 * i, &keys[i].time, 4);
        std::memcpy(bytes.data() + 8 + 8 * i, &keys[i].weight, 4);
    }
    return bytes;
}

struct SReadCase {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t keys;
};

TEST(LipTimelineRead, KeepsOnlyTheKeysThatFit)
{
    const std::vector<SLipKey> two = {{0.0f, 0.5f}, {0.1f, 1.0f}};
    // Count 3 needs 4 + 24 = 28 bytes, but the buffer ends at 20 + 5 = 25, so only two whole keys
    // fit.
    std::vector<uint8_t> halfKey = lipFile(3, two);
    halfKey.resize(halfKey.size() + 5);
    const SReadCase cases[] = {
        {"empty file", {}, 0},
        {"cut count", {1, 0}, 0},
        {"count 0", lipFile(0, two), 0},
        {"negative count", lipFile(-1, two), 0},
        {"count as stored", lipFile(2, two), 2},
        {"count below stored", lipFile(1, two), 1},
        {"count past the file", lipFile(0x7fffffff, two), 2},
        {"half a key at the end", halfKey, 2},
    };
    for (const SReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SLipKey> keys = CLipTimeline::read(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(keys.size(), c.keys);
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].weight, two[i].weight);
    }
}

class LipTimelinePlay : public CharacterTest {
protected:
    LipTimelinePlay() : character(new CModelCharacter("chara")) {}
    ~LipTimelinePlay() override { character->release(); }

    // The weights handed over at each step of ms milliseconds, until the timeline ends.
    std::vector<float> play(const std::vector<SLipKey>& keys, uint32_t ms, uint32_t startClock = 1000)
    {
        CLipTimeline timeline;
        timeline.start(keys, startClock);
        std::vector<float> weights;
        uint32_t clock = startClock;
        // The limit of 100 turns a timeline that never empties into a failed comparison instead of
        // a hang.
        while (!timeline.isEmpty() && weights.size() < 100) {
            clock += ms;
            // No key used here has the weight -1, so a step that hands nothing over shows up as -1
            // in the result.
            character->setMouseWeight(-1.0f);
            timeline.step(clock, *character);
            weights.push_back(character->getMouseWeight());
        }
        return weights;
    }

    CModelCharacter* character;
};

// Steps fall at 50, 100, 150, 200, 250 and 300 ms. Those at 100 and 250 land on a key's time and
// still give the earlier weight; 300 is past the last key, gives 0.4 and empties the timeline.
TEST_F(LipTimelinePlay, EachKeyHoldsUntilTheNextThenTheLastEnds)
{
    const std::vector<SLipKey> keys = {{0.0f, 0.2f}, {0.1f, 0.8f}, {0.25f, 0.4f}};
    EXPECT_EQ(play(keys, 50), (std::vector<float>{0.2f, 0.2f, 0.8f, 0.8f, 0.8f, 0.4f}));
}

// A result of one entry means the first step, at 16 ms, already emptied the timeline, even with
// the first key still ahead at 0.5 s.
TEST_F(LipTimelinePlay, OneKeyAndLateKeyTimelinesHandOverTheLastWeightAtOnce)
{
    EXPECT_EQ(play({{0.0f, 0.7f}}, 16), std::vector<float>{0.7f});
    EXPECT_EQ(play({{0.5f, 0.3f}, {0.6f, 0.9f}}, 16), std::vector<float>{0.9f});
}

// The first step takes the clock from 0xFFFFFFF0 to 34; only an unsigned 32-bit difference still
// gives 50 ms, and with it the same weights as without a wrap.
TEST_F(LipTimelinePlay, TheClockWrapsWithoutLosingTime)
{
    const std::vector<SLipKey> keys = {{0.0f, 0.2f}, {0.1f, 0.8f}, {0.25f, 0.4f}};
    EXPECT_EQ(play(keys, 50, 0xFFFFFFF0u), (std::vector<float>{0.2f, 0.2f, 0.8f, 0.8f, 0.8f, 0.4f}));
}

}  // namespace
