// SQText through the real script host, headless: the methods with their
// strict argument types, the reveal seen from a script, the vector results,
// and a soft reset while a text is shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "App/AppGlobals.h"
#include "App/CApp.h"
#include "Platform/MessageBox.h"
#include "Platform/Messages.h"
#include "Script/CSquirrel.h"
#include "Script/ScriptConsole.h"
#include "TestPaths.h"
#include "Text/CFontPool.h"
#include "TextFixture.h"
#include "Vurne/TestClock.h"

namespace {

using Vaskel::CApp;

// Frames the running script still gets. runChecked sets it just before run(), countFrame lowers
// it, and the quit is posted when it reaches exactly 0. It therefore has to start at 1 or more:
// from 0 the first step gives -1 and the run goes on.
int framesLeft = 0;

// Installed as the app's frame callback. Each call moves the test clock on by 16, so timers in the
// scripts depend on the number of frames and not on the speed of the machine. With a count of 3
// the third call ends the run.
int countFrame()
{
    Vurne::StepTestClock(16);
    if (--framesLeft == 0) Platform::PostQuitMessage(0);
    return 0;
}

// Put in front of every test script. expect throws a text naming both values, and its != compares
// numbers by value, so 1 and 1.0 pass as equal. expectError passes only when the call throws
// exactly "Incorrect function argument"; any other error is thrown on by the expect in its catch
// block. frames(n) gives up n frames. message() names fonts that runChecked puts in the pool, so
// the script must not begin before they are there.
const char* const kPrelude =
    "function expect(actual, wanted, what) {\n"
    "  if (actual != wanted) throw what + \": got \" + actual + \", wanted \" + wanted\n"
    "}\n"
    "function expectError(f, what) {\n"
    "  try { f() } catch (e) { expect(e, \"Incorrect function argument\", what); return }\n"
    "  throw what + \": no error\"\n"
    "}\n"
    "function frames(n) { for (local i = 0; i < n; i++) Suspend() }\n"
    "function message() {\n"
    "  local t = SQText(\"message\")\n"
    "  t.setFont(\"body\"); t.setRubyFont(\"ruby\"); t.link(\"\")\n"
    "  t.setField(100, 60, 0)\n"
    "  return t\n"
    "}\n";

// Gives each test its own folder as the current directory, a stepped clock and a message box
// handler that records. SetUp must come before runChecked, which writes its script by a relative
// path, and TearDown undoes the process-wide changes to folder, clock and handler.
class TextScriptTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_previousFolder = std::filesystem::current_path();
        m_folder = TestPaths::makeTempDir("sqtext");
        std::filesystem::create_directories(m_folder / "media" / "script");
        std::filesystem::current_path(m_folder);
        Vurne::EnableTestClock();
        // Answers each box with OK at once, so a run without a user never waits on one. The text
        // is kept for runChecked, which fails the test if any box came up.
        m_previousPresenter =
            Platform::setMessageBoxPresenter([this](const Platform::SMessageBoxRequest& box) {
                m_boxes.push_back(box.text);
                return Platform::IDOK;
            });
        auto& globals = Vaskel::appGlobals();
        globals.englishText = 1;
        globals.enable3D = 0;
        globals.systemSettingsFileName = "system.dat";
        Vaskel::setSavePathRoot(m_folder.string());
    }
    void TearDown() override
    {
        // The instance is null when no app was made, for example when runChecked was not reached,
        // and then there is nothing to close.
        if (CApp* current = CApp::instance) {
            current->shutdown();
            current->release();
        }
        // The handler set in SetUp holds this fixture's address, so it has to be replaced before
        // the fixture goes. It stays until after shutdown, so a box raised there is still
        // answered.
        Platform::setMessageBoxPresenter(m_previousPresenter);
        Vurne::DisableTestClock();
        std::filesystem::current_path(m_previousFolder);
    }

    // Runs a script that checks itself for `frameCount` frames, with the box
    // fonts "body" and "ruby" in the pool.
    void runChecked(const std::string& script, int frameCount)
    {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before createApp. After the test's own lines the script sets SQMATH_RET_8, which marks
        // that nothing threw on the way, and then suspends for ever, so the frame count alone ends
        // the run.
        std::ofstream("media/script/main.nut")
            << kPrelude << script << "\nSQMATH_RET_8 = 1.0\nwhile (true) Suspend()\n";
        // A failed ASSERT leaves only this helper, not the calling test, so the tests do nothing
        // after runChecked.
        ASSERT_EQ(Vaskel::createApp(160, 120, "TextScriptTest", nullptr), 0);
        Vurne::IRenderDevice* device = CApp::instance->renderDevice;
        // The numbers expected by the scripts rest on this font: a letter advances by 10 and a row
        // is 16 high, so "abcd" on one row measures 40 x 16.
        CApp::instance->fontPool->addFont("body",
                                          new CBoxFont({8, 16, 0, 2}, {16, 16, 0, 2}, 4, 16, 16, device));
        CApp::instance->fontPool->addFont("ruby", new CBoxFont({6, 8, 0, 1}, {6, 8, 0, 1}, 1, 8, 8, device));
        CApp::instance->frameCallback = countFrame;
        // Set after createApp and right before run(), so the count covers the frames of the run
        // itself.
        framesLeft = frameCount;
        EXPECT_EQ(CApp::instance->run(), 0);
        // A box is the visible sign of a script error; the console text is printed with the
        // failure and helps to find the expect that threw.
        EXPECT_TRUE(m_boxes.empty()) << Vaskel::consoleBuffer();
        // No box is not enough: a script still waiting in a frame when the count runs out raises
        // none either. The register shows that the last line was passed.
        EXPECT_EQ(CApp::instance->scriptHost->mathRegisters[Vaskel::Squirrel::SMathRegisters::RET_8], 1.0f)
            << "the script did not reach its end";
    }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_previousFolder;
    // Filled by the handler from SetUp, read once the run is over.
    std::vector<std::string> m_boxes;
    Platform::MessageBoxPresenter m_previousPresenter;
};

