// Split actions called from scripts on masks and render targets: the same
// pieces, stages and timers as a sprite's, and a frozen target shattering.
#include <gtest/gtest.h>

#include <string>

#include "ScriptSpriteFixture.h"
#include "Sprite/CSprite.h"
#include "Sprite/SQSpriteCommon.h"

using Vaskel::CSprite;
using Vaskel::SSplitPiece;
using Vaskel::Squirrel::SQSpriteCommon;

namespace {

// Every piece flies right at 40 px/s for one second.
constexpr const char* kFlyRight =
    "o.splitFace(2, 2, 0.0, 1, 1);"
    "o.pushSplitAction({time = 1000, seed = 3, vel = {rand_min = {x = 40.0}, rand_max = {x = 40.0}}});"
    "o.beginSplitAction(0.0, 1.0, 1000, 0, 0);";

// One kind of owner the suite runs on. The name ends up in the test's name, and the make script
// must leave a global "o" behind, since the shared scripts and owner() look for it.
struct SOwnerCase {
    const char* name;
    const char* make;  // makes "o", 64 x 32 and red
};

// A render target has no colour of its own here, so sprite "s" is drawn into "o" to make it red.
// FrozenTargetTest takes the second row by its index, so the order of the rows matters.
const SOwnerCase kOwners[] = {
    {"Mask", "o <- SQSpriteMask(\"o\"); o.createColor(64, 32, 1.0, 0.0, 0.0);"},
    {"RenderTarget",
     "o <- SQSpriteRenderTarget(\"o\"); o.create(64, 32, 0);"
     "s <- SQSprite(\"s\"); s.createColor(64, 32, 1.0, 0.0, 0.0); s.setSurface(\"o\");"},
};

class SQSpriteSplitOnTargetsTest : public ScriptSpriteFixture,
                                   public testing::WithParamInterface<SOwnerCase> {
protected:
    // Looks "o" up as SQSpriteCommon, the type both script classes share, so one test body serves
    // the mask and the render target.
    CSprite* owner() { return object<SQSpriteCommon>("o")->sprite(); }
};

TEST_P(SQSpriteSplitOnTargetsTest, StagesRunOnTheOwnPieces)
{
    ASSERT_EQ(run(std::string(GetParam().make) + kFlyRight + "o.setSplitActionTimer(500.0);"), "");
    ASSERT_NE(owner(), nullptr);
    EXPECT_EQ(owner()->pieces.size(), 4u);
    EXPECT_EQ(owner()->splitActions.size(), 1u);
    EXPECT_EQ(eval("", "o.getSplitActionTimer()"), "500");
    // The poses are read after prepareRender(), which brings them up to the timer; half a second
    // at 40 px/s should carry each piece to the right.
    owner()->prepareRender();
    for (const SSplitPiece& piece : owner()->pieces) EXPECT_GT(piece.posePosition.x, 0.0f);

    ASSERT_EQ(run("o.clearSplitAction();"), "");
    EXPECT_TRUE(owner()->splitActions.empty());
}

TEST_P(SQSpriteSplitOnTargetsTest, BadStagesAndWrongTypes)
{
    ASSERT_EQ(run(GetParam().make), "");
    EXPECT_EQ(eval("o.splitFace(2, 2, 0.0, 1, 1); o.pushSplitAction(3); o.pushSplitAction(null);",
                   "o.getSplitActionTimer()"),
              "0");
    EXPECT_TRUE(owner()->splitActions.empty());
    EXPECT_EQ(eval("", "fails(function() { o.splitFace(2.0, 2, 0.0, 1, 1) })"),
              "Incorrect function argument");
    EXPECT_EQ(eval("", "fails(function() { o.setSplitActionTimer(\"x\") })"), "Incorrect function argument");
}

INSTANTIATE_TEST_SUITE_P(Owners, SQSpriteSplitOnTargetsTest, testing::ValuesIn(kOwners),
                         [](const testing::TestParamInfo<SOwnerCase>& info) {
                             return std::string(info.param.name);
                         });

// A stopped target keeps its picture; its pieces carry that picture away.
class FrozenTargetTest : public ScriptSpriteFixture {};

TEST_F(FrozenTargetTest, FrozenPictureShattersAway)
{
    ASSERT_EQ(run(std::string(kOwners[1].make) + "o.move(40.0, 40.0, 0, 0);"), "");
    frame();
    // Green after the stop tells a frozen target from a live one: a target still taking up "s"
    // would show green at (42, 42).
    ASSERT_EQ(run("o.stop(); s.setColor(-1, 0.0, 1.0, 0.0, 0, 0);"), "");
    std::vector<uint32_t> before = pixels(frame());
    EXPECT_EQ(before[42 * kScreenWidth + 42], 0xFF0000FFu);  // still the frozen red
    EXPECT_EQ(before[42 * kScreenWidth + 120], 0xFF000000u);

    ASSERT_EQ(run(std::string(kFlyRight) + "o.setSplitActionTimer(1000.0);"), "");
    frame();
    std::vector<uint32_t> after = pixels(frame());
    EXPECT_EQ(after[42 * kScreenWidth + 42], 0xFF000000u);   // the pieces left
    // The target lay at x 40 to 103; one second at 40 px/s puts it at 80 to 143, which frees 42
    // and covers 120.
    EXPECT_EQ(after[42 * kScreenWidth + 120], 0xFF0000FFu);  // 40 px to the right
}

}  // namespace
