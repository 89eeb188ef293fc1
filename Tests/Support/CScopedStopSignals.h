#pragma once
// The game's SIGINT, SIGTERM and SIGHUP handler installed for one test, which
// raises them in its own process, and the handlers before it put back
// afterwards. The hang-up starts from its default action: a test run under
// nohup inherits it ignored, and the game keeps an ignored hang-up ignored.
#include <signal.h>

#include "Platform/StopSignals.h"

class CScopedStopSignals {
public:
    CScopedStopSignals()
    {
        sigaction(SIGINT, nullptr, &m_previousInt);
        sigaction(SIGTERM, nullptr, &m_previousTerm);
        sigaction(SIGHUP, nullptr, &m_previousHangUp);
        Platform::ResetStopSignals();
        InstallWithTheDefaultHangUp();
    }
    ~CScopedStopSignals()
    {
        sigaction(SIGINT, &m_previousInt, nullptr);
        sigaction(SIGTERM, &m_previousTerm, nullptr);
        sigaction(SIGHUP, &m_previousHangUp, nullptr);
        Platform::ResetStopSignals();
    }
    // For a death test's child, which installs the handler without restoring.
    static void InstallWithTheDefaultHangUp()
    {
        signal(SIGHUP, SIG_DFL);
        Platform::InstallStopSignals();
    }
    CScopedStopSignals(const CScopedStopSignals&) = delete;
    CScopedStopSignals& operator=(const CScopedStopSignals&) = delete;

private:
    struct sigaction m_previousInt {};
    struct sigaction m_previousTerm {};
    struct sigaction m_previousHangUp {};
};