// "ab#{xy}c#d" has base glyphs a, b, c, d, so 4 * 10 = 40 wide and 16 high. A field of width 25
// takes two letters per row (20 fits, 30 does not), giving two rows and a height of 32. Valid base
// indices are 0 to 3 and ruby indices 0 and 1: a read outside them answers 0.0 and a write is
// ignored without an error.
TEST_F(TextScriptTest, ContentAndLayoutMethods)
{
    // Glyph b starts at -48/255, one step of 48 behind a. The text goes into the root table as ::t
    // so that the function literals given to expectError can reach it. The script never suspends
    // before its end, so three frames are plenty.
    runChecked(R"(
local t = message()
::t <- t
expect(t.create(""), 0, "create of nothing")
expect(t.getString(), "", "nothing stored")
expect(t.create("ab#{xy}c#"), 0, "create")
t.print("d")
expect(t.getString(), "ab#{xy}c#d", "stored markup")
t.getSize()
expect(SQMATH_RET_1, 40.0, "width"); expect(SQMATH_RET_2, 16.0, "height"); expect(SQMATH_RET_3, 0.0, "cleared")
t.setField(25, 60, 1)
t.getFieldSize()
expect(SQMATH_RET_1, 25.0, "field width"); expect(SQMATH_RET_2, 60.0, "field height")
expect(t.getFieldType(), 1, "field type")
t.getSize()
expect(SQMATH_RET_2, 32.0, "rewrapped onto two lines")
t.setPitchSpace(2, 1); t.setRowSpace(3); t.setRubyOffset(-1); t.setRubyMarginRate(0.5)
t.addPositionFixRule("", "x", 2.0)
t.addPositionFixRule("ab", "cd", 2.0)
t.resetType()
expect(t.getString(), "ab#{xy}c#d", "reset keeps the markup")
expect(t.getCharacterBaseAlpha(1), -48.0 * 0.003921569, "base alpha of b")
expect(t.getCharacterBaseAlpha(-1), 0.0, "before the first")
expect(t.getCharacterBaseAlpha(4), 0.0, "past the last")
expect(t.getRubyBaseAlpha(2), 0.0, "past the last ruby")
t.setCharacterBaseAlpha(0, 0.5); expect(t.getCharacterBaseAlpha(0), 0.5, "set base alpha")
t.setCharacterBaseAlpha(99, 0.5); t.setRubyBaseAlpha(-3, 1.0)
t.setRubyBaseAlpha(0, 0.25); expect(t.getRubyBaseAlpha(0), 0.25, "set ruby base alpha")
t.setFont("absent")
t.print("e")
expect(t.getString(), "", "a missing font clears the text")
t.clear()
t.link("nothing of that name")
t.setCenter(0.5, 0.5); t.setPivot(1.0, 2.0); t.setTextureFiltering(1)
expectError(function() { ::t.create(1) }, "create int")
expectError(function() { ::t.print(null) }, "print null")
expectError(function() { ::t.setField(1.0, 2, 3) }, "setField float")
expectError(function() { ::t.setPitchSpace(1, 2.0) }, "setPitchSpace float")
expectError(function() { ::t.setRowSpace(1.0) }, "setRowSpace float")
expectError(function() { ::t.setRubyOffset(1.0) }, "setRubyOffset float")
expectError(function() { ::t.setRubyMarginRate(1) }, "setRubyMarginRate int")
expectError(function() { ::t.setFont(1) }, "setFont int")
expectError(function() { ::t.setRubyFont(null) }, "setRubyFont null")
expectError(function() { ::t.addPositionFixRule("a", "b", 1) }, "fix rule int dx")
expectError(function() { ::t.link(3) }, "link int")
expectError(function() { ::t.getCharacterBaseAlpha(1.0) }, "base alpha float index")
expectError(function() { ::t.setCharacterBaseAlpha(1, 1) }, "base alpha int value")
expectError(function() { ::t.getRubyBaseAlpha("0") }, "ruby base alpha string")
expectError(function() { ::t.setRubyBaseAlpha(0, "1") }, "ruby base alpha string value")
expectError(function() { ::t.setCenter(1, 0.0) }, "setCenter int")
expectError(function() { ::t.setPivot(0.0, 1) }, "setPivot int")
expectError(function() { ::t.setTextureFiltering(1.0) }, "setTextureFiltering float")
)",
               3);
}

