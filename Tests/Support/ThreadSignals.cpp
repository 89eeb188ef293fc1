/*
 * Reads which signals a process's threads block from /proc, and gives a forked child the signal
 * state of a fresh program. endingSignals is the list that startAsAProgram resets and that a
 * caller can hand to threadsNotHolding. A status file that is gone reads as an empty value, which
 * marks a thread that has ended.
 */
#include "ThreadSignals.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace ThreadSignals {

namespace {

std::string lineValue(const std::filesystem::path& status, const std::string& key)
{
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key + ":")) {
            // The search starts after the colon, so the tab that follows it in "SigBlk:" lines is
            // skipped.
            const std::size_t start = line.find_first_not_of(" \t", key.size() + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    return {};
}

std::filesystem::path tasksOf(pid_t pid)
{
    return std::filesystem::path("/proc") / std::to_string(pid) / "task";
}

}  // namespace

std::vector<int> endingSignals()
{
    std::vector<int> signals = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM,
                                SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGSTKFLT, SIGPWR};
    // The C library sets these bounds at run time and keeps the lowest real-time signals for
    // itself, hence a loop.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    return signals;
}

std::vector<std::string> threadsNotHolding(pid_t pid, const std::vector<int>& signals)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasksOf(pid), error)) {
        const std::string id = task.path().filename().string();
        // The first thread's id equals the process id.
        if (id == std::to_string(pid)) continue;
        const std::string mask = lineValue(task.path() / "status", "SigBlk");
        if (mask.empty()) continue;  // the thread ended meanwhile
        // The kernel writes the mask in hexadecimal without a 0x prefix.
        const uint64_t blocked = std::stoull(mask, nullptr, 16);
        std::string missing;
        // Signal n is bit n - 1: SIGTERM, 15, is bit 14, mask 0x4000.
        for (const int signal : signals)
            if ((blocked & (uint64_t{1} << (signal - 1))) == 0) missing += " " + std::to_string(signal);
        if (!missing.empty())
            found.push_back(id + " " + lineValue(task.path() / "status", "Name") + ":" + missing);
    }
    return found;
}

std::size_t threadCount(pid_t pid)
{
    std::size_t count = 0;
    std::error_code error;
    // increment(error) ends the loop where ++ would throw if the process went away during the
    // count.
    for (auto it = std::filesystem::directory_iterator(tasksOf(pid), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

void startAsAProgram()
{
    sigset_t ending;
    sigemptyset(&ending);
    // The actions are reset before the signals are let through, so one that arrived while held
    // back meets the default action and not an inherited handler.
    for (const int signal : endingSignals()) {
        ::signal(signal, SIG_DFL);
        sigaddset(&ending, signal);
    }
    ::sigprocmask(SIG_UNBLOCK, &ending, nullptr);
    // The empty braces zero both the soft and the hard limit.
    const struct rlimit noCore {
    };
    ::setrlimit(RLIMIT_CORE, &noCore);
}

}  // namespace ThreadSignals
