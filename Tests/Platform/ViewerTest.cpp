// The viewer is started with the target as one argument, never through a
// shell: a stand-in "xdg-open" on the search path records what it received.
// A viewer that cannot be started is a failure with its reason.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "CScopedEnvironment.h"
#include "Platform/Viewer.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace {

std::string waitForFile(const std::filesystem::path& path)
{
    for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

// The game ignores the file size signal, and an ignored hang-up stays
// ignored; the viewer it starts gets both at their default actions all the
// same. The stand-in viewer records the signals it started with ignored
// (the SigIgn mask of /proc/PID/status, bit N-1 for signal N).
TEST(Viewer, TheViewerStartsWithTheDefaultHangUpAndFileSizeSignals)
{
    const auto folder = TestPaths::makeTempDir("viewer-signals");
    const auto record = folder / "ignored.txt";
    const auto script = folder / "xdg-open";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nsed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > \"$1.tmp\"\nmv \"$1.tmp\" "
               "\"$1\"\n";
    }
    chmod(script.c_str(), 0755);
    const CScopedEnvironment path("PATH",
                                  folder.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
    struct sigaction ignore {
    }, previousHangUp{}, previousFileSize{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &previousHangUp);
    sigaction(SIGXFSZ, &ignore, &previousFileSize);
    const bool started = Platform::openWithViewer(record.string());
    sigaction(SIGHUP, &previousHangUp, nullptr);
    sigaction(SIGXFSZ, &previousFileSize, nullptr);

    ASSERT_TRUE(started);
    const std::string mask = waitForFile(record);
    ASSERT_FALSE(mask.empty()) << "the stand-in viewer recorded nothing";
    const unsigned long long ignored = std::stoull(mask, nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGHUP - 1)), 0u) << "SigIgn " << mask;
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << "SigIgn " << mask;
}
