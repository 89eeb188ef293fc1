// The generator must be MT19937 exactly: saves store its state and replay
// the same draws.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Vurne/CRandom.h"

using Vurne::CRandom;

// Compares CRandom with known MT19937 output and with std::mt19937, then checks that a saved state
// resumes the same stream and that the int and float draws keep to their ranges.
TEST(CRandom, DefaultSeedGivesTheKnownSequence)
{
    CRandom random;
    const uint32_t expected[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
    for (uint32_t word : expected) EXPECT_EQ(random.GetUInt32(), word);
    // Five words are drawn above and 9994 here, so the next one is the 10000th.
    for (int i = 5; i < 9999; ++i) random.GetUInt32();
    EXPECT_EQ(random.GetUInt32(), 4123659995u);  // the 10000th word
}

TEST(CRandom, SeedMatchesTheStandardEngine)
{
    CRandom random;
    random.Seed(20261214u);
    std::mt19937 reference(20261214u);
    // 1500 draws pass the end of the 624-word state twice, so regeneration is compared too.
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(random.GetUInt32(), reference()) << i;
}

TEST(CRandom, StateRoundTripReplaysTheSameDraws)
{
    CRandom original;
    original.Seed(77);
    for (int i = 0; i < 100; ++i) original.GetUInt32();

    std::vector<uint8_t> words(original.GetMersenneTwisterSize());
    // 624 words of 4 bytes.
    ASSERT_EQ(words.size(), 2496u);
    ASSERT_EQ(original.GetMersenneTwister(words.data()), 1);
    const uint32_t count = original.GetMersenneTwisterCount();
    EXPECT_EQ(count, 100u);

    CRandom restored;
    ASSERT_EQ(restored.SetMersenneTwister(words.data()), 1);
    // The words alone do not tell how many of them are used up; without the count the restored
    // generator would not be known to continue at draw 101.
    restored.SetMersenneTwisterCount(count);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(restored.GetUInt32(), original.GetUInt32()) << i;

    EXPECT_EQ(original.GetMersenneTwister(nullptr), 0);
    EXPECT_EQ(original.SetMersenneTwister(nullptr), 0);
}

TEST(CRandom, CountBeyondTheStateIsClampedAndForcesRegeneration)
{
    CRandom damaged, fresh;
    damaged.SetMersenneTwisterCount(100000);
    // 624 means that every word is used, so the next draw regenerates the state, as the first draw
    // of a fresh generator does.
    EXPECT_EQ(damaged.GetMersenneTwisterCount(), 624u);
    EXPECT_EQ(damaged.GetUInt32(), fresh.GetUInt32());
}

TEST(CRandom, RangesIncludeBothEndsAndAcceptReversedBounds)
{
    struct Case {
        int a, b, low, high;
    };
    // The last case spans all 2^32 values, a width that does not fit in 32 bits.
    const Case cases[] = {
        {0, 3, 0, 3}, {5, 2, 2, 5}, {-2, -2, -2, -2}, {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}};
    for (const Case& c : cases) {
        CRandom random;
        bool sawLow = false, sawHigh = false;
        for (int i = 0; i < 400; ++i) {
            const int v = random.GetInt(c.a, c.b);
            ASSERT_GE(v, c.low);
            ASSERT_LE(v, c.high);
            sawLow |= v == c.low;
            sawHigh |= v == c.high;
        }
        // The subtraction is done in 64 bits because the widest case would overflow int. Only
        // narrow ranges can be expected to hit both ends within 400 draws.
        if (c.high - static_cast<int64_t>(c.low) < 10) {
            EXPECT_TRUE(sawLow) << c.a << ".." << c.b;
            EXPECT_TRUE(sawHigh) << c.a << ".." << c.b;
        }
    }
}

TEST(CRandom, FloatsStayInsideTheHalfOpenRange)
{
    CRandom random;
    for (int i = 0; i < 2000; ++i) {
        const float v = random.GetFloat(-1.5f, 2.0f);
        ASSERT_GE(v, -1.5f);
        ASSERT_LT(v, 2.0f);
    }
    // Equal bounds leave the half-open range empty, and the bound itself comes back.
    EXPECT_EQ(random.GetFloat(3.0f, 3.0f), 3.0f);
}
