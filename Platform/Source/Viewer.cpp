#include "Platform/Viewer.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <system_error>
#include <thread>

extern char** environ;

namespace Platform {

namespace {

constexpr const char* kViewerProgram = "xdg-open";

std::mutex launcherMutex;
ViewerLauncher currentLauncher;

bool spawnXdgOpen(const std::string& target, std::string& failure)
{
    if (target.empty()) {
        failure = "there is no file or folder to open";
        return false;
    }
    // A target that starts with "-" would be read as an option.
    if (target[0] == '-') {
        failure = "a name that begins with \"-\" is not handed to the viewer";
        return false;
    }
    std::string program = kViewerProgram;
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // The C library reports an exec that fails in the child (a program that
    // is not on the search path) as the spawn's own result.
    const int error = posix_spawnp(&pid, kViewerProgram, nullptr, nullptr, argv, environ);
    if (error != 0) {
        failure = std::string(kViewerProgram) +
                  ", the desktop's viewer, cannot be started: " + std::generic_category().message(error);
        return false;
    }
    // Reap the viewer when it ends, so no zombie process is left behind.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace

ViewerLauncher setViewerLauncher(ViewerLauncher launcher)
{
    std::lock_guard lock(launcherMutex);
    std::swap(currentLauncher, launcher);
    return launcher;
}

bool openWithViewer(const std::string& target, std::string* failure)
{
    ViewerLauncher launcher;
    {
        std::lock_guard lock(launcherMutex);
        launcher = currentLauncher;
    }
    std::string reason;
    const bool started = launcher ? launcher(target, reason) : spawnXdgOpen(target, reason);
    if (!started && failure) *failure = reason;
    return started;
}

}  // namespace Platform
