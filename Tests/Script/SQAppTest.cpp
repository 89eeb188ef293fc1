// The script class SQApp driven by .nut start scripts through the real host
// inside the headless main loop. Scripts check their own results with
// `expect` (a failure raises a script error, which shows the error box and
// ends the game); per-frame observations go through SQMATH_RET_5..8, which
// the frame callback records before each frame's script step.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "App/AppGlobals.h"
#include "App/CApp.h"
#include "App/CAppSystemState.h"
#include "App/CTask.h"
#include "CHeadlessApp.h"
#include "CScopedEnvironment.h"
#include "Particle/ParticleCaches.h"
#include "Platform/MessageBox.h"
#include "Platform/WindowHooks.h"
#include "Script/CSquirrel.h"
#include "Script/SQApp.h"
#include "Script/STextTextureParameters.h"
#include "Script/ScriptConsole.h"
#include "ScriptChecks.h"
#include "Sound/CSoundGroupManager.h"
#include "Sprite/CSprite.h"
#include "TestPaths.h"
#include "Text/CFontPool.h"
#include "Text/CSystemFont.h"
#include "Vurne/Archive/ArchiveKey.h"
#include "Vurne/Archive/CArchiveWriter.h"
#include "Vurne/CSoundEncoder.h"
#include "Vurne/ICore.h"
#include "Vurne/ITexture.h"
#include "Vurne/TestClock.h"

namespace {

using Vaskel::CApp;
using Vaskel::Squirrel::SMathRegisters;

// The test clock moves on by this much in a frame. The times in the input scripts and the counts
// expected from them rest on it: 60 frames are 600 ms.
constexpr uint32_t kFrameMs = 10;

// What one frame looked like before its script step. Entry n of frames() therefore shows the
// effects of the first n steps, and entry 0 the state before the script has run.
struct SFrame {
    std::string topTask;
    float marker[4];  // SQMATH_RET_5..8
    int applyPending;
    int fullScreen;  // the core's screen mode
    Platform::SCursorState cursor;
};

// One list for the whole process, because the frame callback is a free function without access to
// the fixture. SetUp empties it for the next test.
std::vector<SFrame>& frames()
{
    static std::vector<SFrame> records;
    return records;
}

int recordFrame()
{
    CApp* app = CApp::instance;
    const auto& r = app->scriptHost->mathRegisters;
    // Without a top task the name is left empty.
    frames().push_back({app->topTask() ? app->topTask()->getName() : std::string(),
                        {r.values[SMathRegisters::RET_5], r.values[SMathRegisters::RET_6],
                         r.values[SMathRegisters::RET_7], r.values[SMathRegisters::RET_8]},
                        app->systemState->applyPending,
                        app->core->IsFullScreen(),
                        Platform::GetCursorState()});
    return 0;
}

// The game's window procedure in small: the close button goes to the top
// task, the window's end ends the pump, cursor requests set the shape.
intptr_t testWindowProc(Platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    CApp* app = CApp::instance;
    switch (message) {
        case Platform::WM_CLOSE:
            // The task's answer is final. With no application or no top task the message goes on
            // to DefWindowProc below.
            if (app && app->topTask()) return app->topTask()->windowProc(window, message, wParam, lParam);
            break;
        case Platform::WM_DESTROY:
            Platform::PostQuitMessage(0);
            return 0;
        case Platform::WM_SETCURSOR:
            // Other kinds leave the shape as it is but still count as handled; the cursor test
            // relies on this for kind 3.
            if (wParam == 1) Platform::SetCursorShape(Platform::ECursorShape::Arrow);
            if (wParam == 7) Platform::SetCursorShape(Platform::ECursorShape::Hand);
            return 0;
        default:
            break;
    }
    return Platform::DefWindowProc(window, message, wParam, lParam);
}

// A task that does nothing: the target of task switches.
class CIdleTask : public Vaskel::CTask {
public:
    using CTask::CTask;
    int run() override { return 0; }
    int render() override { return 0; }
};

// A test calls startApp, then runFrames. The script does not run before the first frame, so tasks
// can be registered and caches filled between the two calls.
class SQAppTest : public testing::Test {
protected:
    void SetUp() override { frames().clear(); }

    void startApp(const std::string& mainScript, const std::string& input = {})
    {
        // The shared helpers and the global app come first, so the scripts below use expect,
        // expectError and app without defining them.
        headless.writeStartScript(ScriptChecks::kHelpers + std::string("::app <- SQApp(\"app\")\n") +
                                  mainScript);
        if (!input.empty()) {
            std::ofstream(folder / "input.txt") << input;
            // Set before create(), so the application starts with the input script in its
            // environment.
            inputScript.emplace("VURNE_INPUT", (folder / "input.txt").string());
        }
        // A failed ASSERT leaves this function only; the calling test goes on.
        ASSERT_EQ(headless.create(64, 48, "SQAppTest"), 0);
        // The core exists only after create(), so the procedure cannot be set earlier.
        CApp::instance->core->SetWindowProcedure(testWindowProc);
    }
    // Runs the frames; `eachFrame` sees each one before its script step.
    int runFrames(int frameCount, CApp::FrameCallback eachFrame = recordFrame)
    {
        return headless.run(frameCount, kFrameMs, eachFrame);
    }
    // Runs a script that checks itself and ends in an endless Suspend loop.
    void runChecked(const std::string& script, int frameCount = 3)
    {
        // The marker is the last thing a checked script sets, so a script that stopped early or
        // still waits does not pass. The endless loop leaves the end of the run to the frame
        // count.
        startApp(script + "\nSQMATH_RET_8 = 1.0\nwhile (true) Suspend()\n");
        // A frame is recorded before its step, so a script that ends in step n shows its marker in
        // frame n + 1. Scripts that suspend need a larger count than the default.
        EXPECT_EQ(runFrames(frameCount), 0);
        EXPECT_TRUE(boxes.empty()) << Vaskel::consoleBuffer();
        ASSERT_FALSE(frames().empty());
        EXPECT_EQ(frames().back().marker[3], 1.0f) << "the script did not reach its end";
    }

