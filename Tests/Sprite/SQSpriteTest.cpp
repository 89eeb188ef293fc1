// The script class SQSprite on the application's script host: what script
// calls answer and which errors they raise, surface sprites and their
// capture switch, and the saved state with a frozen surface's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <span>
#include <string>

#include "App/CTask.h"
#include "CFileSizeLimit.h"
#include "Script/CSquirrel.h"
#include "Script/ScriptCall.h"
#include "ScriptSpriteFixture.h"
#include "Sprite/CSprite.h"
#include "Sprite/CTextureWacher.h"
#include "Sprite/SQSprite.h"
#include "Sprite/SQSpriteMask.h"
#include "Sprite/SQSpriteRenderTarget.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/ITexture.h"
#include "Vurne/TestRender.h"

using Vaskel::Squirrel::SQSprite;

namespace {

// Narrows the object lookup to SQSprite and adds named pictures, so a script can create a sprite
// from a resource without a file on disk.
class SQSpriteTest : public ScriptSpriteFixture {
protected:
    SQSprite* object(const char* name) { return ScriptSpriteFixture::object<SQSprite>(name); }
    // Puts a named texture into the task's resources: a w x h picture of one colour.
    void addPicture(const char* name, int w, int h, uint32_t colour)
    {
        Vurne::ITexture* texture = makeTexture(w, h, [colour](int, int) { return colour; });
        mainTask().addResource(name, texture);
        // The texture is still used by name after this, so the task's resources keep it alive;
        // Release() gives up just the reference that makeTexture() handed out here.
        texture->Release();
    }
};

// One row of the call table: setup runs first, then expression is evaluated, and its value as text
// must equal expected. A row that reads several results joins them with commas; where the results
// should all be zero, some rows add them up instead.
struct SCallCase {
    const char* name;
    const char* setup;
    const char* expression;
    const char* expected;
};

class SQSpriteCallTest : public SQSpriteTest, public testing::WithParamInterface<SCallCase> {};

// Objects of every case: a plain colour sprite "s", a screen surface "scr",
// an object without engine sprite "none" and a file object "f".
constexpr const char* kObjects =
    "s <- SQSprite(\"s\"); s.createColor(16, 8, 1.0, 0.0, 0.0);"
    "scr <- SQSprite(\"scr\"); scr.createScreen(-1, 0, 0, 0);"
    "none <- SQSprite(\"none\"); f <- SQFile(\"f\");";

// The fails() rows expect the text of the error, or "no error" when the call went through.
// ColourTimers: corner 0 is set to 40 and corner 5 does not exist, so -1 and 0 read 40 while 1 and
// 4 read 0. AllCornerColours: getColor(-1) fills sixteen values, four a corner, so 9 to 12 are
// corner 2 with 0, 0.5, 1 and the fade's 0.25. In the Bezier rows five points start no movement
// and four do.
const SCallCase kCallCases[] = {
    {"IntForString", "", "fails(function() { s.create(1, 0, 0, 0, 0) })", "Incorrect function argument"},
    {"IntForFloat", "", "fails(function() { s.createColor(4, 4, 1, 0, 0) })", "Incorrect function argument"},
    {"NullForString", "", "fails(function() { s.link(null) })", "Incorrect function argument"},
    {"TableForDitherName", "", "fails(function() { s.setDither(1, 0, 0, {}) })",
     "Incorrect function argument"},
    {"NullDitherName", "", "fails(function() { s.setDither(0, 0, 0, null) })", "no error"},
    {"OtherClass", "", "fails(function() { SQSprite.getErase.call(f) })", "Invalid Instance Type"},
    {"UnknownTexture", "", "s.create(\"no/such/picture.png\", -1, 0, 0, 0)", "-1"},
    {"NoEngineSpriteAfterFailedCreate", "s.create(\"no/such/picture.png\", -1, 0, 0, 0);",
     "s.getDurationTime()", "0"},
    {"ZeroSizeColour", "s.createColor(0, 0, 1.0, 0.0, 0.0); s.getSize();",
     "SQMATH_RET_1 + \",\" + SQMATH_RET_2", "0,0"},
    {"ZeroSizeColourIsMade", "", "s.createColor(0, 8, 1.0, 0.0, 0.0)", "0"},
    {"ZeroSizeRectangle", "", "s.create(\"picture\", 0, 0, 0, 0)", "0"},
    {"NegativeSize", "", "s.createColor(-1, 8, 1.0, 0.0, 0.0)", "-1"},
    {"OversizedSize", "", "s.createColor(16385, 8, 1.0, 0.0, 0.0)", "-1"},
    {"NegativeLoaderRect", "", "s.createSubresource(image, 0, 0, -4, 4)", "-1"},
    {"RefusedLoaderRect", "", "s.createSubresource(image, 100000, 0, 4, 4)", "-1"},
    {"LoaderRect", "s.createSubresource(image, 1, 1, 3, 2); s.getSize();",
     "SQMATH_RET_1 + \",\" + SQMATH_RET_2", "3,2"},
    {"WholeTexture", "s.create(\"picture\", -1, 0, 0, 0); s.getSize();",
     "SQMATH_RET_1 + \",\" + SQMATH_RET_2", "40,30"},
    {"SubRectangle", "s.create(\"picture\", 5, 6, 7, 8); s.getSize();", "SQMATH_RET_1 + \",\" + SQMATH_RET_2",
     "7,8"},
    {"UnknownMaskName", "", "s.setMask(\"nobody\")", "null"},
    {"WrongKindForMask", "", "s.setMask(\"scr\")", "null"},
    {"WrongKindForCamera", "", "s.setCamera(\"scr\", 1.0, 1.0)", "null"},
    {"NoEngineSpriteAnswersZero", "", "none.isOver() + none.getRemainTime() + none.isDeletedTexture()", "0"},
    {"NoEngineSpriteSaveImage", "", "none.saveImage(\"x.png\", 4, 4, 0)", "-1"},
    {"NoEngineSpriteTimeScale", "none.setTimeScale(2.0);", "none.isCaptureEnabled()", "0"},
    {"PlainSpriteIsNotPaused", "s.stop();", "s.isPaused()", "0"},
    {"SurfaceStoppedIsPaused", "scr.stop();", "scr.isPaused() + \",\" + scr.isCaptureEnabled()", "1,0"},
    {"SurfacePlayedRuns", "scr.stop(); scr.play(0);", "scr.isPaused() + \",\" + scr.isCaptureEnabled()",
     "0,1"},
    {"CaptureOnlyOnSurfaces", "s.setCapture(1);", "s.isCaptureEnabled()", "0"},
    {"UVOffsetReadBack", "s.setUVOffset(0.25, 0.5); s.getUVOffset();",
     "SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + SQMATH_RET_3", "0.25,0.5,0"},
    {"NoMovie", "", "s.isPlaying() + s.getTotalTime() + s.getDurationTime()", "0"},
    {"MovieWithoutFile", "", "s.createMovie(\"no/such/clip.mp4\", 0)", "-1"},
    // Tweened parameters: set, read back, seek.
    {"FadeAtOnce", "s.fade(0.5, 0, 0);", "s.getFade() + \",\" + s.isFading()", "0.5,0"},
    {"FadeRunning", "s.fade(0.0, 100, 0);", "s.getFade() + \",\" + s.isFading()", "1,1"},
    {"AllCornerColours", "s.setColor(2, 0.0, 0.5, 1.0, 0, 0); s.fade(0.25, 0, 0); s.getColor(-1);",
     "SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + SQMATH_RET_4 + \",\" + SQMATH_RET_9 + \",\" + "
     "SQMATH_RET_10 + "
     "\",\" + SQMATH_RET_11 + \",\" + SQMATH_RET_12 + \",\" + SQMATH_RET_16",
     "1,0,0.25,0,0.5,1,0.25,0.25"},
    {"OneCornerColour", "s.setColor(2, 0.0, 0.5, 1.0, 0, 0); s.getColor(2);",
     "SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + SQMATH_RET_3 + \",\" + SQMATH_RET_4", "0,0.5,1,1"},
    {"CornerFourReadsZeros", "s.getColor(4);", "SQMATH_RET_1 + \",\" + SQMATH_RET_4", "0,0"},
    {"ColourTimers",
     "s.setColor(0, 0.0, 0.0, 0.0, 100, 0); s.setColor(1, 0.0, 0.0, 0.0, 100, 0);"
     "s.setColorTimer(0, 40.0); s.setColorTimer(5, 70.0);",
     "s.getColorTimer(-1) + \",\" + s.getColorTimer(0) + \",\" + s.getColorTimer(1) + \",\" + "
     "s.getColorTimer(4)",
     "40,40,0,0"},
    {"MoveTimerClampsLow", "s.move(100.0, 0.0, 200, 0); s.setMoveTimer(-5.0); s.getMove();",
     "s.getMoveTimer() + \",\" + SQMATH_RET_1", "0,0"},
    {"MoveTimerClampsHigh", "s.move(100.0, 0.0, 200, 0); s.setMoveTimer(1000000000.0); s.getMove();",
     "s.getMoveTimer() + \",\" + SQMATH_RET_1 + \",\" + SQMATH_RET_4", "200,100,0"},
    {"VertexCornerOutOfRange",
     "s.moveVertex(4, 3.0, 3.0, 0, 0); s.setMoveVertexTimer(7, 1.0); s.getVertexMove(7);",
     "SQMATH_RET_1 + \",\" + s.getMoveVertexTimer(9)", "0,0"},
    {"VertexMove", "s.moveVertex(3, 3.0, 4.0, 0, 0); s.getVertexMove(3);",
     "SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + SQMATH_RET_3", "3,4,0"},
    {"ColourBalanceFourthIsOne", "s.setColorBalance(0.5, 0.25, 1.0, 0, 0); s.getColorBalance();",
     "SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + SQMATH_RET_4", "0.5,0.25,1"},
    {"HueNeedsATexturedSprite", "s.setColorHue(90.0, 0, 0);", "s.getColorHue()", "0"},
    {"HueOnATexturedSprite", "s.create(\"picture\", -1, 0, 0, 0); s.setColorHue(90.0, 0, 0);",
     "s.getColorHue()", "90"},
    {"ColourLevelWithoutSpriteObject", "",
     "s.getColorLevelMin() + \",\" + s.getColorLevelMax() + \",\" + s.getColorLevelPower()", "0,1,1"},
    {"ColourLevelOfTheSpriteObject",
     "s.create(\"picture\", -1, 0, 0, 0); s.setColorLevel(0.25, 0.75, 2.0, 0, 0);"
     "",
     "s.getColorLevelMin() + \",\" + s.getColorLevelMax() + \",\" + s.getColorLevelPower()", "0.25,0.75,2"},
    {"BezierNeedsWholePieces",
     "s.setTimeScale(0.5); for (local i = 0; i < 5; i++) s.setBezier(1.0, 2.0, 0.0);"
     "s.beginBezier(100, 0);",
     "s.isMoving()", "0"},
    {"BezierRuns", "for (local i = 0; i < 4; i++) s.setBezier(i * 1.0, 0.0, 0.0); s.beginBezier(100, 0);",
     "s.isMoving()", "1"},
    {"MonochromeParts", "s.setMonochromePower(0.5, 0.25, -0.25, 0, 0);",
     "s.getMonochromePower() + \",\" + s.getMonochromeCb() + \",\" + s.getMonochromeCr()", "0.5,0.25,-0.25"},
    {"PageBackColourFourthIsOne", "s.setPageBackColor(0.5, 0.5, 0.5, 0, 0); s.getPageBackColor();",
     "SQMATH_RET_3 + \",\" + SQMATH_RET_4", "0.5,1"},
    {"ShakeTakesVectors", "local v = Vector3D(); v.x = 4.0; s.shake(v, null, 50, 0, 500, 0, 0);",
     "s.isShaking() + \",\" + s.getShakeTimer()", "1,0"},
    {"ShakeRefusesTables", "", "fails(function() { s.shake({x = 1.0}, null, 50, 0, 500, 0, 0) })",
     "Incorrect function argument"},
    {"ShakeTimerWithoutShake", "s.setShakeTimer(100.0);", "s.isShaking() + \",\" + s.getShakeTimer()", "0,0"},
    {"ShakeTimerClamps", "s.randomShake(null, null, 50, 0, 500, 0, 0); s.setShakeTimer(1000000000.0);",
     "s.getShakeTimer()", "500"},
    {"TransitionNeedsAString", "", "fails(function() { s.transition(0.0, 1.0, 0.1, null, 100, 0) })",
     "Incorrect function argument"},
    {"PageActionTakesNull", "", "fails(function() { s.setPageAction(null, 0) })", "no error"},
    {"PageActionRefusesNumbers", "", "fails(function() { s.setPageAction(3, 0) })",
     "Incorrect function argument"},
    {"NoEngineSpriteReadsZero", "none.fade(0.5, 0, 0); none.getColor(-1); none.setMoveTimer(5.0);",
     "none.getFade() + \",\" + none.isMoving() + \",\" + SQMATH_RET_16 + \",\" + none.getColorLevelMax()",
     "0,0,0,1"},
};

TEST_P(SQSpriteCallTest, AnswersAsExpected)
{
    // Comes before the script, since rows create sprites from "picture" by name; its 40 x 30 is
    // the size WholeTexture expects back.
    addPicture("picture", 40, 30, 0xFF00FF00u);
    const std::string image = (TestPaths::dataDir() / "render" / "colour_quads.png").string();
    ASSERT_EQ(run("image <- \"" + image + "\";" + kObjects), "");
    EXPECT_EQ(eval(GetParam().setup, GetParam().expression), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Calls, SQSpriteCallTest, testing::ValuesIn(kCallCases),
                         [](const testing::TestParamInfo<SCallCase>& info) {
                             // GoogleTest accepts letters, digits and underscores in these names
                             // and wants each one once, so a new row needs a unique name of that
                             // form.
                             return std::string(info.param.name);
                         });

// Runs links between two sprites one after the other and checks the engine's parent after each. b
// must never end up below a, and linking a to itself, to an empty name or to an unknown name puts
// it back under the main task.
TEST_F(SQSpriteTest, LinksNeverMakeALoop)
{
    ASSERT_EQ(run("a <- SQSprite(\"a\"); a.createColor(4, 4, 1.0, 1.0, 1.0);"
                  "b <- SQSprite(\"b\"); b.createColor(4, 4, 1.0, 1.0, 1.0);"),
              "");
    Vaskel::CSprite* a = object("a")->sprite();
    Vaskel::CSprite* b = object("b")->sprite();
    EXPECT_EQ(a->getParent(), &mainTask());  // the create epilogue
    EXPECT_EQ(object("a")->getParent(), nullptr);

    // The rows share the two sprites and build on each other. The second needs the link of a under
    // b from the first, for without it b.link("a") would close no loop.
    struct SLink {
        const char* script;
        Vaskel::CFrame* parentOfA;
    } links[] = {
        {"a.link(\"b\")", b},
        {"b.link(\"a\")", b},  // b lies above a: b stays where it is
        {"a.link(\"a\")", &mainTask()},
        {"a.link(\"b\"); a.link(\"\")", &mainTask()},
        {"a.link(\"b\"); a.link(\"nobody\")", &mainTask()},
    };
    for (const SLink& link : links) {
        SCOPED_TRACE(link.script);
        ASSERT_EQ(run(link.script), "");
        EXPECT_EQ(a->getParent(), link.parentOfA);
        EXPECT_NE(b->getParent(), a);
    }
    a->updateWorldMatrix();  // ends: the tree has no loop
}

TEST_F(SQSpriteTest, SecondCaptureOffSetsNoSecondPendingEnd)
{
    ASSERT_EQ(run("scr <- SQSprite(\"scr\"); scr.createScreen(-1, 0, 0, 0); scr.setCapture(0);"), "");
    SQSprite* surface = object("scr");
    // The first setCapture(0) marks the end as pending, and update(), called by hand here, settles
    // it. The second call finds the capture already off and must leave the mark at 0.
    EXPECT_EQ(surface->clearPending, 1);
    surface->update();
    EXPECT_EQ(surface->clearPending, 0);
    ASSERT_EQ(run("scr.setCapture(0)"), "");
    EXPECT_EQ(surface->clearPending, 0);
}

TEST_F(SQSpriteTest, SurfaceNameLivesAsLongAsTheObject)
{
    Vaskel::CTextureWacher& registry = *app().textureWacher;
    // The second createScreen() replaces the first under the same name, so the registry should
    // hold one slot for the surface and one for the viewer, two and not three.
    ASSERT_EQ(run("scr <- SQSprite(\"scr\"); scr.createScreen(-1, 0, 0, 0); scr.createScreen(0, 0, 8, 8);"
                  "viewer <- SQSprite(\"viewer\"); viewer.create(\"suf://scr\", -1, 0, 0, 0);"),
              "");
    EXPECT_TRUE(registry.isRegistered("suf://scr"));
    EXPECT_EQ(registry.slotCount("suf://scr"), 2u);  // the surface's own sprite and the viewer
    EXPECT_EQ(object("scr")->screenSurface, 1);
    int rect[4];
    object("scr")->sprite()->getRect(rect);
    EXPECT_EQ(rect[2], 8);

    // The global is the script's one reference to the object, and Squirrel counts references, so
    // the object is destroyed at once. That takes the name out of the registry, and the viewer
    // learns that its texture is gone. Pointers from object("scr") are dead from here on.
    ASSERT_EQ(run("scr = null;"), "");
    EXPECT_FALSE(registry.isRegistered("suf://scr"));
    EXPECT_EQ(eval("", "viewer.isDeletedTexture()"), "1");
}

// What the objects drawn before the surface produced, and only that.
TEST_F(SQSpriteTest, ScreenSurfaceCopiesWhatLiesBeneathIt)
{
    ASSERT_EQ(
        run("under <- SQSprite(\"under\"); under.createColor(8, 8, 1.0, 0.0, 0.0); under.setPriority(1);"
            "scr <- SQSprite(\"scr\"); scr.createScreen(-1, 0, 0, 0); scr.setPriority(2);"
            "over <- SQSprite(\"over\"); over.createColor(8, 8, 0.0, 0.0, 1.0); over.setPriority(3);"),
        "");
    // Moved to x 8 to 15, so that pixel 9 of the first row lies inside "over" and would be blue
    // had the copy been taken after it.
    object("over")->sprite()->move(8.0f, 0.0f, 0, 0);
    frame();
    Vurne::ITexture* surface = object("scr")->sprite()->getTexture();
    std::vector<uint32_t> copy = pixels(surface);
    EXPECT_EQ(copy[0], 0xFF0000FFu);
    EXPECT_EQ(copy[9], 0xFF000000u);  // "over" came after the capture
    // Frozen: later frames leave the copy as it was.
    ASSERT_EQ(run("scr.setCapture(0)"), "");
    // Green on the live sprite against red in the copy: a surface that still captured would read
    // 0xFF00FF00 at pixel 0.
    object("under")->sprite()->setColor(-1, 0.0f, 1.0f, 0.0f, 0, 0);
    frame();
    frame();
    EXPECT_EQ(pixels(surface)[0], 0xFF0000FFu);
}

// Saves a frozen surface, loads it in a new application, then in one with half the screen's width
// and height. Just the file and the vector of pixels outlive each TearDown(); sprites and textures
// have to be fetched again.
TEST_F(SQSpriteTest, SavedSurfaceRestoresCaptureAndPixelsInAnotherRun)
{
    const std::string path = (TestPaths::makeTempDir("sqsprite-save") / "sprite.sav").string();
    ASSERT_EQ(
        run("under <- SQSprite(\"under\"); under.createColor(8, 8, 0.0, 1.0, 0.0); under.setPriority(1);"
            "scr <- SQSprite(\"scr\"); scr.createScreen(-1, 0, 0, 0); scr.setPriority(2);"),
        "");
    frame();
    ASSERT_EQ(run("scr.setCapture(0)"), "");
    frame();
    const std::vector<uint32_t> saved = pixels(object("scr")->sprite()->getTexture());
    ASSERT_EQ(saved[0], 0xFF00FF00u);
    // Setting "out" to null lets go of the file object, so the file is closed before the next run
    // opens it.
    EXPECT_EQ(eval("local out = SQFile(\"out\"); out.open(\"" + path +
                       "\", 1, 0); ::ok <- scr.serialize(\"out\"); out = null;",
                   "ok"),
              "1");

    // A second run: a new application, the surface made again.
    TearDown();
    SetUp();
    ASSERT_EQ(run("scr <- SQSprite(\"scr\"); scr.createScreen(-1, 0, 0, 0);"), "");
    // The second half of the answer compares the read position with the file's size: loading has
    // to use up the block to its last byte, or whatever follows it in a larger save would be read
    // from the wrong place.
    EXPECT_EQ(eval("local in_ = SQFile(\"in\"); in_.open(\"" + path +
                       "\", 0, 0); ::ok <- scr.deserialize(\"in\") + \",\" + "
                       "(in_.getFilePosition() == in_.getFileSize());",
                   "ok"),
              "1,true");
    EXPECT_EQ(eval("", "scr.isCaptureEnabled()"), "0");
    EXPECT_EQ(pixels(object("scr")->sprite()->getTexture()), saved);

    // A surface of another size (the screen changed) skips the pixels and
    // still succeeds, at the end of the block.
    TearDown();
    // Takes the place of SetUp() to get a screen with a quarter of the pixels, so the saved
    // picture cannot fit this surface.
    startApp(kScreenWidth / 2, kScreenHeight / 2);
    ASSERT_EQ(run("scr <- SQSprite(\"scr\"); scr.createScreen(-1, 0, 0, 0); scr.setCapture(0);"), "");
    EXPECT_EQ(eval("local in_ = SQFile(\"in\"); in_.open(\"" + path +
                       "\", 0, 0); ::ok <- scr.deserialize(\"in\") + \",\" + "
                       "(in_.getFilePosition() == in_.getFileSize());",
                   "ok"),
              "1,true");
    const std::vector<uint32_t> untouched = pixels(object("scr")->sprite()->getTexture());
    EXPECT_EQ(untouched[0], 0u);
}

}  // namespace

namespace {

// Damage applied to a saved surface block; the offsets are those of the
// fields of the block that starts after the 4-byte base block.
struct SDamage {
    const char* name;
    // Changes a copy of the saved bytes in place and may shorten it. spriteEnd is the offset just
    // behind the sprite record, where the capture fields begin.
    void (*apply)(std::vector<uint8_t>& bytes, uint32_t spriteEnd);
    int expected;
};

using TestFiles::putWord;

// Behind spriteEnd (e) lie a check word at e, the capture word at e + 4, another check word at e +
// 8, the pixel count in bytes at e + 12 and the pixels from e + 16. Four bytes more in the count
// run past the end, and the load fails. Four fewer stay inside the block but do not match the
// surface's size, so the pixels are skipped and the load succeeds. Flipped check words and cuts
// must fail.
const SDamage kDamages[] = {
    {"FirstCheckWord", [](std::vector<uint8_t>& b, uint32_t) { b[8] ^= 1; }, 0},
    {"CaptureCheckWord", [](std::vector<uint8_t>& b, uint32_t e) { b[e] ^= 1; }, 0},
    {"PixelCheckWord", [](std::vector<uint8_t>& b, uint32_t e) { b[e + 8] ^= 1; }, 0},
    {"PixelCountPastTheEnd",
     [](std::vector<uint8_t>& b, uint32_t e) { putWord(b, e + 12, TestFiles::wordAt(b, e + 12) + 4); }, 0},
    {"PixelCountOfAnotherSize",
     [](std::vector<uint8_t>& b, uint32_t e) { putWord(b, e + 12, TestFiles::wordAt(b, e + 12) - 4); }, 1},
    {"CutInThePixels", [](std::vector<uint8_t>& b, uint32_t e) { b.resize(e + 16 + 100); }, 0},
    {"CutInTheCaptureWord", [](std::vector<uint8_t>& b, uint32_t e) { b.resize(e + 6); }, 0},
    {"CutInTheSpriteRecord", [](std::vector<uint8_t>& b, uint32_t) { b.resize(20); }, 0},
    {"EndBeforeTheStart", [](std::vector<uint8_t>& b, uint32_t) { putWord(b, 4, 2); }, 0},
};

TEST_F(SQSpriteTest, DamagedBlocksFailCleanly)
{
    const std::filesystem::path folder = TestPaths::makeTempDir("sqsprite-damage");
    const std::string good = (folder / "good.sav").string();
    ASSERT_EQ(run("scr <- SQSprite(\"scr\"); scr.createScreen(-1, 0, 0, 0); scr.setCapture(0);"), "");
    Vurne::ITexture* texture = object("scr")->sprite()->getTexture();
    const uint32_t grey = 0xFF808080u;
    device().ClearTexture(texture, &grey);
    ASSERT_EQ(eval("local out = SQFile(\"out\"); out.open(\"" + good +
                       "\", 1, 0); ::ok <- scr.serialize(\"out\"); out = null;",
                   "ok"),
              "1");
    // Offsets are read from the file itself: the word at 4 is the block's end and the word at 12
    // the end of the sprite record. The asserts below stop the test if the layout moves, for then
    // the damages would hit other fields.
    const std::vector<uint8_t> saved = TestFiles::readBytes(good);
    const uint32_t blockEnd = TestFiles::wordAt(saved, 4);
    const uint32_t spriteEnd = TestFiles::wordAt(saved, 12);
    ASSERT_EQ(blockEnd, saved.size());
    ASSERT_EQ(TestFiles::wordAt(saved, spriteEnd + 12), uint32_t(kScreenWidth * kScreenHeight * 4));

    for (const SDamage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        std::vector<uint8_t> bytes = saved;
        damage.apply(bytes, spriteEnd);
        const std::string path = (folder / (std::string(damage.name) + ".sav")).string();
        TestFiles::writeBytes(path, bytes);
        const uint32_t black = 0xFF000000u;
        // Black and no capture are the starting point for each damage, so grey found afterwards
        // can have come from the file alone.
        device().ClearTexture(texture, &black);
        object("scr")->captureEnabled = 0;

        const std::string result = eval("local in_ = SQFile(\"in\"); in_.open(\"" + path +
                                            "\", 0, 0); ::ok <- scr.deserialize(\"in\") + \",\" + "
                                            "in_.getFilePosition();",
                                        "ok");
        // The block's end, also past a cut; where the end word itself is
        // damaged, just after it.
        const uint32_t endWord = TestFiles::wordAt(bytes, 4);
        // With the end word set to 2, 2 > 4 is false and the position should be 8, behind the
        // first two words. With the file cut to 20 bytes, the end word still holds the full size,
        // and that is where the position should stand.
        const uint32_t expectedPosition = endWord > 4 ? endWord : 8;
        EXPECT_EQ(result, std::to_string(damage.expected) + "," + std::to_string(expectedPosition));
        // Holds for the damage that loads with 1 too: its pixels are skipped, so black stays.
        EXPECT_EQ(pixels(texture)[0], black) << "the picture is never half restored";
    }
}

TEST_F(SQSpriteTest, ZeroSizedSpritesAreMadeAndDrawNothing)
{
    addPicture("picture", 40, 30, 0xFF00FF00u);
    ASSERT_EQ(eval("c <- SQSprite(\"c\"); t <- SQSprite(\"t\");",
                   "c.createColor(0, 0, 1.0, 1.0, 1.0) + \",\" + t.create(\"picture\", 0, 0, 0, 0)"),
              "0,0");
    // These settings work with the sprite's size or repeat its picture: scaling, sixteen pieces, a
    // blur. With a size of zero none of them may fail or bring a pixel to the screen.
    ASSERT_EQ(run("foreach (s in [c, t]) { s.setClickable(1, 1); s.scale(3.0, 3.0, 0, 0); s.splitFace(4, 4, "
                  "1.0, 1, 0);"
                  "s.setBlur(1, 2, 1.0, 16, 1, 1); }"),
              "");
    frame();
    const std::vector<uint32_t> shown = pixels(frame());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 0xFF000000u), static_cast<std::ptrdiff_t>(shown.size()));
    EXPECT_EQ(eval("", "c.isOver() + t.isOver()"), "0");
}