// Ten letters give an alpha range of 687/255, which is 255 + 9 * 48: the last glyph starts nine
// steps behind the first and still needs its full fade. beginType(0) holds the reveal at timer 0,
// beginType(1) sets it going. Seeking a tween keeps the timer between 0 and its duration: 1000
// becomes 100 and the move stands at its end (10, 20), while -5 becomes 0 and the scale is still
// 1.
TEST_F(TextScriptTest, RevealAndTweens)
{
    // Half way through a fade from 1 to 0 the value is 0.5. The wait for the reveal stops after
    // 200 frames, so a reveal that never ends fails at the next expect. The script uses at most 3
    // + 2 + 200 + 10 = 215 frames, so the 300 given here must stay above that sum if the waits
    // grow.
    runChecked(R"(
local t = message()
::t <- t
t.create("abcdefghij")
expect(t.getBeginType(), 1, "a new text types")
expect(t.isTyping(), 1, "typing")
expect(t.getTypingAlphaRange(), 687.0 * 0.003921569, "alpha range")
expect(t.getTotalTime(), t.getDurationTime(), "total")
local total = t.getDurationTime()
t.beginType(0)
frames(3)
expect(t.getTypingTimer(), 0.0, "held")
expect(t.isTyping(), 0, "held typing")
t.beginType(1)
frames(2)
expect(t.getRemainTime() < total, true, "advancing")
local waited = 0
while (t.isTyping() && waited < 200) { Suspend(); waited++ }
expect(t.isTyping(), 0, "typing ends")
expect(t.getRemainTime(), 0.0, "nothing remains")

t.fade(0.0, 100, 0); expect(t.isFading(), 1, "fading")
t.move(10.0, 20.0, 100, 0); expect(t.isMoving(), 1, "moving")
t.scale(2.0, 3.0, 100, 0); expect(t.isScaling(), 1, "scaling")
t.rotate(0.0, 0.0, 90.0, 100, 0); expect(t.isRotating(), 1, "rotating")
t.setFadeTimer(50.0); expect(t.getFadeTimer(), 50.0, "fade timer")
expect(t.getFade(), 0.5, "half faded")
t.setMoveTimer(1000.0); expect(t.getMoveTimer(), 100.0, "clamped")
t.getMove(); expect(SQMATH_RET_1, 10.0, "move x"); expect(SQMATH_RET_2, 20.0, "move y")
t.setScaleTimer(-5.0); expect(t.getScaleTimer(), 0.0, "negative seek")
t.getScale(); expect(SQMATH_RET_1, 1.0, "scale x at the start")
t.setRotateTimer(100.0); expect(t.getRotateTimer(), 100.0, "rotate timer")
t.getRotate(); expect(SQMATH_RET_3, 90.0, "rotate z"); expect(SQMATH_RET_4, 0.0, "cleared")
t.setTimeScale(0.5)
t.fade(1.0, -100, 0); expect(t.isFading(), 0, "a negative duration is instant")
expect(t.getFade(), 1.0, "instant fade")
frames(10)
expect(t.isMoving(), 0, "move ended")
expectError(function() { ::t.fade(1, 100, 0) }, "fade int alpha")
expectError(function() { ::t.move(1.0, 2.0, 100.0, 0) }, "move float duration")
expectError(function() { ::t.scale(1.0, 2.0, 100, 0.0) }, "scale float easing")
expectError(function() { ::t.rotate(1.0, 2.0, 3, 100, 0) }, "rotate int z")
expectError(function() { ::t.setTimeScale(1) }, "time scale int")
expectError(function() { ::t.beginType(1.0) }, "beginType float")
expectError(function() { ::t.setFadeTimer(1) }, "fade timer int")
expectError(function() { ::t.setMoveTimer(null) }, "move timer null")
expectError(function() { ::t.setScaleTimer("1") }, "scale timer string")
expectError(function() { ::t.setRotateTimer(1) }, "rotate timer int")
)",
               300);
}

