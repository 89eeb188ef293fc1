// The viewer is started with the target as one argument, never through a
// shell: a stand-in "xdg-open" on the search path records what it received.
// A viewer that cannot be started is a failure with its reason.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "CScopedEnvironment.h"
#include "CScopedStopSignals.h"
#include "Platform/Viewer.h"
#include "TestFiles.h"
#include "TestGuard.h"
#include "TestPaths.h"

namespace {

// What the stand-in viewer recorded, once it is there: the viewer writes
// its record under another name and renames it, so a record that is there
// is whole. Empty when none came within TestGuard's time.
std::string waitForFile(const std::filesystem::path& path)
{
    const auto end = std::chrono::steady_clock::now() + TestGuard::kHangGuard;
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return TestFiles::readText(path);
}

}  // namespace

TEST(Viewer, TargetReachesTheViewerAsOneArgument)
{
    const auto folder = TestPaths::makeTempDir("viewer");
    const auto record = folder / "arguments.txt";
    const auto script = folder / "xdg-open";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << record.string() << ".tmp'\nmv '"
            << record.string() << ".tmp' '" << record.string() << "'\n";
    }
    chmod(script.c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (folder.string() + ":" + oldPath).c_str(), 1);

    const std::string target = "a b; touch " + (folder / "pwned").string() + " $(id)";
    EXPECT_TRUE(Platform::openWithViewer(target));
    EXPECT_EQ(waitForFile(record), "1|" + target + "|");
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));

    EXPECT_FALSE(Platform::openWithViewer("--help"));  // would be read as an option
    EXPECT_FALSE(Platform::openWithViewer(""));
    setenv("PATH", oldPath.c_str(), 1);
}

// A search path without xdg-open (an empty folder), and targets that are
// never handed to the viewer: each fails and says why.
TEST(Viewer, AViewerThatCannotStartIsAFailureWithItsReason)
{
    const auto emptyFolder = TestPaths::makeTempDir("viewer-nothing");
    const CScopedEnvironment path("PATH", emptyFolder.string());
    const struct {
        std::string target;
        std::string reason;
    } cases[] = {
        {"/tmp/Manual.pdf", "xdg-open, the desktop's viewer, cannot be started: No such file or directory"},
        {"--help", "a name that begins with \"-\" is not handed to the viewer"},
        {"", "there is no file or folder to open"},
    };
    for (const auto& c : cases) {
        std::string failure;
        EXPECT_FALSE(Platform::openWithViewer(c.target, &failure)) << c.target;
        EXPECT_EQ(failure, c.reason) << c.target;
        EXPECT_FALSE(Platform::openWithViewer(c.target)) << "the reason is optional";
    }
}

// The game ignores the file size signal and SIGPIPE, an ignored hang-up
// stays ignored, and the thread that asks may hold signals back (the ending
// signals and more); the viewer starts with none of them ignored or held
// back all the same, as one started from the desktop. The stand-in viewer
// records the signals it started with held back and ignored (the SigBlk and
// SigIgn masks of /proc/PID/status, bit N-1 for signal N). Left out: the two
// signals below SIGRTMIN that the C library keeps for itself and that no
// program can name, which its posix_spawn leaves ignored in every child.
TEST(Viewer, TheViewerStartsWithNoSignalIgnoredOrHeldBack)
{
    const auto folder = TestPaths::makeTempDir("viewer-signals");
    const auto record = folder / "signals.txt";
    const auto script = folder / "xdg-open";
    {
        // awk, not a shell: a shell clears the held-back signals as it starts.
        std::ofstream out(script);
        out << "#!/usr/bin/awk -f\n"
               "BEGIN {\n"
               "    while ((getline < \"/proc/self/status\") > 0)\n"
               "        if ($1 == \"SigBlk:\" || $1 == \"SigIgn:\") print $2 > (ARGV[1] \".tmp\")\n"
               "    close(ARGV[1] \".tmp\")\n"
               "    system(\"mv '\" ARGV[1] \".tmp' '\" ARGV[1] \"'\")\n"
               "}\n";
    }
    chmod(script.c_str(), 0755);
    const CScopedEnvironment path("PATH",
                                  folder.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
    bool started = false;
    {
        const CScopedStopSignals gameHandlers;  // SIGPIPE ignored
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (const int signal : {SIGHUP, SIGXFSZ, SIGUSR2, SIGRTMIN}) sigaction(signal, &ignore, nullptr);
        sigset_t every, previous;
        sigfillset(&every);
        pthread_sigmask(SIG_BLOCK, &every, &previous);
        started = Platform::openWithViewer(record.string());
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    ASSERT_TRUE(started);
    std::istringstream masks(waitForFile(record));
    std::string blocked, ignored;
    ASSERT_TRUE(masks >> blocked >> ignored) << "the stand-in viewer recorded nothing";
    unsigned long long nameable = 0;
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal < 32 || signal >= SIGRTMIN) nameable |= 1ull << (signal - 1);
    EXPECT_EQ(std::stoull(blocked, nullptr, 16), 0u) << "SigBlk " << blocked;
    EXPECT_EQ(std::stoull(ignored, nullptr, 16) & nameable, 0u) << "SigIgn " << ignored;
}