    std::optional<CScopedEnvironment> inputScript;  // outlives the application
    // Declared after inputScript, so it is destroyed first, and before the two references below,
    // which are bound to it.
    CHeadlessApp headless{"sqapp"};
    const std::filesystem::path& folder = headless.folder();
    const std::vector<std::string>& boxes = headless.boxes();
};

TEST_F(SQAppTest, SettingsFieldsStoreWithTheirRules)
{
    // An antialias type out of range is ignored and leaves the 16 set before, while a light number
    // out of range, -3 as well as 40, becomes 16. Registers 3 and 4 are filled with 9.0 first so
    // that the getter's zeros can be told from untouched values.
    runChecked(R"(
        foreach (v in [0, 16]) { app.setConfig_AntiAliasType(v); expect(app.getConfig_AntiAliasType(), v, "AA " + v) }
        foreach (v in [17, -1]) { app.setConfig_AntiAliasType(v); expect(app.getConfig_AntiAliasType(), 16, "AA ignored " + v) }
        foreach (pair in [[5, 5], [40, 16], [-3, 16], [16, 16], [0, 0]]) {
            app.setConfig_PointLightNum(pair[0]); expect(app.getConfig_PointLightNum(), pair[1], "lights " + pair[0])
        }
        app.setConfig_UseShadow(0); app.setConfig_UseSelfShadow(1)
        expect(app.getConfig_UseSelfShadow(), 0, "self shadow without shadows")
        app.setConfig_UseShadow(1)
        expect(app.getConfig_UseSelfShadow(), 1, "self shadow with shadows")
        local names = ["FullScreen", "FixedAspect", "FrameRate", "SceneDegreeSizeRatio", "UseSoftFocus",
                       "UseHDR", "UseDOF", "UseToneMapping", "ShadowQuality", "UseShadow"]
        foreach (i, n in names) {
            app["setConfig_" + n](100 + i)
            expect(app["getConfig_" + n](), 100 + i, n)
        }
        SQMATH_RET_3 = 9.0; SQMATH_RET_4 = 9.0
        app.setConfig_ScreenSize(1280, 720)
        expect(app.getConfig_ScreenSize(), null, "two-number getters return nothing")
        expect(SQMATH_RET_1, 1280.0, "width"); expect(SQMATH_RET_2, 720.0, "height")
        expect(SQMATH_RET_3, 0.0, "ret 3"); expect(SQMATH_RET_4, 0.0, "ret 4")
        expect(typeof SQMATH_RET_1, "float", "floats")
        expect(app.isExistUserSetting(), 0, "no settings file was read")
    )");
    // Read from C++ because the script's getter shows self shadow combined with the shadow
    // setting, not the stored number.
    Vaskel::CAppSystemState& state = *CApp::instance->systemState;
    EXPECT_EQ(state.useSelfShadow, 1) << "the getter combines, the stored value stays";
    EXPECT_EQ(state.applyPending, 0) << "setters apply nothing";
}

// A settings file that was not read is a failure, though the defaults it
// leaves are applied like read settings.
TEST_F(SQAppTest, LoadingTheSystemSettingsTellsWhetherAFileWasRead)
{
    for (const char* damaged : {"empty", "foreign", "short"})
        std::filesystem::create_directories(folder / damaged);
    std::ofstream(folder / "empty" / "system.dat");
    // Longer than a record but with a wrong start; the file below has the right start and is cut
    // off.
    std::ofstream(folder / "foreign" / "system.dat") << "NOTVASKEL and more bytes than the record has";
    // The length 11 is needed because the text contains zeros: six letters and five bytes.
    std::ofstream(folder / "short" / "system.dat") << std::string("VASKEL\0\x01\x01\0\0", 11);
    // The order matters: the first load must run before system.dat is saved. After that each
    // damaged folder is made the save root, so its own system.dat is tried instead of the good
    // one.
    runChecked(R"(
        expect(app.loadSystemConfig(), -1, "no system.dat yet")
        expect(app.saveSystemConfig(), 0, "saved")
        expect(app.loadSystemConfig(), 0, "read back")
        foreach (damaged in ["empty", "foreign", "short"]) {
            SetSavePathRoot(damaged)
            expect(app.loadSystemConfig(), -1, damaged)
        }
    )");
}

TEST_F(SQAppTest, ArgumentsAreCheckedStrictly)
{
    // Integers and floats are not converted into each other for arguments, and a missing argument
    // is an error, but extra ones are dropped. In the last line the thrown "no error" lands in the
    // same catch, so a call that succeeds fails the comparison.
    runChecked(R"(
        expectError(function() { app.setFrameRate(30.0) }, "float for an integer")
        expectError(function() { app.isKeyDown(13, 0.5) }, "float repeat time")
        expectError(function() { app.setMaxFrameTime(5) }, "integer for a float")
        expectError(function() { app.callTask(1) }, "integer for a string")
        expectError(function() { app.setConfig_ScreenSize(1) }, "missing argument")
        expectError(function() { SQApp(5) }, "constructor name")
        expect(typeof app.getMilliTime(1), "integer", "spare arguments are ignored")
        app.getMouseMove(1)
        try { SQApp.getMilliTime.call({}) ; throw "no error" } catch (e) { expect(e, "Invalid Instance Type", "no native object") }
    )");
}

TEST_F(SQAppTest, TimeFrameRateAndSystemInformation)
{
    // The clock reads 1000000 at the start and 10 ms more after the first frame. The rate of the
    // core and the rate in the settings are two values: setting 30 in the core leaves the stored
    // 60.
    runChecked(R"(
        expect(app.getMilliTime(), 1000010, "test clock after one frame")
        expect(app.getSystemTime(), app.getMilliTime(), "system time")
        expect(typeof app.getFrameSpeed(), "float", "frame speed")
        app.setConfig_FrameRate(60)
        expect(app.setFrameRate(30), 0, "core accepts the rate")
        expect(app.getFrameRate(), 30, "core's rate")
        expect(app.getConfig_FrameRate(), 60, "the setting stays")
        expect(app.setFrameRate(0), -1, "a rate the core refuses")
        expect(app.getPlatformName(), "Linux", "platform")
        expect(app.getProductName(), "SQAppTest", "product")
        expect(app.createPhysicsWorld(3), 0, "create")
        expect(app.deletePhysicsWorld(99), -1, "no such world")
        expect(app.isFullScreen(), 0, "windowed")
        expect(app.setWindowTitle("Title é"), 0, "title")
    )");
}

TEST_F(SQAppTest, MaxFrameTimeRaisesOrFreezesTheFrame)
{
    // No frame is run. The methods are called from C++, so the frame time stays as set below.
    startApp("");
    // Created with new outside the script, so the test must give it back with release() at the
    // end.
    auto* app = new Vaskel::Squirrel::SQApp("direct");
    // The step is 1.0 and the elapsed time 16.7. A maximum of 50 raises the elapsed time to 50, 20
    // does not lower it again, and a negative one sets -1, which later calls leave alone. The step
    // is not touched.
    CApp::instance->setFrameTime(1.0f, 16.7f);
    app->setMaxFrameTime(50.0f);
    EXPECT_EQ(CApp::instance->getElapsedTime(), 50.0f);
    app->setMaxFrameTime(20.0f);
    EXPECT_EQ(CApp::instance->getElapsedTime(), 50.0f);
    app->setMaxFrameTime(-1.0f);
    EXPECT_EQ(CApp::instance->getElapsedTime(), -1.0f);
    app->setMaxFrameTime(50.0f);
    EXPECT_EQ(CApp::instance->getElapsedTime(), -1.0f) << "a frozen frame stays frozen";
    EXPECT_EQ(CApp::instance->getFrameStep(), 1.0f);
    app->release();
}

TEST_F(SQAppTest, FullScreenRequestIsAppliedOnTheNextIdleTurn)
{
    // A request is carried out between two steps, so the script has to suspend before it can see
    // the new mode. It ends in its third step, which the fourth frame records.
    runChecked(R"(
        expect(app.setFullScreen(0), 0, "same value")
        SQMATH_RET_5 = 1.0
        Suspend()
        expect(app.setFullScreen(1), 0, "other value")
        expect(app.getConfig_FullScreen(), 1, "stored")
        SQMATH_RET_6 = 1.0
        Suspend()
        expect(app.isFullScreen(), 1, "applied before this step")
    )",
               5);
}