// moveCharacter with duration 0 acts at once, so before any frame b lies at 10 + 2 = 12. A
// negative corner addresses all four corners when a shadow colour is set, and reads corner 0 in
// getColorTimer; a corner past 3 reads 0. shake and randomShake take null for one of their
// vectors, but shakeCharacter does not. The shake seek to 1000 stops at the length of 100.
TEST_F(TextScriptTest, EffectMethods)
{
    // Many calls here have no result to compare and need only return without an error. The
    // frames(3) before the type checks lets the effects started above go through real frame
    // updates as well. A seek without a running transition leaves its timer at 0.
    runChecked(R"(
local t = message()
::t <- t
::v <- Vector3D()
t.create("ab#{xy}c#")
t.setShadow(15, 2, 1.0, 1.0); t.setShadowShadingParameter(2, 0.5, 0.25); t.setShadowColor(-1, 0.0, 0.0, 0.5, 0, 0)
t.getShadowColor(0); expect(SQMATH_RET_3, 0.5, "shadow blue")
t.getFontColor(7); expect(SQMATH_RET_1, 0.0, "no such corner")
t.setFontColor(1, 1.0, 0.5, 0.0, 0, 0); t.getFontColor(1); expect(SQMATH_RET_2, 0.5, "font green")
t.setCharacterColor(0, -1, 0.0, 1.0, 0.0, 0, 0); t.setRubyColor(1, 2, 1.0, 0.0, 0.0, 100, 0)
t.fadeCharacter(0, 0.5, 100, 0); t.moveCharacter(1, 2, 3, 0, 0); t.scaleCharacter(2, 2.0, 2.0, 100, 0)
t.rotateCharacter(0, 0.0, 0.0, 45.0, 100, 0); t.shakeCharacter(1, ::v, ::v, 50, 0, 100, 1203)
t.randomShakeCharacter(2, ::v, ::v, 50, 0, 100, 50302)
t.fadeRuby(0, 0.5, 100, 0); t.moveRuby(1, 2, 3, 100, 0); t.scaleRuby(0, 2.0, 2.0, 100, 0)
t.rotateRuby(1, 0.0, 0.0, 45.0, 100, 0); t.shakeRuby(0, ::v, ::v, 50, 0, 100, 3); t.randomShakeRuby(1, ::v, ::v, 50, 0, 100, 2)
t.shake(null, ::v, 50, 0, 100, 0, 0); t.randomShake(::v, null, 50, 0, 100, 0, 0)
expect(t.isShaking(), 1, "shaking"); t.setShakeTimer(1000.0); expect(t.getShakeTimer(), 100.0, "clamped shake seek")
t.setBlur(1, -3, 0.5, 0, 1, 1); t.setBlurMode(1); t.setBlendMode(2)
t.getCharacterRect(1); expect(SQMATH_RET_1, 12.0, "b moved by 2 after its place at 10")
t.getRubyRect(5); expect(SQMATH_RET_3, 0.0, "no such ruby")
t.setTypingSpeed(0.5); expect(t.getTypingSpeed(), 0.5, "speed")
t.setMinTypingTime(0.02); expect(t.getMinTypingTime(), 0.02, "min time")
t.setTypingThreshold(0.5); t.setTypingTimer(10.0); expect(t.getTypingTimer(), 10.0, "typing seek")
t.pushAll()
t.setSpline(1.0, 2.0, 0.0, 0, 1.0); t.setSpline(3.0, 4.0, 0.0, 100, 1.0); t.beginSpline(100, 0)
t.setSplineTimer(50.0); expect(t.getSplineTimer(), 50.0, "spline seek"); t.resetSpline()
foreach (p in [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [2.0, 1.0]]) t.setBezier(p[0], p[1], 0.0)
t.beginBezier(100, 0); expect(t.isMoving(), 1, "bezier moves")
t.setBezierTimer(100.0); expect(t.getBezierTimer(), 100.0, "bezier seek"); t.resetBezier()
t.setTransitionTimer(5.0); expect(t.getTransitionTimer(), 0.0, "no transition to seek")
expect(t.getTransitionFilename(), "", "no transition")
expect(t.getColorTimer(-2), t.getColorTimer(0), "negative corner")
expect(t.getColorTimer(4), 0.0, "corner past 3")
t.setColorTimer(-1, 5.0)
frames(3)
expectError(function() { ::t.setShadow(15, 2.0, 1.0, 1.0) }, "setShadow float size")
expectError(function() { ::t.setShadowShadingParameter(1.0, 0.5, 0.5) }, "shading float level")
expectError(function() { ::t.fadeCharacter(0, 1, 100, 0) }, "fadeCharacter int alpha")
expectError(function() { ::t.moveCharacter(0, 1.0, 2, 100, 0) }, "moveCharacter float x")
expectError(function() { ::t.shakeCharacter(0, null, ::v, 50, 0, 100, 0) }, "shakeCharacter null")
expectError(function() { ::t.randomShakeRuby(0, ::v, ::v, 50.0, 0, 100, 0) }, "randomShakeRuby float period")
expectError(function() { ::t.shake(1, ::v, 50, 0, 100, 0, 0) }, "shake int vector")
expectError(function() { ::t.setFontColor(0, 1, 0.0, 0.0, 0, 0) }, "setFontColor int red")
expectError(function() { ::t.getFontColor(0.0) }, "getFontColor float")
expectError(function() { ::t.setBlur(1, 2, 1, 16, 0, 0) }, "setBlur int alpha")
expectError(function() { ::t.setTypingSpeed(1) }, "speed int")
expectError(function() { ::t.setMinTypingTime(1) }, "min time int")
expectError(function() { ::t.setTypingThreshold(1) }, "threshold int")
expectError(function() { ::t.setSpline(1.0, 2.0, 0.0, 10.0, 1.0) }, "spline float time")
expectError(function() { ::t.setBezier(1, 2.0, 0.0) }, "bezier int")
expectError(function() { ::t.getColorTimer(0.0) }, "color timer float")
expectError(function() { ::t.setColorTimer(0, 1) }, "set color timer int")
)",
               8);
}

