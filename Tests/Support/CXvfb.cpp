/*
 * Runs Xvfb as a child and learns its display number through a pipe, which the server writes to
 * because of -displayfd.
 */
#include "CXvfb.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "TestGuard.h"

CXvfb::~CXvfb()
{
    if (m_server.sendSignal(SIGTERM)) m_server.wait();
}

bool CXvfb::start(const std::string& screen)
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the read end is closed in the child; the write end must stay open under the number
    // given on its command line.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // -noreset: by default the server resets when its last client leaves,
    // and a client that connects during the reset finds no display.
    const bool started = m_server.start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                         "-nolisten", "tcp", "-noreset"},
                                        CChildProcess::currentEnvironment(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    // Without this the parent would hold a write end itself, and a server that died early would
    // never show as end of file.
    close(fds[1]);
    std::string number;
    if (started) {
        pollfd waiting{fds[0], POLLIN, 0};
        char c;
        // The number ends at a newline: "99" and a newline give ":99".
        while (poll(&waiting, 1, TestGuard::kHangGuardMilliseconds) > 0 && read(fds[0], &c, 1) == 1 &&
               c != '\n')
            number += c;
    }
    close(fds[0]);
    m_display = number.empty() ? std::string() : ":" + number;
    return !m_display.empty();
}
