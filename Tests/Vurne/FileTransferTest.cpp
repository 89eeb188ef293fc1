// Copies that keep the destination and moves never overwrite: a file that
// appears at the destination while one runs, after it found the name free,
// is kept, the answer says the destination exists, a move keeps its source,
// and nothing is left beside the destination.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "CExt4Disk.h"
#include "CSmallDisk.h"
#include "FileSystem/FileTransfer.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;
using TestFiles::namesIn;
using TestFiles::readText;
using TestFiles::writeText;

namespace {

TEST(FileTransfer, AFileThatAppearsAtTheDestinationMeanwhileIsKept)
{
    enum class ECall { CopyKeepingTheDestination, MoveOnOneDisk, MoveToAnotherDisk };
    struct SCase {
        const char* name;
        ECall call;
    };
    const SCase cases[] = {
        {"copy that keeps the destination", ECall::CopyKeepingTheDestination},
        {"move on one disk", ECall::MoveOnOneDisk},
        {"move to another disk", ECall::MoveToAnotherDisk},
    };
    bool skipped = false;
    for (const SCase& c : cases) {
        for (const bool appears : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (appears ? ", a file appears" : ", nothing appears"));
            const fs::path folder = TestPaths::makeTempDir("transfer-appears");
            const fs::path source = folder / "source.dat";
            writeText(source, "moved");
            std::optional<CSmallDisk> disk;
            if (c.call == ECall::MoveToAnotherDisk) {
                disk.emplace(folder / "disk", 64 * 1024);
                if (!disk->mounted()) {
                    skipped = true;
                    continue;
                }
            }
            const fs::path destination = (disk ? disk->folder() : folder) / "taken.dat";
            const auto appear = [&] {
                if (appears) writeText(destination, "theirs");
            };
            const std::string failure =
                c.call == ECall::CopyKeepingTheDestination
                    ? Vurne::FileTransfer::copyFile(source.string(), destination, true, appear)
                    : Vurne::FileTransfer::moveFile(source.string(), destination, appear);
            const bool moves = c.call != ECall::CopyKeepingTheDestination;
            EXPECT_EQ(failure, appears ? destination.string() + " exists" : "");
            EXPECT_EQ(readText(destination), appears ? "theirs" : "moved");
            EXPECT_EQ(fs::exists(source), appears || !moves);
            std::set<std::string> expected = {"taken.dat"};
            if (!disk && fs::exists(source)) expected.insert("source.dat");
            EXPECT_EQ(namesIn(destination.parent_path()), expected);
        }
    }
    if (skipped) GTEST_SKIP() << "another disk needs mounting a tmpfs, which this process may not";
}

// A move to another disk whose source cannot be removed (a read-only disk)
// takes its copy back, and only its copy: a file another process renamed to
// the destination once the copy took that name is kept, and so is one it
// made there again once it removed the copy (on ext4, which would hand it
// the copy's inode number were the copy not held), and the answer says the
// copy is left.
TEST(FileTransfer, AMoveThatCannotRemoveItsSourceTakesBackOnlyItsOwnCopy)
{
    enum class EMeanwhile { Nothing, RenamedOver, RemovedAndMadeAgain };
    struct SCase {
        const char* name;
        EMeanwhile meanwhile;
        bool toExt4;
    };
    const SCase cases[] = {
        {"the copy still there", EMeanwhile::Nothing, false},
        {"another file renamed to the destination", EMeanwhile::RenamedOver, false},
        {"the copy removed and another file made at the destination on ext4", EMeanwhile::RemovedAndMadeAgain,
         true},
    };
    std::string skipped;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = TestPaths::makeTempDir("transfer-undo");
        CSmallDisk from(folder / "from", 64 * 1024);
        if (!from.mounted()) GTEST_SKIP() << "two disks need mounting tmpfs, which this process may not";
        std::optional<CSmallDisk> tmpfs;
        std::optional<CExt4Disk> ext4;
        fs::path toFolder;
        if (c.toExt4) {
            ext4.emplace(folder / "to");
            if (!ext4->mounted()) {
                skipped = ext4->failure();
                continue;
            }
            toFolder = ext4->folder();
        } else {
            tmpfs.emplace(folder / "to", 64 * 1024);
            if (!tmpfs->mounted())
                GTEST_SKIP() << "two disks need mounting tmpfs, which this process may not";
            toFolder = tmpfs->folder();
        }
        const fs::path source = from.folder() / "source.dat";
        writeText(source, "moved");
        ASSERT_EQ(::mount(nullptr, from.folder().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
        const fs::path destination = toFolder / "taken.dat";
        const auto meanwhile = [&] {
            if (c.meanwhile == EMeanwhile::RenamedOver) {
                writeText(toFolder / "theirs.dat", "theirs");
                fs::rename(toFolder / "theirs.dat", destination);
            }
            if (c.meanwhile == EMeanwhile::RemovedAndMadeAgain) {
                fs::remove(destination);
                writeText(destination, "theirs");
            }
        };
        const std::string failure =
            Vurne::FileTransfer::moveFile(source.string(), destination, {}, meanwhile);
        const std::string unremovable = std::string("the source cannot be removed: ") + std::strerror(EROFS);
        const bool left = c.meanwhile != EMeanwhile::Nothing;
        EXPECT_EQ(failure, left ? unremovable + "; the copy is left at the destination: " +
                                      destination.string() + " no longer holds the new file"
                                : unremovable);
        EXPECT_EQ(readText(source), "moved");
        EXPECT_EQ(readText(destination), left ? "theirs" : "");
        EXPECT_EQ(namesIn(toFolder), left ? std::set<std::string>{"taken.dat"} : std::set<std::string>{});
    }
    if (!skipped.empty()) GTEST_SKIP() << "the row on ext4 did not run: " << skipped;
}

}  // namespace