// In the first run the fonts exist, so the markup is stored, three frames show the text and the
// reset is asked for. The throw is reached only if this run is still going two frames later. In
// the second run setFont finds nothing, getString is empty and the branch is skipped, so the end
// mark proves that the restarted script ran through.
TEST_F(TextScriptTest, SoftResetWhileATextShows)
{
    // The reset drops the font pool while the text's glyphs still name its
    // pages; after it the script starts again without those fonts.
    runChecked(R"(
local t = message()
expect(t.create("#{xy}ab#c"), 0, "create answers 0")
// Only the first run has the fonts.
if (t.getString() != "") { frames(3); SQDes("des").reset(); frames(2); throw "no reset" }
)",
               12);
}

// A row holds a name, arguments that must be accepted, and arguments that must be refused, or null
// for a method without any. The results of accepted calls are not compared; only an error fails
// them. acall takes the object as the first array element. The name and the bad arguments go
// through the root table for the function literal. The length check catches a row lost or added,
// so a new method needs both a row and a new count.
TEST_F(TextScriptTest, EveryMethodWithRightAndWrongTypes)
{
    // Each method once with arguments of the right types, in registration
    // order, and each that takes arguments once with one of the wrong type.
    runChecked(R"(
local t = message()
::t <- t
::v <- Vector3D()
SQSpriteMask("m")
local file = SQFile("save")
expect(file.open("methods.bin", 1, 0), 0, "open")
local calls = [
["setPriority", [1], ["1"]], ["getPriority", [], null], ["setErase", [0], [0.0]], ["getErase", [], null],
["initialize", [0], [0.0]], ["create", ["ab#{xy}c#d"], [1]], ["addPositionFixRule", ["a", "b", 1.0], ["a", "b", 1]],
["link", [""], [1]], ["print", ["e"], [null]], ["clear", [], null], ["setField", [100, 60, 0], [1.0, 60, 0]],
["getFieldSize", [], null], ["setPitchSpace", [0, 0], [0.0, 0]], ["setRowSpace", [0], [0.0]],
["setRubyOffset", [0], [0.0]], ["setRubyMarginRate", [0.0], [0]], ["setFont", ["body"], [1]],
["setRubyFont", ["ruby"], [1]], ["setShadow", [15, 2, 1.0, 1.0], [15, 2.0, 1.0, 1.0]],
["setShadowShadingParameter", [1, 0.5, 0.5], [1.0, 0.5, 0.5]], ["beginType", [1], [1.0]],
["resetType", [], null], ["resetSpline", [], null], ["setSpline", [1.0, 2.0, 0.0, 0, 1.0], [1.0, 2.0, 0.0, 0.0, 1.0]],
["beginSpline", [100, 0], [100.0, 0]], ["pushAll", [], null], ["fade", [1.0, 0, 0], [1, 0, 0]],
["move", [0.0, 0.0, 0, 0], [0, 0.0, 0, 0]], ["scale", [1.0, 1.0, 0, 0], [1.0, 1, 0, 0]],
["rotate", [0.0, 0.0, 0.0, 0, 0], [0.0, 0.0, 0.0, 0.0, 0]],
["transition", [0.0, 1.0, 0.1, "", 100, 0], [0.0, 1.0, 0.1, 1, 100, 0]], ["setTimeScale", [1.0], [1]],
["fadeCharacter", [0, 0.5, 100, 0], [0, 1, 100, 0]], ["moveCharacter", [0, 1, 2, 100, 0], [0, 1.0, 2, 100, 0]],
["scaleCharacter", [0, 1.0, 1.0, 100, 0], [0.0, 1.0, 1.0, 100, 0]],
["rotateCharacter", [0, 0.0, 0.0, 10.0, 100, 0], [0, 0.0, 0.0, 10, 100, 0]],
["shakeCharacter", [0, ::v, ::v, 50, 0, 100, 1203], [0, null, ::v, 50, 0, 100, 0]],
["randomShakeCharacter", [1, ::v, ::v, 50, 0, 100, 50302], [1, ::v, ::v, 50, 0, 100, 0.0]],
["fadeRuby", [0, 0.5, 100, 0], [0, 0.5, 100.0, 0]], ["moveRuby", [0, 1, 2, 100, 0], [0, 1, 2.0, 100, 0]],
["scaleRuby", [0, 1.0, 1.0, 100, 0], [0, 1.0, 1.0, 100, "0"]],
["rotateRuby", [0, 0.0, 0.0, 10.0, 100, 0], [0, 0, 0.0, 10.0, 100, 0]],
["shakeRuby", [0, ::v, ::v, 50, 0, 100, 3], [0, ::v, 1, 50, 0, 100, 3]],
["randomShakeRuby", [1, ::v, ::v, 50, 0, 100, 2], [1.0, ::v, ::v, 50, 0, 100, 2]],
["shake", [null, ::v, 50, 0, 100, 0, 0], [1, ::v, 50, 0, 100, 0, 0]],
["randomShake", [::v, null, 50, 0, 100, 0, 0], [::v, null, 50.0, 0, 100, 0, 0]],
["resetBezier", [], null], ["setBezier", [1.0, 2.0, 0.0], [1, 2.0, 0.0]], ["beginBezier", [100, 0], [100, 0.0]],
["setMask", ["m"], [1]], ["setSurface", [""], [null]], ["setDisplacementMap", ["m"], [1.0]],
["setDither", [1, 4, 4, null], [1, 4, 4, 5]], ["setTextureFiltering", [1], [1.0]],
["setCenter", [0.5, 0.5], [0, 0.5]], ["setPivot", [1.0, 2.0], [1.0, 2]], ["setBlendMode", [1], [1.0]],
["setFontColor", [0, 1.0, 1.0, 1.0, 0, 0], [0, 1, 1.0, 1.0, 0, 0]],
["setCharacterColor", [0, -1, 1.0, 0.0, 0.0, 0, 0], [0, -1.0, 1.0, 0.0, 0.0, 0, 0]],
["setRubyColor", [0, -1, 1.0, 0.0, 0.0, 0, 0], [0, -1, 1.0, 0, 0.0, 0, 0]],
["setShadowColor", [-1, 0.0, 0.0, 0.5, 0, 0], [-1, 0.0, 0.0, 0.5, 0.0, 0]],
["getFontColor", [0], [0.0]], ["getShadowColor", [0], ["0"]],
["setBlur", [1, 2, 0.5, 16, 0, 0], [1, 2, 1, 16, 0, 0]], ["setBlurMode", [0], [0.0]],
["setTypingSpeed", [0.5], [1]], ["setMinTypingTime", [0.02], [1]], ["setMaxTypingTime", [0.8], [1]],
["getString", [], null], ["getCharacterRect", [0], [0.0]], ["getCharacterBaseAlpha", [0], [0.0]],
["setCharacterBaseAlpha", [0, 1.0], [0, 1]], ["getRubyRect", [0], [null]], ["getRubyBaseAlpha", [0], [null]],
["setRubyBaseAlpha", [0, 1.0], [0.0, 1.0]], ["getFade", [], null], ["getMove", [], null],
["getScale", [], null], ["getRotate", [], null], ["getSize", [], null], ["getTypingAlphaRange", [], null],
["isFading", [], null], ["isMoving", [], null], ["isScaling", [], null], ["isRotating", [], null],
["isShaking", [], null], ["isTyping", [], null], ["getBeginType", [], null], ["getFieldType", [], null],
["getTransitionFilename", [], null], ["getTotalTime", [], null], ["getDurationTime", [], null],
["getRemainTime", [], null], ["getTypingSpeed", [], null], ["getMinTypingTime", [], null],
["getMaxTypingTime", [], null], ["setTypingThreshold", [0.5], [1]], ["getFadeTimer", [], null],
["getMoveTimer", [], null], ["getScaleTimer", [], null], ["getRotateTimer", [], null],
["getTransitionTimer", [], null], ["getShakeTimer", [], null], ["getColorTimer", [0], [0.0]],
["getTypingTimer", [], null], ["getSplineTimer", [], null], ["getBezierTimer", [], null],
["setFadeTimer", [1.0], [1]], ["setMoveTimer", [1.0], [1]], ["setScaleTimer", [1.0], [1]],
["setRotateTimer", [1.0], [1]], ["setTransitionTimer", [1.0], [1]], ["setShakeTimer", [1.0], [1]],
["setColorTimer", [0, 1.0], [0, 1]], ["setTypingTimer", [1.0], [1]], ["setSplineTimer", [1.0], [1]],
["setBezierTimer", [1.0], [1]], ["serialize", ["save"], [1]], ["deserialize", ["save"], [1]]
]
expect(calls.len(), 119, "every method")
foreach (c in calls) {
  local args = [::t]
  foreach (a in c[1]) args.append(a)
  ::t[c[0]].acall(args)
  if (c[2] == null) continue
  ::bad <- [::t]
  foreach (a in c[2]) ::bad.append(a)
  ::name <- c[0]
  expectError(function() { ::t[::name].acall(::bad) }, c[0])
}
)",
               3);
}

