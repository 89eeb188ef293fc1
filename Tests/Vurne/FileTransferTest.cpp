// Copies that keep the destination and moves never overwrite: a file that
// appears at the destination while one runs, after it found the name free,
// is kept, the answer says the destination exists, a move keeps its source,
// and nothing is left beside the destination. A move to another disk
// carries what the file grants.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AccessLists.h"
#include "CExt4Disk.h"
#include "CRemovalMeddler.h"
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

// A disk of a test's own that keeps owners and bits but no access lists and
// no extended attributes (a ramfs), where the process may mount one.
class CDiskWithoutLists {
public:
    explicit CDiskWithoutLists(const fs::path& folder) : m_folder(folder)
    {
        fs::create_directories(m_folder);
        m_mounted = ::mount("ramfs", m_folder.c_str(), "ramfs", MS_NOSUID, "") == 0;
    }
    ~CDiskWithoutLists()
    {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    CDiskWithoutLists(const CDiskWithoutLists&) = delete;
    CDiskWithoutLists& operator=(const CDiskWithoutLists&) = delete;

    bool mounted() const { return m_mounted; }

private:
    fs::path m_folder;
    bool m_mounted = false;
};

// A move to another disk carries what the file grants, as a move on one disk
// (a rename) keeps it: its owner and group (root may give them), its bits
// whatever the mover's umask, its access list and its users' notes. Where
// the other disk keeps no access lists, the bits grant no one more than the
// list did (a user it kept out is other there, so others get nothing); its
// notes, which grant nothing, stay behind.
TEST(FileTransfer, AMoveToAnotherDiskCarriesWhatTheFileGrants)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a file of another owner and group needs root to make";
    constexpr const char* kKeptOut = "u::rw-,u:65534:---,g::r--,m::r--,o::r--";
    struct SCase {
        const char* name;
        bool keepsLists;  // the other disk keeps access lists and attributes
        mode_t mode;
        uid_t owner;
        gid_t group;
        const char* list;  // "": none beyond the bits
        const char* note;  // "": none
        mode_t expectedMode;
        bool listKept;  // else none beyond the bits
    };
    const SCase cases[] = {
        {"a file of another group", true, 0640, 0, 65532, "", "", 0640, true},
        {"another user's file", true, 0604, 65534, 65534, "", "", 0604, true},
        {"an entry keeping a user out", true, 0644, 0, 0, kKeptOut, "", 0644, true},
        {"a note of the user's", true, 0600, 0, 0, "", "the player's own", 0600, true},
        {"an entry keeping a user out, to a disk without lists", false, 0644, 0, 65532, kKeptOut, "", 0600,
         false},
        {"a note of the user's, to a disk without attributes", false, 0640, 0, 65532, "", "the player's own",
         0640, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = TestPaths::makeTempDir("transfer-grants");
        std::optional<CSmallDisk> withLists;
        std::optional<CDiskWithoutLists> withoutLists;
        const fs::path diskFolder = folder / "disk";
        const bool mounted = c.keepsLists ? withLists.emplace(diskFolder, 64 * 1024).mounted()
                                          : withoutLists.emplace(diskFolder).mounted();
        if (!mounted)
            GTEST_SKIP() << "another disk needs mounting a tmpfs or a ramfs, which this process may not";
        const fs::path source = folder / "source.dat";
        const fs::path destination = diskFolder / "moved.dat";
        writeText(source, "moved");
        ASSERT_EQ(::chown(source.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(source.c_str(), c.mode), 0);
        if (*c.list) {
            const int set = AccessLists::set(source, c.list);
            if (set == EOPNOTSUPP) GTEST_SKIP() << "the test folder's file system keeps no access lists";
            ASSERT_EQ(set, 0) << std::strerror(set);
        }
        if (*c.note) {
            const int set = AccessLists::setAttribute(source, "user.note", c.note);
            if (set == EOPNOTSUPP)
                GTEST_SKIP() << "the test folder's file system keeps no attributes of users";
            ASSERT_EQ(set, 0) << std::strerror(set);
        }
        const std::string list = AccessLists::of(source);
        const mode_t mask = ::umask(077);
        const std::string failure = Vurne::FileTransfer::moveFile(source.string(), destination);
        ::umask(mask);
        EXPECT_EQ(failure, "");
        EXPECT_FALSE(fs::exists(source));
        EXPECT_EQ(readText(destination), "moved");
        struct stat status {};
        ASSERT_EQ(::stat(destination.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.expectedMode);
        EXPECT_EQ(status.st_uid, c.owner);
        EXPECT_EQ(status.st_gid, c.group);
        EXPECT_EQ(AccessLists::of(destination), c.listKept ? list : "");
        if (*c.note) {
            EXPECT_EQ(AccessLists::attributeOf(destination, "user.note"),
                      c.keepsLists ? std::optional<std::string>(c.note) : std::nullopt);
        }
    }
}

// A move to another disk whose source cannot be removed (a read-only disk)
// takes its copy back, and only its copy: a file another process renamed to
// the destination once the copy took that name, or right as the copy is
// taken back, is kept, and so is one it made there again once it removed
// the copy (on ext4, which would hand it the copy's inode number were the
// copy not held), and the answer says the copy is left.
TEST(FileTransfer, AMoveThatCannotRemoveItsSourceTakesBackOnlyItsOwnCopy)
{
    enum class EMeanwhile { Nothing, RenamedOver, RenamedOverAsItIsTakenBack, RemovedAndMadeAgain };
    struct SCase {
        const char* name;
        EMeanwhile meanwhile;
        bool toExt4;
    };
    const SCase cases[] = {
        {"the copy still there", EMeanwhile::Nothing, false},
        {"another file renamed to the destination", EMeanwhile::RenamedOver, false},
        {"another file renamed to the destination as the copy is taken back",
         EMeanwhile::RenamedOverAsItIsTakenBack, false},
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
        std::optional<CRemovalMeddler> meddler;
        if (c.meanwhile == EMeanwhile::RenamedOverAsItIsTakenBack)
            meddler.emplace("taken.dat", std::vector<CRemovalMeddler::SMeddling>{
                                             {Platform::EHeldRemovalStep::Looked, "theirs"}});
        const std::string failure =
            Vurne::FileTransfer::moveFile(source.string(), destination, {}, meanwhile);
        meddler.reset();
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

// A move to another disk removes its source only while the source's name
// holds the file it copied: a file another writer saved at the source
// meanwhile, as editors save (a new file renamed over it), once the copy
// took the destination's name or right after the look that found the
// source there, is kept, the copy is taken back, and the answer says the
// source changed. A source that is a symbolic link is the link itself,
// which goes once its file is copied.
TEST(FileTransfer, AMoveToAnotherDiskKeepsASourceSavedOverMeanwhile)
{
    enum class ESaved { Never, OnceCopied, AfterTheLook };
    struct SCase {
        const char* name;
        ESaved saved;
        bool sourceIsALink;
    };
    const SCase cases[] = {
        {"nothing happens", ESaved::Never, false},
        {"the source saved over once the copy is in place", ESaved::OnceCopied, false},
        {"the source saved over right after the look at it", ESaved::AfterTheLook, false},
        {"a link as the source, nothing happens", ESaved::Never, true},
        {"a link as the source, saved over once the copy is in place", ESaved::OnceCopied, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = TestPaths::makeTempDir("transfer-saved-over");
        CSmallDisk disk(folder / "disk", 64 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << "another disk needs mounting a tmpfs, which this process may not";
        const fs::path source = folder / "source.dat";
        std::set<std::string> sourceNames = {"disk"};
        if (c.sourceIsALink) {
            writeText(folder / "pointed.dat", "moved");
            fs::create_symlink("pointed.dat", source);
            sourceNames.insert("pointed.dat");
        } else {
            writeText(source, "moved");
        }
        const fs::path destination = disk.folder() / "moved.dat";
        const auto copied = [&] {
            if (c.saved != ESaved::OnceCopied) return;
            writeText(folder / "source.tmp", "saved");
            fs::rename(folder / "source.tmp", source);
        };
        std::optional<CRemovalMeddler> meddler;
        if (c.saved == ESaved::AfterTheLook)
            meddler.emplace("source.dat", std::vector<CRemovalMeddler::SMeddling>{
                                              {Platform::EHeldRemovalStep::Looked, "saved"}});
        const std::string failure = Vurne::FileTransfer::moveFile(source.string(), destination, {}, copied);
        meddler.reset();
        const bool saved = c.saved != ESaved::Never;
        EXPECT_EQ(failure, saved ? "the source changed while it was moved" : "");
        EXPECT_EQ(fs::exists(fs::symlink_status(source)), saved);
        if (saved) {
            EXPECT_EQ(readText(source), "saved");
            sourceNames.insert("source.dat");
        }
        EXPECT_EQ(namesIn(folder), sourceNames);
        EXPECT_EQ(namesIn(disk.folder()),
                  saved ? std::set<std::string>{} : std::set<std::string>{"moved.dat"});
        if (!saved) {
            EXPECT_EQ(readText(destination), "moved");
        }
    }
}

}  // namespace