TEST_F(SQAppTest, SettingsRequestsWaitForTheNextIdleTurn)
{
    // Step 1 stores the value, step 2 asks for it to be applied, step 3 stores 0 and picks a
    // preset. Entries 1, 2 and 3 of frames() show the state after these steps.
    startApp(
        "app.setConfig_FullScreen(1)\nSuspend()\napp.applySystemConfig()\nSuspend()\n"
        "app.setConfig_FullScreen(0)\napp.applyPresetConfig(3)\nwhile (true) Suspend()\n");
    EXPECT_EQ(runFrames(4), 0);
    ASSERT_EQ(frames().size(), 4u);
    EXPECT_EQ(frames()[1].applyPending, 0) << "setConfig_FullScreen asks for no apply";
    EXPECT_EQ(frames()[1].fullScreen, 0);
    EXPECT_EQ(frames()[2].fullScreen, 1) << "applied on the idle turn before frame 3";
    // No applySystemConfig was called in step 3, so the preset itself asked for the apply that
    // brought the stored 0 to the core.
    EXPECT_EQ(frames()[3].fullScreen, 0);
    // A separate state given the same preset supplies the expected numbers, so the test need not
    // repeat the preset's table.
    Vaskel::CAppSystemState preset(64, 48);
    preset.applyPresetConfig(3);
    EXPECT_EQ(CApp::instance->systemState->pointLightNum, preset.pointLightNum);
    EXPECT_EQ(CApp::instance->systemState->shadowQuality, preset.shadowQuality);
}

TEST_F(SQAppTest, CallTaskSwitchesAtTheNextFrame)
{
    startApp("expect(app.callTask(\"NEXT\"), 0, \"result\")\nSQMATH_RET_5 = 1.0\nwhile (true) Suspend()\n");
    // Registered before the first frame, since the script asks for the name in its first step and
    // the name is looked up before the second.
    CApp::instance->registerTask(new CIdleTask("NEXT"));
    EXPECT_EQ(runFrames(3), 0);
    ASSERT_EQ(frames().size(), 3u);
    // Recorded before the step that makes the request.
    EXPECT_EQ(frames()[0].topTask, "MAIN");
    EXPECT_EQ(frames()[1].topTask, "NEXT") << "the request of frame 1's step is carried out before frame 2";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SQAppTest, CallTaskWithAnUnknownNameEndsTheRunAtTheNextFrame)
{
    startApp(
        "expect(app.callTask(\"NOWHERE\"), 0, \"result\")\nSQMATH_RET_5 = 1.0\nwhile (true) Suspend()\n");
    // callTask itself returned 0: the name is not checked until the next frame, and the failure
    // becomes the result of the run.
    EXPECT_EQ(runFrames(10), -1);
    // The run ends before the callback of the second frame.
    EXPECT_EQ(frames().size(), 1u);
}

TEST_F(SQAppTest, CloseCallbackRunsInsteadOfClosingUntilExitOrRemoval)
{
    const char* script = R"(
        ::closes <- 0
        app.setCloseCallback(function() { ::closes++ })
        while (::closes == 0) Suspend()
        SQMATH_RET_5 = 1.0
        app.setCloseCallback()
        while (true) Suspend()
    )";
    // With 10 ms frames the first close comes while the function is set and lets the waiting loop
    // end. The script then removes the function, some frames before the second close at 65 ms.
    startApp(script, "25 close\n65 close\n");
    EXPECT_EQ(runFrames(100), 0);
    // googletest evaluates the message only when the check fails, so front() is not called on an
    // empty list. Later tests do the same.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_GE(frames().size(), 5u);
    EXPECT_LT(frames().size(), 100u) << "the second close, without a callback, ends the program";
    EXPECT_EQ(frames().back().marker[0], 1.0f) << "the first close only called the function";
}

TEST_F(SQAppTest, ExitEndsTheProgramDespiteTheCloseCallback)
{
    startApp(
        "app.setCloseCallback(function() { SQMATH_RET_6 = 1.0 })\nSuspend()\napp.exit()\n"
        "while (true) Suspend()\n");
    // 100 is an upper limit; exit() in the second step should end the run long before it.
    EXPECT_EQ(runFrames(100), 0);
    EXPECT_LT(frames().size(), 10u);
    EXPECT_EQ(frames().back().marker[1], 0.0f) << "the callback was cleared before the close request";
}

TEST_F(SQAppTest, KeyboardThroughTheRepeatGate)
{
    // Key 30 is held from 15 ms to 415 ms; one step per 10 ms frame.
    const char* script = R"(
        ::seen <- 0
        while (true) {
            if (app.isKeyDown(30, 200)) { ::seen++; SQMATH_RET_6 = app.getMilliTime().tofloat() }
            SQMATH_RET_5 = ::seen.tofloat()
            SQMATH_RET_7 = app.getKeyState(30).tofloat()
            Suspend()
        }
    )";
    // The key is held for 400 ms. The press is seen in the frame at 20 ms and the gate opens again
    // 200 ms later, at 220 ms. A third time would fall at 420 ms, after the release, so the count
    // is 2.
    startApp(script, "15 key down 30\n415 key up 30\n");
    EXPECT_EQ(runFrames(60), 0);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(frames().back().marker[0], 2.0f) << "once at the press, once 200 ms later";
    // Shows that the key state was nonzero in some frame; the zero of the last frame alone would
    // also fit a key that was not read.
    bool sawHeld = false;
    for (const SFrame& frame : frames()) sawHeld = sawHeld || frame.marker[2] != 0.0f;
    EXPECT_TRUE(sawHeld);
    EXPECT_EQ(frames().back().marker[2], 0.0f);
}

TEST_F(SQAppTest, MouseTouchAndGamepadReadTheScriptedInput)
{
    // The script waits for each input in a loop, so it does not depend on the exact frame in which
    // an event arrives. Getters with two results put them into registers 1 and 2, which must be
    // read before the next such call.
    const char* script = R"(
        while (app.getMouseButtonStateL() == 0) Suspend()
        app.getCursorPosition(); expect(SQMATH_RET_1, 12.0, "x"); expect(SQMATH_RET_2, 34.0, "y")
        expect(SQMATH_RET_3, 0.0, "ret 3")
        expect(app.getMouseButtonStateR(), 0, "right button")
        while (app.getGamepadButtonState(0, 0x1000) == 0) Suspend()
        expect(app.isButtonDown(0, 0x1000, 0), 1, "button through the task")
        expect(app.isButtonDown(0, 0x0040, 0), 0, "a bit outside the task's table")
        expect(app.getGamepadTriggerValue(0, 1), 0.5, "trigger")
        app.getGamepadThumbValue(0, 0); expect(SQMATH_RET_1, 0.25, "thumb x"); expect(SQMATH_RET_2, -0.5, "thumb y")
        app.setGamepadVibration(0, 0.5, 1000)
        while (app.getTouchContactNum() == 0) Suspend()
        app.getTouchPosition(0); expect(SQMATH_RET_1, 5.0, "touch x"); expect(SQMATH_RET_2, 6.0, "touch y")
        expect(app.getTouchState(0), 1, "touch began")
        app.clearMouseInput(); app.clearTouchInput()
        app.setCursorPosition(3, 4)
        SQMATH_RET_5 = 1.0
    )";
    startApp(std::string(script) + "\nwhile (true) Suspend()\n",
             "10 mouse move 12 34\n20 mouse down left\n40 pad down 0 0x1000\n40 pad trigger 0 1 0.5\n"
             "40 pad thumb 0 0 0.25 -0.5\n60 touch down 0 5 6\n");
    EXPECT_EQ(runFrames(20), 0);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    // A wait that does not end raises no error, so the empty box list is not enough; the marker
    // shows that the loops were left.
    EXPECT_EQ(frames().back().marker[0], 1.0f);
}

