// Replacing a file through a new file beside it: the new file is always one
// made here, unnamed until the commit or under a name that was free, so
// nothing that lay beside the target is written, followed or removed,
// whether the replacement is committed or abandoned, and a writer killed
// midway leaves nothing; it keeps the replaced file's permissions (and
// owner, for root), a failed rename keeps the target, and only a regular
// file that its user may write is replaced.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AccessLists.h"
#include "CExt4Disk.h"
#include "CRemovalMeddler.h"
#include "FileAccessCopy.h"
#include "GuardedChild.h"
#include "NonRegularFiles.h"
#include "OtherUser.h"
#include "Platform/CFileReplacement.h"
#include "Platform/StopSignals.h"
#include "Platform/ToolSignals.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "ThreadSignals.h"

using Platform::CFileReplacement;
using TestFiles::namesIn;
using TestFiles::readText;
namespace fs = std::filesystem;

namespace {

bool writeAll(int descriptor, const std::string& bytes)
{
    return ::write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// "system.dat.", twelve lower-case hexadecimal digits, ".new".
bool isNewFileName(const std::string& name)
{
    const std::string head = "system.dat.", tail = ".new";
    if (name.size() != head.size() + 12 + tail.size()) return false;
    if (name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string digits = name.substr(head.size(), 12);
    return digits.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// What may lie beside a target under a name a replacement could pick: a
// file of the player's, a link elsewhere, a folder.
struct SBeside {
    const char* name;
    void (*make)(const fs::path& at, const fs::path& elsewhere);
    bool (*intact)(const fs::path& at, const fs::path& elsewhere);
};
const SBeside kBeside[] = {
    {"file", [](const fs::path& at, const fs::path&) { TestFiles::writeText(at, "the player's own"); },
     [](const fs::path& at, const fs::path&) { return readText(at) == "the player's own"; }},
    {"link", [](const fs::path& at, const fs::path& elsewhere) { fs::create_symlink(elsewhere, at); },
     [](const fs::path& at, const fs::path& elsewhere) {
         return fs::is_symlink(at) && fs::read_symlink(at) == elsewhere && readText(elsewhere) == "elsewhere";
     }},
    {"folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); },
     [](const fs::path& at, const fs::path&) { return fs::is_directory(at) && fs::is_empty(at); }},
};

// A random part the test chooses: 1, 2, 3, ... or always `fixed`.
CFileReplacement::RandomSource countingFrom(uint64_t first)
{
    return [next = first]() mutable { return next++; };
}
CFileReplacement::RandomSource always(uint64_t fixed)
{
    return [fixed] { return fixed; };
}

constexpr CFileReplacement::ENewFile kUnnamed = CFileReplacement::ENewFile::UnnamedWherePossible;
constexpr CFileReplacement::ENewFile kNamed = CFileReplacement::ENewFile::Named;

// Where no unnamed new file is made, a replacement asked for one makes a
// named one: the cases of unnamed files are those of named ones there.
constexpr const char* kNoUnnamedFiles =
    "no unnamed new file is made here (the file system makes none, or /proc is missing)";

bool makesUnnamedFilesInTestFolders()
{
    const fs::path probe = TestPaths::makeTempDir("replacement-probe");
    const bool unnamed = Platform::makesUnnamedFiles(probe);
    fs::remove_all(probe);
    return unnamed;
}

const char* nameOf(CFileReplacement::ENewFile kind)
{
    return kind == kNamed ? "named new file" : "unnamed new file";
}

// Why the other user cannot act in `folder`, "" where it can: no other user
// can be taken here, or the folder is out of its reach (under a private
// TMPDIR every file there would answer "Permission denied" to it anyway).
std::string whyTheOtherUserCannotReach(const fs::path& folder)
{
    if (OtherUser::mayEnter(folder)) return {};
    return "the other user may not enter " + folder.string() +
           " (a private TMPDIR), or none can be taken here";
}

// The thing beside the target lies under the plain ".new" name and under
// the name the first random part gives: the replacement passes that name
// over for the next one, when it makes a named new file or names an unnamed
// one at the commit, and never writes, follows or removes either.
void expectWhatLiesBesideIsLeftAlone(CFileReplacement::ENewFile kind)
{
    {
        for (const SBeside& beside : kBeside) {
            for (const bool commit : {true, false}) {
                SCOPED_TRACE(std::string(beside.name) + (commit ? ", committed" : ", abandoned"));
                const fs::path folder = TestPaths::makeTempDir("replacement-beside");
                const fs::path target = folder / "slot.sav";
                const fs::path elsewhere = folder / "elsewhere.txt";
                const fs::path taken[] = {folder / "slot.sav.new", folder / "slot.sav.000000000001.new"};
                TestFiles::writeText(target, "old");
                TestFiles::writeText(elsewhere, "elsewhere");
                for (const fs::path& at : taken) beside.make(at, elsewhere);
                const std::set<std::string> before = namesIn(folder);
                {
                    CFileReplacement replacement(target, {.randomBits = countingFrom(1), .newFile = kind});
                    ASSERT_TRUE(replacement.IsOpen()) << replacement.CreationFailure();
                    const fs::path named = folder / "slot.sav.000000000002.new";
                    EXPECT_EQ(replacement.NewPath(), kind == kNamed ? named : fs::path());
                    ASSERT_TRUE(writeAll(replacement.Descriptor(), "new"));
                    if (commit) {
                        EXPECT_EQ(replacement.Commit(), "");
                        EXPECT_EQ(replacement.NewPath(), named);
                    } else {
                        replacement.Abandon();
                    }
                }
                EXPECT_EQ(readText(target), commit ? "new" : "old");
                for (const fs::path& at : taken) EXPECT_TRUE(beside.intact(at, elsewhere)) << at;
                EXPECT_EQ(namesIn(folder), before);
                fs::remove_all(folder);
            }
        }
    }
}

TEST(CFileReplacement, WhatLiesBesideTheTargetIsLeftAloneByANamedNewFile)
{
    expectWhatLiesBesideIsLeftAlone(kNamed);
}

TEST(CFileReplacement, WhatLiesBesideTheTargetIsLeftAloneByAnUnnamedNewFile)
{
    if (!makesUnnamedFilesInTestFolders()) GTEST_SKIP() << kNoUnnamedFiles;
    expectWhatLiesBesideIsLeftAlone(kUnnamed);
}

// Every name the source gives is taken: the replacement gives up, says why
// and makes nothing; an unnamed new file, which needs its name only at the
// commit, gives up there.
TEST(CFileReplacement, WhenEveryNameIsTakenNothingIsMade)
{
    for (const auto kind : {kNamed, kUnnamed}) {
        SCOPED_TRACE(nameOf(kind));
        const fs::path folder = TestPaths::makeTempDir("replacement-taken");
        const fs::path target = folder / "slot.sav";
        TestFiles::writeText(folder / "slot.sav.00000000abcd.new", "the player's own");
        // Where the file system makes no unnamed files, both kinds are named.
        const bool unnamed = kind == kUnnamed && Platform::makesUnnamedFiles(folder);
        CFileReplacement replacement(target, {.randomBits = always(0xabcd), .newFile = kind});
        EXPECT_EQ(replacement.IsOpen(), unnamed);
        EXPECT_EQ(replacement.CreationFailure(), unnamed ? "" : "File exists");
        EXPECT_EQ(replacement.Commit(), "File exists");
        EXPECT_FALSE(replacement.IsOpen());
        EXPECT_EQ(readText(folder / "slot.sav.00000000abcd.new"), "the player's own");
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"slot.sav.00000000abcd.new"});
        fs::remove_all(folder);
    }
}

// A rename that fails (the named new file's name was taken away meanwhile):
// the reason, and the target as it was.
TEST(CFileReplacement, ACommitThatCannotRenameKeepsTheTarget)
{
    const fs::path folder = TestPaths::makeTempDir("replacement-rename");
    const fs::path target = folder / "slot.sav";
    TestFiles::writeText(target, "old");
    CFileReplacement replacement(target, {.newFile = kNamed});
    ASSERT_TRUE(replacement.IsOpen()) << replacement.CreationFailure();
    ASSERT_TRUE(writeAll(replacement.Descriptor(), "new"));
    ASSERT_TRUE(fs::remove(replacement.NewPath()));
    EXPECT_EQ(replacement.Commit(), "No such file or directory");
    EXPECT_FALSE(replacement.IsOpen());
    EXPECT_EQ(readText(target), "old");
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"slot.sav"});
}

