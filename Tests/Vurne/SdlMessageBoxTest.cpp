// SDL's message box on a virtual X display (Xvfb, started here; skipped when
// it is missing): SDL shows it in a child process and waits for that, deaf
// to signals, so the presenter has to end it when a stop signal comes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Backend/SdlMessageBox.h"
#include "CScopedStopSignals.h"
#include "CXvfb.h"
#include "Platform/CMessageQueue.h"
#include "Platform/MessageBox.h"
#include "Platform/StopSignals.h"

namespace {

TEST(SdlMessageBox, AStopSignalEndsTheBoxAndTheGame)
{
    CXvfb xvfb;
    if (!xvfb.start()) GTEST_SKIP() << "Xvfb is not available";
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    const CScopedStopSignals stopSignals;
    Platform::MessageBoxPresenter previous =
        Platform::setMessageBoxPresenter(Vurne::MakeSdlMessageBoxPresenter());

    // Nobody answers the box: the signal comes once it is up.
    std::thread signaller([] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        kill(getpid(), SIGTERM);
    });
    testing::internal::CaptureStderr();
    const int answer = Platform::messageBox(nullptr, "システム情報の読み込みに失敗しました", "起動エラー",
                                            Platform::MB_ICONERROR);
    testing::internal::GetCapturedStderr();
    signaller.join();

    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(Platform::IsGameStopped());
    EXPECT_EQ(Platform::StoppedExitStatus(), 128 + SIGTERM);

    Platform::setMessageBoxPresenter(previous);
    Platform::CMessageQueue::instance().reset();
    unsetenv("DISPLAY");
}

}  // namespace
