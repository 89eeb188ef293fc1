// Input replayed from a VURNE_INPUT script through a headless core: every
// device's states change on the pump's idle turns, so an edge (newly pressed,
// released, a move, a wheel turn, a touch start or end) lasts exactly one
// frame; malformed scripts are refused with their line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Core/CInputScript.h"
#include "TestPaths.h"
#include "Vurne/ICore.h"
#include "Vurne/IGamepad.h"
#include "Vurne/IInputSystem.h"
#include "Vurne/IKeyboard.h"
#include "Vurne/IMouse.h"
#include "Vurne/ITouch.h"
#include "Vurne/Vector2D.h"

using namespace Vurne;

namespace {

// Plays short text scripts through a whole headless core and checks what each device reports,
// frame by frame. startWith writes the script, sets the environment, brings up the core and
// fetches the devices; each nextFrame then pumps to one idle turn, where the events that have come
// due take effect, and the getters are read after it. The last test hands files straight to
// CInputScript without a core. Scripts and getters share the same key numbers, and a script may
// write them in hex or decimal: 0x3C is 60.
constexpr int kF2 = 0x3C;
constexpr int kSpace = 57;

// Headless frames at 60 per second start at 0, 16.7, 33.3, 50, 66.7, 83.3 ms
// after Initialize; events land in the first frame at or after their time.
class InputScriptTest : public testing::Test {
protected:
    // Environment variables belong to the whole process, so a script left set would reach the next
    // core created in it. The core is null here if a test has already released it.
    void TearDown() override
    {
        SafeRelease(keyboard);
        SafeRelease(mouse);
        SafeRelease(gamepad);
        SafeRelease(touch);
        SafeRelease(input);
        if (core) ReleaseVurne(core);
        unsetenv("VURNE_INPUT");
        unsetenv("VURNE_FRAMES");
    }

    std::string writeScript(const std::string& text)
    {
        const auto path = TestPaths::makeTempDir("input") / "input.txt";
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the core opens the path.
        std::ofstream(path) << text;
        return path.string();
    }

    // Returns 0 with all devices fetched, or a negative value with the device pointers still
    // unset. After a failed Initialize the core still exists, and the caller must release it
    // before calling again, because the next call overwrites the pointer.
    int startWith(const std::string& script, bool enable = true)
    {
        setenv("VURNE_VIDEO", "headless", 1);
        setenv("VURNE_FRAMES", "1000", 1);  // a limited run does not wait for the wall clock
        setenv("VURNE_INPUT", writeScript(script).c_str(), 1);
        core = CreateVurne();
        if (!core) return -1;
        core->SetWindowSize(640, 480);
        const int result = core->Initialize();
        if (result < 0) return result;
        core->Enable(enable ? 1 : 0);
        input = core->CreateInputSystem();
        keyboard = input->GetKeyboard();
        mouse = input->GetMouse();
        gamepad = input->GetGamepad();
        touch = input->GetTouch();
        return 0;
    }

    // A positive result means a message was handled and more may follow; 0 is the idle turn that
    // makes a frame. A negative result also ends the loop and fails the assertion, which leaves
    // only this helper and not the calling test.
    void nextFrame()
    {
        int r;
        while ((r = core->ProcessMessage()) > 0) {
        }
        ASSERT_EQ(r, 0);
    }