// Only a regular file is replaced: whatever else stands at the target once
// its links are followed, there when the replacement starts, put there
// before its commit, or put there while the commit syncs the new file (a
// large file takes long), is refused and left as it was, and no new file
// stays.
TEST(CFileReplacement, OnlyARegularFileIsReplaced)
{
    enum class EMoment { AtTheStart, BeforeTheCommit, DuringTheSync };
    const std::pair<EMoment, const char*> moments[] = {
        {EMoment::AtTheStart, ", there at the start"},
        {EMoment::BeforeTheCommit, ", put there before the commit"},
        {EMoment::DuringTheSync, ", put there during the commit's sync"},
    };
    for (const NonRegularFiles::SKind& kind : NonRegularFiles::kinds()) {
        for (const auto& [moment, when] : moments) {
            SCOPED_TRACE(kind.name + when);
            const fs::path folder = TestPaths::makeTempDir("replacement-special");
            const fs::path target = folder / "slot.sav";
            if (moment == EMoment::AtTheStart) {
                ASSERT_TRUE(kind.make(target));
            }
            CFileReplacement replacement(target);
            if (moment == EMoment::AtTheStart) {
                EXPECT_FALSE(replacement.IsOpen());
                EXPECT_EQ(replacement.CreationFailure(), target.string() + " is not a regular file");
            } else {
                ASSERT_TRUE(replacement.IsOpen()) << replacement.CreationFailure();
                ASSERT_TRUE(writeAll(replacement.Descriptor(), "new"));
            }
            if (moment == EMoment::BeforeTheCommit) {
                ASSERT_TRUE(kind.make(target));
            }
            fs::file_type type = NonRegularFiles::typeAt(target);
            if (moment == EMoment::DuringTheSync) {
                replacement.SetSyncedHook([&] {
                    ASSERT_TRUE(kind.make(target));
                    type = NonRegularFiles::typeAt(target);
                });
            }
            EXPECT_EQ(replacement.Commit(), target.string() + " is not a regular file");
            EXPECT_EQ(NonRegularFiles::typeAt(target), type);
            std::set<std::string> left = namesIn(folder);
            left.erase("slot.sav.to");  // what a link leads to
            EXPECT_EQ(left, std::set<std::string>{"slot.sav"});
            fs::remove_all(folder);
        }
    }
}

// The old file is read for what it grants only where it is the regular file
// the commit looked at: a link to a device, a FIFO or another file put at
// the target right after the look is refused as a changed target before
// anything is read from it (a device never lends its bits to the new file),
// and what was put there stays.
TEST(CFileReplacement, TheOldFileIsReadOnlyWhereItIsTheFileLookedAt)
{
    struct SCase {
        const char* name;
        void (*put)(const fs::path& target);
        fs::file_type left;
    };
    const SCase cases[] = {
        {"a link to a device",
         [](const fs::path& target) {
             fs::remove(target);
             fs::create_symlink("/dev/null", target);
         },
         fs::file_type::symlink},
        {"a FIFO",
         [](const fs::path& target) {
             fs::remove(target);
             ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
         },
         fs::file_type::fifo},
        {"another file renamed over it",
         [](const fs::path& target) {
             TestFiles::writeText(target.string() + ".theirs", "theirs");
             fs::rename(target.string() + ".theirs", target);
         },
         fs::file_type::regular},
    };
    for (const auto kind : {kNamed, kUnnamed}) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", " + c.name);
            const fs::path folder = TestPaths::makeTempDir("replacement-looked-at");
            const fs::path target = folder / "slot.sav";
            TestFiles::writeText(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
            CFileReplacement replacement(target, {.newFile = kind});
            ASSERT_TRUE(replacement.IsOpen()) << replacement.CreationFailure();
            ASSERT_TRUE(writeAll(replacement.Descriptor(), "new"));
            replacement.SetLookedHook([&] { c.put(target); });
            EXPECT_EQ(replacement.Commit(), target.string() + " changed while it was replaced");
            EXPECT_FALSE(replacement.IsOpen());
            EXPECT_EQ(fs::symlink_status(target).type(), c.left);
            if (c.left == fs::file_type::regular) {
                EXPECT_EQ(readText(target), "theirs");
            }
            EXPECT_EQ(namesIn(folder), std::set<std::string>{"slot.sav"});
            fs::remove_all(folder);
        }
    }
}

// A file its user may not write is not replaced, though the folder would
// allow the rename: the user's own read-only file, or another user's file.
// The user's own writable file is. Run by a user who is no root: this
// process's own, or the other user when it is root.
struct SUserCase {
    const char* name;
    bool othersFile;  // root's rather than the user's own: only root can make one
    mode_t mode;
    std::string failure;
};

void PrintTo(const SUserCase& c, std::ostream* out)
{
    *out << c.name;
}

const SUserCase kUserCases[] = {
    {"own_read_only_file", false, 0444, "Permission denied"},
    {"own_writable_file", false, 0644, ""},
    {"roots_file", true, 0644, "Permission denied"},
};

class CFileReplacementAsUser : public testing::TestWithParam<SUserCase> {};

TEST_P(CFileReplacementAsUser, OnlyAFileItsUserMayWriteIsReplaced)
{
    const SUserCase& c = GetParam();
    if (c.othersFile && ::geteuid() != 0) GTEST_SKIP() << "another user's file needs root to make";
    const fs::path folder = TestPaths::makeTempDir("replacement-other-user");
    const fs::path target = folder / "slot.sav";
    TestFiles::writeText(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    if (::geteuid() == 0) {
        if (const std::string why = whyTheOtherUserCannotReach(folder); !why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(::chown(folder.c_str(), OtherUser::kUser, OtherUser::kGroup), 0);
        if (!c.othersFile) {
            ASSERT_EQ(::chown(target.c_str(), OtherUser::kUser, OtherUser::kGroup), 0);
        }
    }
    // The replacement's answer and what the target then holds.
    const std::optional<std::string> answer = OtherUser::runUnprivileged([&] {
        CFileReplacement replacement(target);
        const std::string created = replacement.CreationFailure();
        const std::string committed =
            writeAll(replacement.Descriptor(), "new") ? replacement.Commit() : created;
        return created + "|" + committed + "|" + readText(target);
    });
    if (!answer) GTEST_SKIP() << "root cannot take another user here";
    const std::string held = c.failure.empty() ? "new" : "old";
    EXPECT_EQ(*answer, c.failure + "|" + c.failure + "|" + held);
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"slot.sav"});
}

INSTANTIATE_TEST_SUITE_P(Cases, CFileReplacementAsUser, testing::ValuesIn(kUserCases),
                         [](const testing::TestParamInfo<SUserCase>& info) {
                             return std::string(info.param.name);
                         });

// Root, who may write any file, replaces a read-only one as before.
TEST(CFileReplacement, RootReplacesAReadOnlyFile)
{
    if (::geteuid() != 0) GTEST_SKIP() << "runs as root only";
    const fs::path folder = TestPaths::makeTempDir("replacement-root");
    const fs::path target = folder / "slot.sav";
    TestFiles::writeText(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    CFileReplacement replacement(target);
    ASSERT_TRUE(replacement.IsOpen()) << replacement.CreationFailure();
    ASSERT_TRUE(writeAll(replacement.Descriptor(), "new"));
    EXPECT_EQ(replacement.Commit(), "");
    EXPECT_EQ(readText(target), "new");
}

// Sets the file's inode flags (FS_IMMUTABLE_FL, FS_APPEND_FL, as chattr
// does): 0 or the error number.
int setInodeFlags(const fs::path& path, int flags)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return errno;
    const int error = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0 ? 0 : errno;
    ::close(descriptor);
    return error;
}

// An immutable or append-only file, which no one may write or rename over
// (root neither), is refused when the replacement starts, as a file its user
// may not write, and the old file stays: a write that could only fail at the
// rename never starts.
TEST(CFileReplacement, AnImmutableOrAppendOnlyFileIsRefusedAtTheStart)
{
    const std::pair<const char*, int> flags[] = {{"immutable", FS_IMMUTABLE_FL},
                                                 {"append-only", FS_APPEND_FL}};
    for (const auto& [name, flag] : flags) {
        SCOPED_TRACE(name);
        const fs::path folder = TestPaths::makeTempDir("replacement-immutable");
        const fs::path target = folder / "slot.sav";
        TestFiles::writeText(target, "old");
        if (const int error = setInodeFlags(target, flag); error != 0)
            GTEST_SKIP() << "no file can be made " << name << " here: " << std::strerror(error);
        CFileReplacement replacement(target);
        const std::string created = replacement.CreationFailure();
        const std::string committed = replacement.Commit();
        ASSERT_EQ(setInodeFlags(target, 0), 0);
        EXPECT_FALSE(replacement.IsOpen());
        EXPECT_EQ(created, "Operation not permitted");
        EXPECT_EQ(committed, "Operation not permitted");
        EXPECT_EQ(readText(target), "old");
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"slot.sav"});
        fs::remove_all(folder);
    }
}

// The replacement's answers when it starts and when it is committed.
std::string replaceAnswers(const fs::path& target)
{
    CFileReplacement replacement(target);
    const std::string created = replacement.CreationFailure();
    const std::string committed = writeAll(replacement.Descriptor(), "new") ? replacement.Commit() : created;
    return created + "|" + committed;
}

// What the rename at the end would refuse is refused when the replacement
// starts, with the rename's reason, before a byte is written: a name longer
// than the folder allows. The longest name it allows is replaced.
TEST(CFileReplacement, ANameLongerThanTheFolderAllowsIsRefusedAtTheStart)
{
    const std::pair<std::size_t, std::string> cases[] = {{255, ""}, {256, "File name too long"}};
    for (const auto& [length, failure] : cases) {
        SCOPED_TRACE("name of " + std::to_string(length) + " bytes");
        const fs::path folder = TestPaths::makeTempDir("replacement-name-length");
        const fs::path target = folder / std::string(length, 's');
        EXPECT_EQ(replaceAnswers(target), failure + "|" + failure);
        EXPECT_EQ(namesIn(folder), failure.empty() ? std::set<std::string>{target.filename().string()}
                                                   : std::set<std::string>{});
        if (failure.empty()) {
            EXPECT_EQ(readText(target), "new");
        }
        fs::remove_all(folder);
    }
}

