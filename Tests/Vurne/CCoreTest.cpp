// The headless core: the message pump and its end, the window's close path,
// the clocks and frame pacing, the settings, and the window-mode calls.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "CScopedEnvironment.h"
#include "CScopedStopSignals.h"
#include "CoreTestFrames.h"
#include "GuardedChild.h"
#include "Platform/CMessageQueue.h"
#include "Platform/Messages.h"
#include "Platform/StopSignals.h"
#include "TestPaths.h"
#include "Vurne/ICore.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/TestClock.h"

using namespace Vurne;

namespace {

// A window procedure is a plain function with no place for a test's own data, so it records here;
// SetUp() empties the list before each test.
std::vector<Platform::SMessage> g_received;

// Behaves like the game's window procedure: the quit request follows the
// window's destruction; everything else goes to the default handler.
intptr_t recordingProcedure(Platform::WindowHandle window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam)
{
    // Recorded before the default handler runs, because handling WM_CLOSE there destroys the
    // window and calls this procedure again for WM_DESTROY. Recording afterwards would list the
    // two in reverse.
    g_received.push_back(Platform::SMessage{window, message, wParam, lParam});
    if (message == Platform::WM_DESTROY) Platform::PostQuitMessage(0);
    return Platform::DefWindowProc(window, message, wParam, lParam);
}

constexpr const char* kSettings[] = {"VURNE_FRAMES", "VURNE_SCREENSHOT", "VURNE_INPUT"};

// Gives each test a known environment and a place for its core. makeCore() only creates and
// configures the core, so a test can expect Initialize() to fail; startCore() also initializes it.
// TearDown() releases whatever the member points to, so a test that releases its core must store
// null or a new one there.
class CoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kSettings) unsetenv(name);
        setenv("VURNE_VIDEO", "headless", 1);
        g_received.clear();
    }
    void TearDown() override
    {
        if (core) ReleaseVurne(core);
        DisableTestClock();
        for (const char* name : kSettings) unsetenv(name);
        setenv("VURNE_VIDEO", "headless", 1);
    }

    ICore* makeCore()
    {
        core = CreateVurne();
        if (!core) return nullptr;
        core->SetWindowName("test");
        core->SetWindowSize(320, 240);
        core->SetWindowProcedure(recordingProcedure);
        return core;
    }
    // A failed ASSERT returns from this helper only, not from the test that called it. Settings in
    // the environment must be in place before the call.
    void startCore()
    {
        ASSERT_NE(makeCore(), nullptr);
        ASSERT_EQ(core->Initialize(), 0);
    }

    ICore* core = nullptr;
};

// ProcessMessage() answers above 0 for a handled message, 0 when nothing waits and a frame may be
// drawn, and below 0 once the run has ended. The quit waits until the queue is empty, so 0x402 is
// still delivered and the fourth call is the first below 0.
TEST_F(CoreTest, PostedMessagesArriveInOrderBeforeTheQuit)
{
    startCore();
    Platform::PostMessage(nullptr, 0x400, 1, 10);
    Platform::PostMessage(nullptr, 0x401, 2, 20);
    Platform::PostQuitMessage(0);
    Platform::PostMessage(nullptr, 0x402, 3, 30);  // posted after the quit, still handled first

    EXPECT_GT(core->ProcessMessage(), 0);
    EXPECT_GT(core->ProcessMessage(), 0);
    EXPECT_GT(core->ProcessMessage(), 0);
    EXPECT_LT(core->ProcessMessage(), 0);
    ASSERT_EQ(g_received.size(), 3u);
    EXPECT_EQ(g_received[0].message, 0x400u);
    EXPECT_EQ(g_received[1].lParam, 20);
    EXPECT_EQ(g_received[2].wParam, 3u);

    // Once ended, the pump stays ended, whatever is posted later.
    Platform::PostMessage(nullptr, 0x403, 0, 0);
    for (int i = 0; i < 3; ++i) EXPECT_LT(core->ProcessMessage(), 0);
    EXPECT_EQ(g_received.size(), 3u);
}

TEST_F(CoreTest, IdleWhenNothingIsWaiting)
{
    startCore();
    EXPECT_EQ(core->ProcessMessage(), 0);
    EXPECT_EQ(core->ProcessMessage(), 0);
}

