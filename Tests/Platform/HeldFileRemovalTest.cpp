// A clean-up removes a name only while it names the very file the process
// holds open: a file another writer removed and made again at the name is
// left, also on ext4, which hands a freed inode's number to the next file
// made, so that the two would look alike by a number noted earlier.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "CExt4Disk.h"
#include "Platform/HeldFileRemoval.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;
using Platform::EHeldRemoval;

namespace {

// What is at the name once the file "held" was made there and opened.
enum class EAtTheName {
    TheHeldFile,
    AnotherNameOfTheHeldFile,
    AnotherFile,
    Nothing,
    ALinkToTheHeldFile,
    AFileMadeAgainAfterTheHeldOneWasRemoved,
    TheHeldFileInAFolderThatRefusesRemoval,
};

// Makes the folder immutable (or no longer) through the file system's own
// flags; false where it refuses.
bool setImmutable(const fs::path& folder, bool immutable)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    int flags = 0;
    bool set = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    set = set && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(descriptor);
    return set;
}

TEST(HeldFileRemoval, OnlyANameThatHoldsTheHeldFileIsRemoved)
{
    struct SCase {
        const char* name;
        EAtTheName at;
        EHeldRemoval answer;
        const char* left;  // what the name holds afterwards, nullptr for nothing
    };
    const SCase cases[] = {
        {"the held file", EAtTheName::TheHeldFile, EHeldRemoval::Removed, nullptr},
        {"a second name of the held file", EAtTheName::AnotherNameOfTheHeldFile, EHeldRemoval::Removed,
         nullptr},
        {"another file", EAtTheName::AnotherFile, EHeldRemoval::NotHeld, "theirs"},
        {"nothing", EAtTheName::Nothing, EHeldRemoval::NotHeld, nullptr},
        {"a symbolic link to the held file", EAtTheName::ALinkToTheHeldFile, EHeldRemoval::NotHeld, "made"},
        {"a file made again on ext4 once the held one was removed",
         EAtTheName::AFileMadeAgainAfterTheHeldOneWasRemoved, EHeldRemoval::NotHeld, "theirs"},
        {"the held file in an immutable folder on ext4", EAtTheName::TheHeldFileInAFolderThatRefusesRemoval,
         EHeldRemoval::Refused, "made"},
    };
    std::string skipped;
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string("the name holds ") + c.name);
        const fs::path temporary = TestPaths::makeTempDir("held-removal");
        std::optional<CExt4Disk> disk;
        if (c.at == EAtTheName::AFileMadeAgainAfterTheHeldOneWasRemoved ||
            c.at == EAtTheName::TheHeldFileInAFolderThatRefusesRemoval) {
            disk.emplace(temporary / "ext4");
            if (!disk->mounted()) {
                skipped = disk->failure();
                continue;
            }
        }
        const fs::path folder = disk ? disk->folder() : temporary;
        const fs::path name = folder / "slot.sav";
        const fs::path made = c.at == EAtTheName::AnotherNameOfTheHeldFile ? folder / "first-name" : name;
        TestFiles::writeText(made, "made");
        const int held = ::open(made.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        ASSERT_GE(held, 0) << std::strerror(errno);
        struct stat before {};
        ASSERT_EQ(::fstat(held, &before), 0);
        if (c.at == EAtTheName::AnotherNameOfTheHeldFile) fs::create_hard_link(made, name);
        if (c.at == EAtTheName::AnotherFile) {
            TestFiles::writeText(folder / "theirs", "theirs");
            fs::rename(folder / "theirs", name);
        }
        if (c.at == EAtTheName::Nothing) fs::remove(name);
        if (c.at == EAtTheName::ALinkToTheHeldFile) {
            fs::rename(name, folder / "pointed-to");
            fs::create_symlink(folder / "pointed-to", name);
        }
        if (c.at == EAtTheName::AFileMadeAgainAfterTheHeldOneWasRemoved) {
            fs::remove(name);
            TestFiles::writeText(name, "theirs");
        }
        if (c.at == EAtTheName::TheHeldFileInAFolderThatRefusesRemoval) {
            ASSERT_TRUE(setImmutable(folder, true));
        }
        const int opened = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(opened, 0) << std::strerror(errno);
        errno = 0;
        const EHeldRemoval answer = Platform::removeNameOfHeldFile(opened, "slot.sav", held);
        const int error = errno;
        EXPECT_EQ(answer, c.answer);
        if (c.answer == EHeldRemoval::Refused) {
            EXPECT_EQ(error, EPERM) << std::strerror(error);
        }
        EXPECT_EQ(Platform::namesHeldFile(opened, "slot.sav", held), c.answer == EHeldRemoval::Refused);
        if (c.at == EAtTheName::TheHeldFileInAFolderThatRefusesRemoval) setImmutable(folder, false);
        EXPECT_EQ(fs::exists(fs::symlink_status(name)), c.left != nullptr);
        if (c.left) {
            EXPECT_EQ(TestFiles::readText(name), c.left);
        }
        // The file held keeps its number for as long as it is held.
        struct stat after {};
        ASSERT_EQ(::fstat(held, &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        ::close(opened);
        ::close(held);
    }
    if (!skipped.empty()) GTEST_SKIP() << "the rows on ext4 did not run: " << skipped;
}

TEST(HeldFileRemoval, NoDescriptorHoldsNothing)
{
    const fs::path folder = TestPaths::makeTempDir("held-removal");
    TestFiles::writeText(folder / "slot.sav", "made");
    const int opened = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    EXPECT_FALSE(Platform::namesHeldFile(opened, "slot.sav", -1));
    EXPECT_EQ(Platform::removeNameOfHeldFile(opened, "slot.sav", -1), EHeldRemoval::NotHeld);
    EXPECT_EQ(TestFiles::readText(folder / "slot.sav"), "made");
    ::close(opened);
}

}  // namespace