// So is a name in a sticky folder that the user may not take away (another
// user's file, or another user's link though it leads to the user's own
// file). The owner of what is there, the folder's owner and root may
// replace it, and so may anyone in a folder that is not sticky. The target
// keeps what it held and no new file stays.
enum class EWho { Root, OtherUser };
enum class EThere { File, LinkToOwnFile };
constexpr uid_t kRoot = 0;
struct SStickyCase {
    const char* name;
    EWho replacer;
    mode_t folderMode;
    uid_t folderOwner;
    EThere there;
    uid_t thereOwner;
    std::string failure;
};

void PrintTo(const SStickyCase& c, std::ostream* out)
{
    *out << c.name;
}

const SStickyCase kStickyCases[] = {
    {"others_file_in_sticky_folder", EWho::OtherUser, 01777, kRoot, EThere::File, kRoot,
     "Operation not permitted"},
    {"others_link_in_sticky_folder", EWho::OtherUser, 01777, kRoot, EThere::LinkToOwnFile, kRoot,
     "Operation not permitted"},
    {"own_file_in_sticky_folder", EWho::OtherUser, 01777, kRoot, EThere::File, OtherUser::kUser, ""},
    {"others_file_in_own_sticky_folder", EWho::OtherUser, 01777, OtherUser::kUser, EThere::File, kRoot, ""},
    {"others_file_in_folder_not_sticky", EWho::OtherUser, 0777, kRoot, EThere::File, kRoot, ""},
    {"others_file_in_sticky_folder_as_root", EWho::Root, 01777, kRoot, EThere::File, OtherUser::kUser, ""},
};

class CFileReplacementInStickyFolder : public testing::TestWithParam<SStickyCase> {};

TEST_P(CFileReplacementInStickyFolder, WhatTheRenameWouldRefuseIsRefusedAtTheStart)
{
    const SStickyCase& c = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "the cases need root to make other users' files";
    const fs::path folder = TestPaths::makeTempDir("replacement-sticky");
    if (c.replacer == EWho::OtherUser) {
        if (const std::string why = whyTheOtherUserCannotReach(folder); !why.empty()) GTEST_SKIP() << why;
    }
    const fs::path target = folder / "slot.sav";
    const fs::path own = folder / "own.sav";
    if (c.there == EThere::File) {
        TestFiles::writeText(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
        ASSERT_EQ(::chown(target.c_str(), c.thereOwner, c.thereOwner), 0);
    }
    if (c.there == EThere::LinkToOwnFile) {
        TestFiles::writeText(own, "old");
        ASSERT_EQ(::chown(own.c_str(), OtherUser::kUser, OtherUser::kGroup), 0);
        fs::create_symlink(own, target);
        ASSERT_EQ(::lchown(target.c_str(), c.thereOwner, c.thereOwner), 0);
    }
    ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    const std::set<std::string> before = namesIn(folder);
    const std::optional<std::string> answer = c.replacer == EWho::Root
                                                  ? replaceAnswers(target)
                                                  : OtherUser::run([&] { return replaceAnswers(target); });
    if (!answer) GTEST_SKIP() << "no other user can be taken here";
    EXPECT_EQ(*answer, c.failure + "|" + c.failure);
    EXPECT_EQ(readText(target), c.failure.empty() ? "new" : "old");
    EXPECT_EQ(namesIn(folder), before);
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, CFileReplacementInStickyFolder, testing::ValuesIn(kStickyCases),
                         [](const testing::TestParamInfo<SStickyCase>& info) {
                             return std::string(info.param.name);
                         });

mode_t modeOf(const fs::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 07777;
}

mode_t modeOf(int descriptor)
{
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 ? status.st_mode & 07777 : 07777;
}

// The new file is its owner's alone while it is written (narrower still
// where the old file grants its owner less), and takes the permission bits
// of the file it replaces at the commit, whatever the umask; a target that
// is no file yet gets the bits asked less the umask the replacement began
// with. A link at the target is replaced by the file itself and takes the
// bits of the file it pointed to, which stays as it was.
TEST(CFileReplacement, TheReplacedFilesPermissionsAreKept)
{
    struct SCase {
        const char* name;
        mode_t old;  // 0: no file there
        bool linked;
        mode_t expected;
    };
    const SCase cases[] = {
        {"private file", 0600, false, 0600},          {"file shared with the group", 0660, false, 0660},
        {"file readable by all", 0644, false, 0644},  {"new file", 0, false, 0640},
        {"link to a private file", 0600, true, 0600},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = TestPaths::makeTempDir("replacement-mode");
        const fs::path target = folder / "slot.sav";
        const fs::path pointed = folder / "pointed.sav";
        const fs::path old = c.linked ? pointed : target;
        if (c.old != 0) {
            TestFiles::writeText(old, "old");
            ASSERT_EQ(::chmod(old.c_str(), c.old), 0);
        }
        if (c.linked) fs::create_symlink(pointed, target);
        const mode_t mask = ::umask(027);
        CFileReplacement replacement(target, {.permissions = 0666});
        ::umask(mask);
        ASSERT_TRUE(replacement.IsOpen()) << replacement.CreationFailure();
        EXPECT_EQ(modeOf(replacement.Descriptor()), c.expected & 0600);
        ASSERT_TRUE(writeAll(replacement.Descriptor(), "new"));
        ASSERT_EQ(replacement.Commit(), "");
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(readText(target), "new");
        EXPECT_EQ(modeOf(target), c.expected);
        if (c.linked) {
            EXPECT_EQ(readText(pointed), "old");
            EXPECT_EQ(modeOf(pointed), c.old);
        }
        fs::remove_all(folder);
    }
}

// Named after the target with a random part, in its folder; each
// replacement gets a file of its own, empty and its owner's alone.
TEST(CFileReplacement, EachNewFileIsOneOfItsOwnBesideTheTarget)
{
    const fs::path folder = TestPaths::makeTempDir("replacement-names");
    const fs::path target = folder / "system.dat";
    const mode_t mask = ::umask(022);
    CFileReplacement first(target, {.permissions = 0640, .newFile = kNamed});
    CFileReplacement second(target, {.newFile = kNamed});
    ::umask(mask);
    ASSERT_TRUE(first.IsOpen());
    ASSERT_TRUE(second.IsOpen());
    for (const CFileReplacement* replacement : {&first, &second}) {
        EXPECT_EQ(replacement->NewPath().parent_path(), folder);
        EXPECT_TRUE(isNewFileName(replacement->NewPath().filename().string())) << replacement->NewPath();
        EXPECT_EQ(fs::file_size(replacement->NewPath()), 0u);
    }
    EXPECT_NE(first.NewPath(), second.NewPath());
    for (const CFileReplacement* replacement : {&first, &second})
        EXPECT_EQ(fs::status(replacement->NewPath()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(target));
}

// A name too long for a random part beside it is shortened for the new file.
TEST(CFileReplacement, ALongNameIsReplacedToo)
{
    const fs::path folder = TestPaths::makeTempDir("replacement-long");
    const fs::path target = folder / std::string(250, 'a');
    CFileReplacement replacement(target);
    ASSERT_TRUE(replacement.IsOpen()) << replacement.CreationFailure();
    ASSERT_TRUE(writeAll(replacement.Descriptor(), "long"));
    EXPECT_EQ(replacement.Commit(), "");
    EXPECT_EQ(readText(target), "long");
    EXPECT_EQ(namesIn(folder), std::set<std::string>{target.filename().string()});
}

// Only the file made here is removed: a file that took its name since (put
// there by someone else) stays.
TEST(CFileReplacement, AbandoningRemovesOnlyTheFileMadeHere)
{
    const fs::path folder = TestPaths::makeTempDir("replacement-own");
    const fs::path target = folder / "slot.sav";
    fs::path newPath;
    {
        CFileReplacement replacement(target, {.newFile = kNamed});
        ASSERT_TRUE(replacement.IsOpen());
        newPath = replacement.NewPath();
        TestFiles::writeText(folder / "other", "someone else's");
        fs::rename(folder / "other", newPath);
    }
    EXPECT_EQ(readText(newPath), "someone else's");
    EXPECT_FALSE(fs::exists(target));
}

// Withdraw takes back only the file it put in place: a file another writer
// renamed over the target, or made there again once it removed the new one
// (on ext4, which would hand it the new file's inode number were the new
// file not held), is left, and the answer says so.
TEST(CFileReplacement, WithdrawingTakesBackOnlyTheFileItPutInPlace)
{
    enum class EMeanwhile { Nothing, RenamedOver, RemovedAndMadeAgain };
    struct SCase {
        const char* name;
        EMeanwhile meanwhile;
        bool onExt4;
    };
    const SCase cases[] = {
        {"nothing happens", EMeanwhile::Nothing, false},
        {"another file renamed over it", EMeanwhile::RenamedOver, false},
        {"removed and made again by another writer on ext4", EMeanwhile::RemovedAndMadeAgain, true},
    };
    std::string skipped;
    for (const auto kind : {kNamed, kUnnamed}) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", " + c.name);
            const fs::path temporary = TestPaths::makeTempDir("replacement-withdraw");
            std::optional<CExt4Disk> disk;
            if (c.onExt4) {
                disk.emplace(temporary / "ext4");
                if (!disk->mounted()) {
                    skipped = disk->failure();
                    continue;
                }
            }
            const fs::path folder = disk ? disk->folder() : temporary;
            const fs::path target = folder / "moved.dat";
            CFileReplacement replacement(target,
                                         {.newFile = kind, .existing = CFileReplacement::EExisting::Keep});
            ASSERT_EQ(replacement.Write("moved", 5), "");
            ASSERT_EQ(replacement.Commit(), "");
            if (c.meanwhile == EMeanwhile::RenamedOver) {
                TestFiles::writeText(folder / "theirs", "theirs");
                fs::rename(folder / "theirs", target);
            }
            if (c.meanwhile == EMeanwhile::RemovedAndMadeAgain) {
                fs::remove(target);
                TestFiles::writeText(target, "theirs");
            }
            const bool left = c.meanwhile != EMeanwhile::Nothing;
            EXPECT_EQ(replacement.Withdraw(), left ? target.string() + " no longer holds the new file" : "");
            EXPECT_EQ(readText(target), left ? "theirs" : "");
            EXPECT_EQ(namesIn(folder), left ? std::set<std::string>{"moved.dat"} : std::set<std::string>{});
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "the rows on ext4 did not run: " << skipped;
}

// The name of an unfinished removal's private name in the folder, "" when
// none is left there.
std::string nameLeftAside(const fs::path& folder)
{
    for (const std::string& name : namesIn(folder))
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".aside") == 0) return name;
    return {};
}

