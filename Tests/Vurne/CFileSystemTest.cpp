// The plain-folder file system: open rules, folder creation, file
// operations, file times, and what SystemCall may open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CFileSizeLimit.h"
#include "CScopedEnvironment.h"
#include "CSmallDisk.h"
#include "NonRegularFiles.h"
#include "OtherUser.h"
#include "Platform/Viewer.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/FileSystemFactory.h"
#include "Vurne/IFileSystem.h"

using namespace Vurne;
namespace fs = std::filesystem;

namespace {

using TestFiles::readText;
using TestFiles::writeText;

// A copy that must fail, and why.
struct SCopyFailure {
    const char* name;
    std::string source;
    std::string destination;
    bool fullDisk;  // the disk takes no more than 64 KiB of the copy
    std::string reason;
    int failIfExists = 0;
};

// The reason given for a source whose size is not what it reported.
const std::string kSourceChanged = "the source changed while it was copied";

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = TestPaths::makeTempDir("filesystem");
        m_fileSystem = CreatePlainFileSystem();
        ASSERT_NE(m_fileSystem, nullptr);
    }
    void TearDown() override { SafeRelease(m_fileSystem); }

    std::string path(const std::string& relative) const { return (m_folder / relative).string(); }

    // The whole content of a file opened for reading, or nullopt.
    std::optional<std::string> readThrough(const std::string& p)
    {
        IFile* file = m_fileSystem->Open(p.c_str(), 0, 0, 0);
        if (!file) return std::nullopt;
        EXPECT_NE(file->IsOpened(), 0);
        const uint32_t size = file->Load();
        std::string content =
            size ? std::string(reinterpret_cast<const char*>(file->GetLoadData()), size) : "";
        file->Release();
        return content;
    }

    // Puts each kind of thing that is not a regular file (a FIFO, a device,
    // a socket, a folder, a link to one) at a destination, lets `write` try
    // it and answer what it did and said, and expects `refusal` of it and
    // what was there left as it was.
    void expectOnlyARegularFileReplaced(const std::function<std::string(const std::string&)>& write,
                                        const std::function<std::string(const std::string&)>& refusal)
    {
        for (const NonRegularFiles::SKind& kind : NonRegularFiles::kinds()) {
            SCOPED_TRACE(kind.name);
            const fs::path destination = m_folder / "special" / "destination";
            fs::create_directories(destination.parent_path());
            ASSERT_TRUE(kind.make(destination));
            const fs::file_type type = NonRegularFiles::typeAt(destination);
            const std::set<std::string> before = TestFiles::namesIn(destination.parent_path());
            EXPECT_EQ(write(destination.string()), refusal(destination.string()));
            EXPECT_EQ(NonRegularFiles::typeAt(destination), type);
            EXPECT_EQ(TestFiles::namesIn(destination.parent_path()), before);
            fs::remove_all(destination.parent_path());
        }
    }

    // Copies c.source onto an old "old.dat" as c asks, and expects the copy
    // refused for c.reason, the old file whole and nothing left beside it.
    void expectFailedCopy(const SCopyFailure& c)
    {
        writeText(m_folder / "old.dat", "the old contents");
        const std::set<std::string> before = TestFiles::namesIn(m_folder);
        int result = -1;
        testing::internal::CaptureStderr();
        {
            std::optional<CFileSizeLimit> limit;
            if (c.fullDisk) limit.emplace(64 * 1024);
            result = m_fileSystem->Copy(c.source.c_str(), c.destination.c_str(), &c.failIfExists);
        }
        const std::string said = testing::internal::GetCapturedStderr();

        EXPECT_EQ(result, 0);
        EXPECT_TRUE(readText(m_folder / "old.dat") == "the old contents");  // not printed: it may be big
        EXPECT_EQ(said, "cannot copy " + c.source + " to " + c.destination + ": " + c.reason + "\n");
        EXPECT_EQ(TestFiles::namesIn(m_folder), before);
    }

    fs::path m_folder;
    IFileSystem* m_fileSystem = nullptr;
};

}  // namespace