TEST_F(SQAppTest, InputOfACoveredTaskReadsAsIdle)
{
    startApp("", "5 mouse move 12 34\n5 key down 30\n");
    // Two frames take the clock past 5 ms, so both events have arrived.
    ASSERT_EQ(runFrames(2), 0);
    // Makes the unique_ptr call release() instead of delete, also when an ASSERT leaves the test
    // early.
    struct SRelease {
        void operator()(Vaskel::Squirrel::SQApp* object) const { object->release(); }
    };
    std::unique_ptr<Vaskel::Squirrel::SQApp, SRelease> owned(new Vaskel::Squirrel::SQApp("covered"));
    Vaskel::Squirrel::SQApp* app = owned.get();  // owned by MAIN, the top task
    // Needed for the zeros below to mean something: the key is down, and only the covering task
    // hides it.
    ASSERT_NE(app->getKeyState(30), 0) << "the real keyboard while MAIN is on top";
    CApp::instance->registerTask(new CIdleTask("NEXT"));
    // Pushing puts NEXT above MAIN and leaves MAIN in place, so the object keeps its owner but the
    // owner is no longer on top.
    ASSERT_EQ(CApp::instance->pushTask("NEXT"), 0);
    EXPECT_EQ(app->getKeyState(30), 0);
    EXPECT_EQ(app->isKeyDown(30, 0), 0);
    EXPECT_EQ(app->getMouseButtonStateL(), 0);
    // The idle value of the wheel is 4, not 0.
    EXPECT_EQ(app->getMouseWheelState(), 4);
    EXPECT_EQ(app->getTouchContactNum(), 0);
    EXPECT_EQ(app->getGamepadButtonState(0, 0x1000), 0);
    EXPECT_EQ(app->getGamepadTriggerValue(0, 0), 0.0f);
    auto& r = CApp::instance->scriptHost->mathRegisters;
    app->getCursorPosition();
    // The cursor position reads -1, -1 when idle, unlike the other pairs, which read 0, 0.
    EXPECT_EQ(r[SMathRegisters::RET_1], -1.0f);
    EXPECT_EQ(r[SMathRegisters::RET_2], -1.0f);
    // After a check both registers are set to 7, so the next getter must write its own zeros. The
    // first check starts from the -1 values that getCursorPosition left.
    const auto zeroPair = [&r](const char* what) {
        EXPECT_EQ(r[SMathRegisters::RET_1], 0.0f) << what;
        EXPECT_EQ(r[SMathRegisters::RET_2], 0.0f) << what;
        r[SMathRegisters::RET_1] = r[SMathRegisters::RET_2] = 7.0f;
    };
    app->getMouseMove();
    zeroPair("mouse move");
    app->getTouchMove(0);
    zeroPair("touch move");
    app->getTouchPosition(0);
    zeroPair("touch position");
    app->getTouchVelocity(0);
    zeroPair("touch velocity");
    app->getGamepadThumbValue(0, 0);
    zeroPair("thumb");
}

TEST_F(SQAppTest, ShowCursorDoesNotNest)
{
    // If the calls were counted, three hides would give -3 and one show would still leave the
    // cursor hidden at -2. The script suspends three times and ends in step 4, so frame 5 is the
    // first to record its end marker.
    runChecked(R"(
        app.showCursor(0); app.showCursor(0); app.showCursor(0)
        SQMATH_RET_5 = 1.0; Suspend()
        app.showCursor(1)
        SQMATH_RET_5 = 2.0; Suspend()
        app.showCursor(1); app.showCursor(1); app.showCursor(0)
        SQMATH_RET_5 = 3.0; Suspend()
    )",
               5);
    // Each step's effect is seen before the next step.
    EXPECT_EQ(frames()[1].cursor.displayCount, -1) << "three hides: hidden once";
    // The steps are read from frames() one entry later than they ran, as entry 0 was recorded
    // before the first step.
    EXPECT_EQ(frames()[2].cursor.displayCount, 0) << "one show shows again";
    EXPECT_EQ(frames()[3].cursor.displayCount, -1) << "two shows and a hide: hidden";
}

TEST_F(SQAppTest, CursorKindIsARequestForOneFrame)
{
    runChecked(R"(
        expect(app.getCursor(), 1, "arrow at the start of a step")
        app.setCursor(3)
        expect(app.getCursor(), 3, "the kind of this step")
        Suspend()
        expect(app.getCursor(), 1, "back to the arrow after the frame's update")
        app.setCursor(7)
        Suspend()
        expect(app.getCursor(), 1, "the hand must be asked for every step")
    )",
               5);
    // The request does reach testWindowProc, which acts on kinds 1 and 7 only.
    EXPECT_EQ(frames()[1].cursor.shape, Platform::ECursorShape::Arrow) << "kind 3 changes no cursor";
    EXPECT_EQ(frames()[2].cursor.shape, Platform::ECursorShape::Hand);
    // Step 3 asked for nothing, so the hand of step 2 is gone.
    EXPECT_EQ(frames()[3].cursor.shape, Platform::ECursorShape::Arrow);
}

TEST_F(SQAppTest, FileTimeTable)
{
    std::ofstream("stamped.txt") << "x";
    // A missing file still gives a full table, with month 1 and zeros elsewhere, so a script must
    // look at is_exist and not test for null. For the existing file only ranges are checked, since
    // its time is that of the test run.
    runChecked(R"(
        local t = app.getFileTime("missing.txt")
        expect(t.is_exist, 0, "missing")
        expect(t.month, 1, "missing month")
        foreach (k in ["year", "day", "weekday", "hour", "min", "sec"]) expect(t[k], 0, "missing " + k)
        local s = app.getFileTime("stamped.txt")
        expect(s.is_exist, 1, "exists")
        expect(s.year >= 2000, true, "year")
        expect(s.month >= 1 && s.month <= 12, true, "month from 1")
        expect(app.createDirectory("dev/Save/deep"), 0, "folders")
    )");
    // The missing parent folders were made along with the last one.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "dev" / "Save" / "deep"));
}

TEST_F(SQAppTest, MountFileTakesAnUpperCaseHexKey)
{
    Vurne::ArchiveKey key{};
    std::string keyText;
    const char* digits = "0123456789ABCDEF";
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Gives differing bytes, 3C, 43, 4A and so on. The letters among the digits matter: a text
        // of decimal digits alone would be the same in lower case.
        key[i] = static_cast<uint8_t>(0x3C + 7 * i);
        // High half first, so 0x3C becomes "3C".
        keyText += digits[key[i] >> 4];
        keyText += digits[key[i] & 15];
    }
    {
        Vurne::CArchiveWriter writer(key);
        std::string error;
        const std::string text = "inside";
        // One entry is enough for the script to ask about a file inside the mounted archive.
        ASSERT_TRUE(writer.addData("packed.txt", std::vector<uint8_t>(text.begin(), text.end()), error))
            << error;
        ASSERT_TRUE(writer.write((folder / "data.npk").string(), error)) << error;
    }
    std::string lower = keyText;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The refused keys are tried first, and isMounted must still say 0 after them. Wrong digits
    // give exactly -1. A text of odd length counts as no key, and the archive, written with one,
    // then fails to mount with some negative result.
    runChecked("local key = \"" + keyText + "\"\nlocal lower = \"" + lower + "\"\n" + R"(
        expect(app.mountFile("data.npk", lower), -1, "lower-case digits")
        expect(app.mountFile("data.npk", "12G4"), -1, "not a digit")
        expect(app.isMounted("data.npk"), 0, "nothing mounted")
        expect(app.mountFile("data.npk", "") < 0, true, "no key")
        expect(app.mountFile("data.npk", "ABC") < 0, true, "odd length: no key")
        expect(app.mountFile("data.npk", key), 0, "the right key")
        expect(app.isMounted("data.npk"), 1, "mounted")
        expect(app.getFileTime("packed.txt").is_exist >= 0, true, "archive entries answer")
        expect(app.unmountFile("data.npk"), 0, "unmount")
        expect(app.unmountFile("data.npk") < 0, true, "unmount twice")
    )");
}