// Withdraw and the abandon of a named new file leave a file another writer
// renames onto the name right after the look that found the new file
// there, and say so. Where the name is taken again once that file was
// taken aside, that file stays at its private name, which the answer gives.
TEST(CFileReplacement, ACleanUpLeavesAFileRenamedOntoTheNameAsItRemovesIt)
{
    enum class ECleanUp { Withdraw, Abandon };
    for (const ECleanUp cleanUp : {ECleanUp::Withdraw, ECleanUp::Abandon}) {
        for (const bool takenAgain : {false, true}) {
            SCOPED_TRACE(std::string(cleanUp == ECleanUp::Withdraw ? "withdrawn" : "abandoned") +
                         (takenAgain ? ", the name taken again" : ""));
            const fs::path folder = TestPaths::makeTempDir("replacement-meddled");
            const fs::path target = folder / "moved.dat";
            CFileReplacement replacement(target,
                                         {.newFile = kNamed, .existing = CFileReplacement::EExisting::Keep});
            ASSERT_EQ(replacement.Write("moved", 5), "");
            const fs::path newPath = replacement.NewPath();
            if (cleanUp == ECleanUp::Withdraw) {
                ASSERT_EQ(replacement.Commit(), "");
            }
            const fs::path removed = cleanUp == ECleanUp::Withdraw ? target : newPath;
            std::vector<CRemovalMeddler::SMeddling> meddlings = {
                {Platform::EHeldRemovalStep::Looked, "theirs"}};
            if (takenAgain) meddlings.push_back({Platform::EHeldRemovalStep::TakenAside, "third"});
            std::string answer;
            {
                const CRemovalMeddler meddler(removed.filename().string(), meddlings);
                if (cleanUp == ECleanUp::Withdraw) {
                    answer = replacement.Withdraw();
                } else {
                    replacement.Abandon();
                    answer = replacement.LeftBehind();
                }
                EXPECT_EQ(meddler.done(), static_cast<int>(meddlings.size())) << meddler.failure();
            }
            const std::string aside = nameLeftAside(folder);
            EXPECT_EQ(aside.empty(), !takenAgain);
            const std::string keptAs = (folder / aside).string();
            const std::string expected =
                cleanUp == ECleanUp::Withdraw
                    ? target.string() + " no longer holds the new file" +
                          (takenAgain ? "; another file found there is in " + keptAs : "")
                    : (takenAgain
                           ? keptAs + ": another file, found at " + newPath.string() +
                                 " as the new file was removed, and that name was taken again meanwhile"
                           : "");
            EXPECT_EQ(answer, expected);
            EXPECT_EQ(readText(removed), takenAgain ? "third" : "theirs");
            std::set<std::string> names = {removed.filename().string()};
            if (takenAgain) {
                EXPECT_EQ(readText(folder / aside), "theirs");
                names.insert(aside);
            }
            EXPECT_EQ(namesIn(folder), names);
        }
    }
}

// A new file that cannot be made: the reason, and nothing is made or replaced.
TEST(CFileReplacement, ANewFileThatCannotBeMadeSaysWhy)
{
    const fs::path folder = TestPaths::makeTempDir("replacement-missing");
    CFileReplacement replacement(folder / "missing" / "slot.sav");
    EXPECT_FALSE(replacement.IsOpen());
    EXPECT_EQ(replacement.Descriptor(), -1);
    EXPECT_EQ(replacement.DuplicateDescriptor(), -1);
    EXPECT_EQ(replacement.CreationFailure(), "No such file or directory");
    EXPECT_EQ(replacement.Commit(), "No such file or directory");
    EXPECT_TRUE(namesIn(folder).empty());
}

// An unnamed new file has no name until the commit gives it one and renames
// it over the target: nothing lies beside the target meanwhile.
TEST(CFileReplacement, AnUnnamedNewFileLiesBesideNothingUntilTheCommit)
{
    const fs::path folder = TestPaths::makeTempDir("replacement-unnamed");
    if (!Platform::makesUnnamedFiles(folder)) GTEST_SKIP() << kNoUnnamedFiles;
    const fs::path target = folder / "slot.sav";
    TestFiles::writeText(target, "old");
    CFileReplacement replacement(target);
    ASSERT_TRUE(replacement.IsOpen()) << replacement.CreationFailure();
    ASSERT_TRUE(writeAll(replacement.Descriptor(), "new"));
    EXPECT_EQ(replacement.NewPath(), fs::path());
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"slot.sav"});
    EXPECT_EQ(replacement.Commit(), "");
    EXPECT_EQ(readText(target), "new");
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"slot.sav"});
}

// The rename fails once the unnamed new file was given its name (a folder
// with something in it took the target's place after the last look): the
// name given is taken away again, and nothing is left beside the target.
TEST(CFileReplacement, ARenameThatFailsAfterTheNamingLeavesNoName)
{
    const fs::path folder = TestPaths::makeTempDir("replacement-link-rename");
    if (!Platform::makesUnnamedFiles(folder)) GTEST_SKIP() << kNoUnnamedFiles;
    const fs::path target = folder / "slot.sav";
    TestFiles::writeText(target, "old");
    CFileReplacement replacement(target);
    ASSERT_TRUE(replacement.IsOpen()) << replacement.CreationFailure();
    ASSERT_TRUE(writeAll(replacement.Descriptor(), "new"));
    ASSERT_EQ(replacement.Sync(), "");
    ASSERT_EQ(replacement.Check(), "");
    ASSERT_TRUE(fs::remove(target));
    TestFiles::writeText(target / "inside.txt", "kept");
    EXPECT_EQ(replacement.Install(), "Is a directory");
    EXPECT_FALSE(replacement.IsOpen());
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"slot.sav"});
    EXPECT_EQ(readText(target / "inside.txt"), "kept");
}

// Whether a replacement makes its new file unnamed is one answer, which the
// tests take too: without /proc (unmounted in a mount namespace of the
// child's own) no unnamed file could be named, and both say so.
TEST(CFileReplacement, TheUnnamedFileAnswerIsTheReplacementsOwn)
{
    const fs::path folder = TestPaths::makeTempDir("replacement-no-proc");
    if (!Platform::makesUnnamedFiles(folder)) GTEST_SKIP() << kNoUnnamedFiles;
    const std::string answer = GuardedChild::run([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::umount2("/proc", MNT_DETACH) != 0)
            return "no namespace";
        CFileReplacement replacement(folder / "slot.sav");
        if (!replacement.IsOpen()) return replacement.CreationFailure();
        return std::string(Platform::makesUnnamedFiles(folder) ? "unnamed" : "named") + ", " +
               (replacement.NewPath().empty() ? "unnamed" : "named");
    });
    if (answer == "no namespace")
        GTEST_SKIP() << "this process may not unmount /proc in a namespace of its own";
    EXPECT_EQ(answer, "named, named");
}

