// Opening a file by its path for reading: a regular file gives a descriptor
// with blocking reads, closed on exec; anything else at the path, there from
// the start or put there after the path was looked at, is refused at once
// with the reason, each open run in a guarded child so that one that waits
// on a FIFO fails instead of hanging the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "GuardedChild.h"
#include "HeldOpen.h"
#include "NonRegularFiles.h"
#include "Platform/RegularFileReading.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace {

// What the open gave: the bytes read and the descriptor's flags, or the
// reason it gave.
std::string openAndDescribe(const fs::path& path)
{
    std::string failure;
    const int descriptor = Platform::openRegularFileForReading(path, failure);
    if (descriptor < 0) return "refused: " + failure;
    char bytes[64] = {};
    const ssize_t got = ::read(descriptor, bytes, sizeof bytes - 1);
    const int status = ::fcntl(descriptor, F_GETFL);
    const int flags = ::fcntl(descriptor, F_GETFD);
    ::close(descriptor);
    std::string described =
        "read \"" + std::string(bytes, got > 0 ? static_cast<std::size_t>(got) : 0) + "\"";
    if ((status & O_ACCMODE) != O_RDONLY) described += ", not read-only";
    if (status & O_NONBLOCK) described += ", non-blocking";
    if (!(flags & FD_CLOEXEC)) described += ", kept on exec";
    return described;
}

}  // namespace

TEST(RegularFileReading, OnlyARegularFileIsOpened)
{
    const fs::path folder = TestPaths::makeTempDir("regular-reading");
    TestFiles::writeText(folder / "plain.txt", "plain");
    fs::create_symlink(folder / "plain.txt", folder / "link");
    struct SCase {
        const char* name;
        std::string answer;
    };
    const SCase cases[] = {
        {"plain.txt", "read \"plain\""},
        {"link", "read \"plain\""},
        {"missing", "refused: No such file or directory"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GuardedChild::run([&] { return openAndDescribe(folder / c.name); }), c.answer);
    }
    for (const NonRegularFiles::SKind& kind : NonRegularFiles::kinds()) {
        SCOPED_TRACE(kind.name);
        const fs::path at = folder / kind.name;
        ASSERT_TRUE(kind.make(at));
        EXPECT_EQ(GuardedChild::run([&] { return openAndDescribe(at); }),
                  std::string("refused: ") + Platform::kNotARegularFile);
    }
}

// A file when the path is looked at, anything else by the time it is
// opened (swapped in while the open is held): refused, never waited on.
TEST(RegularFileReading, WhatIsPutThereAfterTheLookIsRefused)
{
    for (const NonRegularFiles::SKind& kind : NonRegularFiles::kinds()) {
        SCOPED_TRACE(kind.name);
        const fs::path folder = TestPaths::makeTempDir("regular-reading-swapped");
        const fs::path path = folder / "plain.txt";
        const fs::path made = folder / "made";
        TestFiles::writeText(path, "plain");
        ASSERT_TRUE(kind.make(made));
        const auto swap = [&] {
            std::error_code error;
            fs::remove(path, error);
            fs::rename(made, path, error);
        };
        const std::optional<std::string> answer =
            HeldOpen::run(path, swap, [&] { return openAndDescribe(path); });
        if (!answer)
            GTEST_SKIP() << "this system does not let a test hold a process's opens and read what they name";
        // A socket cannot even be opened: refused with the system's reason.
        EXPECT_TRUE(answer->starts_with("refused: ")) << *answer;
        EXPECT_NE(NonRegularFiles::typeAt(path), fs::file_type::regular);  // the swap was made
        fs::remove_all(folder);
    }
}