TEST_F(SQSpriteTest, AfterimageCountsAreHeldToWhatATrailHolds)
{
    // Huge counts, with the mode set before or after them, neither exhaust
    // memory nor stall the frame.
    ASSERT_EQ(run("a <- SQSprite(\"a\"); a.createColor(8, 8, 1.0, 1.0, 1.0); a.setBlurMode(1);"
                  "a.setBlur(1, 2147483647, 1.0, 16, 1, 0);"
                  "b <- SQSprite(\"b\"); b.createColor(8, 8, 1.0, 1.0, 1.0);"
                  "b.setBlur(1, 2147483647, 1.0, 16, 1, 0); b.setBlurMode(1);"),
              "");
    frame();
    frame();
    // a sets the mode before the count and b after it, so a limit applied in just one of the two
    // calls would leave one of these histories too long. 2147483647 is the largest signed 32-bit
    // number, so even adding one to it would overflow.
    EXPECT_EQ(object("a")->sprite()->blurHistory.count, Vaskel::SBlurHistory::kMaxLoadedCount);
    EXPECT_EQ(object("b")->sprite()->blurHistory.count, Vaskel::SBlurHistory::kMaxLoadedCount);

    // A trail set above the limit saves a record that loads back.
    const std::string path = (TestPaths::makeTempDir("sqsprite-blur") / "blur.sav").string();
    ASSERT_EQ(run("path <- \"" + path +
                  "\"; c <- SQSprite(\"c\"); c.createColor(8, 8, 1.0, 1.0, 1.0);"
                  "c.setBlur(1, 5000, 0.5, 16, 1, 0);"),
              "");
    frame();
    EXPECT_EQ(
        eval("local out = SQFile(\"out\"); out.open(path, 1, 0); ::ok <- c.serialize(\"out\"); out = null;",
             "ok"),
        "1");
    // Loads into the same object that wrote the record; a 1 means that the reader accepted the
    // trail length that was saved for the 5000 asked for.
    EXPECT_EQ(eval("local in_ = SQFile(\"in\"); in_.open(path, 0, 0); ::ok <- c.deserialize(\"in\");", "ok"),
              "1");
}

}  // namespace

