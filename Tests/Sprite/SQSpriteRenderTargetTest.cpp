// The script class SQSpriteRenderTarget: creation and the screen target it
// stands for before, the capture switch with the copy source and the
// target's paused flag, delayed rendering, clear, and the saved state with a
// frozen target's pixels.
#include <gtest/gtest.h>

#include "App/CTask.h"
#include "ScriptSpriteFixture.h"
#include "Sprite/CSprite.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Sprite/SQSprite.h"
#include "Sprite/SQSpriteRenderTarget.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/ITexture.h"

using Vaskel::CSpriteRenderTarget;
using Vaskel::Squirrel::SQSprite;
using Vaskel::Squirrel::SQSpriteRenderTarget;

namespace {

class SQSpriteRenderTargetTest : public ScriptSpriteFixture {
protected:
    SQSpriteRenderTarget* target(const char* name) { return object<SQSpriteRenderTarget>(name); }
    CSpriteRenderTarget* screen() { return CSpriteRenderTarget::of(mainTask().getDefaultRenderTarget()); }
    uint32_t firstPixel(const char* name) { return pixels(target(name)->getSprite()->getTexture())[0]; }
    // A target "rt" of 16 x 8 with a colour sprite "s" drawn into it.
    void makeTargetWithSprite(const char* colour)
    {
        ASSERT_EQ(run(std::string("rt <- SQSpriteRenderTarget(\"rt\"); rt.create(16, 8, 0);"
                                  "s <- SQSprite(\"s\"); s.createColor(16, 8, ") +
                      colour + "); s.setSurface(\"rt\");"),
                  "");
    }
    void recolour(const char* name, float r, float g, float b)
    {
        object<SQSprite>(name)->sprite()->setColor(-1, r, g, b, 0, 0);
    }
};

struct SCallCase {
    const char* name;
    const char* setup;
    const char* expression;
    const char* expected;
};

class SQSpriteRenderTargetCallTest : public SQSpriteRenderTargetTest,
                                     public testing::WithParamInterface<SCallCase> {};

// "rt" is created 64 x 32, "none" never created.
const SCallCase kCallCases[] = {
    {"FloatForInt", "", "fails(function() { rt.create(16.0, 8, 0) })", "Incorrect function argument"},
    {"FloatForIgnoredInt", "", "fails(function() { rt.create(16, 8, 0.0) })", "Incorrect function argument"},
    {"IntForName", "", "fails(function() { rt.setSurface(3) })", "Incorrect function argument"},
    {"NoColourCreate", "", "fails(function() { rt.createColor(4, 4, 1.0, 1.0, 1.0) })",
     "the index 'createColor' does not exist"},
    {"SizeOfTheTexture", "rt.getSize();", "SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + SQMATH_RET_3",
     "64,32,0"},
    {"ScreenTargetHasNoTextureSize", "none.getSize();", "SQMATH_RET_1 + \",\" + SQMATH_RET_2", "0,0"},
    {"RefusedSize", "", "rt.create(0, 8, 0)", "-1"},
    {"CaptureOnAtFirst", "", "rt.isCaptureEnabled() + \",\" + rt.isPaused()", "1,0"},
    {"StoppedIsPaused", "rt.stop();", "rt.isCaptureEnabled() + \",\" + rt.isPaused()", "0,1"},
    {"CreateSwitchesCaptureOn", "rt.stop(); rt.create(8, 8, 0);", "rt.isCaptureEnabled()", "1"},
    {"DelayedRendering", "rt.setDelayRendering(1);", "rt.isDelayedRendering()", "1"},
    {"CustomEffectNeverLoads", "",
     "rt.createCustomEffect(\"blur\", null) + \",\" + rt.createCustomEffect(\"x\", {a = 1})", "-1,-1"},
    {"CustomEffectParameters", "", "rt.setCustomEffectParameter({a = 1})", "-1"},
    {"ColourBalanceFourthIsZero", "SQMATH_RET_4 = 7.0; rt.getColorBalance();",
     "SQMATH_RET_1 + \",\" + SQMATH_RET_4", "1,0"},
    {"TweensActOnTheScreenTargetBeforeCreate", "none.fade(0.5, 0, 0);", "none.getFade()", "0.5"},
};

TEST_P(SQSpriteRenderTargetCallTest, AnswersAsExpected)
{
    ASSERT_EQ(run("rt <- SQSpriteRenderTarget(\"rt\"); rt.create(64, 32, 0);"
                  "none <- SQSpriteRenderTarget(\"none\");"),
              "");
    EXPECT_EQ(eval(GetParam().setup, GetParam().expression), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Calls, SQSpriteRenderTargetCallTest, testing::ValuesIn(kCallCases),
                         [](const testing::TestParamInfo<SCallCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SQSpriteRenderTargetTest, StandsForTheScreenTargetUntilCreated)
{
    ASSERT_EQ(run("rt <- SQSpriteRenderTarget(\"rt\");"), "");
    EXPECT_EQ(target("rt")->getSprite(), screen());
    ASSERT_EQ(run("rt.create(16, 8, 0);"), "");
    CSpriteRenderTarget* own = target("rt")->getSprite();
    EXPECT_NE(own, screen());
    EXPECT_EQ(own->getParent(), &mainTask());
    // A refused create wraps the screen target again, and the made one left the task.
    EXPECT_EQ(eval("", "rt.create(0, 0, 0)"), "-1");
    EXPECT_EQ(target("rt")->getSprite(), screen());
    EXPECT_EQ(mainTask().getRenderTargets().size(), 1u);
    // Kept as it is: before create the switch methods pause the screen target.
    ASSERT_EQ(run("rt.stop();"), "");
    EXPECT_EQ(screen()->paused, 1);
}

// Each row: the calls, then capture, the target's paused flag and a pending
// end of capture. "src" is another created target.
struct SSwitchCase {
    const char* calls;
    int capture;
    int paused;
    int clearPending;
};

TEST_F(SQSpriteRenderTargetTest, SwitchMethodsKeepPausedInStepWithCapture)
{
    const SSwitchCase cases[] = {
        {"rt.stop()", 0, 1, 1},
        {"rt.pause()", 0, 1, 1},
        {"rt.stop(); rt.update_(); rt.stop()", 0, 1, 0},
        {"rt.stop(); rt.play()", 1, 0, 1},
        {"rt.stop(); rt.onResume()", 1, 0, 1},
        {"rt.onResume()", 1, 0, 0},
        {"rt.setCapture(0)", 0, 1, 1},
        {"rt.setCapture(0); rt.update_(); rt.setCapture(0)", 0, 1, 0},
        {"rt.setCapture(2)", 2, 0, 0},
        {"rt.setCopyTarget(\"src\")", 1, 1, 0},
        {"rt.setCopyTarget(\"src\"); rt.stop(); rt.play()", 1, 1, 1},
        {"rt.setCopyTarget(\"src\"); rt.stop(); rt.setCopyTarget(\"\")", 0, 0, 1},
        {"rt.setCopyTarget(\"nobody\")", 1, 0, 0},
        {"rt.setCopyTarget(\"s\")", 1, 0, 0},  // not a render target
    };
    for (const SSwitchCase& c : cases) {
        SCOPED_TRACE(c.calls);
        ASSERT_EQ(run("rt <- SQSpriteRenderTarget(\"rt\"); rt.create(16, 8, 0);"
                      "src <- SQSpriteRenderTarget(\"src\"); src.create(16, 8, 0);"
                      "s <- SQSprite(\"s\"); s.createColor(4, 4, 1.0, 1.0, 1.0);"),
                  "");
        std::string calls = c.calls;
        // "update_()" stands for the object's frame update.
        for (size_t at = 0; (at = calls.find("rt.update_()")) != std::string::npos;) {
            ASSERT_EQ(run(calls.substr(0, at)), "");
            target("rt")->update();
            calls = calls.substr(at + 12);
        }
        ASSERT_EQ(run(calls), "");
        EXPECT_EQ(target("rt")->captureEnabled, c.capture);
        EXPECT_EQ(target("rt")->getSprite()->paused, c.paused);
        EXPECT_EQ(target("rt")->clearPending, c.clearPending);
    }
}

TEST_F(SQSpriteRenderTargetTest, FrozenTargetKeepsItsPicture)
{
    makeTargetWithSprite("1.0, 0.0, 0.0");
    frame();
    EXPECT_EQ(firstPixel("rt"), 0xFF0000FFu);
    ASSERT_EQ(run("rt.stop();"), "");
    recolour("s", 0.0f, 1.0f, 0.0f);
    frame();
    EXPECT_EQ(firstPixel("rt"), 0xFF0000FFu);
    ASSERT_EQ(run("rt.play();"), "");
    frame();
    EXPECT_EQ(firstPixel("rt"), 0xFF00FF00u);
}

TEST_F(SQSpriteRenderTargetTest, CopyTargetIsLiveAndKeepsItsLastCopyWhenStopped)
{
    makeTargetWithSprite("1.0, 0.0, 0.0");
    ASSERT_EQ(
        run("copy <- SQSpriteRenderTarget(\"copy\"); copy.create(32, 16, 0); copy.setCopyTarget(\"rt\");"
            "under <- SQSprite(\"under\"); under.createColor(32, 16, 0.0, 0.0, 1.0);"
            "under.setSurface(\"copy\");"),
        "");
    frame();
    EXPECT_EQ(firstPixel("copy"), 0xFF0000FFu);  // the copy, scaled, not its own list
    recolour("s", 0.0f, 1.0f, 0.0f);
    frame();
    frame();
    EXPECT_EQ(firstPixel("copy"), 0xFF00FF00u);

    ASSERT_EQ(run("copy.stop();"), "");
    recolour("s", 1.0f, 1.0f, 1.0f);
    frame();
    frame();
    EXPECT_EQ(firstPixel("copy"), 0xFF00FF00u);

    // Without a source the target is drawn live again, although it reports paused.
    ASSERT_EQ(run("copy.setCopyTarget(\"\");"), "");
    frame();
    EXPECT_EQ(firstPixel("copy"), 0xFFFF0000u);
    EXPECT_EQ(eval("", "copy.isPaused()"), "1");
}

// The delayed target is drawn by its object at its place in the screen's
// list: it shows what its list gives at that moment, once per frame.
TEST_F(SQSpriteRenderTargetTest, DelayedTargetRendersOnceAtItsPlace)
{
    makeTargetWithSprite("1.0, 0.0, 0.0");
    ASSERT_EQ(run("rt.setDelayRendering(1); rt.setPriority(5);"), "");
    CSpriteRenderTarget* own = target("rt")->getSprite();
    Vurne::ITexture* screenPicture = frame();
    EXPECT_EQ(own->renderedCount, 1);
    EXPECT_EQ(firstPixel("rt"), 0xFF0000FFu);
    EXPECT_EQ(pixels(screenPicture)[0], 0xFF0000FFu);  // drawn on the screen in the same frame
    // Paused: not drawn again.
    ASSERT_EQ(run("rt.stop();"), "");
    recolour("s", 0.0f, 1.0f, 0.0f);
    frame();
    EXPECT_EQ(own->renderedCount, 0);
    EXPECT_EQ(firstPixel("rt"), 0xFF0000FFu);
}

TEST_F(SQSpriteRenderTargetTest, ClearActsAtTheNextRenderOnce)
{
    makeTargetWithSprite("1.0, 0.0, 0.0");
    frame();
    ASSERT_EQ(run("rt.stop(); rt.clear();"), "");
    frame();
    EXPECT_EQ(firstPixel("rt"), 0u);
    const uint32_t green = 0xFF00FF00u;
    device().ClearTexture(target("rt")->getSprite()->getTexture(), &green);
    frame();
    EXPECT_EQ(firstPixel("rt"), green);
}

// Targets drawn into each other (both delayed, so each is drawn on demand),
// and a sprite that shows the target it is drawn into: the frame ends, and
// the pair is given back with its objects (the leak check sees it).
TEST_F(SQSpriteRenderTargetTest, CyclesEnd)
{
    makeTargetWithSprite("1.0, 0.0, 0.0");
    ASSERT_EQ(run("b <- SQSpriteRenderTarget(\"b\"); b.create(16, 8, 0); b.setSurface(\"rt\"); "
                  "rt.setSurface(\"b\");"
                  "viewer <- SQSprite(\"viewer\"); viewer.create(\"suf://rt\", -1, 0, 0, 0);"
                  "viewer.setSurface(\"rt\"); rt.setDelayRendering(1); b.setDelayRendering(1);"),
              "");
    frame();
    frame();
    EXPECT_EQ(target("rt")->getSprite()->renderedCount, 1);
    EXPECT_EQ(target("b")->getSprite()->renderedCount, 1);
    ASSERT_EQ(run("rt = null; b = null; viewer = null;"), "");
    frame();
}

TEST_F(SQSpriteRenderTargetTest, OwnNameInSetSurfaceChangesNothing)
{
    ASSERT_EQ(run("rt <- SQSpriteRenderTarget(\"rt\"); rt.create(16, 8, 0);"
                  "b <- SQSpriteRenderTarget(\"b\"); b.create(16, 8, 0); rt.setSurface(\"b\"); "
                  "rt.setSurface(\"rt\");"),
              "");
    EXPECT_EQ(target("rt")->getRenderTarget(), target("b")->getSprite());
    EXPECT_EQ(target("rt")->getSprite()->getRenderTarget(), target("b")->getSprite());
}

}  // namespace
