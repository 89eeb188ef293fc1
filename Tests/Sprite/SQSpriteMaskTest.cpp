// The script class SQSpriteMask: draw priorities of masks and mask chains,
// creation, the methods that differ from a sprite's, and masked drawing.
#include <gtest/gtest.h>

#include <algorithm>

#include "App/CTask.h"
#include "ScriptSpriteFixture.h"
#include "Sprite/CSpriteMask.h"
#include "Sprite/SQSpriteMask.h"
#include "Vurne/Vector4D.h"

using Vaskel::Squirrel::SQSpriteMask;

namespace {

// Shared by the plain and the parameterised tests below. It looks script objects up by name, so a
// test can compare what the script reports with the native mask behind it.
class SQSpriteMaskTest : public ScriptSpriteFixture {
protected:
    SQSpriteMask* mask(const char* name) { return object<SQSpriteMask>(name); }
    // Place of the named object in the task's draw order.
    size_t drawPlace(const char* name)
    {
        // Finds the entry by object identity. An object that is not in the list gets the list's
        // size, which compares as behind each listed one.
        const auto& list = mainTask().getDrawList();
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto& entry) {
            return entry.object == mainTask().findObject(name);
        });
        return static_cast<size_t>(it - list.begin());
    }
};

// One row of the call table: setup runs as script statements, then expression is evaluated and its
// result compared as text with expected.
struct SCallCase {
    const char* name;
    const char* setup;
    const char* expression;
    const char* expected;
};

// TEST_P needs a fixture that carries the parameter; the plain TEST_F tests keep using the base
// class.
class SQSpriteMaskCallTest : public SQSpriteMaskTest, public testing::WithParamInterface<SCallCase> {};

// "m" is a colour mask of 64 x 32, "none" never created, "f" a file object.
const SCallCase kCallCases[] = {
    {"NewMaskPriority", "", "none.getPriority()", "-65536"},
    {"IntForFloat", "", "fails(function() { m.createColor(4, 4, 1, 0, 0) })", "Incorrect function argument"},
    {"IntForName", "", "fails(function() { m.setMask(1) })", "Incorrect function argument"},
    {"ColourMaskSize", "m.getSize();", "SQMATH_RET_1 + \",\" + SQMATH_RET_2", "64,32"},
    {"EmptySize", "", "m.createColor(0, 4, 1.0, 0.0, 0.0)", "0"},
    {"RefusedSize", "", "m.createColor(-1, 4, 1.0, 0.0, 0.0)", "-1"},
    {"UnknownTexture", "", "m.create(\"no/such/picture.png\", -1, 0, 0, 0)", "-1"},
    {"MovieWithoutFile", "", "m.createMovie(\"no/such/clip.mp4\", 0)", "-1"},
    {"NoCaptureEver", "m.setTimeScale(2.0);", "m.isCaptureEnabled() + none.isCaptureEnabled()", "0"},
    {"MovieMethodsWithoutMovie", "m.play(1); m.stop(); m.pause(); m.onResume();",
     "m.isPaused() + \",\" + m.isPlaying()", "0,0"},
    {"MaskSettingsWithoutMask", "none.setDiffuseOnly(1); none.setInverseAlpha(1); m.setDiffuseOnly(1);",
     "none.getErase()", "0"},
    {"NoSurfaceMethods", "", "fails(function() { m.setCapture(1) })",
     "the index 'setCapture' does not exist"},
    {"WrongKindForMask", "m.setMask(\"f\");", "m.getPriority()", "-65536"},
    {"SharedTween", "m.fade(0.5, 0, 0);", "m.getFade()", "0.5"},
    {"ColourBalanceFourthIsZero", "SQMATH_RET_4 = 7.0; m.getColorBalance();",
     "SQMATH_RET_1 + \",\" + SQMATH_RET_4", "1,0"},
    {"NoVolumeTimer", "", "fails(function() { m.getVolumeTimer() })",
     "the index 'getVolumeTimer' does not exist"},
};