namespace {

// The method list of the class (every name in the class's order, with
// arguments of its types) from the test data.
std::string methodScript()
{
    // The tests that use spriteMethodCalls, offersExactly(), firstOutOfOrder() or
    // callSpriteMethods() run this text first. A method added to the class needs its place in that
    // file as well, or the count and order tests fail.
    return TestFiles::readText(TestPaths::dataDir() / "sprite" / "sqsprite_methods.nut");
}

// The number of rows of class T's method tables, `times` times over, joined
// by commas: what the counts below read when the list has a call per row
// and the class offers a method per row (no row's name taken again).
template <class T>
std::string rowCounts(int times)
{
    // The tables come as a list of spans, so a class can be put together from shared runs and its
    // own. Runs of 3 and 5 rows with times = 2 give "8,8"; the loop starts at 1 because the first
    // number is already in the string.
    std::size_t rows = 0;
    for (std::span<const Vaskel::Squirrel::SScriptMethod<T>> table : T::scriptMethods()) rows += table.size();
    std::string counts = std::to_string(rows);
    for (int i = 1; i < times; ++i) counts += "," + std::to_string(rows);
    return counts;
}

TEST_F(SQSpriteTest, ClassHasExactlyTheListedMethods)
{
    ASSERT_EQ(run(methodScript()), "");
    // Three numbers must agree: the length of the list and the two that offersExactly() answers.
    // The expected side comes from the tables themselves, so a new method needs no number changed
    // here.
    EXPECT_EQ(
        eval("::counts <- spriteMethodCalls.len() + \",\" + offersExactly(SQSprite, [], []);", "counts"),
        rowCounts<SQSprite>(3));
}

// The order of registration is the order in which scripts meet the
// methods when they walk the class (and a saved instance lists them).
TEST_F(SQSpriteTest, ClassIsWalkedInTheListedOrder)
{
    ASSERT_EQ(run(methodScript()), "");
    EXPECT_EQ(eval("", "firstOutOfOrder(SQSprite)"), "null");
}

// A mask and a render target offer the sprite's methods but those of a
// sprite alone, plus their own: a shared run of SQSpriteCommon left out of
// a class's table shows here.
TEST_F(SQSpriteTest, MaskAndRenderTargetOfferTheSpriteMethodsTheyShare)
{
    ASSERT_EQ(run(methodScript()), "");
    // The first list names the sprite methods that a mask lacks, the second those it adds. A
    // method that moves into or out of the shared runs has to change these lists to match.
    EXPECT_EQ(
        eval(
            "::counts <- offersExactly(SQSpriteMask,\n"
            "  [\"createSubresource\", \"createScreen\", \"createScene\", \"setCapture\", \"setClickable\",\n"
            "   \"setChangeCursor\", \"isOver\", \"getVolumeTimer\", \"setVolumeTimer\"],\n"
            "  [\"setDiffuseOnly\", \"setInverseAlpha\"]);",
            "counts"),
        rowCounts<Vaskel::Squirrel::SQSpriteMask>(2));
    EXPECT_EQ(
        eval(
            "::counts <- offersExactly(SQSpriteRenderTarget,\n"
            "  [\"createSubresource\", \"createColor\", \"createScreen\", \"createScene\", \"createMovie\",\n"
            "   \"getVolume\", \"setVolume\", \"setLoop\", \"seek\", \"getDurationTime\",\n"
            "   \"getRemainTime\", \"getTotalTime\", \"setClickable\", \"setChangeCursor\", \"isPlaying\",\n"
            "   \"isOver\", \"getVolumeTimer\", \"setVolumeTimer\", \"addSoundGroup\",\n"
            "   \"setVolumeControlFadeTime\"],\n"
            "  [\"setCopyTarget\", \"setCaptureTarget\", \"setDelayRendering\", \"isDelayedRendering\",\n"
            "   \"clear\", \"createCustomEffect\", \"setCustomEffectParameter\"]);",
            "counts"),
        rowCounts<Vaskel::Squirrel::SQSpriteRenderTarget>(2));
}

// Without an engine sprite every method answers its empty result (the
// priority and erase flag answer what the calls before set); with one,
// every method runs (the create methods too) and the sprite still draws.
TEST_F(SQSpriteTest, EveryMethodRunsWithAndWithoutAnEngineSprite)
{
    ASSERT_EQ(run(methodScript()), "");
    // Names with a wrong answer are collected in "odd", so a failure prints which methods they
    // were. null, an empty string and 0 count as empty; the methods in "ones" may also answer 1,
    // and 1.0 equals the integer 1 in Squirrel. saveImage has to answer -1, its failure value.
    EXPECT_EQ(
        eval("none <- SQSprite(\"none\"); local odd = \"\";\n"
             "local ones = {getColorLevelMax = 1, getColorLevelPower = 1, getPriority = 1, getErase = 1};\n"
             "foreach (name, result in callSpriteMethods(none, false)) {\n"
             "  if (name == \"saveImage\") { if (result != -1) odd += name; continue }\n"
             "  local expected = (name in ones) ? 1.0 : 0;\n"
             "  if (result != null && result != \"\" && result != expected) odd += name + \" \";\n"
             "}",
             "odd"),
        "");
    // createColor() between the two runs gives the second one a sprite of known kind, whatever the
    // create calls of the first left behind.
    ASSERT_EQ(run("s <- SQSprite(\"s\"); callSpriteMethods(s, true);\n"
                  "s.createColor(32, 32, 1.0, 1.0, 1.0); callSpriteMethods(s, false);"),
              "");
    frame();
    frame();
    ASSERT_NE(object("s")->sprite(), nullptr);
}

// saveImage, of a sprite, a mask and a render target alike, replaces the
// picture at its path only with a whole one: a save past the file size
// limit answers -1, names the path and the reason, and keeps the old
// picture and nothing beside it.
TEST_F(SQSpriteTest, AFailedSaveImageKeepsTheOldPictureAndSaysSo)
{
    // Noise, so that the picture does not shrink to a few bytes as a PNG.
    Vurne::ITexture* noise = makeTexture(64, 64, [](int x, int y) {
        // Unsigned products wrap modulo 2^32, which is wanted here: it scatters the bits of
        // neighbouring pixels. The last OR makes each pixel opaque.
        const uint32_t mixed = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
        return (mixed * 2654435761u) | 0xFF000000u;
    });
    mainTask().addResource("noise", noise);
    noise->Release();
    // The sprite and the mask show the noise directly; the render target gets it from "p", which
    // draws into "rt" on the frame below. Without that frame its file could compress to so little
    // that the size check fails.
    ASSERT_EQ(run("s <- SQSprite(\"s\"); s.create(\"noise\", -1, 0, 0, 0);"
                  "m <- SQSpriteMask(\"m\"); m.create(\"noise\", -1, 0, 0, 0);"
                  "rt <- SQSpriteRenderTarget(\"rt\"); rt.create(64, 64, 0);"
                  "p <- SQSprite(\"p\"); p.create(\"noise\", -1, 0, 0, 0); p.setSurface(\"rt\");"),
              "");
    frame();
    const std::filesystem::path folder = TestPaths::makeTempDir("sqsprite-save-image");
    const std::filesystem::path whole = TestPaths::makeTempDir("sqsprite-save-whole") / "whole.png";
    for (const std::string name : {"s", "m", "rt"}) {
        SCOPED_TRACE(name);
        const auto saveTo = [&](const std::filesystem::path& at) {
            return eval("", name + ".saveImage(\"" + at.string() + "\", 64, 64, 0)");
        };
        ASSERT_EQ(saveTo(whole), "0");
        // Half the picture fits; the line that names the failure, written
        // under the same limit, fits too.
        const auto half = static_cast<rlim_t>(std::filesystem::file_size(whole) / 2);
        ASSERT_GT(half, 256u);
        const std::filesystem::path picture = folder / (name + ".png");
        TestFiles::writeText(picture, "the old picture");
        std::string answer;
        testing::internal::CaptureStderr();
        {
            // A file size limit of this kind holds for the whole process, so it lives in this
            // block alone and is gone before the checks that follow.
            CFileSizeLimit limit(half);
            answer = saveTo(picture);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "vurne: cannot save " + picture.string() + ": File too large\n");
        EXPECT_EQ(answer, "-1");
        EXPECT_EQ(TestFiles::readText(picture), "the old picture");
    }
    // Three names and no more: a temporary file left behind by a failed save would show up as a
    // fourth.
    EXPECT_EQ(TestFiles::namesIn(folder), (std::set<std::string>{"m.png", "rt.png", "s.png"}));
}

}  // namespace