// One call covers the whole path: the pump delivers WM_CLOSE, the default handler destroys the
// window, and recordingProcedure() answers WM_DESTROY by posting the quit, which the second call
// reports.
TEST_F(CoreTest, RequestExitClosesAndDestroysTheWindowThenEnds)
{
    startCore();
    core->RequestExit();
    EXPECT_GT(core->ProcessMessage(), 0);
    EXPECT_LT(core->ProcessMessage(), 0);
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].message, Platform::WM_CLOSE);
    EXPECT_EQ(g_received[1].message, Platform::WM_DESTROY);
}

// Ctrl+C or SIGTERM, with the program's handler installed, reaches the
// window as its close request, as the close button does.
TEST_F(CoreTest, AStopSignalBecomesTheCloseRequest)
{
    // Must be in place before raise(), since the default action of either signal would end the
    // test process.
    const CScopedStopSignals stopSignals;
    startCore();
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        g_received.clear();
        raise(signal);
        EXPECT_GT(core->ProcessMessage(), 0);
        ASSERT_FALSE(g_received.empty());
        EXPECT_EQ(g_received[0].message, Platform::WM_CLOSE);
        // One close request has to use the signal up, or later calls could deliver it again.
        EXPECT_EQ(Platform::PendingStopSignal(), 0) << "taken";
        if (signal == SIGINT) {
            // The window procedure destroyed the window and asked to quit.
            EXPECT_LT(core->ProcessMessage(), 0);
            // An ended pump stays ended and only one core may exist, so the SIGTERM pass needs
            // this core released first. The core of that last pass is left to TearDown().
            ReleaseVurne(core);
            // A new run: the game that ended after a signal is behind us.
            Platform::ResetStopSignals();
            startCore();
        }
    }
}