// A process that may give files away (root) replaces another user's file
// with one that the user still owns, with its group and permission bits:
// the user can read it as before.
TEST(CFileReplacement, TheReplacedFilesOwnerIsKeptByRoot)
{
    if (::geteuid() != 0) GTEST_SKIP() << "runs as root only";
    for (const auto kind : {kNamed, kUnnamed}) {
        SCOPED_TRACE(nameOf(kind));
        const fs::path folder = TestPaths::makeTempDir("replacement-owner");
        const fs::path target = folder / "archive.npk";
        TestFiles::writeText(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        if (::chown(target.c_str(), OtherUser::kUser, OtherUser::kGroup) != 0)
            GTEST_SKIP() << "this process may not give files away";
        CFileReplacement replacement(target, {.newFile = kind});
        ASSERT_TRUE(replacement.IsOpen()) << replacement.CreationFailure();
        ASSERT_TRUE(writeAll(replacement.Descriptor(), "new"));
        ASSERT_EQ(replacement.Commit(), "");
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, OtherUser::kUser);
        EXPECT_EQ(status.st_gid, OtherUser::kGroup);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        if (const std::string why = whyTheOtherUserCannotReach(folder); !why.empty()) GTEST_SKIP() << why;
        const std::optional<std::string> read = OtherUser::run([&] { return readText(target); });
        if (!read) GTEST_SKIP() << "no other user can be taken here to read the file";
        EXPECT_EQ(*read, "new");
        fs::remove_all(folder);
    }
}

// While its contents come in, the named new file is its owner's alone,
// whatever the umask and whatever the old file grants: another user can
// neither read what is being written nor keep a descriptor to write through
// into what becomes the file.
TEST(CFileReplacement, NoOtherUserOpensTheNamedNewFile)
{
    if (::geteuid() != 0) GTEST_SKIP() << "another user is taken by root only";
    struct SCase {
        const char* name;
        mode_t old;  // 0: no file there
    };
    const SCase cases[] = {
        {"private file", 0600},
        {"file readable by all", 0644},
        {"file writable by all", 0666},
        {"new file", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = TestPaths::makeTempDir("replacement-private");
        if (const std::string why = whyTheOtherUserCannotReach(folder); !why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        const fs::path target = folder / "slot.sav";
        if (c.old != 0) {
            TestFiles::writeText(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), c.old), 0);
        }
        const mode_t mask = ::umask(0);
        CFileReplacement replacement(target, {.newFile = kNamed});
        ::umask(mask);
        ASSERT_TRUE(replacement.IsOpen()) << replacement.CreationFailure();
        ASSERT_TRUE(writeAll(replacement.Descriptor(), "new"));
        const std::optional<std::string> opened = OtherUser::run([&] {
            std::string said;
            for (const int access : {O_RDONLY, O_WRONLY}) {
                const int descriptor = ::open(replacement.NewPath().c_str(), access | O_CLOEXEC);
                said += descriptor >= 0 ? "opened" : std::strerror(errno);
                said += "|";
                if (descriptor >= 0) ::close(descriptor);
            }
            return said;
        });
        if (!opened) GTEST_SKIP() << "root cannot take another user here";
        EXPECT_EQ(*opened, "Permission denied|Permission denied|");
        ASSERT_EQ(replacement.Commit(), "");
        EXPECT_EQ(readText(target), "new");
        EXPECT_EQ(modeOf(target), c.old != 0 ? c.old : 0666u);
        fs::remove_all(folder);
    }
}

// A process that may give files away but not act on others' files
// (CAP_CHOWN alone) sets the old file's bits while the new file is still
// its own, then gives it to the old file's owner: another user's
// group-writable file stays group-writable, and no wider.
TEST(CFileReplacement, AProcessThatMayOnlyGiveFilesAwayKeepsTheOldBits)
{
    if (::geteuid() != 0) GTEST_SKIP() << "runs as root only";
    for (const auto kind : {kNamed, kUnnamed}) {
        SCOPED_TRACE(nameOf(kind));
        const fs::path folder = TestPaths::makeTempDir("replacement-chown-only");
        const fs::path target = folder / "shared.dat";
        TestFiles::writeText(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), 0660), 0);
        ASSERT_EQ(::chown(target.c_str(), OtherUser::kUser, 0), 0);
        const mode_t mask = ::umask(022);
        const std::optional<std::string> answer = OtherUser::runAsRootHoldingOnly(CAP_CHOWN, [&] {
            CFileReplacement replacement(target, {.newFile = kind});
            const std::string created = replacement.CreationFailure();
            const std::string committed =
                writeAll(replacement.Descriptor(), "new") ? replacement.Commit() : created;
            return created + "|" + committed;
        });
        ::umask(mask);
        if (!answer) GTEST_SKIP() << "this process may not drop its capabilities";
        EXPECT_EQ(*answer, "|");
        EXPECT_EQ(readText(target), "new");
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, OtherUser::kUser);
        EXPECT_EQ(status.st_gid, 0u);
        EXPECT_EQ(status.st_mode & 07777, 0660u);
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"shared.dat"});
        fs::remove_all(folder);
    }
}

// A user who is no root replaces their own file shared with a group: the
// new file keeps that group and its bits where the user belongs to it, as
// the old one did. A group the user is not in cannot be given: the file is
// the user's group's, whose members were others to the old file (or in its
// group), and the old group's members become others, so neither its group
// bits nor its other bits grant anything that the old file's group and
// other bits did not both grant.
TEST(CFileReplacement, ItsOwnerKeepsTheOldFilesGroupWhereItBelongsToIt)
{
    if (::geteuid() != 0) GTEST_SKIP() << "another user is taken by root only";
    constexpr gid_t kSecondGroup = 65533;
    constexpr gid_t kForeignGroup = 65532;
    struct SCase {
        const char* name;
        gid_t old;
        mode_t oldMode;
        gid_t expected;
        mode_t expectedMode;
    };
    const SCase cases[] = {
        {"a second group of the user's", kSecondGroup, 0640, kSecondGroup, 0640},
        {"a second group of the user's, writable by it", kSecondGroup, 0664, kSecondGroup, 0664},
        {"a group the user is not in", kForeignGroup, 0640, OtherUser::kGroup, 0600},
        {"a group the user is not in, others reading", kForeignGroup, 0664, OtherUser::kGroup, 0644},
        {"a group the user is not in, kept out", kForeignGroup, 0606, OtherUser::kGroup, 0600},
        {"a group the user is not in, kept out of reading", kForeignGroup, 0604, OtherUser::kGroup, 0600},
    };
    for (const auto kind : {kNamed, kUnnamed}) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", " + c.name);
            const fs::path folder = TestPaths::makeTempDir("replacement-group");
            if (const std::string why = whyTheOtherUserCannotReach(folder); !why.empty()) GTEST_SKIP() << why;
            ASSERT_EQ(::chown(folder.c_str(), OtherUser::kUser, OtherUser::kGroup), 0);
            const fs::path target = folder / "notes.txt";
            TestFiles::writeText(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), c.oldMode), 0);
            ASSERT_EQ(::chown(target.c_str(), OtherUser::kUser, c.old), 0);
            const std::optional<std::string> answer = OtherUser::run(
                [&] {
                    CFileReplacement replacement(target, {.newFile = kind});
                    const std::string created = replacement.CreationFailure();
                    const std::string committed =
                        writeAll(replacement.Descriptor(), "new") ? replacement.Commit() : created;
                    return created + "|" + committed;
                },
                {kSecondGroup});
            if (!answer) GTEST_SKIP() << "root cannot take another user here";
            EXPECT_EQ(*answer, "|");
            struct stat status {};
            ASSERT_EQ(::stat(target.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, OtherUser::kUser);
            EXPECT_EQ(status.st_gid, c.expected);
            EXPECT_EQ(status.st_mode & 07777, c.expectedMode);
            fs::remove_all(folder);
        }
    }
}

// Writes `text` to the file at path: whether it was all written.
bool writeSmallFile(const std::string& path, const std::string& text)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool written = writeAll(descriptor, text);
    ::close(descriptor);
    return written;
}

// Enters a user namespace of its own, as a rootless container runs, in which
// this process's user and group are root and no other id exists: whether it
// could.
bool enterUserNamespaceAsRoot()
{
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    return ::unshare(CLONE_NEWUSER) == 0 && writeSmallFile("/proc/self/setgroups", "deny") &&
           writeSmallFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") &&
           writeSmallFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1");
}

// In a user namespace the process may give files away (it holds CAP_CHOWN
// there), but not to a group that has no id there: such a group counts as
// one that cannot be kept, and the save goes through with the bits narrowed
// as for a writer outside the old group. The process's own group is kept.
TEST(CFileReplacement, AGroupWithoutAnIdInAUserNamespaceIsNotKept)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a file of another group needs root to make";
    constexpr gid_t kUnmappedGroup = 65532;
    struct SCase {
        const char* name;
        gid_t group;
        mode_t mode;
        mode_t expectedMode;
    };
    const SCase cases[] = {
        {"a group without an id there", kUnmappedGroup, 0640, 0600},
        {"a group without an id there, others reading", kUnmappedGroup, 0664, 0644},
        {"the process's own group", 0, 0640, 0640},
    };
    for (const auto kind : {kNamed, kUnnamed}) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", " + c.name);
            const fs::path folder = TestPaths::makeTempDir("replacement-user-namespace");
            const fs::path target = folder / "slot.sav";
            TestFiles::writeText(target, "old");
            ASSERT_EQ(::chown(target.c_str(), 0, c.group), 0);
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
            const std::string answer = GuardedChild::run([&]() -> std::string {
                if (!enterUserNamespaceAsRoot()) return "no namespace";
                CFileReplacement replacement(target, {.newFile = kind});
                const std::string created = replacement.CreationFailure();
                return created + "|" +
                       (writeAll(replacement.Descriptor(), "new") ? replacement.Commit() : created);
            });
            if (answer == "no namespace") GTEST_SKIP() << "user namespaces are not open to this process here";
            EXPECT_EQ(answer, "|");
            EXPECT_EQ(readText(target), "new");
            struct stat status {};
            ASSERT_EQ(::stat(target.c_str(), &status), 0);
            EXPECT_EQ(status.st_gid, c.group == kUnmappedGroup ? 0u : c.group);
            EXPECT_EQ(status.st_mode & 07777, c.expectedMode);
            fs::remove_all(folder);
        }
    }
}