// serialize answers 0 for a file that is not open or not known by that name, and 1 once saved. The
// move lasts 300 but only two steps of 16 pass, so the record catches it under way. The copy u has
// the same markup and thus the same eight base glyphs, and must stand at the same place without a
// frame between. The text "abc" has three glyphs and is refused.
TEST_F(TextScriptTest, SaveAndRestoreMidRevealThroughAFile)
{
    // Results in the SQMATH registers are replaced by the next call that returns a vector, so the
    // saved position is copied to locals first. The file holds a single record, so its end equals
    // the file size, and the position must be there after a refused record too. Six of the twelve
    // frames are used.
    runChecked(R"(
local t = message()
::v <- Vector3D()
t.create("ab#{xy}c#defgh")
frames(4)
t.moveCharacter(1, 5, 6, 300, 0)
t.randomShakeCharacter(2, ::v, ::v, 50, 0, 500, 70000)
t.setCharacterColor(3, -1, 0.0, 1.0, 0.0, 0, 0)
t.addPositionFixRule("a", "b", 2.0)
t.setCharacterBaseAlpha(4, 0.25)
frames(2)
local file = SQFile("save")
expect(t.serialize("save"), 0, "no open file")
expect(file.open("state.bin", 1, 0), 0, "open for writing")
expect(t.serialize("no such file"), 0, "no file of that name")
expect(t.serialize("save"), 1, "saved")
t.getCharacterRect(1)
local moved = [SQMATH_RET_1, SQMATH_RET_2]
local alpha = t.getCharacterBaseAlpha(4)
expect(file.open("state.bin", 0, 0), 0, "open for reading")

local u = SQText("restored")
u.setFont("body"); u.setRubyFont("ruby"); u.link(""); u.setField(100, 60, 0)
u.create("ab#{xy}c#defgh")
u.addPositionFixRule("x", "y", 3.0)
expect(u.deserialize("save"), 1, "restored")
u.getCharacterRect(1)
expect(SQMATH_RET_1, moved[0], "moved glyph x"); expect(SQMATH_RET_2, moved[1], "moved glyph y")
expect(u.getCharacterBaseAlpha(4), alpha, "base alpha")
expect(file.getFilePosition(), file.getFileSize(), "the stream after the record")

// A text laid out with other glyphs refuses the record.
expect(file.open("state.bin", 0, 0), 0, "open again")
local w = SQText("other")
w.setFont("body"); w.setRubyFont("ruby"); w.setField(100, 60, 0)
w.create("abc")
expect(w.deserialize("save"), 0, "glyph count differs")
expect(file.getFilePosition(), file.getFileSize(), "the stream after the failed record")
)",
               12);
}

}  // namespace
