#pragma once
// A virtual X display for the tests of windows and dialogs: Xvfb started on
// a free display number (it picks one itself and reports it), ended with the
// object. Tests skip when it cannot start.
#include <string>

#include "CChildProcess.h"

class CXvfb {
public:
    CXvfb() = default;
    CXvfb(const CXvfb&) = delete;
    CXvfb& operator=(const CXvfb&) = delete;
    // Ends the server the way it cleans up after itself (its lock file).
    ~CXvfb();

    // Starts the server; false when Xvfb is missing or reports no display.
    bool start(const std::string& screen = "1024x768x24");
    // ":N", or empty while no server runs.
    const std::string& display() const { return m_display; }

private:
    CChildProcess m_server;
    std::string m_display;
};