TEST_F(SQAppTest, TexturesOfTheOwnerTask)
{
    std::filesystem::copy_file(TestPaths::sourceDir() / "Tests" / "Data" / "sprite" / "mask_half.png",
                               folder / "good.png");
    std::ofstream(folder / "damaged.png") << "not a picture";
    // The result 1 means a new texture. 0 stands both for a name the task already holds and for a
    // picture that could not be loaded, and a failed load holds its name until unloadTexture.
    runChecked(R"(
        expect(app.loadTexture("good.png"), 1, "a picture")
        expect(app.loadTexture("good.png"), 0, "the task holds the name")
        expect(app.loadTexture("media/none.png"), 0, "a missing file gives no texture")
        expect(app.loadTexture("damaged.png"), 0, "a damaged picture gives no texture")
        expect(app.loadTexture("media/none.png"), 0, "the failed name stays reserved")
        app.unloadTexture("media/none.png")
        expect(app.loadTexture("media/none.png"), 0, "free again, and still missing")
        app.unloadTexture("never-loaded")
        app.unloadFont("no-font"); app.clearFontCache("no-font")
    )");
}

TEST_F(SQAppTest, SoundGroupsAndParticleStubs)
{
    // "voice" is not defined before its volume is set, so the call has no effect and creates no
    // group. Volumes must be floats, even where the value is a whole number.
    runChecked(R"(
        app.defineSoundGroup("bgm")
        app.setSoundGroupVolume("bgm", 1.5, 0.0, 0)
        app.setSoundGroupVolume("voice", 0.5, 100.0, 0)
        app.defineSoundGroup("se")
        app.setSoundGroupVolume("se", 0.25, -5.0, 0)
        app.setSoundTypeVolume(2, 1.5, 0.0, 0)
        app.setSoundTypeVolume(3, 0.5, 1000.0, 0)
        expectError(function() { app.setSoundTypeVolume(2, 1, 0.0, 0) }, "integer volume")
        expect(app.loadParticle("any"), -1, "load")
        expect(app.unloadParticle("any"), -1, "unload")
        expect(app.setParticleDebugDrawEnable(1, 1), null, "debug draw")
    )");
    Vaskel::CSoundGroupManager& manager = *CApp::instance->soundGroupManager;
    ASSERT_NE(manager.findGroup("bgm"), nullptr);
    // m_end is the target of the tween and m_value where it stands now. 1.5 is cut to 1.0.
    EXPECT_EQ(manager.findGroup("bgm")->volume.m_end, 1.0f) << "clamped";
    EXPECT_EQ(manager.findGroup("voice"), nullptr) << "an undefined group stays undefined";
    EXPECT_EQ(manager.findGroup("se")->volume.m_value, 0.25f) << "a negative time counts as 0";
    EXPECT_EQ(manager.getTypeVolume(2).volume->m_value, 1.0f) << "clamped, at once";
    EXPECT_EQ(manager.getTypeVolume(3).volume->m_end, 0.5f);
    // Three frames are 30 ms of the 1000 ms asked for, so the value cannot have reached 0.5 yet.
    EXPECT_GT(manager.getTypeVolume(3).volume->m_value, 0.5f) << "still tweening";
}

TEST_F(SQAppTest, SoundFilesAreKeptByNameUntilEjected)
{
    std::filesystem::create_directories("media/sound");
    // A real encoded sound is needed, as the script shows that other bytes are refused. 9600
    // values over two channels at 48000 a second last a tenth of a second.
    const std::vector<uint8_t> chime = Vurne::CSoundEncoder::encode(
        Vurne::CSoundEncoder::EFormat::OggVorbis, std::vector<float>(9600, 0.25f), 2, 48000);
    std::ofstream("media/sound/chime.ogg", std::ios::binary)
        .write(reinterpret_cast<const char*>(chime.data()), static_cast<std::streamsize>(chime.size()));
    std::ofstream("media/sound/noise.ogg") << "not really a sound, but bytes";
    // Injections are not counted: after two of them one eject removes the file and the next fails.
    // A file that failed to inject is not kept, so ejecting it fails as well.
    runChecked(R"(
        expect(app.injectSoundFile("media/sound/noise.ogg") < 0, true, "a file that is no sound")
        expect(app.injectSoundFile("media/sound/chime.ogg"), 0, "inject an existing file")
        expect(app.injectSoundFile("media/sound/chime.ogg"), 0, "inject again")
        expect(app.injectSoundFile("media/sound/none.ogg") < 0, true, "inject a missing file")
        expect(app.injectSoundFile("") < 0, true, "inject an empty name")
        expect(app.ejectSoundFile("media/sound/none.ogg") < 0, true, "eject a file that failed to inject")
        expect(app.ejectSoundFile("never") < 0, true, "eject a name never injected")
        expect(app.ejectSoundFile("media/sound/chime.ogg"), 0, "eject")
        expect(app.ejectSoundFile("media/sound/chime.ogg") < 0, true, "eject twice")
        expectError(function() { app.injectSoundFile(1) }, "integer name")
    )");
}

TEST_F(SQAppTest, FontsStayInThePoolUnderTheirNameWhenLoadingFails)
{
    // The results tell whether a usable font came out, not whether the name is taken: fonts that
    // gave 0 stay in the pool until they are unloaded. The call without a directory fails before
    // it adds a name.
    runChecked(R"(
        expect(app.loadFont("gothic", ""), 0, "no such bitmap font")
        expect(app.loadFont("gothic", "media/other"), 0, "reload under the same name")
        expect(app.loadFont("mincho", "media/font/"), 0, "a folder with its slash")
        expect(app.loadSystemFont({name = "face", system_font_name = "Serif", size = 30, bias = 2.0, noAA = 1.9}), 1,
               "an installed family")
        expect(app.loadSystemFont(0), 1, "defaults: the default face")
        expect(app.loadSystemFont({name = "huge", size = 5000}), 0, "no face at that size")
        app.unloadFont("mincho")
        expectError(function() { app.loadFont("x") }, "missing directory")
    )");
    const auto& fonts = CApp::instance->fontPool->fonts();
    // Five names were added and mincho was unloaded; loading gothic twice replaces the first
    // entry.
    EXPECT_EQ(fonts.size(), 4u) << "gothic once, face, huge and the empty name";
    EXPECT_EQ(fonts.count("huge"), 1u) << "a faceless font still holds its name";
    EXPECT_EQ(fonts.count("gothic"), 1u);
    EXPECT_EQ(fonts.count("mincho"), 0u) << "unloaded";
    // Stops here if the name is absent, since at() below would throw.
    ASSERT_EQ(fonts.count("face"), 1u);
    // The pool hands out the common font type; the settings belong to system fonts.
    const auto* face = dynamic_cast<const Vaskel::CSystemFont*>(fonts.at("face"));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->settings().face, "Serif");
    EXPECT_EQ(face->settings().size, 30);
    EXPECT_EQ(face->settings().weight, 400);
    // The script gave 1.9, which is cut to the integer 1.
    EXPECT_EQ(face->settings().noAntialiasing, 1);
    EXPECT_EQ(face->settings().alphaBias, 255u) << "bias clamped to 1";
    EXPECT_EQ(face->autoRelease(), 0);
    // A call with 0 in place of the table registers the font under the empty name with default
    // settings.
    const auto* defaults = dynamic_cast<const Vaskel::CSystemFont*>(fonts.at(""));
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->settings().size, 24);
    EXPECT_EQ(defaults->settings().face, "");
}

