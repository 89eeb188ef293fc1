#include "Platform/Viewer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <system_error>
#include <thread>

#include "Platform/CStopSignalBlock.h"

extern char** environ;

namespace Platform {

namespace {

constexpr const char* kViewerProgram = "xdg-open";

std::mutex launcherMutex;
ViewerLauncher currentLauncher;

// Starts the viewer as a program started from the desktop begins: every
// signal at its default action and none held back. The game ignores some
// (the file size signal and SIGPIPE, an ignored hang-up stays ignored),
// which a program it starts would otherwise inherit ignored, and the thread
// that asks may hold the ending signals back (CStopSignalBlock), which it
// would inherit held back. (The C library's posix_spawn leaves the two
// signals it keeps for itself ignored, which no program can name.)
// posix_spawnp's result.
int spawnViewer(pid_t& pid, char* argv[])
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t every;
    sigfillset(&every);
    posix_spawnattr_setsigdefault(&attributes, &every);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int error = posix_spawnp(&pid, kViewerProgram, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    return error;
}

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
    const int error = spawnViewer(pid, argv);
    if (error != 0) {
        failure = std::string(kViewerProgram) +
                  ", the desktop's viewer, cannot be started: " + std::generic_category().message(error);
        return false;
    }
    // Reap the viewer when it ends, so no zombie process is left behind. The
    // reaper holds the ending signals back: the thread that makes and renames
    // new files takes them.
    const CStopSignalBlock heldFromReaper;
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
