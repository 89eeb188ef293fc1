#pragma once
// Runs a program of the build as a child process, from an argument vector
// (never through a shell), and ends it by its own id.
#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "TestGuard.h"

class CChildProcess {
public:
    CChildProcess() = default;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    ~CChildProcess() { stop(); }

    // Starts arguments[0] (looked up in PATH when it has no slash) with the
    // given environment entries ("NAME=value"); `actions` may redirect files.
    // The hang-up and file size signals start with their default actions.
    bool start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
               const posix_spawn_file_actions_t* actions = nullptr);
    // The exit code; -1 when the process ended by a signal, or did not end
    // within `limit` and was killed. The limit ends a hang: tests leave it
    // at TestGuard's time (runChild passes what is left of it).
    int wait(std::chrono::seconds limit = TestGuard::kHangGuard);
    // The signal that ended the process that the last wait reaped (a shell
    // reports status 128 + it); 0 when it exited or was not reaped.
    int endingSignal() const { return m_endingSignal; }
    // Kills the process, if it still runs, and reaps it.
    void stop();
    // Sends the signal to the process; false when it does not run.
    bool sendSignal(int signal);
    bool running() const { return m_pid > 0; }
    // The process's id while it runs, else 0.
    pid_t pid() const { return m_pid; }

    // This process's environment, as entries to pass on or change, without
    // the test sharding's.
    static std::vector<std::string> currentEnvironment();
    // `environment` with every entry of `name` removed, then "name=value" added.
    static void setEntry(std::vector<std::string>& environment, const std::string& name,
                         const std::string& value);
    static void removeEntry(std::vector<std::string>& environment, const std::string& name);

private:
    pid_t m_pid = 0;
    int m_endingSignal = 0;
};

struct SChildRun {
    int status = -1;     // the exit code; -1 when it could not start, was killed or timed out
    std::string output;  // standard output and standard error, interleaved as written
};

// Runs a program to its end in `folder` (the current one when empty) and
// collects what it prints; one that has not ended within TestGuard's time
// is killed.
SChildRun runChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   const std::filesystem::path& folder = {});