TEST_F(FileSystemTest, ReadingFindsExactThenCaseInsensitiveNames)
{
    writeText(m_folder / "Media" / "Script" / "Main.nut", "main");
    writeText(m_folder / "Media" / "Script" / "Other.NUT", "other");
    struct Case {
        const char* asked;
        std::optional<std::string> content;
    };
    const Case cases[] = {
        {"Media/Script/Main.nut", "main"},
        {"Media\\Script\\Main.nut", "main"},  // backslashes read as slashes
        {"media/script/MAIN.nut", "main"},    // case-insensitive fallback at every level
        {"media/script/other.nut", "other"},
        {"media/script/missing.nut", std::nullopt},
        {"Media/Script", std::nullopt},  // a folder is not a file
    };
    for (const Case& c : cases) EXPECT_EQ(readThrough(path(c.asked)), c.content) << c.asked;
    EXPECT_EQ(m_fileSystem->Open(nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(m_fileSystem->Open(path("Media/Script/Main.nut").c_str(), 0, 2, 0), nullptr);
}

TEST_F(FileSystemTest, WritingCreatesOrTruncatesAndAllowsBackPatching)
{
    writeText(m_folder / "save.dat", "old contents that are long");
    IFile* file = m_fileSystem->Open(path("save.dat").c_str(), 0, 1, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetFileSize(), 0u);
    EXPECT_EQ(file->Write("abcd", 4), 4u);
    EXPECT_EQ(file->SeekStart(0), 0);
    EXPECT_EQ(file->Write("X", 1), 1u);
    char back[4] = {};
    EXPECT_EQ(file->SeekStart(0), 0);
    EXPECT_EQ(file->Read(back, 4), 4u);  // read-write
    EXPECT_EQ(std::string(back, 4), "Xbcd");
    file->Release();
    EXPECT_EQ(readText(m_folder / "save.dat"), "Xbcd");

    EXPECT_EQ(m_fileSystem->Open(path("no/folder/save.dat").c_str(), 0, 1, 0), nullptr);
}

TEST_F(FileSystemTest, CreateDirectoryMakesParentsAndAcceptsExisting)
{
    EXPECT_EQ(m_fileSystem->CreateDirectory(path("dev\\Save\\slot").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(m_folder / "dev" / "Save" / "slot"));
    EXPECT_EQ(m_fileSystem->CreateDirectory(path("dev/Save").c_str()), 0);
    writeText(m_folder / "file", "x");
    EXPECT_LT(m_fileSystem->CreateDirectory(path("file").c_str()), 0);
    EXPECT_LT(m_fileSystem->CreateDirectory(path("file/sub").c_str()), 0);
    EXPECT_LT(m_fileSystem->CreateDirectory(""), 0);
}

TEST_F(FileSystemTest, DeleteMoveAndCopyWorkOnPlainFiles)
{
    writeText(m_folder / "a.dat", "A");
    writeText(m_folder / "b.dat", "B");
    fs::create_directories(m_folder / "folder");

    EXPECT_EQ(m_fileSystem->Move(path("a.dat").c_str(), path("b.dat").c_str()), 0);  // never overwrites
    EXPECT_NE(m_fileSystem->Move(path("a.dat").c_str(), path("c.dat").c_str()), 0);
    EXPECT_FALSE(fs::exists(m_folder / "a.dat"));
    EXPECT_EQ(readText(m_folder / "c.dat"), "A");
    EXPECT_EQ(m_fileSystem->Move(path("missing").c_str(), path("d.dat").c_str()), 0);

    const int refuse = 1, overwrite = 0;
    EXPECT_EQ(m_fileSystem->Copy(path("c.dat").c_str(), path("b.dat").c_str(), &refuse), 0);
    EXPECT_EQ(readText(m_folder / "b.dat"), "B");
    EXPECT_NE(m_fileSystem->Copy(path("c.dat").c_str(), path("b.dat").c_str(), &overwrite), 0);
    EXPECT_EQ(readText(m_folder / "b.dat"), "A");
    EXPECT_NE(m_fileSystem->Copy(path("c.dat").c_str(), path("e.dat").c_str(), nullptr), 0);
    EXPECT_EQ(m_fileSystem->Copy(path("c.dat").c_str(), path("c.dat").c_str(), &overwrite), 0);
    EXPECT_EQ(readText(m_folder / "c.dat"), "A");  // copying onto itself keeps the file

    EXPECT_NE(m_fileSystem->Delete(path("e.dat").c_str()), 0);
    EXPECT_FALSE(fs::exists(m_folder / "e.dat"));
    EXPECT_EQ(m_fileSystem->Delete(path("e.dat").c_str()), 0);
    EXPECT_EQ(m_fileSystem->Delete(path("folder").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(m_folder / "folder"));
}

// A copy that fails on the way leaves the old destination whole and nothing
// beside it, and one line on standard error names the copy and the reason.
// A source that gives more or fewer bytes than the size it reports when the
// copy starts (system files that report none and never end, or that report
// a page and give a line) is refused, as a file that changes meanwhile is.
TEST_F(FileSystemTest, AFailedCopyKeepsTheOldDestination)
{
    writeText(m_folder / "big.dat", std::string(256 * 1024, 'n'));
    const SCopyFailure cases[] = {
        {"existing destination kept as asked", path("big.dat"), path("old.dat"), false,
         path("old.dat") + " exists", 1},
        {"missing source", path("missing.dat"), path("old.dat"), false, "the source does not exist"},
        {"folder as the source", m_folder.string(), path("old.dat"), false, "the source is not a file"},
        {"unreadable source", "/proc/self/mem", path("old.dat"), false, "Input/output error"},
        {"full disk", path("big.dat"), path("old.dat"), true, "File too large"},
        {"missing folder", path("big.dat"), path("missing/old.dat"), false, "No such file or directory"},
        // Reads as 256 GiB; the small disk stops a copy that would not stop.
        {"source without end", "/proc/self/pagemap", path("old.dat"), true, kSourceChanged},
        {"source longer than reported", "/proc/self/status", path("old.dat"), false, kSourceChanged},
    };
    for (const SCopyFailure& c : cases) {
        SCOPED_TRACE(c.name);
        expectFailedCopy(c);
    }
}

// The source that reports more than it gives is a file of /sys, which a
// system without /sys (a container) does not have.
TEST_F(FileSystemTest, ACopyOfASourceShorterThanReportedKeepsTheOldDestination)
{
    const std::string source = "/sys/kernel/uevent_seqnum";
    if (!fs::exists(source)) GTEST_SKIP() << source << " is missing here";
    expectFailedCopy({"source shorter than reported", source, path("old.dat"), false, kSourceChanged});
}

// A copy replaces only a regular file, and only one its user may write:
// onto anything else (a FIFO, a device, a socket, a folder, a link to one)
// or onto a file its user may not write it answers 0, names the reason and
// leaves the destination as it was.
TEST_F(FileSystemTest, CopyReplacesOnlyARegularFileItsUserMayWrite)
{
    writeText(m_folder / "source.dat", "copied");
    const std::string source = path("source.dat");
    const int overwrite = 0;
    // The copy's answer, then what it printed.
    const auto copyTo = [&](const std::string& destination) {
        testing::internal::CaptureStderr();
        const int result = m_fileSystem->Copy(source.c_str(), destination.c_str(), &overwrite);
        return std::to_string(result) + " " + testing::internal::GetCapturedStderr();
    };
    expectOnlyARegularFileReplaced(copyTo, [&](const std::string& destination) {
        return "0 cannot copy " + source + " to " + destination + ": " + destination +
               " is not a regular file\n";
    });

    const fs::path folder = m_folder / "read-only";
    const fs::path destination = folder / "destination.dat";
    writeText(destination, "old");
    ASSERT_EQ(::chmod(destination.c_str(), 0444), 0);
    if (::geteuid() == 0) {
        // Else the copy is refused for the folder alone.
        if (!OtherUser::mayEnter(folder)) GTEST_SKIP() << "the other user may not enter " << folder;
        ASSERT_EQ(::chown(folder.c_str(), OtherUser::kUser, OtherUser::kGroup), 0);
        ASSERT_EQ(::chown(destination.c_str(), OtherUser::kUser, OtherUser::kGroup), 0);
    }
    // By a user who is no root: this process's own, or the other user when it is root.
    const std::optional<std::string> answer =
        OtherUser::runUnprivileged([&] { return copyTo(destination.string()); });
    if (!answer) GTEST_SKIP() << "root cannot take another user here";
    EXPECT_EQ(*answer, "0 cannot copy " + source + " to " + destination.string() + ": Permission denied\n");
    EXPECT_EQ(readText(destination), "old");
    EXPECT_EQ(TestFiles::namesIn(folder), std::set<std::string>{"destination.dat"});
}

// The copy is written beside the destination and renamed over it: a link at
// the destination is replaced, not followed.
TEST_F(FileSystemTest, CopyReplacesTheDestinationWhole)
{
    writeText(m_folder / "new.dat", "the new contents");
    writeText(m_folder / "victim.dat", "untouched");
    writeText(m_folder / "old.dat", "the old contents");
    fs::create_symlink(m_folder / "victim.dat", m_folder / "linked.dat");
    const int overwrite = 0;
    EXPECT_EQ(m_fileSystem->Copy(path("new.dat").c_str(), path("old.dat").c_str(), &overwrite), 1);
    EXPECT_EQ(m_fileSystem->Copy(path("new.dat").c_str(), path("linked.dat").c_str(), &overwrite), 1);
    EXPECT_EQ(readText(m_folder / "old.dat"), "the new contents");
    EXPECT_EQ(readText(m_folder / "linked.dat"), "the new contents");
    EXPECT_FALSE(fs::is_symlink(m_folder / "linked.dat"));
    EXPECT_EQ(readText(m_folder / "victim.dat"), "untouched");
    EXPECT_EQ(TestFiles::namesIn(m_folder),
              (std::set<std::string>{"new.dat", "old.dat", "linked.dat", "victim.dat"}));
}

std::string modeOf(const fs::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return "none";
    char text[8];
    std::snprintf(text, sizeof text, "%04o", status.st_mode & 07777);
    return text;
}

// A copy over a file keeps that file's permission bits, so a private file
// stays private whatever the source's bits; a new destination gets the
// source's bits less the umask.
TEST_F(FileSystemTest, CopyKeepsTheDestinationsPermissions)
{
    struct SCase {
        const char* name;
        mode_t destination;  // 0: none there
        std::string expected;
    };
    const SCase cases[] = {
        {"private destination", 0600, "0600"},
        {"destination shared with the group", 0660, "0660"},
        {"new destination", 0, "0604"},
    };
    writeText(m_folder / "source.dat", "copied");
    ASSERT_EQ(::chmod(path("source.dat").c_str(), 0606), 0);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path destination = m_folder / "destination.dat";
        fs::remove(destination);
        if (c.destination != 0) {
            writeText(destination, "old");
            ASSERT_EQ(::chmod(destination.c_str(), c.destination), 0);
        }
        const mode_t mask = ::umask(002);
        const int overwrite = 0;
        const int result = m_fileSystem->Copy(path("source.dat").c_str(), destination.c_str(), &overwrite);
        ::umask(mask);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(readText(destination), "copied");
        EXPECT_EQ(modeOf(destination), c.expected);
    }
    EXPECT_EQ(modeOf(m_folder / "source.dat"), "0606");
}

// Whatever lies beside the destination is not the copy's to touch: a source
// named like the destination with ".new" added (the name the copy was once
// written to) is copied and kept, and a file, a link or a folder under that
// name stays as it was.
TEST_F(FileSystemTest, CopyLeavesWhatLiesBesideTheDestinationAlone)
{
    const int overwrite = 0;
    writeText(m_folder / "d.txt.new", "the source");
    EXPECT_EQ(m_fileSystem->Copy(path("d.txt.new").c_str(), path("d.txt").c_str(), &overwrite), 1);
    EXPECT_EQ(readText(m_folder / "d.txt"), "the source");
    EXPECT_EQ(readText(m_folder / "d.txt.new"), "the source");

    writeText(m_folder / "victim.dat", "untouched");
    writeText(m_folder / "source.dat", "copied");
    fs::create_symlink(m_folder / "victim.dat", m_folder / "linked.dat.new");
    fs::create_directory(m_folder / "folder.dat.new");
    for (const char* destination : {"d.txt", "linked.dat", "folder.dat"}) {
        SCOPED_TRACE(destination);
        EXPECT_EQ(m_fileSystem->Copy(path("source.dat").c_str(), path(destination).c_str(), &overwrite), 1);
        EXPECT_EQ(readText(m_folder / destination), "copied");
    }
    EXPECT_EQ(readText(m_folder / "d.txt.new"), "the source");
    EXPECT_EQ(fs::read_symlink(m_folder / "linked.dat.new"), m_folder / "victim.dat");
    EXPECT_EQ(readText(m_folder / "victim.dat"), "untouched");
    EXPECT_TRUE(fs::is_directory(m_folder / "folder.dat.new"));
    EXPECT_EQ(TestFiles::namesIn(m_folder),
              (std::set<std::string>{"d.txt", "d.txt.new", "victim.dat", "source.dat", "linked.dat",
                                     "linked.dat.new", "folder.dat", "folder.dat.new"}));
}

namespace {

// The answer of writing `contents` to `path` through the file system, then
// what it printed: the open, every write and the close must succeed.
std::string writeThrough(IFileSystem& fileSystem, const std::string& path, const std::string& contents)
{
    testing::internal::CaptureStderr();
    IFile* file = fileSystem.Open(path.c_str(), 0, 1, 0);
    bool written = file != nullptr;
    for (size_t at = 0; written && at < contents.size(); at += 4096) {
        const auto count = static_cast<uint32_t>(std::min<size_t>(4096, contents.size() - at));
        written = file->Write(contents.data() + at, count) == count;
    }
    if (file && file->Close() != 0) written = false;
    if (file) file->Release();
    return std::string(written ? "written" : "failed") + " " + testing::internal::GetCapturedStderr();
}

// A write into `folder` that fails on the way leaves the old file whole and
// nothing beside it; closing answers the failure and names the path and the
// reason. `sizeLimit`, when given, is the file size limit while it writes.
void expectFailedWrite(IFileSystem& fileSystem, const fs::path& folder, const std::string& reason,
                       std::optional<rlim_t> sizeLimit)
{
    writeText(folder / "old.dat", "the old contents");
    const std::set<std::string> before = TestFiles::namesIn(folder);
    const std::string destination = (folder / "old.dat").string();
    std::string answer;
    {
        std::optional<CFileSizeLimit> limit;
        if (sizeLimit) limit.emplace(*sizeLimit);
        answer = writeThrough(fileSystem, destination, std::string(256 * 1024, 'n'));
    }
    EXPECT_EQ(answer, "failed vurne: cannot save " + destination + ": " + reason + "\n");
    EXPECT_EQ(readText(folder / "old.dat"), "the old contents");
    EXPECT_EQ(TestFiles::namesIn(folder), before);
}

}  // namespace

// A file opened for writing is a new file beside its path until it is
// closed: the old file reads as it was meanwhile, and closing puts the new
// one in its place, keeping the old one's permission bits. A link there is
// replaced itself; the file it pointed to stays as it was.
TEST_F(FileSystemTest, AWrittenFileTakesItsPathsPlaceWhenClosed)
{
    struct SCase {
        const char* name;
        const char* path;
    };
    const SCase cases[] = {{"a file", "old.dat"}, {"a link to a file", "linked.dat"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_folder);
        writeText(m_folder / "old.dat", "the old contents");
        ASSERT_EQ(::chmod(path("old.dat").c_str(), 0600), 0);
        writeText(m_folder / "victim.dat", "untouched");
        fs::create_symlink(m_folder / "victim.dat", m_folder / "linked.dat");
        const std::set<std::string> before = TestFiles::namesIn(m_folder);

        IFile* file = m_fileSystem->Open(path(c.path).c_str(), 0, 1, 0);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->Write("new", 3), 3u);
        EXPECT_EQ(file->Flush(), 0);
        EXPECT_EQ(readText(m_folder / "old.dat"), "the old contents");
        EXPECT_EQ(file->Close(), 0);
        file->Release();

        EXPECT_EQ(readText(m_folder / c.path), "new");
        EXPECT_FALSE(fs::is_symlink(m_folder / c.path));
        EXPECT_EQ(readText(m_folder / "victim.dat"), "untouched");
        EXPECT_EQ(modeOf(m_folder / "old.dat"), "0600");
        EXPECT_EQ(TestFiles::namesIn(m_folder), before);
    }
}

// Writing replaces only a regular file: onto anything else (a FIFO, which
// is never waited on nor written into, a device, a socket, a folder, a link
// to one) the open fails at once, names the path and the reason, and
// leaves what is there as it was.
TEST_F(FileSystemTest, WritingReplacesOnlyARegularFile)
{
    expectOnlyARegularFileReplaced(
        [&](const std::string& destination) { return writeThrough(*m_fileSystem, destination, "data"); },
        [](const std::string& destination) {
            return "failed vurne: cannot save " + destination + ": " + destination +
                   " is not a regular file\n";
        });
}

TEST_F(FileSystemTest, AWritePastTheFileSizeLimitKeepsTheOldFile)
{
    expectFailedWrite(*m_fileSystem, m_folder / "folder", "File too large", 64 * 1024);
}

TEST_F(FileSystemTest, AWriteOntoAFullDiskKeepsTheOldFile)
{
    CSmallDisk disk(m_folder / "disk", 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "the full disk is a small tmpfs, which this process may not mount";
    expectFailedWrite(*m_fileSystem, disk.folder(), "No space left on device", std::nullopt);
}

// A move to another disk copies as FileCopy does and removes the source
// only once the copy is in place. Whatever keeps it from finishing (a full
// disk, a destination that exists, a source that is no file) answers 0,
// names the move and the reason, keeps the source and leaves nothing at the
// destination.
TEST_F(FileSystemTest, AMoveToAnotherDiskIsWholeOrNotAtAll)
{
    CSmallDisk disk(m_folder / "disk", 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "another disk needs mounting a tmpfs, which this process may not";
    writeText(m_folder / "small.dat", "moved");
    writeText(m_folder / "big.dat", std::string(256 * 1024, 'b'));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0666), 0);
    writeText(disk.folder() / "taken.dat", "kept");
    struct SCase {
        const char* name;
        std::string source;
        std::string destination;
        std::string reason;  // "" for a move that succeeds
    };
    const std::string onDisk = disk.folder().string() + "/";
    const SCase cases[] = {
        {"full disk", path("big.dat"), onDisk + "big.dat", "No space left on device"},
        {"destination that exists", path("small.dat"), onDisk + "taken.dat", onDisk + "taken.dat exists"},
        {"FIFO as the source", path("fifo"), onDisk + "fifo", "the source is not a file"},
        {"missing source", path("missing.dat"), onDisk + "missing.dat", "the source does not exist"},
        {"small file", path("small.dat"), onDisk + "small.dat", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<std::string> sources = TestFiles::namesIn(m_folder);
        const std::set<std::string> destinations = TestFiles::namesIn(disk.folder());
        testing::internal::CaptureStderr();
        const int result = m_fileSystem->Move(c.source.c_str(), c.destination.c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.reason.empty()) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(said, "");
            EXPECT_FALSE(fs::exists(c.source));
            EXPECT_EQ(readText(c.destination), "moved");
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(said, "cannot move " + c.source + " to " + c.destination + ": " + c.reason + "\n");
        EXPECT_EQ(TestFiles::namesIn(m_folder), sources);
        EXPECT_EQ(TestFiles::namesIn(disk.folder()), destinations);
    }
    EXPECT_EQ(readText(disk.folder() / "taken.dat"), "kept");
    EXPECT_EQ(TestFiles::readBytes(m_folder / "big.dat").size(), 256u * 1024);
}

TEST_F(FileSystemTest, FileTimeIsTheLocalModificationTime)
{
    CScopedEnvironment zone("TZ", "UTC0");
    tzset();
    writeText(m_folder / "stamp.dat", "x");
    // 2024-02-29 13:45:56 UTC, a Thursday.
    const struct timespec times[2] = {{1709214356, 0}, {1709214356, 250000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, path("stamp.dat").c_str(), times, 0), 0);

    int32_t record[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    ASSERT_EQ(m_fileSystem->GetFileTime(path("stamp.dat").c_str(), record), 1);
    const int32_t expected[8] = {2024, 1, 4, 29, 13, 45, 56, 250};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(record[i], expected[i]) << i;

    int32_t untouched[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(m_fileSystem->GetFileTime(path("missing").c_str(), untouched), 0);
    for (int value : untouched) EXPECT_EQ(value, 7);
    unsetenv("TZ");
    tzset();
}

TEST_F(FileSystemTest, PlaceholdersExpandToTheUserFolders)
{
    CScopedEnvironment temp("TMPDIR", m_folder.string());
    ASSERT_EQ(m_fileSystem->CreateDirectory("<TEMP>\\Game\\Save"), 0);
    EXPECT_TRUE(fs::is_directory(m_folder / "Game" / "Save"));
    CScopedEnvironment data("XDG_DATA_HOME", (m_folder / "data").string());
    ASSERT_EQ(m_fileSystem->CreateDirectory("<APPDATA>\\Game"), 0);
    EXPECT_TRUE(fs::is_directory(m_folder / "data" / "Game"));
}

TEST_F(FileSystemTest, MountWithoutAUsableKeyIsRefused)
{
    const uint8_t key[32] = {};
    const uint32_t good = 32, bad = 16;
    EXPECT_EQ(m_fileSystem->Mount("data.npk", nullptr, &good), -6);
    EXPECT_EQ(m_fileSystem->Mount("data.npk", key, &bad), -6);
    EXPECT_EQ(m_fileSystem->Mount("data.npk", key, nullptr), -6);
    EXPECT_EQ(m_fileSystem->IsMounted("data.npk"), 0);
    EXPECT_LT(m_fileSystem->Unmount("data.npk"), 0);
}

TEST_F(FileSystemTest, SystemCallOpensOnlyAddressesAndSaveFolderFiles)
{
    std::vector<std::string> opened;
    Platform::ViewerLauncher previous =
        Platform::setViewerLauncher([&](const std::string& target, std::string&) {
            opened.push_back(target);
            return true;
        });
    CScopedEnvironment temp("TMPDIR", m_folder.string());
    CScopedEnvironment data("XDG_DATA_HOME", (m_folder / "data").string());
    writeText(m_folder / "Save" / "manual.pdf", "%PDF");
    const std::string canonicalManual = fs::canonical(m_folder / "Save" / "manual.pdf").string();

    struct Case {
        std::string text;
        std::optional<std::string> opens;
    };
    const Case cases[] = {
        {"https://example.org/support", "https://example.org/support"},
        {"HTTP://example.org", "HTTP://example.org"},
        {"https://example.org/a b", std::nullopt},  // one address only
        {"ftp://example.org", std::nullopt},
        {"<TEMP>\\Save\\manual.pdf", canonicalManual},    // inside the save folder
        {"<TEMP>\\Save\\..\\..\\..\\etc", std::nullopt},  // leaves it
        {"/etc", std::nullopt},
        {"<TEMP>\\Save\\missing.pdf", std::nullopt},
        {"notepad.exe & del *", std::nullopt},
        {"-h", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        opened.clear();
        const int result = m_fileSystem->SystemCall(c.text.c_str());
        if (c.opens) {
            EXPECT_EQ(result, 0) << c.text;
            EXPECT_EQ(opened, std::vector<std::string>{*c.opens}) << c.text;
        } else {
            EXPECT_LT(result, 0) << c.text;
            EXPECT_TRUE(opened.empty()) << c.text;
        }
    }
    Platform::setViewerLauncher(previous);
}