constexpr const char* kNoAccessLists = "the test folder's file system keeps no access lists";
constexpr const char* kNoAttributes = "the test folder's file system keeps no attributes of users";

// A file capability (security.capability, version 2) that lets the file's
// program bind low ports: only root may give one.
std::string fileCapability()
{
    vfs_cap_data capability{};
    capability.magic_etc = VFS_CAP_REVISION_2;
    capability.data[0].permitted = 1u << CAP_NET_BIND_SERVICE;
    return std::string(reinterpret_cast<const char*>(&capability), sizeof capability);
}

// The old file's access list is the new file's too, set with its bits, and
// what its users noted on it (its attributes of the user namespace, and
// only those: a trusted attribute and a file capability are the system's,
// and stay behind). Where its writer, its owner, is not in its group, the
// new file is in the writer's group: others, who were the old group's
// members, get no more than those, the group's entry no more than others
// or any named group got, and the mask no more than others; what named
// users were kept out of stays so.
TEST(CFileReplacement, WhatTheOldFileGrantsAndNotesIsKept)
{
    constexpr gid_t kForeignGroup = 65532;
    enum class EWriter { Root, OwnerOutsideTheGroup };
    using SNotes = std::vector<std::pair<std::string, std::optional<std::string>>>;
    struct SCase {
        const char* name;
        EWriter writer;
        mode_t mode;
        const char* list;  // "": none beyond the bits
        SNotes notes;      // set on the old file, each with its value
        const char* expectedList;
        mode_t expectedMode;
        SNotes expectedNotes;  // nothing: the attribute is not on the new file
    };
    const std::string capability = fileCapability();
    const SCase cases[] = {
        {"an entry keeping a user out",
         EWriter::Root,
         0644,
         "u::rw-,u:65534:---,g::r--,m::r--,o::r--",
         {},
         "u::rw-,u:65534:---,g::r--,m::r--,o::r--",
         0644,
         {}},
        {"a note of the user's",
         EWriter::Root,
         0644,
         "",
         {{"user.note", "the player's own"}},
         "",
         0644,
         {{"user.note", "the player's own"}}},
        {"only the users' notes",
         EWriter::Root,
         0755,
         "",
         {{"user.note", "the player's own"},
          {"trusted.note", "the system's"},
          {"security.capability", capability}},
         "",
         0755,
         {{"user.note", "the player's own"},
          {"trusted.note", std::nullopt},
          {"security.capability", std::nullopt}}},
        {"an entry keeping a user out, the group not kept",
         EWriter::OwnerOutsideTheGroup,
         0644,
         "u::rw-,u:65533:---,g::r--,m::r--,o::r--",
         {},
         "u::rw-,u:65533:---,g::r--,m::r--,o::r--",
         0644,
         {}},
        {"a named group kept out, the group not kept",
         EWriter::OwnerOutsideTheGroup,
         0644,
         "u::rw-,g::r--,g:65531:---,m::r--,o::r--",
         {},
         "u::rw-,g::---,g:65531:---,m::r--,o::r--",
         0644,
         {}},
        {"others reading and writing, the group kept out, the group not kept",
         EWriter::OwnerOutsideTheGroup,
         0666,
         "u::rw-,u:65533:rw-,g::---,m::rw-,o::rw-",
         {},
         "u::rw-,u:65533:rw-,g::---,m::rw-,o::---",
         0660,
         {}},
    };
    std::string skipped;
    for (const auto kind : {kNamed, kUnnamed}) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", " + c.name);
            const fs::path folder = TestPaths::makeTempDir("replacement-grants");
            const fs::path target = folder / "slot.sav";
            TestFiles::writeText(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
            const bool asOwner = c.writer == EWriter::OwnerOutsideTheGroup;
            if (asOwner && (::geteuid() != 0 || !whyTheOtherUserCannotReach(folder).empty())) {
                skipped = "the rows of a writer outside the group need root to take another user";
                continue;
            }
            const int listed = *c.list ? AccessLists::set(target, c.list) : 0;
            if (listed == EOPNOTSUPP) GTEST_SKIP() << kNoAccessLists;
            ASSERT_EQ(listed, 0) << std::strerror(listed);
            bool noted = true;
            for (const auto& [name, value] : c.notes) {
                const int set = AccessLists::setAttribute(target, name, *value);
                if (set == EOPNOTSUPP || set == EPERM) noted = false;
                ASSERT_TRUE(set == 0 || !noted) << name << ": " << std::strerror(set);
            }
            if (!noted) {
                skipped = "the test folder's file system keeps no such attributes, or they need root";
                continue;
            }
            if (asOwner) {
                ASSERT_EQ(::chown(folder.c_str(), OtherUser::kUser, OtherUser::kGroup), 0);
                ASSERT_EQ(::chown(target.c_str(), OtherUser::kUser, kForeignGroup), 0);
            }
            const auto replace = [&] {
                CFileReplacement replacement(target, {.newFile = kind});
                const std::string created = replacement.CreationFailure();
                return created + "|" +
                       (writeAll(replacement.Descriptor(), "new") ? replacement.Commit() : created);
            };
            const std::optional<std::string> answer = asOwner ? OtherUser::run(replace) : replace();
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(*answer, "|");
            EXPECT_EQ(readText(target), "new");
            EXPECT_EQ(AccessLists::of(target), c.expectedList);
            EXPECT_EQ(modeOf(target), c.expectedMode);
            struct stat status {};
            ASSERT_EQ(::stat(target.c_str(), &status), 0);
            EXPECT_EQ(status.st_gid, asOwner ? OtherUser::kGroup : ::getegid());
            for (const auto& [name, value] : c.expectedNotes)
                EXPECT_EQ(AccessLists::attributeOf(target, name), value) << name;
            fs::remove_all(folder);
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// An old file's access list that cannot be read (an I/O error) fails the
// replacement, and the old file stays: a list that keeps someone out is
// never taken for none. Only a file system that keeps no lists has none.
// The file system's answer is stood in for.
class CFileReplacementListUnread : public testing::Test {
protected:
    void SetUp() override
    {
        m_saved = std::exchange(Platform::FileAccessCopy::readAccessList, answerAsTheFileSystem);
    }
    void TearDown() override { Platform::FileAccessCopy::readAccessList = m_saved; }

    static int answerAsTheFileSystem(int /*descriptor*/, Platform::CAccessList& list)
    {
        list = Platform::CAccessList();
        return s_error == EOPNOTSUPP ? 0 : s_error;
    }

    static inline int s_error = 0;

private:
    Platform::FileAccessCopy::ListReader m_saved = nullptr;
};

TEST_F(CFileReplacementListUnread, OnlyAFileSystemWithoutListsHasNone)
{
    struct SCase {
        const char* name;
        int error;
        const char* failure;
    };
    const SCase cases[] = {
        {"an I/O error", EIO, "cannot read the old file's access list: Input/output error"},
        {"no memory", ENOMEM, "cannot read the old file's access list: Cannot allocate memory"},
        {"a file system without lists", EOPNOTSUPP, ""},
    };
    for (const auto kind : {kNamed, kUnnamed}) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", " + c.name);
            s_error = c.error;
            const fs::path folder = TestPaths::makeTempDir("replacement-list-unread");
            const fs::path target = folder / "slot.sav";
            TestFiles::writeText(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
            CFileReplacement replacement(target, {.newFile = kind});
            ASSERT_TRUE(replacement.IsOpen()) << replacement.CreationFailure();
            ASSERT_TRUE(writeAll(replacement.Descriptor(), "new"));
            EXPECT_EQ(replacement.Commit(), c.failure);
            const bool taken = std::string(c.failure).empty();
            EXPECT_EQ(readText(target), taken ? "new" : "old");
            EXPECT_EQ(modeOf(target), 0640u);
            EXPECT_EQ(namesIn(folder), std::set<std::string>{"slot.sav"});
            fs::remove_all(folder);
        }
    }
}

// What `user`, in a group of its own and no other, may do with the file:
// "r" and "w" for an open to read and to write that succeeds, "-" for one
// refused; nothing where this process cannot take the user (no root).
std::optional<std::string> accessOf(const fs::path& file, uid_t user)
{
    if (::geteuid() != 0) return std::nullopt;
    const std::string said = GuardedChild::run([&]() -> std::string {
        const gid_t group = static_cast<gid_t>(user);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setresuid(user, user, user) != 0)
            return "no switch";
        std::string may;
        for (const auto& [access, letter] : {std::pair{O_RDONLY, "r"}, std::pair{O_WRONLY, "w"}}) {
            const int descriptor = ::open(file.c_str(), access | O_CLOEXEC);
            may += descriptor >= 0 ? letter : "-";
            if (descriptor >= 0) ::close(descriptor);
        }
        return may;
    });
    if (said == "no switch") return std::nullopt;
    return said;
}