TEST_F(SQAppTest, SystemFontBiasIsClampedAndScaled)
{
    runChecked(R"(
        foreach (i, bias in [1.5, -0.2, 0.5]) app.loadSystemFont({name = "bias" + i, bias = bias})
    )");
    // Clamped to 0..1 first and then multiplied by 255, with the fraction dropped: 1.5 gives 255,
    // -0.2 gives 0, and 0.5 gives 127.5 and so 127.
    const unsigned expected[] = {255, 0, 127};
    for (int i = 0; i < 3; ++i) {
        const auto* font = dynamic_cast<const Vaskel::CSystemFont*>(
            CApp::instance->fontPool->findFont("bias" + std::to_string(i)));
        ASSERT_NE(font, nullptr) << i;
        EXPECT_EQ(font->settings().alphaBias, expected[i]) << i;
    }
}

// Frame by frame: the script loads a font (frame 1); a glyph asked for in
// frame 2 is drawn by that frame's flush; a page held past the soft reset
// of frame 3 outlives the pool.
struct SFontFrames {
    Vaskel::SGlyphInfo glyph;
    // The sum of alpha in the glyph's cell. -1 means not measured or not lockable, -2 that the
    // cell was not blank before the flush; both fail the final check for more than 0.
    int inkInPage = -1;
    bool poolEmptyAfterReset = false;
    int heldPageCount = 0;
    int frame = 0;
};

// The frame callback takes no arguments, so what it learns from frame to frame is kept here. The
// test resets it before it starts.
SFontFrames& fontFrames()
{
    static SFontFrames state;
    return state;
}

// Adds up the alpha bytes of the glyph's cell, so 0 means that nothing has been drawn there.
// Returns -1 when the page cannot be locked.
int inkInCell(Vurne::ITexture* page, const Vaskel::SGlyphInfo& glyph)
{
    if (page->Lock(6, 0) < 0) return -1;
    int ink = 0;
    // Rows are found through the pitch, not the width. With a pitch of 1024, the alpha of x = 5, y
    // = 2 is at 2048 + 20 + 3 = 2071.
    for (int y = glyph.y; y < glyph.y + glyph.height; ++y)
        for (int x = glyph.x; x < glyph.x + glyph.width; ++x)
            ink += page->GetData()[y * page->GetPitch() + x * 4 + 3];
    page->Unlock();
    return ink;
}

// Runs before the script step of its frame and counts frames from 1. It then records the frame
// like the other tests, so frames() stays usable.
int fontFrame()
{
    SFontFrames& state = fontFrames();
    CApp* app = CApp::instance;
    ++state.frame;
    if (state.frame == 2) {
        // Frame 2 is the earliest possible, because the script loads the font in the step of frame
        // 1.
        state.glyph = app->fontPool->findFont("message")->getGlyph(0x6F22, 0);
        // This reference is what keeps the page alive after the pool has dropped its fonts; the
        // test releases it at the end.
        state.glyph.texture->AddRef();
        state.inkInPage = inkInCell(state.glyph.texture, state.glyph);  // nothing drawn yet
    } else if (state.frame == 3) {
        // Measured again only if the cell was blank in frame 2, so a positive result proves that
        // the flush between the two frames drew the glyph.
        state.inkInPage = state.inkInPage == 0 ? inkInCell(state.glyph.texture, state.glyph) : -2;
        // Only a request; its effect is looked at in the next frame.
        app->systemState->softResetRequested = 1;
    } else if (state.frame == 4) {
        state.poolEmptyAfterReset = app->fontPool->findFont("message") == nullptr;
        state.heldPageCount = state.glyph.texture->GetRefCount();
    }
    return recordFrame();
}

TEST_F(SQAppTest, GlyphsAreDrawnByTheFrameFlushAndHeldPagesOutliveASoftReset)
{
    fontFrames() = {};
    startApp(R"(
        expect(app.loadSystemFont({name = "message", system_font_name = "IPAGothic", size = 32}), 1, "loaded")
        while (true) Suspend()
    )");
    // One frame more than the callback's last check needs.
    EXPECT_EQ(runFrames(5, fontFrame), 0);
    EXPECT_TRUE(boxes.empty()) << Vaskel::consoleBuffer();
    const SFontFrames& state = fontFrames();
    EXPECT_GT(state.inkInPage, 0) << "drawn into its cell by the frame's flush";
    EXPECT_TRUE(state.poolEmptyAfterReset);
    EXPECT_EQ(state.heldPageCount, 1) << "only the holder's reference is left, and the page lives";
    // Measured after the run: with the pool emptied the pixels must be the same as in frame 3.
    EXPECT_EQ(inkInCell(state.glyph.texture, state.glyph), state.inkInPage) << "and keeps its pixels";
    state.glyph.texture->Release();
}

// Joins a list with commas so that a whole array can be compared as one text. The first index is
// 0, which counts as false, so no comma leads: ["a", "b"] gives "a,b".
const char* const kJoin =
    "function join(list) { local text = \"\"; foreach (i, s in list) text += (i ? \",\" : \"\") + s; return "
    "text }\n";

TEST_F(SQAppTest, ParticleListsAreEmptyWithEmptyCaches)
{
    // An unknown definition gives a table with an empty texture list, not null, so a script can
    // read its fields without a test.
    runChecked(std::string(kJoin) + R"(
        expect(join(app.getParticleNameList("")), "", "no definitions")
        expect(join(app.getParticleNameList("fx.particle")), "", "no files")
        expect(join(app.getParticleFileList()), "", "no files")
        local table = app.getParticleParameter("none")
        expect(typeof table, "table", "a table for a missing definition")
        expect(table.texture_filename_list.len(), 0, "no textures")
    )");
}

TEST_F(SQAppTest, ParticleParameterReadsTheDefinitionFile)
{
    // A current-layout record named "fx" with two textures, fields set by their file offsets.
    std::vector<uint8_t> file(5556, 0);
    // Copies raw bytes to a file offset. Texts are put without their closing zero, which the
    // zero-filled record already supplies.
    const auto put = [&file](std::size_t offset, const void* bytes, std::size_t size) {
        std::memcpy(file.data() + offset, bytes, size);
    };
    // Two textures, of which the record holds the first name; the second follows behind the
    // record.
    const int32_t particles = 40, version = 4, textures = 2;
    const float radius = 2.5f;
    put(4, "fx", 2);
    put(104, "fx.png", 6);
    put(920, &particles, 4);
    put(1888, &radius, 4);
    put(5364, &version, 4);
    put(5368, &textures, 4);
    // The second texture name: its length 5 in two bytes, low byte first, then the letters without
    // a closing zero.
    file.insert(file.end(), {5, 0, 'b', '.', 'p', 'n', 'g'});
    std::filesystem::create_directories("media/particle");
    // The script asks for "fx" alone, so this folder and the ending are added by the lookup.
    std::ofstream("media/particle/fx.particle", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

    // The name list comes last because reading the parameters is what puts the definition into the
    // cache.
    runChecked(std::string(kJoin) + R"(
        local table = app.getParticleParameter("fx")
        expect(table.particle_name, "fx", "the record's name")
        expect(table.occur.particle_num.num, 40, "an integer field")
        expect(table.location.circle.radius, 2.5, "a float field")
        expect(table.version, 4, "the version")
        expect(join(table.texture_filename_list), "fx.png,b.png", "the texture names")
        expect(join(app.getParticleNameList("")), "fx", "the definition is cached")
    )");
    // The caches outlive the application. Left filled, they would show "fx" to a later test that
    // expects empty lists.
    Vaskel::clearParticleCaches();
}

TEST_F(SQAppTest, ParticleListsComeFromTheCaches)
{
    // runChecked would start and run in one go, and the caches have to be filled in between, so
    // the script sets the end marker itself.
    startApp(std::string(kJoin) + R"(
        expect(join(app.getParticleNameList("")), "fire,spark", "every cached definition")
        expect(join(app.getParticleNameList("b.particle")), "smoke,ash", "the file's names in their order")
        expect(join(app.getParticleNameList("c.particle")), "", "no such file")
        expect(join(app.getParticleFileList()), "a.particle,b.particle", "files in key order")
        SQMATH_RET_8 = 1.0
        while (true) Suspend()
    )");
    // Indexing creates an empty definition, which is enough for the names. "spark" goes in first,
    // yet the list must give "fire" first, as it follows the keys. The names within a file keep
    // their given order instead.
    Vaskel::particleDefinitionCache()["spark"];
    Vaskel::particleDefinitionCache()["fire"];
    Vaskel::particleFileMap()["b.particle"] = {"smoke", "ash"};
    Vaskel::particleFileMap()["a.particle"] = {"fire"};
    EXPECT_EQ(runFrames(3), 0);
    // Cleared before the checks, so a failing ASSERT cannot leave the entries behind for the next
    // test.
    Vaskel::clearParticleCaches();
    EXPECT_TRUE(boxes.empty()) << Vaskel::consoleBuffer();
    ASSERT_FALSE(frames().empty());
    EXPECT_EQ(frames().back().marker[3], 1.0f) << "the script did not reach its end";
}

}  // namespace

