// A clean-up removes a name only while it names the very file the process
// holds open: a file another writer removed and made again at the name is
// left, also on ext4, which hands a freed inode's number to the next file
// made, so that the two would look alike by a number noted earlier; and so
// is a file another writer renames onto the name while it is removed.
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
#include <vector>

#include "CExt4Disk.h"
#include "CRemovalMeddler.h"
#include "Platform/HeldFileRemoval.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;
using Platform::EHeldRemoval;
using Platform::EHeldRemovalStep;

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
    TheHeldFileInAFullFolderOnAFullDisk,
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

// Takes every block of the disk that holds `folder` (with a file beside the
// folder), then fills the folder with names until it would need another
// block: no new name longer than the shortest fits in it any more. False
// where the disk did not fill as that.
bool fillDiskAndFolder(const fs::path& folder)
{
    const int filler =
        ::open((folder.parent_path() / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (filler < 0) return false;
    const std::string block(1024, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    const bool full = errno == ENOSPC;
    ::close(filler);
    for (int made = 0; full; ++made) {
        const int name =
            ::open((folder / std::to_string(made)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (name < 0) return errno == ENOSPC;
        ::close(name);
    }
    return false;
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
        {"the held file in a full folder on a full ext4 disk",
         EAtTheName::TheHeldFileInAFullFolderOnAFullDisk, EHeldRemoval::Removed, nullptr},
    };
    std::string skipped;
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string("the name holds ") + c.name);
        const fs::path temporary = TestPaths::makeTempDir("held-removal");
        std::optional<CExt4Disk> disk;
        if (c.at == EAtTheName::AFileMadeAgainAfterTheHeldOneWasRemoved ||
            c.at == EAtTheName::TheHeldFileInAFolderThatRefusesRemoval ||
            c.at == EAtTheName::TheHeldFileInAFullFolderOnAFullDisk) {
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
        if (c.at == EAtTheName::TheHeldFileInAFullFolderOnAFullDisk) {
            ASSERT_TRUE(fillDiskAndFolder(folder));
        }
        const int opened = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(opened, 0) << std::strerror(errno);
        const Platform::SHeldRemoval answer = Platform::removeNameOfHeldFile(opened, "slot.sav", held);
        EXPECT_EQ(answer.outcome, c.answer);
        EXPECT_EQ(answer.error, c.answer == EHeldRemoval::Refused ? EPERM : 0) << std::strerror(answer.error);
        EXPECT_EQ(answer.keptAs, "");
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
    EXPECT_EQ(Platform::removeNameOfHeldFile(opened, "slot.sav", -1).outcome, EHeldRemoval::NotHeld);
    EXPECT_EQ(TestFiles::readText(folder / "slot.sav"), "made");
    ::close(opened);
}

// A file another writer renames onto the name once the removal found the
// held file there is not removed: the name is taken aside before it is
// compared, and what was taken aside goes back. Where the name was taken
// once more meanwhile, the other writer's file stays at the private name,
// which the answer gives; a file that comes to the name once the held file
// was taken aside stays at the name.
TEST(HeldFileRemoval, AFileThatComesToTheNameWhileItIsRemovedStays)
{
    struct SCase {
        const char* name;
        std::vector<CRemovalMeddler::SMeddling> meddlings;
        EHeldRemoval answer;
        const char* left;       // what the name holds afterwards, nullptr for nothing
        const char* keptAside;  // what the private name holds, nullptr for no such name
    };
    const SCase cases[] = {
        {"another file renamed onto the name after the look",
         {{EHeldRemovalStep::Looked, "theirs"}},
         EHeldRemoval::NotHeld,
         "theirs",
         nullptr},
        {"another file renamed onto the name once the held file was taken aside",
         {{EHeldRemovalStep::TakenAside, "theirs"}},
         EHeldRemoval::Removed,
         "theirs",
         nullptr},
        {"another file renamed onto the name after the look, and a third once it was taken aside",
         {{EHeldRemovalStep::Looked, "theirs"}, {EHeldRemovalStep::TakenAside, "third"}},
         EHeldRemoval::LeftAside,
         "third",
         "theirs"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = TestPaths::makeTempDir("held-removal");
        const fs::path name = folder / "slot.sav";
        TestFiles::writeText(name, "made");
        const int held = ::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        ASSERT_GE(held, 0) << std::strerror(errno);
        const int opened = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(opened, 0) << std::strerror(errno);
        Platform::SHeldRemoval answer;
        {
            const CRemovalMeddler meddler("slot.sav", c.meddlings);
            answer = Platform::removeNameOfHeldFile(opened, "slot.sav", held);
            EXPECT_EQ(meddler.failure(), "");
            EXPECT_EQ(meddler.done(), static_cast<int>(c.meddlings.size()));
        }
        EXPECT_EQ(answer.outcome, c.answer);
        EXPECT_EQ(TestFiles::readText(name), c.left);
        std::set<std::string> names = {"slot.sav"};
        if (c.keptAside) {
            ASSERT_FALSE(answer.keptAs.empty());
            EXPECT_EQ(answer.keptAs.rfind(".slot.sav.", 0), 0u) << answer.keptAs;
            EXPECT_EQ(TestFiles::readText(folder / answer.keptAs), c.keptAside);
            names.insert(answer.keptAs);
        } else {
            EXPECT_EQ(answer.keptAs, "");
        }
        EXPECT_EQ(TestFiles::namesIn(folder), names);
        ::close(opened);
        ::close(held);
    }
}

}  // namespace