// A folder's default access list, which lets one other user read and
// write and keeps everyone else out, reaches a new file made there as the
// system gives it to any program's new file: masked by the bits asked, and
// not by the umask, so that the named user may still read and write, and
// no one else may read, under a wide umask or a narrow one. It does not
// reach a file that replaces one without an access list: that grants what
// the old file's bits did, and no one else.
TEST(CFileReplacement, AFoldersDefaultAccessListReachesANewFileAsTheSystemGivesIt)
{
    constexpr uid_t kNamedUser = OtherUser::kUser;
    constexpr uid_t kAnyoneElse = 65533;
    struct SCase {
        const char* name;
        bool replaces;
        mode_t umask;
    };
    const SCase cases[] = {
        {"a file replaced", true, 022},
        {"a new file, a wide umask", false, 022},
        {"a new file, a narrow umask", false, 077},
    };
    for (const auto kind : {kNamed, kUnnamed}) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", " + c.name);
            const fs::path folder = TestPaths::makeTempDir("replacement-default-list");
            ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
            const fs::path target = folder / "slot.sav";
            const fs::path madeBySystem = folder / "touched";
            if (c.replaces) {
                TestFiles::writeText(target, "old");
                ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
            }
            const int set = AccessLists::set(folder, "u::rwx,u:65534:rw-,g::---,m::rw-,o::---", true);
            if (set == EOPNOTSUPP) GTEST_SKIP() << "the test folder's file system keeps no access lists";
            ASSERT_EQ(set, 0) << std::strerror(set);
            const mode_t mask = ::umask(c.umask);
            CFileReplacement replacement(target, {.newFile = kind});
            const int touched = ::open(madeBySystem.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            ::umask(mask);
            ASSERT_GE(touched, 0) << std::strerror(errno);
            ::close(touched);
            ASSERT_TRUE(replacement.IsOpen()) << replacement.CreationFailure();
            ASSERT_TRUE(writeAll(replacement.Descriptor(), "new"));
            ASSERT_EQ(replacement.Commit(), "");
            EXPECT_EQ(readText(target), "new");
            if (c.replaces) {
                EXPECT_EQ(AccessLists::of(target), "");
                EXPECT_EQ(modeOf(target), 0600u);
                fs::remove_all(folder);
                continue;
            }
            EXPECT_EQ(AccessLists::of(target), AccessLists::of(madeBySystem));
            EXPECT_EQ(modeOf(target), modeOf(madeBySystem));
            if (whyTheOtherUserCannotReach(folder).empty()) {
                EXPECT_EQ(accessOf(target, kNamedUser).value_or("rw"), "rw");
                EXPECT_EQ(accessOf(target, kAnyoneElse).value_or("--"), "--");
            }
            fs::remove_all(folder);
        }
    }
}

// A file system that keeps no permission bits of a file's own (FAT and
// the like, where every file carries the mount's one mode) refuses them
// (ENOSYS, EOPNOTSUPP, EPERM) or takes them without effect: the mode it
// gives is kept where it grants no more than the old file did, and by a
// new file always; a wider one, or any other refusal, fails the
// replacement and the old file stays. The file system's answer is stood in
// for: it gives the mount's mode.
class CFileReplacementWithoutBits : public testing::Test {
protected:
    void SetUp() override { m_saved = std::exchange(Platform::FileAccessCopy::setMode, answerAsTheMount); }
    void TearDown() override { Platform::FileAccessCopy::setMode = m_saved; }

    static int answerAsTheMount(int descriptor, mode_t /*asked*/)
    {
        if (::fchmod(descriptor, s_mountMode) != 0) return -1;
        if (s_refusal == 0) return 0;
        errno = s_refusal;
        return -1;
    }

    static inline mode_t s_mountMode = 0;
    static inline int s_refusal = 0;  // 0: the bits are taken without effect

private:
    Platform::FileAccessCopy::ModeSetter m_saved = nullptr;
};

TEST_F(CFileReplacementWithoutBits, TheFileSystemsModeIsKeptWhereItGrantsNoMore)
{
    struct SCase {
        const char* name;
        mode_t old;  // 0: no file there
        int refusal;
        mode_t mountMode;
        const char* failure;
    };
    const SCase cases[] = {
        {"a new file, the bits refused", 0, ENOSYS, 0755, ""},
        {"a new file, the bits without effect", 0, 0, 0777, ""},
        {"a narrower mode, the bits refused", 0775, EOPNOTSUPP, 0755, ""},
        {"a narrower mode, the bits not permitted", 0664, EPERM, 0644, ""},
        {"a wider mode, the bits refused", 0644, ENOSYS, 0777,
         "cannot set the new file's permissions: Function not implemented"},
        {"a wider mode, the bits without effect", 0644, 0, 0777,
         "the new file would grant more than the old one"},
        {"a narrower mode, another refusal", 0644, EIO, 0600,
         "cannot set the new file's permissions: Input/output error"},
    };
    for (const auto kind : {kNamed, kUnnamed}) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", " + c.name);
            s_mountMode = c.mountMode;
            s_refusal = c.refusal;
            const fs::path folder = TestPaths::makeTempDir("replacement-without-bits");
            const fs::path target = folder / "slot.sav";
            if (c.old != 0) {
                TestFiles::writeText(target, "old");
                ASSERT_EQ(::chmod(target.c_str(), c.old), 0);
            }
            const mode_t mask = ::umask(022);
            CFileReplacement replacement(target, {.newFile = kind});
            ::umask(mask);
            ASSERT_TRUE(replacement.IsOpen()) << replacement.CreationFailure();
            ASSERT_TRUE(writeAll(replacement.Descriptor(), "new"));
            EXPECT_EQ(replacement.Commit(), c.failure);
            const bool taken = std::string(c.failure).empty();
            EXPECT_EQ(readText(target), taken ? "new" : "old");
            EXPECT_EQ(modeOf(target), taken ? c.mountMode : c.old);
            EXPECT_EQ(namesIn(folder), std::set<std::string>{"slot.sav"});
            fs::remove_all(folder);
        }
    }
}

// A replacement that keeps what is at the target takes the target's name
// only while it is free: a file that appears there at any step, while the
// new file is written, while it is synced, or after the last look at the
// target, right before it takes the name, is kept, the replacement says
// the target exists, and nothing is left beside it.
TEST(CFileReplacement, KeepingWhatIsThereNeverReplacesAFileThatAppeared)
{
    enum class EAppears { Never, AtTheStart, WhileSynced, AfterTheLastLook };
    struct SCase {
        const char* name;
        EAppears appears;
    };
    const SCase cases[] = {
        {"nothing appears", EAppears::Never},
        {"there at the start", EAppears::AtTheStart},
        {"appears while synced", EAppears::WhileSynced},
        {"appears after the last look", EAppears::AfterTheLastLook},
    };
    for (const auto kind : {kNamed, kUnnamed}) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", " + c.name);
            const fs::path folder = TestPaths::makeTempDir("replacement-keep");
            const fs::path target = folder / "copy.dat";
            const auto appear = [&] { TestFiles::writeText(target, "theirs"); };
            if (c.appears == EAppears::AtTheStart) appear();
            CFileReplacement replacement(target,
                                         {.newFile = kind, .existing = CFileReplacement::EExisting::Keep});
            if (c.appears == EAppears::WhileSynced) replacement.SetSyncedHook(appear);
            std::string failure = replacement.CreationFailure();
            if (failure.empty()) failure = replacement.Write("copied", 6);
            if (failure.empty()) failure = replacement.Sync();
            if (failure.empty()) failure = replacement.Check();
            if (failure.empty() && c.appears == EAppears::AfterTheLastLook) appear();
            if (failure.empty()) failure = replacement.Install();
            const bool kept = c.appears != EAppears::Never;
            EXPECT_EQ(failure, kept ? target.string() + " exists" : "");
            EXPECT_EQ(readText(target), kept ? "theirs" : "copied");
            EXPECT_EQ(namesIn(folder), std::set<std::string>{"copy.dat"});
            fs::remove_all(folder);
        }
    }
}