namespace {

using Vaskel::Squirrel::readTextTextureParameters;
using Vaskel::Squirrel::SquirrelObject;
using Vaskel::Squirrel::STextTextureParameters;

class TextTextureParametersTest : public SQAppTest {
protected:
    // Runs a script that fills the root table, then reads one of its values.
    SquirrelObject global(const char* name) const
    {
        // Reads the machine of the running application, so it can be used only after startApp. The
        // root table is attached to the object before the pop takes it off the stack.
        HSQUIRRELVM v = CApp::instance->scriptHost->vm;
        sq_pushroottable(v);
        SquirrelObject root;
        root.AttachToStackObject(-1);
        sq_pop(v, 1);
        return root.GetValue(name);
    }
    // A name that does not exist gives an object that is no table, and the reader then returns the
    // defaults.
    STextTextureParameters read(const char* name) const { return readTextTextureParameters(global(name)); }
};

TEST_F(TextTextureParametersTest, TablesReadWithTheirConversions)
{
    // The tables mix missing, wrong and out-of-range values on purpose; the checks below take them
    // one by one after the script has ended.
    runChecked(R"(
        ::area1 <- {typing_area = {x = 10, y = 20}, x = 5}
        ::area2 <- {typing_area = {x = 10, y = 20}, x = 5, y = 7}
        ::area3 <- {typing_area = 4, width = 64.9, height = "tall"}
        ::shadow15 <- {shadow_type = 15, shadow_offset = 3}
        ::shadow10 <- {shadow_type = 10, shadow_offset = 3}
        ::shadow3 <- {shadow_type = 3, shadow_offset = 3}
        ::colours <- {font_color = {r = 1.0, g = 0.5}, shadow_color = {b = 1.0}, shadow_power = 2.0, alpha_bias = -1.0}
        ::unclamped <- {font_color = {r = 1.5}, shadow_color = 3, alpha_bias = 0.5, shadow_power = -3}
        ::notColours <- {font_color = "red", text = 5, ruby_margine_rate = 2, text_size = -7.9}
        ::delegated <- delegate {text_size = 40} : {}
    )");
    const STextTextureParameters defaults = read("noSuchGlobal");
    EXPECT_EQ(defaults.textSize, 32);
    EXPECT_EQ(defaults.fontColour, 0xFFFFFFu);
    EXPECT_EQ(defaults.shadowAlpha, 255u);
    EXPECT_EQ(defaults.charset, 10);

    struct SAreaCase {
        const char* name;
        int area[4];
    };
    // Inside typing_area x is field 0 and y field 1, but the top-level settings cross: x writes
    // field 1 and y field 0. So area1 keeps its 10 and gets 5 in place of 20, and area2 becomes 7,
    // 5. A typing_area that is no table is ignored, and the width of area3 does not reach field 2.
    for (const SAreaCase& c : {SAreaCase{"area1", {10, 5, 512, 512}}, SAreaCase{"area2", {7, 5, 512, 512}},
                               SAreaCase{"area3", {0, 0, 512, 512}}}) {
        const STextTextureParameters p = read(c.name);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.typingArea[i], c.area[i]) << c.name << " field " << i;
    }
    EXPECT_EQ(read("area3").width, 64) << "floats truncate";
    EXPECT_EQ(read("area3").height, 0) << "other types count as 0";

    struct SShadowCase {
        const char* name;
        int dx, dy;
    };
    // The type decides which directions get the offset of 3: type 15 moves along x only, type 10
    // along both, type 3 along neither.
    for (const SShadowCase& c :
         {SShadowCase{"shadow15", 3, 0}, SShadowCase{"shadow10", 3, 3}, SShadowCase{"shadow3", 0, 0}}) {
        // Starting from -1 shows that both values are written even where the result is 0.
        int dx = -1, dy = -1;
        read(c.name).shadowOffsets(dx, dy);
        EXPECT_EQ(dx, c.dx) << c.name;
        EXPECT_EQ(dy, c.dy) << c.name;
    }

    const STextTextureParameters colours = read("colours");
    // Red is the low byte. g = 0.5 gives 127, which is 7F, and the missing b counts as full. In
    // the shadow colour below, missing channels count as 0.
    EXPECT_EQ(colours.fontColour, 0xFF7FFFu);
    EXPECT_EQ(colours.shadowColour, 0xFF0000u);
    EXPECT_EQ(colours.shadowAlpha, 255u);
    EXPECT_EQ(colours.alphaBias, 0u);
    const STextTextureParameters unclamped = read("unclamped");
    // 1.5 * 255 is 382, or 0x17E, and the low byte 7E is what stays in the channel.
    EXPECT_EQ(unclamped.fontColour, 0xFFFF7Eu) << "1.5 gives 126: channels are not clamped";
    EXPECT_EQ(unclamped.shadowColour, 0u);
    EXPECT_EQ(unclamped.alphaBias, 127u);
    EXPECT_EQ(unclamped.shadowAlpha, 0u);
    const STextTextureParameters other = read("notColours");
    EXPECT_EQ(other.fontColour, 0xFFFFFFu);
    // The script gave the number 5, which is not turned into text.
    EXPECT_EQ(other.text, "");
    EXPECT_EQ(other.rubyMarginRate, 2.0f);
    // -7.9 is cut toward zero, not rounded down to -8.
    EXPECT_EQ(other.textSize, -7);
    EXPECT_EQ(read("delegated").textSize, 40) << "lookups follow the delegate chain";
}

TEST_F(SQAppTest, TextTextureNeedsText)
{
    // The length is given so that the zero and the four letters after it reach the file.
    std::ofstream("story.txt", std::ios::binary) << std::string("line\0rest", 9);
    std::ofstream("empty.txt");
    runChecked(R"(
        expect(app.loadTextTexture("face", {text = "hello"}, "text://a"), 1, "text setting")
        expect(app.loadTextTexture("face", {}, "text://b"), 0, "no text setting")
        expect(app.loadTextTexture("face", 0, "text://c"), 0, "no table")
        expect(app.loadTextTexture("face", {text = "x"}, "missing.txt"), 0, "missing file")
        expect(app.loadTextTexture("face", {text = "x"}, "empty.txt"), 0, "empty file")
        expect(app.loadTextTexture("face", {}, "story.txt"), 1, "file text")
        expectError(function() { app.loadTextTexture(1, {}, "x") }, "face must be a string")
    )");
}

