// SIGINT, SIGTERM and SIGHUP as stop requests: the message pump takes them,
// a message box ends on one and stops the game, and a signal after an
// earlier one that the game did not take, or whose close request it is still
// answering or refused, or once it is ending after one, ends the process at
// once. Signals are raised in this process, with the handler installed for
// the test and the previous ones restored after it; the cases that end the
// process run in a child (death tests).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <optional>

#include "CScopedStopSignals.h"
#include "Platform/CMessageQueue.h"
#include "Platform/MessageBox.h"
#include "Platform/StopSignals.h"

using namespace Platform;

namespace {

class StopSignalsTest : public testing::Test {
protected:
    void SetUp() override
    {
        CMessageQueue::instance().reset();
        stopSignals.emplace();
    }
    void TearDown() override
    {
        stopSignals.reset();
        CMessageQueue::instance().reset();
        setMessageBoxPresenter({});
    }

private:
    std::optional<CScopedStopSignals> stopSignals;
};

TEST_F(StopSignalsTest, TheMessagePumpTakesTheRequestAndTheGameGoesOn)
{
    raise(SIGINT);
    EXPECT_EQ(PendingStopSignal(), SIGINT);
    EXPECT_EQ(TakeStopRequest(), SIGINT);
    EXPECT_EQ(PendingStopSignal(), 0);
    EXPECT_EQ(TakeStopRequest(), 0);
    EXPECT_FALSE(IsGameStopped());
    EXPECT_FALSE(CMessageQueue::instance().isQuitPosted());
}

TEST_F(StopSignalsTest, ASignalWhileABoxIsUpEndsTheBoxAndStopsTheGame)
{
    struct SCase {
        int signal;
        int status;
    };
    for (const SCase& c : {SCase{SIGINT, 130}, SCase{SIGTERM, 143}, SCase{SIGHUP, 129}}) {
        SCOPED_TRACE(c.signal);
        ResetStopSignals();
        CMessageQueue::instance().reset();
        int shown = 0;
        setMessageBoxPresenter([&](const SMessageBoxRequest&) {
            ++shown;
            // The player has not answered when the signal comes; the box ends.
            raise(c.signal);
            return IDYES;
        });
        EXPECT_EQ(messageBox(nullptr, "Quit?", "Game", MB_YESNO), 0);
        EXPECT_TRUE(IsGameStopped());
        EXPECT_EQ(StoppedExitStatus(), c.status);
        EXPECT_TRUE(CMessageQueue::instance().isQuitPosted());
        EXPECT_EQ(TakeStopRequest(), 0) << "no close request: the game is stopped";

        // Later boxes are not shown and have no answer.
        testing::internal::CaptureStderr();
        EXPECT_EQ(messageBox(nullptr, "Saved.", "Game", MB_OK), 0);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Game: Saved."), std::string::npos);
        EXPECT_EQ(shown, 1);
    }
}

// The close callback of the first signal's request asks the player in a box:
// the next signal ends the box and the game, which ends its normal way.
TEST_F(StopSignalsTest, ASignalWhileTheCloseCallbackAsksThePlayerEndsTheBoxAndTheGame)
{
    raise(SIGHUP);
    EXPECT_EQ(TakeStopRequest(), SIGHUP);
    setMessageBoxPresenter([](const SMessageBoxRequest&) {
        raise(SIGTERM);
        return IDNO;
    });
    EXPECT_EQ(messageBox(nullptr, "Quit?", "Game", MB_YESNO), 0);
    EXPECT_TRUE(IsGameStopped());
    EXPECT_EQ(StoppedExitStatus(), 143);
    EXPECT_TRUE(CMessageQueue::instance().isQuitPosted());
}

TEST_F(StopSignalsTest, ABoxAskedForWhileARequestWaitsIsNotShown)
{
    int shown = 0;
    setMessageBoxPresenter([&](const SMessageBoxRequest&) { return ++shown, IDOK; });
    raise(SIGINT);
    testing::internal::CaptureStderr();
    EXPECT_EQ(messageBox(nullptr, "Error", "Game", MB_ICONERROR), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(StoppedExitStatus(), 130);
}

// Each case ends its process (a death test's child) with exit code 0 when
// the last signal was only recorded.
TEST(StopSignalsDeathTest, ASecondSignalEndsTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto stays = [](auto steps) {
        CScopedStopSignals::InstallWithTheDefaultHangUp();
        steps();
        std::_Exit(0);
    };
    // Not taken: the game does not react (a script that never yields).
    EXPECT_EXIT(stays([] {
                    raise(SIGINT);
                    raise(SIGINT);
                }),
                testing::KilledBySignal(SIGINT), "");
    // Taken, and the game is ending because of it.
    EXPECT_EXIT(stays([] {
                    raise(SIGTERM);
                    TakeStopRequest();
                    MarkGameEnding();
                    raise(SIGTERM);
                }),
                testing::KilledBySignal(SIGTERM), "");
    // A box ended on it: the game is stopping.
    EXPECT_EXIT(stays([] {
                    raise(SIGTERM);
                    StopGame(SIGTERM);
                    raise(SIGINT);
                }),
                testing::KilledBySignal(SIGINT), "");
    // Taken, and the game went on from its close request (its close
    // callback said no).
    EXPECT_EXIT(stays([] {
                    raise(SIGINT);
                    TakeStopRequest();
                    MarkFrameStarted();
                    raise(SIGTERM);
                }),
                testing::KilledBySignal(SIGTERM), "");
    // Taken, and its close request not yet answered: the close callback runs
    // (one that never returns).
    EXPECT_EXIT(stays([] {
                    raise(SIGINT);
                    TakeStopRequest();
                    raise(SIGTERM);
                }),
                testing::KilledBySignal(SIGTERM), "");
    // The hang-up as the others.
    EXPECT_EXIT(stays([] {
                    raise(SIGHUP);
                    raise(SIGHUP);
                }),
                testing::KilledBySignal(SIGHUP), "");
    // Taken, and its close callback asks the player in a box: the next
    // signal is a new request, which ends the box.
    EXPECT_EXIT(stays([] {
                    raise(SIGINT);
                    TakeStopRequest();
                    BeginModalWait();
                    raise(SIGINT);
                    EndModalWait();
                    if (PendingStopSignal() != SIGINT) std::_Exit(1);
                }),
                testing::ExitedWithCode(0), "");
    // The game goes on with no signal's request taken (the close button's
    // was refused): the first signal is a request like any other.
    EXPECT_EXIT(stays([] {
                    MarkFrameStarted();
                    raise(SIGTERM);
                }),
                testing::ExitedWithCode(0), "");
    // The game is ending for another reason (its frame limit): the first
    // signal does not cut what it still writes.
    EXPECT_EXIT(stays([] {
                    MarkGameEnding();
                    raise(SIGTERM);
                }),
                testing::ExitedWithCode(0), "");
    // Started to outlive its terminal (nohup): the hang-up stays ignored.
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            InstallStopSignals();
            raise(SIGHUP);
            std::_Exit(PendingStopSignal() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The signals that end a process other than the close requests: SIGPIPE
// is ignored (a message to a closed standard error never ends the game);
// any other ends it at once, the first one already, its default action
// seen by whoever started it, unless the game was started to ignore it.
TEST(StopSignalsDeathTest, OtherEndingSignalsEndTheGameAtOnceAndSigpipeIsIgnored)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto raised = [](int signal, bool ignoredAtStart) {
        for (const int each : {SIGPIPE, SIGUSR1, SIGALRM}) ::signal(each, SIG_DFL);
        if (ignoredAtStart) ::signal(signal, SIG_IGN);
        CScopedStopSignals::InstallWithTheDefaultHangUp();
        raise(signal);
        std::_Exit(0);
    };
    EXPECT_EXIT(raised(SIGPIPE, false), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(raised(SIGUSR1, false), testing::KilledBySignal(SIGUSR1), "");
    EXPECT_EXIT(raised(SIGALRM, false), testing::KilledBySignal(SIGALRM), "");
    EXPECT_EXIT(raised(SIGRTMIN, false), testing::KilledBySignal(SIGRTMIN), "");
    EXPECT_EXIT(raised(SIGUSR1, true), testing::ExitedWithCode(0), "");
}

}  // namespace
