// The SDL window under a virtual X display (Xvfb, started here on a free
// display number; the tests skip when Xvfb is missing): the window shows
// exactly the frame that the headless core renders, and SDL's events reach
// the input devices and the window procedure in back-buffer pixels.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CoreTestFrames.h"
#include "Platform/CMessageQueue.h"
#include "TestGuard.h"
#include "TestPaths.h"
#include "Vurne/ICore.h"
#include "Vurne/IInputSystem.h"
#include "Vurne/IKeyboard.h"
#include "Vurne/IMouse.h"
#include "Vurne/IRenderDevice.h"

extern char** environ;

// The D-Bus client library that SDL uses keeps an allocation until exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace {

using namespace Vurne;

// One Xvfb for the suite; it picks a free display itself (-displayfd).
// -noreset: by default the server resets when its last client leaves, and a
// test that connects during that reset finds no display.
class CXvfb {
public:
    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0) return false;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen",  "0",
                              "1024x768x24", "-nolisten",  "tcp",      "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int spawned =
            posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            m_pid = 0;
            return false;
        }
        std::string number;
        pollfd waiting{fds[0], POLLIN, 0};
        char c;
        while (poll(&waiting, 1, TestGuard::kHangGuardMilliseconds) > 0 && read(fds[0], &c, 1) == 1 &&
               c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) return false;
        m_display = ":" + number;
        return true;
    }
    void stop()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = 0;
    std::string m_display;
};

CXvfb g_xvfb;
bool g_haveDisplay = false;

std::vector<Platform::SMessage> g_messages;

intptr_t recordingProcedure(Platform::WindowHandle window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam)
{
    g_messages.push_back(Platform::SMessage{window, message, wParam, lParam});
    return Platform::DefWindowProc(window, message, wParam, lParam);
}

class SdlBackendTest : public testing::Test {
protected:
    static void SetUpTestSuite() { g_haveDisplay = g_xvfb.start(); }
    static void TearDownTestSuite() { g_xvfb.stop(); }

    void SetUp() override
    {
        if (!g_haveDisplay) GTEST_SKIP() << "Xvfb is not available";
        g_messages.clear();
    }
    void TearDown() override
    {
        if (core) ReleaseVurne(core);
        for (const char* name : {"VURNE_FRAMES", "VURNE_SCREENSHOT", "SDL_RENDER_DRIVER",
                                 "SDL_FRAMEBUFFER_ACCELERATION", "DISPLAY"})
            unsetenv(name);
        setenv("VURNE_VIDEO", "headless", 1);
    }