TEST_F(CoreTest, DisplayWithoutAServerMeansNoWindow)
{
    const char* display = std::getenv("DISPLAY");
    // Copied into a string because setenv() below may invalidate the pointer getenv() gave.
    const std::string savedDisplay = display ? display : "";
    setenv("DISPLAY", ":32123", 1);  // no X server there
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("VURNE_VIDEO");
    ASSERT_NE(makeCore(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(core->Initialize(), 0) << "chosen automatically, so the core runs without a window";
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(core->GetWindowHandle(), nullptr);
    EXPECT_EQ(core->ProcessMessage(), 0);
    ReleaseVurne(core);

    setenv("VURNE_VIDEO", "sdl", 1);
    ASSERT_NE(makeCore(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_LT(core->Initialize(), 0) << "a window that was asked for by name is not replaced";
    testing::internal::GetCapturedStderr();

    if (savedDisplay.empty()) {
        unsetenv("DISPLAY");
    } else {
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    }
}

TEST_F(CoreTest, OneCoreAtATime)
{
    ASSERT_NE(makeCore(), nullptr);
    EXPECT_EQ(CreateVurne(), nullptr);
    ReleaseVurne(core);
    core = CreateVurne();
    EXPECT_NE(core, nullptr);
}

TEST_F(CoreTest, TestClockStartsAtOneMillionAndMovesOnlyWhenStepped)
{
    EnableTestClock();
    startCore();
    EXPECT_EQ(core->GetTime(), 1'000'000u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(core->ProcessMessage(), 0);  // no pacing wait either
    EXPECT_EQ(core->GetTime(), 1'000'000u);
    StepTestClock(16);
    EXPECT_EQ(core->GetTime(), 1'000'016u);
    EXPECT_EQ(core->GetSystemTime(), 1'000'016u);
    // The clock is 32 bits wide and wraps; differences stay small.
    StepTestClock(0xFFFFFFFFu - 1'000'016u + 5u);
    // The steps add up to 0xFFFFFFFF + 5, which is 2^32 + 4, so the 32-bit reading is 4.
    EXPECT_EQ(core->GetTime(), 4u);
}

TEST_F(CoreTest, HeadlessFramesAdvanceTheClockByExactlyOnePeriod)
{
    setenv("VURNE_FRAMES", "1000", 1);  // a limited run does not wait for the wall clock
    startCore();
    const uint32_t start = core->GetTime();
    EXPECT_EQ(start, 1'000'000u);
    ASSERT_EQ(core->ProcessMessage(), 0);  // the first frame comes at once
    EXPECT_EQ(core->GetTime(), start);
    std::vector<uint32_t> steps;
    uint32_t last = start;
    // A period is 1000 / 60 = 16.67 ms, which whole milliseconds cannot hold. Steps of only 16
    // would sum to 960 and steps of only 17 to 1020, so the fraction has to be carried from frame
    // to frame for the sum to be 1000.
    for (int frame = 1; frame <= 60; ++frame) {
        ASSERT_EQ(core->ProcessMessage(), 0);
        steps.push_back(core->GetTime() - last);
        last = core->GetTime();
    }
    EXPECT_EQ(last - start, 1000u) << "60 frames at 60 per second last one second, without drift";
    for (uint32_t step : steps) EXPECT_TRUE(step == 16u || step == 17u) << step;

    EXPECT_EQ(core->SetFrameRate(20), 0);
    EXPECT_EQ(*core->GetFrameRate(), 20);
    // A new rate applies from the following frame: this call still ends the old period, and the
    // next one lasts 1000 / 20 = 50 ms.
    ASSERT_EQ(core->ProcessMessage(), 0);  // the deadline already promised
    const uint32_t before = core->GetTime();
    ASSERT_EQ(core->ProcessMessage(), 0);
    EXPECT_EQ(core->GetTime() - before, 50u);
}

TEST_F(CoreTest, UnlimitedHeadlessRunKeepsTheWallClockPace)
{
    startCore();
    ASSERT_EQ(core->SetFrameRate(100), 0);
    const auto start = std::chrono::steady_clock::now();
    // Eleven calls span ten periods, because the first frame comes at once: 10 x 10 ms is 100 ms.
    // The wall-clock bound is 95 to leave some slack, while the core's own clock must show exactly
    // 100.
    for (int i = 0; i <= 10; ++i) ASSERT_EQ(core->ProcessMessage(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(95));
    EXPECT_EQ(core->GetTime(), 1'000'100u) << "the clock itself still moves by whole frames";
}

TEST_F(CoreTest, FrameRateBelowOneKeepsTheOldRate)
{
    ASSERT_NE(makeCore(), nullptr);
    EXPECT_EQ(*core->GetFrameRate(), 60);
    EXPECT_EQ(core->SetFrameRate(0), -1);
    EXPECT_EQ(core->SetFrameRate(-30), -1);
    EXPECT_EQ(*core->GetFrameRate(), 60);
}

TEST_F(CoreTest, ScreenModeAndSampleCountRefuseBadValues)
{
    startCore();
    EXPECT_EQ(core->ChangeScreenMode(0, 240, 0, 0), 0);
    // The third argument asks for full screen, so this refused call would show in IsFullScreen()
    // if it had taken effect in part. These calls answer 1 for accepted and 0 for refused, unlike
    // SetFrameRate(), where 0 is success.
    EXPECT_EQ(core->ChangeScreenMode(320, -1, 1, 0), 0);
    EXPECT_EQ(core->IsFullScreen(), 0) << "a refused mode changes nothing";
    EXPECT_EQ(core->ChangeScreenMode(640, 480, 1, 1), 1);
    EXPECT_EQ(core->IsFullScreen(), 1);
    EXPECT_EQ(core->SetScreenMode(640, 480, 0, 1), 1);
    EXPECT_EQ(core->IsFullScreen(), 0);
    EXPECT_EQ(core->ChangeMultiSample(-1), 0);
    EXPECT_EQ(core->ChangeMultiSample(17), 0);
    EXPECT_EQ(core->ChangeMultiSample(16), 1);
    EXPECT_EQ(core->ChangeMultiSample(0), 1);
}

TEST_F(CoreTest, HeadlessHasNoWindowAndIsAlwaysTheActiveOne)
{
    startCore();
    EXPECT_EQ(core->GetWindowHandle(), nullptr);
    EXPECT_EQ(Platform::GetActiveWindow(), core->GetWindowHandle());
    EXPECT_STREQ(core->GetPlatformName(), "Linux");
}

TEST_F(CoreTest, SystemInfoTextsAreCutToTheBufferAndStayAscii)
{
    startCore();
    using Getter = void (ICore::*)(char*, int);
    const Getter getters[] = {&ICore::GetSystemInfoText1, &ICore::GetSystemInfoText2,
                              &ICore::GetSystemInfoText3, &ICore::GetSystemInfoText4,
                              &ICore::GetSystemInfoText5, &ICore::GetSystemInfoText6,
                              &ICore::GetSystemInfoText7, &ICore::GetSystemInfoText8};
    for (Getter getter : getters) {
        char text[1024];
        (core->*getter)(text, sizeof text);
        EXPECT_GT(std::strlen(text), 0u);
        for (const char* c = text; *c; ++c) EXPECT_TRUE(*c >= 0x20 && *c < 0x7F);

        // One byte more than the capacity passed below: with capacity 4 the terminator belongs at
        // index 3, and index 4 must keep its x. The calls with capacity 0 and with a null buffer
        // only have to return without a crash.
        char small[5] = {'x', 'x', 'x', 'x', 'x'};
        (core->*getter)(small, 4);
        EXPECT_EQ(small[3], '\0');
        EXPECT_EQ(small[4], 'x') << "nothing written past the capacity";
        (core->*getter)(small, 0);
        (core->*getter)(nullptr, 10);
    }
}

TEST_F(CoreTest, FrameLimitEndsThePumpAndTheLastFrameIsSaved)
{
    const std::string screenshot = (TestPaths::makeTempDir("screenshot") / "last.png").string();
    setenv("VURNE_FRAMES", "3", 1);
    setenv("VURNE_SCREENSHOT", screenshot.c_str(), 1);
    ASSERT_NE(makeCore(), nullptr);
    EXPECT_EQ(core->CreateRenderDevice(), nullptr) << "no device before Initialize";
    ASSERT_EQ(core->Initialize(), 0);
    Vurne::IRenderDevice* device = core->CreateRenderDevice();
    ASSERT_NE(device, nullptr);

    int frames = 0;
    for (int r; (r = core->ProcessMessage()) >= 0;) {
        if (r == 0) CoreTestFrames::drawFrame(*device, frames++);
        ASSERT_LT(frames, 10) << "the frame limit did not end the pump";
    }
    EXPECT_EQ(frames, 3);
    EXPECT_FLOAT_EQ(core->GetDetectedFrameRate(), 3.0f);

    ReleaseVurne(core);
    core = nullptr;
    EXPECT_FALSE(VurneRecordingFailed());
    // The file is read after this, so its pixels also show that frame 9 did not replace frame 2.
    CoreTestFrames::drawFrame(*device, 9);  // a device that outlives the core presents into nothing
    device->Release();

    CoreTestFrames::SImage image;
    ASSERT_TRUE(CoreTestFrames::readPng(screenshot, image));
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 240);
    const auto pixel = [&](int x, int y) {
        // Rows follow each other without gaps, 4 bytes a pixel: (20, 20) starts at (20 * 320 + 20)
        // * 4 = 25680.
        const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // The last frame (number 2): green 80 in the background, the patch at x = 20.
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0x30, 80, 0, 255}));
    // Columns 19 and 20 pin the left edge of the patch to the pixel, and (59, 49) still lies
    // inside it.
    EXPECT_EQ(pixel(19, 20), (std::vector<int>{0x30, 80, 0, 255}));
    EXPECT_EQ(pixel(20, 20), (std::vector<int>{0xFF, 0xC0, 0, 255}));
    EXPECT_EQ(pixel(59, 49), (std::vector<int>{0xFF, 0xC0, 0, 255}));
}

// A last frame that cannot be saved names its path and the reason, and the
// run notes that it failed; what is at the path (here a FIFO, never waited
// on) stays as it was. Run in a guarded child: a save that waited on the
// FIFO would end it instead of hanging the tests.
TEST_F(CoreTest, AScreenshotThatCannotBeSavedIsNamed)
{
    const std::string screenshot = (TestPaths::makeTempDir("screenshot-fifo") / "last.png").string();
    ASSERT_EQ(::mkfifo(screenshot.c_str(), 0666), 0);
    setenv("VURNE_FRAMES", "1", 1);
    setenv("VURNE_SCREENSHOT", screenshot.c_str(), 1);
    // What the core said as it ended, and whether the run noted a failure.
    const std::string answer = GuardedChild::run([&]() -> std::string {
        // The lambda reports by text instead of asserting, so a failed setup, the message of the
        // core and the failure flag all reach the one comparison below.
        if (!makeCore() || core->Initialize() != 0) return "no core";
        Vurne::IRenderDevice* device = core->CreateRenderDevice();
        if (!device) return "no render device";
        int frames = 0;
        for (int r; (r = core->ProcessMessage()) >= 0 && frames < 10;)
            if (r == 0) CoreTestFrames::drawFrame(*device, frames++);
        testing::internal::CaptureStderr();
        ReleaseVurne(core);
        core = nullptr;
        const std::string said = testing::internal::GetCapturedStderr();
        device->Release();
        return said + (VurneRecordingFailed() ? "failed" : "not failed");
    });
    EXPECT_EQ(answer, "vurne: VURNE_SCREENSHOT: cannot write '" + screenshot + "': " + screenshot +
                          " is not a regular file\nfailed");
    // symlink_status() neither opens the path nor follows a link, so looking cannot block on the
    // FIFO, and a file put in its place would show.
    EXPECT_EQ(std::filesystem::symlink_status(screenshot).type(), std::filesystem::file_type::fifo);
}

// A core that ends before it presented a frame has no last frame to save:
// it says so, and the run notes that it failed. A new core starts with no
// failure noted.
TEST_F(CoreTest, AScreenshotWithoutAFrameFailsTheRun)
{
    const std::string screenshot = (TestPaths::makeTempDir("screenshot-none") / "last.png").string();
    setenv("VURNE_SCREENSHOT", screenshot.c_str(), 1);
    startCore();
    testing::internal::CaptureStderr();
    ReleaseVurne(core);
    core = nullptr;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vurne: VURNE_SCREENSHOT: no frame was presented, so '" + screenshot + "' was not written\n");
    EXPECT_TRUE(VurneRecordingFailed());
    EXPECT_FALSE(std::filesystem::exists(screenshot));

    // Without this the second core would meet the same failure when TearDown() releases it. The
    // flag must already be clear after makeCore(), before any Initialize().
    unsetenv("VURNE_SCREENSHOT");
    ASSERT_NE(makeCore(), nullptr);
    EXPECT_FALSE(VurneRecordingFailed());
}

TEST_F(CoreTest, OneFileSystemSharedByEveryRequest)
{
    startCore();
    EXPECT_EQ(core->GetFileSystem(), nullptr);
    // Each CreateFileSystem() hands out a reference that is paid back with Release(); the pointer
    // from GetFileSystem() is not released here. After both releases the object must still be
    // there, or later lookups would return a dead pointer.
    Vurne::IFileSystem* first = core->CreateFileSystem();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(core->GetFileSystem(), first);
    Vurne::IFileSystem* second = core->CreateFileSystem();
    EXPECT_EQ(second, first);
    second->Release();
    first->Release();
    EXPECT_EQ(core->GetFileSystem(), first) << "the core keeps its own reference";
}

struct SBadSetting {
    const char* name;
    const char* value;
};

class CoreBadSettingTest : public CoreTest, public testing::WithParamInterface<SBadSetting> {};

TEST_P(CoreBadSettingTest, InitializeFailsWithAReason)
{
    const CScopedEnvironment setting(GetParam().name, GetParam().value);
    ASSERT_NE(makeCore(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_LT(core->Initialize(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(GetParam().name), std::string::npos);
}

// The values fail in different ways: an unknown word, zero, trailing letters, a number beyond 32
// bits, a file that does not exist, and 0 and 65 just outside the range of 1 to 64 threads.
INSTANTIATE_TEST_SUITE_P(Settings, CoreBadSettingTest,
                         testing::Values(SBadSetting{"VURNE_VIDEO", "opengl"},
                                         SBadSetting{"VURNE_FRAMES", "ten"}, SBadSetting{"VURNE_FRAMES", "0"},
                                         SBadSetting{"VURNE_FRAMES", "5x"},
                                         SBadSetting{"VURNE_FRAMES", "99999999999999"},
                                         SBadSetting{"VURNE_INPUT", "/nonexistent/input.txt"},
                                         SBadSetting{"VURNE_RENDER_THREADS", "0"},
                                         SBadSetting{"VURNE_RENDER_THREADS", "65"},
                                         SBadSetting{"VURNE_RENDER_THREADS", "all"}),
                         [](const testing::TestParamInfo<SBadSetting>& info) {
                             // Test names must be unique and hold only letters, digits and
                             // underscores, so the index is used in place of the value: the second
                             // and third cases end in VURNE_FRAMES_1 and VURNE_FRAMES_2.
                             return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

}  // namespace