    // Each pointer holds one reference that TearDown gives back. A test that releases one early
    // must set it to null.
    ICore* core = nullptr;
    IInputSystem* input = nullptr;
    IKeyboard* keyboard = nullptr;
    IMouse* mouse = nullptr;
    IGamepad* gamepad = nullptr;
    ITouch* touch = nullptr;
};

TEST_F(InputScriptTest, KeyStatesLastOneFrameEach)
{
    ASSERT_EQ(startWith("0 key down 0x3C\n"
                        "20 key up 60   # F2 in decimal\n"
                        "40 key down 57\n"
                        "45 key up 57   # a tap inside one frame\n"),
              0);
    struct SFrame {
        int f2State, spaceState;
    };
    // One row per frame. State 1 is newly pressed, 2 held, 3 just released and 0 up. The F2
    // release at 20 ms misses the 16.7 ms frame and shows at 33.3 ms. The space key goes down and
    // up before the 50 ms frame, so that frame shows the press and the release waits for the next
    // one.
    const SFrame expected[] = {{1, 0}, {2, 0}, {3, 0}, {0, 1}, {0, 3}, {0, 0}};
    for (const SFrame& frame : expected) {
        nextFrame();
        SCOPED_TRACE(testing::Message() << "frame at " << core->GetTime() - 1'000'000u << " ms");
        EXPECT_EQ(keyboard->GetKeyState(kF2), frame.f2State);
        EXPECT_EQ(keyboard->GetKeyState(kSpace), frame.spaceState);
        // With 0 as the second argument IsKeyDown accepts a new or a held press, with 1 only a new
        // one.
        EXPECT_EQ(keyboard->IsKeyDown(kF2, 0), frame.f2State == 1 || frame.f2State == 2);
        EXPECT_EQ(keyboard->IsKeyDown(kF2, 1), frame.f2State == 1);
        EXPECT_EQ(keyboard->IsKeyUp(kF2), frame.f2State == 3);
    }
}

TEST_F(InputScriptTest, KeysOutsideTheTableReadAsUp)
{
    // 219 is the last key of the table; a script that names 220 is refused.
    ASSERT_EQ(startWith("0 key down 219\n"), 0);
    nextFrame();
    EXPECT_EQ(keyboard->GetKeyState(219), 1);
    for (int key : {-1, 220, 0x7FFFFFFF}) {
        EXPECT_EQ(keyboard->GetKeyState(key), 0);
        EXPECT_EQ(keyboard->IsKeyDown(key, 0), 0);
        EXPECT_EQ(keyboard->IsKeyUp(key), 0);
    }
}

TEST_F(InputScriptTest, MouseButtonsMovesAndWheel)
{
    ASSERT_EQ(startWith("0 mouse move 100 50\n"
                        "1 mouse down left\n"
                        "10 mouse move 110 45\n"
                        "12 mouse move 120 40\n"
                        "20 mouse up left\n"
                        "20 mouse wheel 1\n"
                        "40 mouse down right\n"
                        "40 mouse wheel -2\n"),
              0);
    nextFrame();  // 0 ms: the first position is no movement
    EXPECT_EQ(mouse->GetX(), 100);
    EXPECT_EQ(mouse->GetY(), 50);
    EXPECT_EQ(mouse->GetMoveX(), 0);
    EXPECT_EQ(mouse->GetLeftButtonState(), 0);
    // 4 means that the wheel did not turn in this frame.
    EXPECT_EQ(mouse->GetWheelState(), 4);

    nextFrame();  // 16.7 ms
    EXPECT_EQ(mouse->GetLeftButtonState(), 1);
    EXPECT_EQ(mouse->GetX(), 120);
    // The moves at 10 and 12 ms fall into the same frame and add up: 100 to 120 gives 20, and 50
    // to 40 gives -10.
    EXPECT_EQ(mouse->GetMoveX(), 20);
    EXPECT_EQ(mouse->GetMoveY(), -10);

    nextFrame();  // 33.3 ms
    EXPECT_EQ(mouse->GetLeftButtonState(), 3);
    EXPECT_EQ(mouse->GetMoveX(), 0) << "a move lasts one frame";
    EXPECT_EQ(mouse->GetWheelState(), 1) << "turned away from the user";

    nextFrame();  // 50 ms
    EXPECT_EQ(mouse->GetLeftButtonState(), 0);
    EXPECT_EQ(mouse->GetRightButtonState(), 1);
    EXPECT_EQ(mouse->GetWheelState(), 2);

    mouse->Clear();
    EXPECT_EQ(mouse->GetRightButtonState(), 2) << "Clear forgets the edge, the button stays down";
    EXPECT_EQ(mouse->GetWheelState(), 4);

    const int32_t xy[2] = {5, 6};
    // The new position is readable at once, without waiting for a frame.
    mouse->SetPosition(xy);
    EXPECT_EQ(mouse->GetX(), 5);
    EXPECT_EQ(mouse->GetY(), 6);
    nextFrame();
    EXPECT_EQ(mouse->GetX(), 5);
    EXPECT_EQ(mouse->GetMoveX(), 0) << "a warp is no movement";
}

TEST_F(InputScriptTest, GamepadButtonsTriggersAndSticks)
{
    ASSERT_EQ(startWith("0 pad down 1 0x1000\n"
                        "0 pad trigger 1 1 0.5\n"
                        "0 pad thumb 1 0 -1 0.25\n"
                        "20 pad up 1 0x1000\n"),
              0);
    nextFrame();
    EXPECT_EQ(gamepad->GetButtonState(1, 0x1000), 1);
    EXPECT_EQ(gamepad->GetButtonState(0, 0x1000), 0) << "another pad";
    EXPECT_FLOAT_EQ(gamepad->GetTriggerValue(1, 1), 0.5f);
    EXPECT_FLOAT_EQ(gamepad->GetTriggerValue(1, 0), 0.0f);
    // Starts at 9 so that a call that wrote nothing would be noticed.
    Vector2D stick{9.0f, 9.0f};
    gamepad->GetThumbValue(&stick, 1, 0);
    EXPECT_FLOAT_EQ(stick.x, -1.0f);
    EXPECT_FLOAT_EQ(stick.y, 0.25f);
    nextFrame();
    // The release at 20 ms comes after this 16.7 ms frame, so the button still reads as held.
    EXPECT_EQ(gamepad->GetButtonState(1, 0x1000), 2);
    nextFrame();
    EXPECT_EQ(gamepad->GetButtonState(1, 0x1000), 3);
    nextFrame();
    EXPECT_EQ(gamepad->GetButtonState(1, 0x1000), 0);

    // Pads, masks and sticks out of range answer the neutral values.
    for (int pad : {-1, 4}) EXPECT_EQ(gamepad->GetButtonState(pad, 0x1000), 0);
    for (int mask : {0, 0x3000, 0x400, -1}) EXPECT_EQ(gamepad->GetButtonState(1, mask), 0);
    EXPECT_FLOAT_EQ(gamepad->GetTriggerValue(1, 2), 0.0f);
    // The vector still holds -1 and 0.25 from the call above, so reading 0 proves that the neutral
    // value was written.
    gamepad->GetThumbValue(&stick, 1, 2);
    EXPECT_FLOAT_EQ(stick.x, 0.0f);
    // These calls have no result to compare; the test only needs them to return despite a null
    // output, a pad that does not exist, a NaN and a negative value.
    gamepad->GetThumbValue(nullptr, 1, 0);
    gamepad->SetVibration(9, 1.0f, 100.0f);
    gamepad->SetVibration(1, std::nanf(""), -5.0f);
}

TEST_F(InputScriptTest, TouchContactsBeginMoveAndEnd)
{
    ASSERT_EQ(startWith("0 touch down 7 10 20\n"
                        "20 touch move 7 16 28\n"
                        "20 touch down 8 300 200\n"
                        "40 touch up 7\n"
                        "45 touch down 9 1 1\n"
                        "46 touch up 9\n"),
              0);
    // Getters take a pointer to a place in the contact list, not the id used in the script. Ids 7,
    // 8 and 9 start out at places 0, 1 and 2.
    const int first = 0, second = 1, third = 2;
    nextFrame();  // 0 ms
    ASSERT_EQ(touch->GetContactCount(), 1);
    EXPECT_EQ(touch->GetState(&first), 1);
    EXPECT_EQ(touch->GetTime(&first), 0);

    nextFrame();  // 16.7 ms
    EXPECT_EQ(touch->GetState(&first), 2);
    // The move is due at 20 ms, after this frame.
    EXPECT_EQ(touch->IsMoving(&first), 0);

    nextFrame();  // 33.3 ms
    ASSERT_EQ(touch->GetContactCount(), 2);
    EXPECT_EQ(touch->GetState(&first), 2);
    EXPECT_EQ(touch->IsMoving(&first), 1);
    int32_t pair[2] = {};
    // Movement since the previous frame: 16 - 10 = 6 and 28 - 20 = 8.
    touch->GetMove(pair, &first);
    EXPECT_EQ(pair[0], 6);
    EXPECT_EQ(pair[1], 8);
    touch->GetPosition(pair, &second);
    EXPECT_EQ(pair[0], 300);
    EXPECT_EQ(touch->GetState(&second), 1);
    EXPECT_EQ(touch->GetTime(&first), 33);
    Vector2D velocity;
    touch->GetVelocity(&velocity, &first);
    // Pixels per second, worked out with whole milliseconds: the frames at 16 and 33 are 17 ms
    // apart, so 6 pixels give about 352.9.
    EXPECT_NEAR(velocity.x, 6.0f * 1000.0f / 17.0f, 0.01f);

    nextFrame();  // 50 ms: contact 7 lifted, contact 9 came and went
    // A lifted contact stays in the list for the one frame that shows its state 3, so 7 still
    // counts beside 8 and 9.
    ASSERT_EQ(touch->GetContactCount(), 3);
    EXPECT_EQ(touch->GetState(&first), 3);
    EXPECT_EQ(touch->GetState(&second), 2);
    EXPECT_EQ(touch->GetState(&third), 1) << "a quick tap still shows its start";

    nextFrame();  // 66.7 ms
    ASSERT_EQ(touch->GetContactCount(), 2);
    EXPECT_EQ(touch->GetState(&first), 2) << "the lifted contact is gone; contact 8 moved up";
    // Contact 9 was lifted at 46 ms, but its end is shown one frame after its start.
    EXPECT_EQ(touch->GetState(&second), 3);

    // Place 2 is now past the end of the two contacts. It and a null pointer both read as no
    // contact, with position 0.
    for (const int* bad : {static_cast<const int*>(nullptr), &third}) {
        EXPECT_EQ(touch->GetState(bad), 0);
        touch->GetPosition(pair, bad);
        EXPECT_EQ(pair[0], 0);
    }
}

TEST_F(InputScriptTest, InputWaitsUntilTheCoreIsEnabled)
{
    // The key event is due at 0 ms, but a core that is not enabled passes no input on.
    ASSERT_EQ(startWith("0 key down 57\n", false), 0);
    nextFrame();
    EXPECT_EQ(keyboard->GetKeyState(kSpace), 0);
}

TEST_F(InputScriptTest, CloseEventAsksTheWindowToClose)
{
    // 30 ms lies between the second and third frames, so the third nextFrame takes the event.
    ASSERT_EQ(startWith("30 close\n"), 0);
    nextFrame();
    nextFrame();
    // The default handler destroys the window; without a window procedure
    // nothing posts the quit, so the pump just goes on.
    nextFrame();
    EXPECT_EQ(core->GetWindowHandle(), nullptr);
}

TEST_F(InputScriptTest, DevicesOutliveTheCore)
{
    ASSERT_EQ(startWith("0 key down 57\n"), 0);
    nextFrame();
    ReleaseVurne(core);
    // Keeps TearDown from releasing the core a second time.
    core = nullptr;
    // Nothing pumps any more, so the key keeps the state of its last frame.
    EXPECT_EQ(keyboard->GetKeyState(kSpace), 1);
    const int32_t xy[2] = {1, 2};
    mouse->SetPosition(xy);
    gamepad->SetVibration(0, 1.0f, 10.0f);
    // Asking again yields the same object with one more reference, which is released here on top
    // of the one TearDown releases.
    IKeyboard* again = input->GetKeyboard();
    EXPECT_EQ(again, keyboard);
    again->Release();
}

TEST_F(InputScriptTest, MalformedLinesAreRefusedWithTheirLineNumber)
{
    // Several entries sit just past a limit: key 220 and pad 4 are one too high, "0x" has no
    // digits, mask 0 names no button, and the last time is too large for a 64-bit integer.
    const char* const bad[] = {
        "x key down 1",           "10",
        "10 key down 220",        "10 key down -1",
        "10 key down 0x",         "10 key push 1",
        "10 mouse down middle",   "10 mouse move 1",
        "10 mouse move 1 2 3",    "10 pad down 4 1",
        "10 pad down 0 0",        "10 pad trigger 0 1 1.5",
        "10 pad thumb 0 0 nan 0", "10 touch up",
        "10 keyboard down 1",     "-5 close",
        "10 close now",           "99999999999999999999999 close",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        // The reason goes to stderr while the core starts, so capturing must begin before
        // startWith.
        testing::internal::CaptureStderr();
        // Comment lines count too, which makes the bad line the third and explains the 3 looked
        // for below.
        EXPECT_LT(startWith(std::string("# first line\n0 key down 1\n") + line + "\n"), 0);
        const std::string reason = testing::internal::GetCapturedStderr();
        EXPECT_NE(reason.find("input.txt:3:"), std::string::npos) << reason;
        ReleaseVurne(core);
        core = nullptr;
    }
}

// Only a regular file is read, and only up to 4 MiB: a device, a FIFO (which
// would wait for a writer) or a folder is refused without being read. Every
// reason is one short line, however long the words of the file.
TEST(InputScriptFile, OnlyBoundedRegularFilesAreRead)
{
    namespace fs = std::filesystem;
    const fs::path dir = TestPaths::makeTempDir("input-files");
    // Nothing ever opens this FIFO for writing, so an attempt to read it could block the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::ofstream(dir / "big.txt").close();
    // One byte over the limit: 4,194,305.
    fs::resize_file(dir / "big.txt", (size_t{4} << 20) + 1);
    // Each line is 15 characters plus a newline. 262,144 of them make exactly 4 MiB, the largest
    // size accepted, and being comments they hold no events.
    std::string longest;
    while (longest.size() + 16 <= (size_t{4} << 20)) longest += "# fifteen bytes\n";
    std::ofstream(dir / "longest.txt", std::ios::binary) << longest;
    std::ofstream(dir / "word.txt") << "0 key down 1\n" << std::string(1 << 20, 'w') << " close\n";
    std::ofstream(dir / "line.txt") << "0 key down 1\n10 key down 1 " << std::string(1 << 20, '7') << "\n";

    struct SCase {
        const char* name;
        fs::path path;
        std::string reason;  // a part of it; empty: loaded
    };
    const SCase cases[] = {
        {"folder", dir, "is not a regular file"},
        {"device", "/dev/zero", "is not a regular file"},
        {"fifo", dir / "fifo", "is not a regular file"},
        {"missing", dir / "missing.txt", "cannot read the input script"},
        {"over_4_MiB", dir / "big.txt", "is larger than 4 MiB"},
        {"4_MiB", dir / "longest.txt", ""},
        {"long_word", dir / "word.txt", "word.txt:2: the time must be whole milliseconds, not 'www"},
        {"long_line", dir / "line.txt", "line.txt:2: not an event: '10 key down 1 777"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Vurne::CInputScript script;
        // load answers an empty string on success, otherwise the reason.
        const std::string reason = script.load(c.path.string());
        if (c.reason.empty()) {
            EXPECT_EQ(reason, "");
            continue;
        }
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason.substr(0, 200);
        // The offending text is a megabyte long in two of the files, so the message must quote
        // only its beginning.
        EXPECT_LE(reason.size(), 200u);
        EXPECT_EQ(reason.find('\n'), std::string::npos);
        // word.txt and line.txt begin with a valid event, and it has to be dropped as well.
        EXPECT_TRUE(script.isFinished()) << "a refused script keeps no events";
    }
}

}  // namespace
