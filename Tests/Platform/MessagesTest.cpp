// The window-message functions: the queue's order, capacity and quit flag,
// the mouse position word, the cursor's display counter, and the calls that
// need the window failing cleanly when there is none.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Platform/CMessageQueue.h"
#include "Platform/Messages.h"
#include "Platform/WindowHooks.h"

using namespace Platform;

namespace {

// The queue, the cursor state and the window hooks outlive a test, so they are cleared both before
// and after each one. The hooks matter most: a test's lambdas may refer to its locals.
class MessagesTest : public testing::Test {
protected:
    void SetUp() override
    {
        CMessageQueue::instance().reset();
        ResetCursorState();
        RemoveWindowHooks();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(MessagesTest, QueueKeepsOrderAndRefusesPostsBeyondItsCapacity)
{
    // wParam carries the posting index, so taking 0 below shows that the oldest message comes out
    // first.
    for (int i = 0; i < kMessageQueueCapacity; ++i)
        ASSERT_TRUE(PostMessage(nullptr, 0x400, static_cast<uintptr_t>(i), 0));
    EXPECT_FALSE(PostMessage(nullptr, 0x400, 0, 0));
    SMessage message;
    ASSERT_TRUE(CMessageQueue::instance().take(message));
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_TRUE(PostMessage(nullptr, 0x401, 0, 0)) << "room again after one was taken";
}

TEST_F(MessagesTest, PostsFromOtherThreadsAllArrive)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) PostMessage(nullptr, 0x400, 0, 0);
        });
    }
    // The size is read only after every thread has joined: 4 threads of 500 posts make 2000. The
    // threads ignore PostMessage's result, so a refused or lost post shows only in this count,
    // which must fit within kMessageQueueCapacity.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(CMessageQueue::instance().size(), 2000);
}

TEST_F(MessagesTest, QuitIsAFlagBesideTheQueue)
{
    PostQuitMessage(3);
    EXPECT_TRUE(CMessageQueue::instance().isQuitPosted());
    EXPECT_EQ(CMessageQueue::instance().exitCode(), 3);
    SMessage message;
    // The quit request is not a queued message, so take finds nothing even while the flag is set.
    EXPECT_FALSE(CMessageQueue::instance().take(message));
    CMessageQueue::instance().reset();
    EXPECT_FALSE(CMessageQueue::instance().isQuitPosted());
}

TEST_F(MessagesTest, PointParamKeepsSignedSixteenBitCoordinates)
{
    // Negative values need their sign restored on reading: -1 is stored as 0xFFFF and would
    // otherwise come back as 65535. The last pair holds both ends of the signed 16-bit range.
    const int points[][2] = {{0, 0}, {1279, 719}, {-1, -5}, {32767, -32768}};
    for (const auto& p : points) {
        const intptr_t word = MakePointParam(p[0], p[1]);
        EXPECT_EQ(PointParamX(word), p[0]);
        EXPECT_EQ(PointParamY(word), p[1]);
    }
}

TEST_F(MessagesTest, CursorCounterShowsWhileNotNegative)
{
    // Each call returns the count after its change, so two hides need two shows: from 0 to -1, -2,
    // -1 and back to 0.
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(ShowCursor(false), -2);
    EXPECT_EQ(ShowCursor(true), -1);
    EXPECT_EQ(ShowCursor(true), 0);
    EXPECT_EQ(GetCursorState().displayCount, 0);
    SetCursorShape(ECursorShape::Hand);
    EXPECT_EQ(GetCursorState().shape, ECursorShape::Hand);
}

TEST_F(MessagesTest, WindowCallsWithoutTheWindowFail)
{
    int window = 0;
    EXPECT_EQ(DefWindowProc(nullptr, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(SetWindowText(&window, "title"));
    EXPECT_FALSE(SetActiveWindow(&window));
    EXPECT_EQ(GetActiveWindow(), nullptr);

    std::vector<std::string> titles;
    SWindowHooks hooks;
    hooks.window = &window;
    hooks.setTitle = [&](const char* title) {
        titles.emplace_back(title);
        return true;
    };
    // Returning the message number tells the hook's answer apart from the 0 that DefWindowProc
    // gave before the hooks were installed.
    hooks.defaultProcedure = [](WindowHandle, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
        return message;
    };
    InstallWindowHooks(hooks);
    EXPECT_TRUE(SetWindowText(&window, "title"));
    EXPECT_FALSE(SetWindowText(&window, nullptr));
    EXPECT_FALSE(SetWindowText(nullptr, "other window"));
    // A single entry shows that the refused calls, with a null title or another window, never
    // reached the setTitle hook.
    EXPECT_EQ(titles, std::vector<std::string>{"title"});
    EXPECT_EQ(DefWindowProc(&window, WM_CLOSE, 0, 0), static_cast<intptr_t>(WM_CLOSE));
}

}  // namespace
