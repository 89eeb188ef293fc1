#include "Platform/Viewer.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>

extern char** environ;

namespace Platform {

namespace {

std::mutex launcherMutex;
ViewerLauncher currentLauncher;

bool spawnXdgOpen(const std::string& target)
{
    // A target that starts with "-" would be read as an option.
    if (target.empty() || target[0] == '-') return false;
    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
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

bool openWithViewer(const std::string& target)
{
    ViewerLauncher launcher;
    {
        std::lock_guard lock(launcherMutex);
        launcher = currentLauncher;
    }
    return launcher ? launcher(target) : spawnXdgOpen(target);
}

}  // namespace Platform