// The typeset textures a script made, as its task holds them.
class TextTextureTest : public SQAppTest {
protected:
    Vurne::ITexture* texture(const std::string& name) const
    {
        Vaskel::CTask* task = CApp::instance->topTask();
        return task ? task->findResource(name) : nullptr;
    }
    // -1, -1 stands for a texture that does not exist, which no real size can equal.
    std::array<int, 2> size(const std::string& name) const
    {
        Vurne::ITexture* found = texture(name);
        if (!found) return {-1, -1};
        return {found->GetSize()[0], found->GetSize()[1]};
    }
    // The colours (alpha dropped) of every texel with ink.
    std::set<uint32_t> inkColours(const std::string& name) const
    {
        std::set<uint32_t> colours;
        Vurne::ITexture* found = texture(name);
        // A texture that is missing or cannot be locked gives an empty set, which fails the
        // comparisons below.
        if (!found || found->Lock(0, 0) < 0) return colours;
        const uint8_t* data = found->GetData();
        const int pitch = found->GetPitch();
        for (int y = 0; y < found->GetSize()[1]; ++y) {
            for (int x = 0; x < found->GetSize()[0]; ++x) {
                const uint8_t* p = data + y * pitch + x * 4;
                // Red ends up in the low bits, so pure red is 0x0000FF. Half-covered edge texels
                // count too, so a set with one colour shows that smoothing changes alpha and
                // leaves the colour alone.
                if (p[3] != 0) colours.insert(p[0] | p[1] << 8 | p[2] << 16);
            }
        }
        found->Unlock();
        return colours;
    }
};

TEST_F(TextTextureTest, TypesetTexturesJoinTheTaskUnderTheirWholeName)
{
    std::filesystem::create_directories("text:");
    std::ofstream("text:/story") << "abcdef";
    std::ofstream("story.txt") << "abcdef";
    runChecked(R"(
        local face = "IPAGothic"
        expect(app.loadTextTexture(face, {text = "a"}, "text://a"), 1, "a")
        expect(app.loadTextTexture(face, {text = "a"}, "text://story"), 1, "the setting, not the file")
        expect(app.loadTextTexture(face, {}, "story.txt"), 1, "a file")
        expect(app.loadTextTexture(face, {text = "abcdef"}, "text://a"), 1, "a repeated name")
        expect(app.loadTextTexture(face, {text = "a", x = 10, y = 20}, "text://top"), 1, "top")
        expect(app.loadTextTexture(face, {text = "a", typing_area = {x = 10, y = 20}}, "text://area"), 1, "area")
        expect(app.loadTextTexture(face, {text = "a", font_color = {r = 1.0, g = 0.0, b = 0.0}}, "text://red"), 1, "red")
        expect(app.loadTextTexture(face, {text = "a", font_color = {r = 0.0, b = 0.0}}, "text://green"), 1, "green")
        expect(app.loadTextTexture(face, {text = "#{a}", shadow_type = 15, shadow_offset = 3}, "text://broken"), 1, "broken")
        expect(app.loadTextTexture("", {text = "a", width = 20000}, "text://huge"), 1, "huge")
    )");
    const std::array<int, 2> one = size("text://a");
    // The sizes below are compared with this one, so it must belong to a real texture and not be
    // the -1 pair.
    ASSERT_GT(one[0], 0);
    EXPECT_EQ(size("text://story"), one)
        << "a text:// name never reads a file; a repeated name keeps its first texture";
    // The same six letters read from a proper file name are wider and equally high, which shows
    // that the size does follow the text.
    EXPECT_GT(size("story.txt")[0], one[0]);
    EXPECT_EQ(size("story.txt")[1], one[1]);
    // The offsets count on both sides. The top-level y of 20 widens the texture by 40 and x of 10
    // raises it by 20. In typing_area, checked below, x of 10 widens by 20 and y of 20 raises by
    // 40.
    EXPECT_EQ(size("text://top"), (std::array<int, 2>{one[0] + 40, one[1] + 20}))
        << "top-level x and y cross";
    EXPECT_EQ(size("text://area"), (std::array<int, 2>{one[0] + 20, one[1] + 40}));
    EXPECT_EQ(inkColours("text://red"), (std::set<uint32_t>{0x0000FF}));
    EXPECT_EQ(inkColours("text://green"), (std::set<uint32_t>{0x00FF00})) << "a missing g stays 1.0";
    EXPECT_EQ(inkColours("text://a"), (std::set<uint32_t>{0xFFFFFF}));
    EXPECT_EQ(texture("text://broken"), nullptr)
        << "an unterminated ruby places nothing: no size, no texture";
    EXPECT_EQ(texture("text://huge"), nullptr) << "beyond the device's largest texture";
}

}  // namespace

namespace {

TEST_F(SQAppTest, FadeoutColorFillsTheScreenSpriteAtOnce)
{
    // Two frames are the least that can show the end marker: the script ends in the first step and
    // the second frame records it.
    runChecked(R"(
        app.fadeoutColor(500, 1.0, 0.5, 0.0)
        SQMATH_RET_5 = 1.0
    )",
               2);
    Vaskel::CSprite* sprite = CApp::instance->screenSprite;
    ASSERT_NE(sprite, nullptr);
    Vurne::ITexture* texture = sprite->getTexture();
    // The colour must already be in the texture although the fade has barely begun. 0.5 becomes
    // 127, and alpha is full.
    ASSERT_GE(texture->Lock(0, 0), 0);
    const uint8_t* pixel = texture->GetData();
    ASSERT_NE(pixel, nullptr);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 127);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 255);
    texture->Unlock();
    // m_end is the value the fade runs to.
    EXPECT_EQ(sprite->fade.m_end, 0.0f) << "fading out";
    EXPECT_EQ(sprite->fade.m_duration, 500.0f);
    EXPECT_EQ(CApp::instance->captureRequest, 0) << "a colour fade captures nothing";
}

TEST_F(SQAppTest, FadeoutScreenAsksForACapture)
{
    startApp("");
    // One frame is run first, and the call then comes from C++. No rendering follows it, so the
    // request is still there to be checked.
    ASSERT_EQ(runFrames(1), 0);
    auto* app = new Vaskel::Squirrel::SQApp("direct");
    app->fadeoutScreen(300);
    EXPECT_EQ(CApp::instance->captureRequest, 1) << "taken by the next rendering";
    EXPECT_EQ(CApp::instance->screenSprite->fade.m_duration, 300.0f);
    app->release();
}

}  // namespace

namespace {

TEST_F(SQAppTest, MessageBoxShowsTheScriptTextAndReturnsTheAnswer)
{
    // runChecked cannot be used, because it demands that no box was shown. The answer goes through
    // a register, which holds floats.
    startApp(
        "SQMATH_RET_5 = app.showMessageBox(\"caption\", \"100% sure %s\", 0).tofloat()\nwhile (true) "
        "Suspend()\n");
    EXPECT_EQ(runFrames(2), 0);
    ASSERT_EQ(boxes.size(), 1u);
    // The percent signs would be changed or lost if the text were used as a format string.
    EXPECT_EQ(boxes[0], "100% sure %s") << "the text is shown as it stands";
    EXPECT_EQ(frames().back().marker[0], static_cast<float>(Platform::IDOK));
}

}  // namespace