// A replacement that refuses a symbolic link at its target refuses one
// there at the start, one planted before the sync (where the bits would be
// read through it) and one planted after it, up to the last look: the link
// and the file it points to are left as they were, and nothing is left
// beside them.
TEST(CFileReplacement, ALinkAtTheTargetIsRefusedUpToTheLastLookWhereAsked)
{
    enum class EPlanted { AtTheStart, BeforeTheSync, WhileSynced };
    struct SCase {
        const char* name;
        EPlanted planted;
    };
    const SCase cases[] = {
        {"there at the start", EPlanted::AtTheStart},
        {"planted before the sync", EPlanted::BeforeTheSync},
        {"planted while synced", EPlanted::WhileSynced},
    };
    for (const auto kind : {kNamed, kUnnamed}) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", " + c.name);
            const fs::path folder = TestPaths::makeTempDir("replacement-link");
            const fs::path target = folder / "entry.bin";
            const fs::path victim = TestPaths::makeTempDir("replacement-link-victim") / "victim";
            TestFiles::writeText(victim, "victim's");
            ASSERT_EQ(::chmod(victim.c_str(), 0604), 0);
            const auto plant = [&] { fs::create_symlink(victim, target); };
            if (c.planted == EPlanted::AtTheStart) plant();
            CFileReplacement replacement(target, {.newFile = kind, .refusesSymbolicLink = true});
            if (c.planted == EPlanted::WhileSynced) replacement.SetSyncedHook(plant);
            std::string failure = replacement.CreationFailure();
            if (failure.empty()) failure = replacement.Write("entry", 5);
            if (failure.empty() && c.planted == EPlanted::BeforeTheSync) plant();
            if (failure.empty()) failure = replacement.Commit();
            EXPECT_EQ(failure, target.string() + " is a symbolic link");
            EXPECT_TRUE(replacement.RefusedSymbolicLink());
            EXPECT_EQ(fs::read_symlink(target), victim);
            EXPECT_EQ(readText(victim), "victim's");
            struct stat status {};
            ASSERT_EQ(::stat(victim.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0604u);
            EXPECT_EQ(namesIn(folder), std::set<std::string>{"entry.bin"});
            fs::remove_all(folder);
            fs::remove_all(victim.parent_path());
        }
    }
}

// Every step works in the target's folder as it was found when the
// replacement began, whether it was given by its path or by a descriptor:
// a folder on the way swapped for a link to elsewhere before the new file
// takes its name sends nothing there, and the file lands where it began.
TEST(CFileReplacement, AFolderSwappedForALinkMidwaySendsNothingThroughIt)
{
    for (const auto kind : {kNamed, kUnnamed}) {
        for (const bool byDescriptor : {false, true}) {
            SCOPED_TRACE(std::string(nameOf(kind)) + (byDescriptor ? ", by descriptor" : ", by path"));
            const fs::path folder = TestPaths::makeTempDir("replacement-swapped");
            const fs::path entries = folder / "entries";
            const fs::path elsewhere = folder / "elsewhere";
            fs::create_directory(entries);
            fs::create_directory(elsewhere);
            const fs::path target = entries / "entry.bin";
            std::optional<CFileReplacement> replacement;
            if (byDescriptor) {
                const int descriptor = ::open(entries.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ASSERT_GE(descriptor, 0);
                replacement.emplace(descriptor, target, CFileReplacement::SOptions{.newFile = kind});
                ::close(descriptor);
            } else {
                replacement.emplace(target, CFileReplacement::SOptions{.newFile = kind});
            }
            ASSERT_TRUE(replacement->IsOpen()) << replacement->CreationFailure();
            ASSERT_EQ(replacement->Write("entry", 5), "");
            replacement->SetSyncedHook([&] {
                fs::rename(entries, folder / "moved");
                fs::create_directory_symlink(elsewhere, entries);
            });
            EXPECT_EQ(replacement->Commit(), "");
            EXPECT_TRUE(fs::is_empty(elsewhere));
            EXPECT_EQ(readText(folder / "moved" / "entry.bin"), "entry");
            EXPECT_EQ(namesIn(folder / "moved"), std::set<std::string>{"entry.bin"});
            replacement.reset();
            fs::remove_all(folder);
        }
    }
}

// A writer killed while it writes: by any signal whose default action ends
// a process (faults, SIGKILL and SIGSTOP aside) once it installed the tools'
// handlers; by a second stop signal once it installed the game's (the first
// asks the game to close), or by one of the other ending signals; or by
// SIGKILL while its new file has no name. The old file is whole, nothing
// lies beside it, and the writer ended by the signal (a shell loop that
// runs it sees that and stops too). A signal the writer was started to
// ignore is ignored: the next one ends it.
struct SKillCase {
    std::string name;
    int signal;
    CFileReplacement::ENewFile kind;
    bool game = false;
    int ignoredAtStart = 0;  // ignored before the handlers are installed, and sent first
    int morePages = 0;       // new files of more targets held open beside it
};

void PrintTo(const SKillCase& c, std::ostream* out)
{
    *out << c.name;
}

// The signals the tools end by through their clean-up, by name.
std::vector<std::pair<std::string, int>> toolEndingSignals()
{
    return {{"sigint", SIGINT},       {"sigterm", SIGTERM}, {"sighup", SIGHUP},     {"sigquit", SIGQUIT},
            {"sigusr1", SIGUSR1},     {"sigusr2", SIGUSR2}, {"sigalrm", SIGALRM},   {"sigpipe", SIGPIPE},
            {"sigvtalrm", SIGVTALRM}, {"sigprof", SIGPROF}, {"sigxcpu", SIGXCPU},   {"sigio", SIGIO},
            {"sigstkflt", SIGSTKFLT}, {"sigpwr", SIGPWR},   {"sigrtmin", SIGRTMIN}, {"sigrtmax", SIGRTMAX}};
}

bool isCloseRequest(int signal)
{
    return signal == SIGINT || signal == SIGTERM || signal == SIGHUP;
}

std::vector<SKillCase> killCases()
{
    std::vector<SKillCase> cases;
    for (const auto& [name, signal] : toolEndingSignals()) cases.push_back({name + "_named", signal, kNamed});
    for (const auto& [name, signal] : toolEndingSignals()) {
        // The game ignores SIGPIPE: a closed standard error never ends it.
        if (signal == SIGPIPE) continue;
        cases.push_back(
            {"game_" + name + (isCloseRequest(signal) ? "_twice" : "") + "_named", signal, kNamed, true});
    }
    cases.push_back({"sigint_unnamed", SIGINT, kUnnamed});
    cases.push_back({"sigkill_unnamed", SIGKILL, kUnnamed});
    cases.push_back({"sigterm_after_ignored_sigusr1_named", SIGTERM, kNamed, false, SIGUSR1});
    cases.push_back({"game_sigterm_twice_after_ignored_sigquit_named", SIGTERM, kNamed, true, SIGQUIT});
    // More outputs at once than the font baker's most (256 pages and their table).
    cases.push_back({"sigterm_with_300_more_named", SIGTERM, kNamed, false, 0, 300});
    return cases;
}

// Reaps the child; a game's close request is sent again every 100 ms until
// it has ended (the first is taken as the close request, and two sent close
// together may merge into one), within a deadline. -1 when it did not end.
int waitSendingAgain(pid_t child, int signal, bool again)
{
    const auto deadline = std::chrono::steady_clock::now() + TestGuard::kHangGuard;
    for (;;) {
        int status = 0;
        const pid_t reaped = ::waitpid(child, &status, WNOHANG);
        if (reaped == child) return status;
        if (reaped < 0 || std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (again) ::kill(child, signal);
    }
}

class CFileReplacementKilled : public testing::TestWithParam<SKillCase> {};

TEST_P(CFileReplacementKilled, LeavesTheOldFileAndNothingBesideIt)
{
    const SKillCase& c = GetParam();
    const fs::path folder = TestPaths::makeTempDir("replacement-killed");
    if (c.kind == kUnnamed && !Platform::makesUnnamedFiles(folder)) GTEST_SKIP() << kNoUnnamedFiles;
    const fs::path target = folder / "archive.npk";
    TestFiles::writeText(target, "old");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ThreadSignals::startAsAProgram();
        if (c.ignoredAtStart != 0) std::signal(c.ignoredAtStart, SIG_IGN);
        c.game ? Platform::InstallStopSignals() : Platform::InstallToolSignals();
        ::alarm(TestGuard::kHangGuardSeconds);  // a child that is never killed ends by SIGALRM
        CFileReplacement replacement(target, {.newFile = c.kind});
        const std::string part(1 << 16, 'n');
        if (!replacement.Write(part.data(), part.size()).empty()) ::_exit(2);
        std::vector<std::unique_ptr<CFileReplacement>> pages;
        for (int page = 0; page < c.morePages; ++page) {
            pages.push_back(
                std::make_unique<CFileReplacement>(folder / ("page" + std::to_string(page) + ".png"),
                                                   CFileReplacement::SOptions{.newFile = c.kind}));
            if (!pages.back()->IsOpen()) ::_exit(3);
        }
        ::close(ready[1]);  // the parent sees the writer midway
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char none = 0;
    EXPECT_EQ(::read(ready[0], &none, 1), 0);
    ::close(ready[0]);
    // The kind of new file asked for is there, or not, beside the target.
    EXPECT_EQ(namesIn(folder).size(), (c.kind == kNamed ? 2u : 1u) + c.morePages);
    if (c.ignoredAtStart != 0) {
        ASSERT_EQ(::kill(child, c.ignoredAtStart), 0);
    }
    ASSERT_EQ(::kill(child, c.signal), 0);
    const int status = waitSendingAgain(child, c.signal, c.game && isCloseRequest(c.signal));
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    EXPECT_EQ(readText(target), "old");
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"archive.npk"});
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, CFileReplacementKilled, testing::ValuesIn(killCases()),
                         [](const testing::TestParamInfo<SKillCase>& info) { return info.param.name; });

}  // namespace