TEST_P(SQSpriteMaskCallTest, AnswersAsExpected)
{
    // Made again for each row, so a row may change or re-create m without touching the others. The
    // assertion ends the row if an object is missing.
    ASSERT_EQ(run("m <- SQSpriteMask(\"m\"); m.createColor(64, 32, 1.0, 1.0, 1.0);"
                  "none <- SQSpriteMask(\"none\"); f <- SQFile(\"f\");"),
              "");
    // For ColourMaskSize, setup calls m.getSize(), which leaves its results in SQMATH_RET_1 and
    // SQMATH_RET_2; the expression then joins them to "64,32".
    EXPECT_EQ(eval(GetParam().setup, GetParam().expression), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Calls, SQSpriteMaskCallTest, testing::ValuesIn(kCallCases),
                         [](const testing::TestParamInfo<SCallCase>& info) {
                             // The row's name becomes the end of the test name, so gtest needs it
                             // unique and free of spaces and punctuation.
                             return std::string(info.param.name);
                         });

TEST_F(SQSpriteMaskTest, MaskedMaskFollowsItsMaskInDrawOrder)
{
    ASSERT_EQ(run("b <- SQSpriteMask(\"b\"); b.createColor(8, 8, 1.0, 1.0, 1.0);"
                  "a <- SQSpriteMask(\"a\"); a.createColor(8, 8, 1.0, 1.0, 1.0);"
                  "s <- SQSprite(\"s\"); s.createColor(8, 8, 1.0, 1.0, 1.0);"),
              "");
    // Both masks still have equal priority here, and b, created first, is ahead.
    EXPECT_LT(drawPlace("b"), drawPlace("a"));
    ASSERT_EQ(run("b.setMask(\"a\");"), "");
    // One above the -65536 of a new mask. The higher number moves b behind a, so a is drawn before
    // the mask that uses it, and b still comes before the sprite s.
    EXPECT_EQ(eval("", "b.getPriority()"), "-65535");
    EXPECT_LT(drawPlace("a"), drawPlace("b"));
    EXPECT_LT(drawPlace("b"), drawPlace("s"));
    EXPECT_EQ(mask("b")->mask()->mask, mask("a")->mask());

    // Its own name changes nothing.
    ASSERT_EQ(run("b.setMask(\"b\");"), "");
    // The link to a survives the refused call, and the priority is not raised a second time.
    EXPECT_EQ(mask("b")->mask()->mask, mask("a")->mask());
    EXPECT_EQ(eval("", "b.getPriority()"), "-65535");

    // An empty name removes the mask and keeps the priority.
    ASSERT_EQ(run("b.setMask(\"\");"), "");
    EXPECT_EQ(mask("b")->mask()->mask, nullptr);
    EXPECT_EQ(eval("", "b.getPriority()"), "-65535");
}

// Masks naming each other draw (the device samples masks) and are given
// back with their objects (the leak check of the test run sees it).
TEST_F(SQSpriteMaskTest, MasksMaskingEachOtherEnd)
{
    // Both masks are created before either setMask call, since each call looks up the other by
    // name. Drawing s then leads to b, from there to a, and back to b.
    ASSERT_EQ(run("a <- SQSpriteMask(\"a\"); a.createColor(8, 8, 1.0, 1.0, 1.0);"
                  "b <- SQSpriteMask(\"b\"); b.createColor(8, 8, 1.0, 1.0, 1.0);"
                  "a.setMask(\"b\"); b.setMask(\"a\");"
                  "s <- SQSprite(\"s\"); s.createColor(8, 8, 1.0, 0.0, 0.0); s.setMask(\"b\");"),
              "");
    frame();
    // Only the script's references are dropped; no setMask call undoes the a and b loop first.
    ASSERT_EQ(run("s = null; a = null; b = null;"), "");
    frame();
}

TEST_F(SQSpriteMaskTest, ColourIsSetAtOnce)
{
    ASSERT_EQ(eval("m <- SQSpriteMask(\"m\");", "m.createColor(64, 32, 1.0, 0.0, 0.0)"), "0");
    // No frame runs between createColor and these reads, so the colour must already be in all four
    // corners. Exact comparison works because 1 and 0 are exact floats.
    for (int corner = 0; corner < 4; ++corner) {
        const Vurne::Vector4D colour = mask("m")->mask()->getColor(corner);
        EXPECT_EQ(colour.x, 1.0f);
        EXPECT_EQ(colour.y, 0.0f);
        EXPECT_EQ(colour.z, 0.0f);
    }
}

// A mask over the left half of a picture: only that half is drawn.
TEST_F(SQSpriteMaskTest, MaskedSpriteShowsWhereTheMaskCovers)
{
    ASSERT_EQ(run("m <- SQSpriteMask(\"m\"); m.createColor(16, 16, 1.0, 1.0, 1.0);"
                  "pic <- SQSprite(\"pic\"); pic.createColor(32, 16, 1.0, 0.0, 0.0); pic.setMask(\"m\");"),
              "");
    // Mask and picture share the corner (20, 20): the mask covers x 20 to 35, the picture x 20 to
    // 51.
    mask("m")->mask()->move(20.0f, 20.0f, 0, 0);
    object<Vaskel::Squirrel::SQSpriteCommon>("pic")->sprite()->move(20.0f, 20.0f, 0, 0);
    Vurne::ITexture* screen = frame();
    const std::vector<uint32_t> picture = pixels(screen);
    // Pixels are indexed as y * width + x. Point (21, 21) lies under the mask and shows the
    // picture's red, which sits in the lowest byte.
    EXPECT_EQ(picture[21 * kScreenWidth + 21], 0xFF0000FFu);
    // Point (40, 21) is inside the picture but right of the mask, so it stays black; an ignored
    // mask would make it red.
    EXPECT_EQ(picture[21 * kScreenWidth + 40], 0xFF000000u);
    expectGolden("masked_sprite", screen);
}

}  // namespace
