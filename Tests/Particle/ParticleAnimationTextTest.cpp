// The animation text of particle systems: "duration,x,y,width,height" lines.
#include <gtest/gtest.h>

#include "Particle/ParticleAnimationText.h"

namespace {

using Vaskel::readParticleAnimationText;

// Each field is read as a leading integer, then the text is skipped up to the next comma, so "2x"
// reads as 2. A frame that can't be completed ends the list without an error, keeping the frames
// before it.
TEST(ParticleAnimationTextTest, ReadsFramesUntilTheFormatEnds)
{
    // In the row with text before a later frame, "end" gives duration 0, the 20 behind it is
    // skipped on the way to the comma, and 1,2,3,4 fill the rest.
    const struct {
        const char* name;
        const char* text;
        std::vector<std::vector<int>> frames;  // duration, x, y, width, height
    } cases[] = {
        {"two lines", "100,0,0,32,32\n80,32,0,32,32\n", {{100, 0, 0, 32, 32}, {80, 32, 0, 32, 32}}},
        {"carriage returns and no last line feed",
         "50,1,2,3,4\r\n60,5,6,7,8",
         {{50, 1, 2, 3, 4}, {60, 5, 6, 7, 8}}},
        {"negative numbers and trailing text", "-5,-1,2x,3 ,4;\n", {{-5, -1, 2, 3, 4}}},
        {"a short line ends the list", "10,1,2,3,4\n10,1\n", {{10, 1, 2, 3, 4}}},
        {"no comma after a frame ends the list", "10,1,2,3,4\nend\n", {{10, 1, 2, 3, 4}}},
        // Separators are looked for across line ends: a word before the next
        // frame reads as the duration 0.
        {"text before a later frame", "10,1,2,3,4\nend\n20,1,2,3,4\n", {{10, 1, 2, 3, 4}, {0, 1, 2, 3, 4}}},
        {"empty", "", {}},
        {"digits beyond int saturate", "99999999999,0,0,1,1\n", {{2147483647, 0, 0, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = readParticleAnimationText(c.text);
        // Stops on a wrong count, as the loop indexes both lists.
        ASSERT_EQ(frames.size(), c.frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_FLOAT_EQ(frames[i].duration, static_cast<float>(c.frames[i][0]));
            EXPECT_EQ(frames[i].x, c.frames[i][1]);
            EXPECT_EQ(frames[i].y, c.frames[i][2]);
            EXPECT_EQ(frames[i].width, c.frames[i][3]);
            EXPECT_EQ(frames[i].height, c.frames[i][4]);
        }
    }
}

}  // namespace
