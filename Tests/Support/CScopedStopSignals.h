#pragma once
// The game's signal handlers installed for one test, which raises signals
// in its own process, and every handler before them put back afterwards.
// The hang-up starts from its default action: a test run under nohup
// inherits it ignored, and the game keeps an ignored hang-up ignored.
#include <signal.h>

#include <array>

#include "Platform/StopSignals.h"

class CScopedStopSignals {
public:
    CScopedStopSignals()
    {
        for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, nullptr, &m_previous[signal]);
        Platform::ResetStopSignals();
        InstallWithTheDefaultHangUp();
    }
    ~CScopedStopSignals()
    {
        for (int signal = 1; signal < NSIG; ++signal)
            if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &m_previous[signal], nullptr);
        Platform::ResetStopSignals();
    }
    // For a death test's child, which installs the handlers without restoring.
    static void InstallWithTheDefaultHangUp()
    {
        signal(SIGHUP, SIG_DFL);
        Platform::InstallStopSignals();
    }
    CScopedStopSignals(const CScopedStopSignals&) = delete;
    CScopedStopSignals& operator=(const CScopedStopSignals&) = delete;

private:
    std::array<struct sigaction, NSIG> m_previous{};
};