    void useWindow()
    {
        setenv("DISPLAY", g_xvfb.display().c_str(), 1);
        setenv("VURNE_VIDEO", "sdl", 1);
        // The software renderer reads back exactly the pixels it was given.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    }

    void startCore(int windowWidth, int windowHeight, int fixedAspect)
    {
        core = CreateVurne();
        ASSERT_NE(core, nullptr);
        core->SetWindowName("core test");
        core->SetWindowSize(320, 240);
        ASSERT_EQ(core->SetScreenMode(windowWidth, windowHeight, 0, fixedAspect), 1);
        core->SetWindowProcedure(recordingProcedure);
        ASSERT_EQ(core->Initialize(), 0);
        core->Enable(1);
    }

    // Runs until the frame limit ends the pump, drawing on every idle turn.
    void renderUntilTheEnd()
    {
        IRenderDevice* device = core->CreateRenderDevice();
        ASSERT_NE(device, nullptr);
        int frames = 0;
        for (int r; (r = core->ProcessMessage()) >= 0 && frames < 10;) {
            if (r == 0) CoreTestFrames::drawFrame(*device, frames++);
        }
        device->Release();
        ReleaseVurne(core);
        core = nullptr;
    }

    void nextFrame()
    {
        for (int r; (r = core->ProcessMessage()) != 0;) ASSERT_GT(r, 0);
    }

    ICore* core = nullptr;
};

TEST_F(SdlBackendTest, WindowShowsTheHeadlessFrame)
{
    const auto folder = TestPaths::makeTempDir("xvfb");
    const std::string headlessShot = (folder / "headless.png").string();
    const std::string windowShot = (folder / "window.png").string();
    setenv("VURNE_FRAMES", "2", 1);

    setenv("VURNE_SCREENSHOT", headlessShot.c_str(), 1);
    startCore(320, 240, 0);
    EXPECT_EQ(core->GetWindowHandle(), nullptr);
    renderUntilTheEnd();

    useWindow();
    setenv("VURNE_SCREENSHOT", windowShot.c_str(), 1);
    startCore(320, 240, 0);
    ASSERT_NE(core->GetWindowHandle(), nullptr) << "a real window";
    char display[256];
    core->GetSystemInfoText5(display, sizeof display);
    EXPECT_NE(std::string(display).find("x11"), std::string::npos) << display;
    renderUntilTheEnd();

    CoreTestFrames::SImage headless, window;
    ASSERT_TRUE(CoreTestFrames::readPng(headlessShot, headless));
    ASSERT_TRUE(CoreTestFrames::readPng(windowShot, window));
    ASSERT_EQ(window.width, headless.width);
    ASSERT_EQ(window.height, headless.height);
    for (size_t i = 0; i < headless.rgba.size(); i += 4) {
        for (size_t channel = 0; channel < 3; ++channel) {  // the window has no alpha
            ASSERT_EQ(window.rgba[i + channel], headless.rgba[i + channel])
                << "first difference at pixel " << i / 4 % 320 << ", " << i / 4 / 320;
        }
    }
}

TEST_F(SdlBackendTest, EventsArriveInBackBufferPixels)
{
    useWindow();
    // A 640 x 360 window shows the 320 x 240 screen letterboxed: 480 x 360
    // in the middle, 80 pixels of bar at each side.
    startCore(640, 360, 1);
    IInputSystem* input = core->CreateInputSystem();
    IKeyboard* keyboard = input->GetKeyboard();
    IMouse* mouse = input->GetMouse();
    nextFrame();

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    key.key.keysym.scancode = SDL_SCANCODE_F2;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 320;
    motion.motion.y = 180;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    nextFrame();
    EXPECT_EQ(keyboard->GetKeyState(0x3C), 1);
    EXPECT_EQ(mouse->GetX(), 160);
    EXPECT_EQ(mouse->GetY(), 120);
    bool sawMove = false;
    for (const Platform::SMessage& m : g_messages) {
        if (m.message != Platform::WM_MOUSEMOVE) continue;
        sawMove = true;
        EXPECT_EQ(Platform::PointParamX(m.lParam), 160);
        EXPECT_EQ(Platform::PointParamY(m.lParam), 120);
    }
    EXPECT_TRUE(sawMove);

    key.type = SDL_KEYUP;
    key.key.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    nextFrame();
    EXPECT_EQ(keyboard->IsKeyUp(0x3C), 1);

    // Losing the focus tells the window procedure and lets go of held keys,
    // whose releases would otherwise never arrive.
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    nextFrame();
    ASSERT_EQ(keyboard->GetKeyState(0x3C), 1);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&focus), 1);
    g_messages.clear();
    nextFrame();
    EXPECT_EQ(keyboard->GetKeyState(0x3C), 3);
    EXPECT_EQ(Platform::GetActiveWindow(), nullptr);
    bool sawKillFocus = false;
    for (const Platform::SMessage& m : g_messages) sawKillFocus |= m.message == Platform::WM_KILLFOCUS;
    EXPECT_TRUE(sawKillFocus);

    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    g_messages.clear();
    nextFrame();
    ASSERT_GE(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[0].message, Platform::WM_CLOSE);
    EXPECT_EQ(g_messages[1].message, Platform::WM_DESTROY) << "the default handler destroyed the window";
    EXPECT_EQ(core->GetWindowHandle(), nullptr);

    keyboard->Release();
    mouse->Release();
    input->Release();
}

}  // namespace