namespace {

// Pictures of effects set from script at fixed times, on a 160 x 120 screen:
// a 64 x 48 gradient picture "photo" drawn at (48, 36).
class SQSpriteGoldenTest : public SQSpriteTest {
protected:
    void SetUp() override
    {
        SQSpriteTest::SetUp();
        // Red grows by 4 a column (to 252), green by 5 a row (to 235), and blue switches between 0
        // and 200 in squares of 8 pixels. Pixel (9, 2) gets red 36, green 10 and, as 1 + 0 is odd,
        // blue 200. Moved, turned or recoloured parts therefore show in the picture.
        Vurne::ITexture* photo = makeTexture(64, 48, [](int x, int y) {
            return 0xFF000000u | static_cast<uint32_t>(x * 4) | static_cast<uint32_t>(y * 5) << 8 |
                   static_cast<uint32_t>(((x / 8 + y / 8) % 2) * 200) << 16;
        });
        mainTask().addResource("photo", photo);
        photo->Release();
        // A failed assert in SetUp() keeps GoogleTest from running the test body, so no picture is
        // compared without its sprite.
        ASSERT_EQ(run("s <- SQSprite(\"s\"); s.create(\"photo\", -1, 0, 0, 0); s.move(48.0, 36.0, 0, 0);"),
                  "");
    }
};

struct SGoldenCase {
    const char* golden;
    const char* script;
};

// Effects that run in time are set to a fixed spot by their timer or phase: 500 of 1000 ms shows
// the transition and the page turn half way. The global "rule" comes from the test body, which
// defines it ahead of the row's script.
const SGoldenCase kGoldenCases[] = {
    {"script_transition", "s.transition(0.0, 1.0, 0.2, rule, 1000, 0); s.setTransitionTimer(500.0);"},
    {"script_ripple", "s.setRipple(32.0, 24.0, 4.0, 6.0, 0.0, 0, 0); s.setRipplePhase(0.25);"},
    {"script_page_turn",
     "s.setPageAction(null, 0); s.setPageDirection(30.0, 0, 0); s.setPageRadius(8.0, 0, 0);"
     "s.setPageBackColor(0.9, 0.9, 0.8, 0, 0); s.beginPageAction(0.0, 1.0, 1000, 0); "
     "s.setPageActionTimer(500.0);"},
    {"script_colour_effects",
     "s.setColorHue(120.0, 0, 0); s.setColorSaturation(0.5, 0, 0); s.setSepiaPower(0.3, 0, 0);"
     "s.setColorGlow(0.2, 0, 0); s.setColor(3, 0.2, 0.4, 1.0, 0, 0);"},
};

class SQSpriteEffectGoldenTest : public SQSpriteGoldenTest,
                                 public testing::WithParamInterface<SGoldenCase> {};

TEST_P(SQSpriteEffectGoldenTest, MatchesItsPicture)
{
    const std::string rule = (TestPaths::dataDir() / "render" / "colour_quads.png").string();
    ASSERT_EQ(run("rule <- \"" + rule + "\";" + GetParam().script), "");
    frame();
    expectGolden(GetParam().golden, frame());
}

INSTANTIATE_TEST_SUITE_P(Effects, SQSpriteEffectGoldenTest, testing::ValuesIn(kGoldenCases),
                         [](const testing::TestParamInfo<SGoldenCase>& info) {
                             return std::string(info.param.golden);
                         });

// Half way through two stages, with one renderer thread and with eight.
TEST_F(SQSpriteGoldenTest, ShatterHalfWay)
{
    // The stages last 400 and 600 ms, together the 1000 ms given to beginSplitAction(), so 500
    // lies 100 ms past the first stage's time. Both seeds are fixed, so the random ranges can give
    // the same pieces on each run.
    ASSERT_EQ(
        run("s.splitFace(4, 6, 0.3, 5, 0);"
            "s.pushSplitAction({time = 400, seed = 3, regist = 1.0, vel = {dist_min = 20.0, dist_max = 90.0},"
            "  ang_vel = {rand_min = {z = -90.0}, rand_max = {z = 90.0}}, delay = {dist_min = 0.2}});"
            "s.pushSplitAction({time = 600, seed = 4, acc = {rand_min = {y = 200.0}, rand_max = {y = "
            "200.0}}});"
            "s.beginSplitAction(0.0, 1.0, 1000, 0, 0); s.setSplitActionTimer(500.0);"),
        "");
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        Vurne::SetRenderThreadsForTests(&device(), threads);
        // Sets the timer back for each pass, so that the frames drawn with one thread cannot put
        // the pass with eight at another time. Both passes share one golden picture, so a result
        // that depends on the thread count fails.
        ASSERT_EQ(run("s.setSplitActionTimer(500.0);"), "");
        frame();
        expectGolden("script_shatter", frame());
    }
}

}  // namespace
