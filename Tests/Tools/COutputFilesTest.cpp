// The outputs of one run of a tool change together: every new file is put on
// the disk, every path looked at, every new file named and every old one
// kept under a hidden name before the first rename (or, where it can have
// no second name, moved to it right before its own rename), so a path that
// may no longer be replaced, a folder without room for a name, or a rename
// refused after others were done leaves every old output as it was and
// nothing beside them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CExt4Disk.h"
#include "COutputFiles.h"
#include "CRemovalMeddler.h"
#include "GuardedChild.h"
#include "OtherUser.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace {

const char* const kOutputs[] = {"figure.bin", "figure.txt", "wave.bin"};

std::set<std::string> outputNames()
{
    return {std::begin(kOutputs), std::end(kOutputs)};
}

// Writes "old NAME" at each of the outputs, except at `absent`.
std::map<std::string, std::string> writeOldOutputs(const fs::path& folder, const std::string& absent = "")
{
    std::map<std::string, std::string> old;
    for (const char* name : kOutputs) {
        if (name == absent) continue;
        old[name] = std::string("old ") + name;
        TestFiles::writeText(folder / name, old[name]);
    }
    return old;
}

void addNewOutputs(COutputFiles& output, const fs::path& folder)
{
    for (const char* name : kOutputs) ASSERT_TRUE(output.add(folder / name, "new", 3)) << name;
}

void expectOldOutputs(const fs::path& folder, const std::map<std::string, std::string>& old)
{
    for (const auto& [name, contents] : old) EXPECT_EQ(TestFiles::readText(folder / name), contents) << name;
}

// A file bound over another for as long as it lives, where this process may
// mount (root).
class CBindMount {
public:
    CBindMount(const fs::path& from, const fs::path& onto) : m_onto(onto)
    {
        m_mounted = ::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (!m_mounted) m_failure = std::strerror(errno);
    }
    ~CBindMount() { unmount(); }
    CBindMount(const CBindMount&) = delete;
    CBindMount& operator=(const CBindMount&) = delete;

    void unmount()
    {
        if (m_mounted) ::umount2(m_onto.c_str(), MNT_DETACH);
        m_mounted = false;
    }
    bool mounted() const { return m_mounted; }
    const std::string& failure() const { return m_failure; }

private:
    fs::path m_onto;
    bool m_mounted = false;
    std::string m_failure;
};

// A tmpfs of a test's own with room for a few files only, where this
// process may mount one (root): each name in it takes one of its inodes,
// as a name takes room in a folder on a full disk.
class CFewNamesDisk {
public:
    explicit CFewNamesDisk(fs::path folder) : m_folder(std::move(folder))
    {
        fs::create_directories(m_folder);
        m_mounted = ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_NOSUID, "size=1m,nr_inodes=32") == 0;
        if (!m_mounted) m_failure = std::strerror(errno);
    }
    ~CFewNamesDisk()
    {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    CFewNamesDisk(const CFewNamesDisk&) = delete;
    CFewNamesDisk& operator=(const CFewNamesDisk&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& failure() const { return m_failure; }
    const fs::path& folder() const { return m_folder; }
    // Takes every name left but `spare` with files in "filler".
    void fillLeaving(int spare) const
    {
        const fs::path filler = m_folder / "filler";
        fs::create_directories(filler);
        int made = 0;
        while (std::ofstream(filler / std::to_string(made))) ++made;
        for (int i = 1; i <= spare && i <= made; ++i) fs::remove(filler / std::to_string(made - i));
    }

private:
    fs::path m_folder;
    bool m_mounted = false;
    std::string m_failure;
};

TEST(COutputFiles, APathRefusedAtTheCommitKeepsEveryOldOutput)
{
    for (const char* refused : kOutputs) {
        SCOPED_TRACE(refused);
        const fs::path folder = TestPaths::makeTempDir("output-files");
        for (const char* name : kOutputs) TestFiles::writeText(folder / name, std::string("old ") + name);
        const fs::path at = folder / refused;
        {
            COutputFiles output("modelgen");
            for (const char* name : kOutputs) ASSERT_TRUE(output.add(folder / name, "new", 3));
            // A folder takes the path's place while the new files are synced.
            output.setSyncedHook([&] {
                fs::remove(at);
                fs::create_directory(at);
            });
            testing::internal::CaptureStderr();
            EXPECT_FALSE(output.commit());
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "modelgen: cannot write " + at.string() + ": " +
                                                                  at.string() + " is not a regular file\n");
        }
        for (const char* name : kOutputs) {
            if (folder / name == at) {
                EXPECT_TRUE(fs::is_directory(at));
                EXPECT_TRUE(fs::is_empty(at));
            } else {
                EXPECT_EQ(TestFiles::readText(folder / name), std::string("old ") + name) << name;
            }
        }
        EXPECT_EQ(TestFiles::namesIn(folder),
                  std::set<std::string>(std::begin(kOutputs), std::end(kOutputs)));
        fs::remove_all(folder);
    }
}

TEST(COutputFiles, EveryOutputTakesItsPlaceAtTheCommit)
{
    const fs::path folder = TestPaths::makeTempDir("output-files");
    TestFiles::writeText(folder / "figure.bin", "old");
    COutputFiles output("modelgen");
    for (const char* name : kOutputs) ASSERT_TRUE(output.add(folder / name, name, std::string(name).size()));
    EXPECT_EQ(TestFiles::readText(folder / "figure.bin"), "old");
    EXPECT_TRUE(output.commit());
    for (const char* name : kOutputs) EXPECT_EQ(TestFiles::readText(folder / name), name);
    EXPECT_EQ(TestFiles::namesIn(folder), std::set<std::string>(std::begin(kOutputs), std::end(kOutputs)));
    fs::remove_all(folder);
}

// What the first output's path holds before the run, which a refusal at the
// second output's rename must give back as it was.
enum class EFirstOutput { File, SymbolicLink, HardLink, Nothing };

struct SFirstOutputCase {
    const char* what;
    EFirstOutput first;
};

TEST(COutputFiles, ARenameRefusedAfterOthersGivesTheirPathsBackAsTheyWere)
{
    const SFirstOutputCase cases[] = {
        {"a file", EFirstOutput::File},
        {"a symbolic link to a file elsewhere", EFirstOutput::SymbolicLink},
        {"a file with a second name elsewhere", EFirstOutput::HardLink},
        {"nothing", EFirstOutput::Nothing},
    };
    for (const SFirstOutputCase& c : cases) {
        SCOPED_TRACE(std::string("the first output's path holds ") + c.what);
        const fs::path folder = TestPaths::makeTempDir("output-files");
        const fs::path elsewhere = TestPaths::makeTempDir("output-files-elsewhere");
        const fs::path first = folder / kOutputs[0];
        const fs::path second = folder / kOutputs[1];
        // The second output is new, so the folder put at its path takes
        // nothing's place.
        auto old = writeOldOutputs(folder, kOutputs[1]);
        std::set<std::string> names = outputNames();
        if (c.first == EFirstOutput::SymbolicLink) {
            fs::remove(first);
            TestFiles::writeText(elsewhere / "pointed-to", "old contents elsewhere");
            fs::create_symlink(elsewhere / "pointed-to", first);
            old[kOutputs[0]] = "old contents elsewhere";
        } else if (c.first == EFirstOutput::HardLink) {
            fs::create_hard_link(first, elsewhere / "second-name");
        } else if (c.first == EFirstOutput::Nothing) {
            fs::remove(first);
            old.erase(kOutputs[0]);
            names.erase(kOutputs[0]);
        }
        {
            COutputFiles output("modelgen");
            addNewOutputs(output, folder);
            // A folder with a file in it, which no rename may take away, comes
            // at the second path once the first may already be renamed.
            output.setNamedHook([&] { TestFiles::writeText(second / "kept", "kept"); });
            testing::internal::CaptureStderr();
            EXPECT_FALSE(output.commit());
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "modelgen: cannot write " + second.string() + ": " + std::strerror(EISDIR) + "\n");
        }
        expectOldOutputs(folder, old);
        EXPECT_EQ(TestFiles::readText(second / "kept"), "kept");
        EXPECT_EQ(TestFiles::namesIn(folder), names);
        if (c.first == EFirstOutput::SymbolicLink) {
            EXPECT_TRUE(fs::is_symlink(first));
            EXPECT_EQ(fs::read_symlink(first), elsewhere / "pointed-to");
        }
        if (c.first == EFirstOutput::HardLink) {
            EXPECT_TRUE(fs::equivalent(first, elsewhere / "second-name"));
        }
        fs::remove_all(folder);
        fs::remove_all(elsewhere);
    }
}

TEST(COutputFiles, AnOldOutputWithTheLongestNameIsKeptUnderAHiddenNameToo)
{
    for (const bool secondRefused : {false, true}) {
        SCOPED_TRACE(secondRefused ? "the second rename refused" : "every rename done");
        const fs::path folder = TestPaths::makeTempDir("output-files");
        const fs::path longest =
            folder / std::string(static_cast<std::size_t>(::pathconf(folder.c_str(), _PC_NAME_MAX)), 'n');
        const fs::path second = folder / "second";
        TestFiles::writeText(longest, "old");
        {
            COutputFiles output("modelgen");
            ASSERT_TRUE(output.add(longest, "new", 3));
            ASSERT_TRUE(output.add(second, "new", 3));
            if (secondRefused) output.setNamedHook([&] { TestFiles::writeText(second / "kept", "kept"); });
            testing::internal::CaptureStderr();
            EXPECT_EQ(output.commit(), !secondRefused);
            testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(TestFiles::readText(longest), secondRefused ? "old" : "new");
        EXPECT_EQ(TestFiles::namesIn(folder), (std::set<std::string>{longest.filename(), "second"}));
        fs::remove_all(folder);
    }
}

TEST(COutputFiles, AHiddenNameChangedMeanwhileIsNeitherRenamedNorRemoved)
{
    // Another process puts a file of its own at the first output's hidden
    // name, or removes it; the second rename is then refused, and the put
    // back that cannot find the old contents says so.
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "another's file at the hidden name" : "the hidden name removed");
        const fs::path folder = TestPaths::makeTempDir("output-files");
        const auto old = writeOldOutputs(folder, kOutputs[1]);
        const fs::path first = folder / kOutputs[0];
        const fs::path second = folder / kOutputs[1];
        fs::path hidden;
        {
            COutputFiles output("modelgen");
            addNewOutputs(output, folder);
            output.setNamedHook([&] {
                // Named in the folder as the system names it.
                for (const std::string& name : TestFiles::namesIn(folder))
                    if (name.rfind(std::string(".") + kOutputs[0] + ".", 0) == 0)
                        hidden = fs::canonical(folder) / name;
                fs::remove(hidden);
                if (replaced) TestFiles::writeText(hidden, "another's");
                TestFiles::writeText(second / "kept", "kept");
            });
            testing::internal::CaptureStderr();
            EXPECT_FALSE(output.commit());
            EXPECT_EQ(
                testing::internal::GetCapturedStderr(),
                "modelgen: cannot write " + second.string() + ": " + std::strerror(EISDIR) + "\n" +
                    "modelgen: cannot put back " + first.string() + ": " + hidden.string() +
                    (replaced ? " was changed meanwhile\n" : " is gone, with the old contents it held\n"));
        }
        ASSERT_FALSE(hidden.empty());
        EXPECT_EQ(TestFiles::readText(first), "new");
        EXPECT_EQ(TestFiles::readText(folder / kOutputs[2]), old.at(kOutputs[2]));
        std::set<std::string> names = outputNames();
        if (replaced) {
            EXPECT_EQ(TestFiles::readText(hidden), "another's");
            names.insert(hidden.filename());
        }
        EXPECT_EQ(TestFiles::namesIn(folder), names);
        fs::remove_all(folder);
    }
}

// When a file comes to be bound over the middle output.
enum class EMountedAt { BeforeTheWrites, WhileTheNewFilesAreSynced, OnceEveryNewFileIsNamed };

struct SMountCase {
    const char* what;
    EMountedAt when;
    std::string reason;  // after the path: "" for the mount point's own
};

// Whether this process may bind a file over another (root may); why not
// where it may not.
std::string bindMountRefusal()
{
    const fs::path probe = TestPaths::makeTempDir("output-files-bind");
    TestFiles::writeText(probe / "from", "from");
    TestFiles::writeText(probe / "onto", "onto");
    std::string refusal;
    {
        const CBindMount mount(probe / "from", probe / "onto");
        if (!mount.mounted()) refusal = mount.failure();
    }
    fs::remove_all(probe);
    return refusal;
}

TEST(COutputFiles, AFileMountedAtAMiddleOutputKeepsEveryOldOutput)
{
    if (const std::string refusal = bindMountRefusal(); !refusal.empty())
        GTEST_SKIP() << "no file can be bound over another here: " << refusal;
    const SMountCase cases[] = {
        {"before the writes", EMountedAt::BeforeTheWrites, ""},
        {"while the new files are synced", EMountedAt::WhileTheNewFilesAreSynced, ""},
        {"once every new file is named", EMountedAt::OnceEveryNewFileIsNamed, std::strerror(EBUSY)},
    };
    for (const SMountCase& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = TestPaths::makeTempDir("output-files");
        const fs::path elsewhere = TestPaths::makeTempDir("output-files-elsewhere");
        const auto old = writeOldOutputs(folder);
        const fs::path middle = folder / kOutputs[1];
        TestFiles::writeText(elsewhere / "bound", "bound");
        std::unique_ptr<CBindMount> mount;
        const auto bind = [&] { mount = std::make_unique<CBindMount>(elsewhere / "bound", middle); };
        const std::string reason = c.reason.empty() ? middle.string() + " is a mount point" : c.reason;
        {
            COutputFiles output("modelgen");
            testing::internal::CaptureStderr();
            if (c.when == EMountedAt::BeforeTheWrites) {
                bind();
                EXPECT_TRUE(output.add(folder / kOutputs[0], "new", 3));
                EXPECT_FALSE(output.add(middle, "new", 3));
                EXPECT_FALSE(output.commit());
            } else {
                addNewOutputs(output, folder);
                output.setSyncedHook([&] {
                    if (c.when == EMountedAt::WhileTheNewFilesAreSynced) bind();
                });
                output.setNamedHook([&] {
                    if (c.when == EMountedAt::OnceEveryNewFileIsNamed) bind();
                });
                EXPECT_FALSE(output.commit());
            }
            const std::string printed = testing::internal::GetCapturedStderr();
            ASSERT_TRUE(mount && mount->mounted()) << (mount ? mount->failure() : "never bound");
            EXPECT_EQ(printed, "modelgen: cannot write " + middle.string() + ": " + reason + "\n");
        }
        EXPECT_EQ(TestFiles::readText(middle), "bound");
        mount->unmount();
        expectOldOutputs(folder, old);
        EXPECT_EQ(TestFiles::namesIn(folder), outputNames());
        fs::remove_all(folder);
        fs::remove_all(elsewhere);
    }
}

// What becomes of the outputs' folder once the new files are on the disk.
enum class EFolderMoved { Renamed, SwappedForALink };

struct SFolderMovedCase {
    const char* what;
    EFolderMoved moved;
    bool refused;  // the second output's rename refused
};

TEST(COutputFiles, AnOutputFolderMovedMidwayKeepsItsOldOutputsInIt)
{
    const SFolderMovedCase cases[] = {
        {"renamed, the second rename refused", EFolderMoved::Renamed, true},
        {"renamed, every rename done", EFolderMoved::Renamed, false},
        {"swapped for a link, the second rename refused", EFolderMoved::SwappedForALink, true},
        {"swapped for a link, every rename done", EFolderMoved::SwappedForALink, false},
    };
    for (const SFolderMovedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path top = TestPaths::makeTempDir("output-files-moved");
        const fs::path folder = top / "outputs";
        const fs::path moved = top / "tidied";
        const fs::path elsewhere = top / "elsewhere";
        fs::create_directories(folder);
        fs::create_directories(elsewhere);
        // The second output is new, so the folder put at its path takes
        // nothing's place.
        const auto old = writeOldOutputs(folder, kOutputs[1]);
        const fs::path second = folder / kOutputs[1];
        {
            COutputFiles output("modelgen");
            addNewOutputs(output, folder);
            // A build step tidies the folders while the new files are synced.
            output.setSyncedHook([&] {
                fs::rename(folder, moved);
                if (c.moved == EFolderMoved::SwappedForALink) fs::create_directory_symlink(elsewhere, folder);
            });
            output.setNamedHook([&] {
                if (c.refused) TestFiles::writeText(moved / kOutputs[1] / "kept", "kept");
            });
            testing::internal::CaptureStderr();
            EXPECT_EQ(output.commit(), !c.refused);
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      c.refused
                          ? "modelgen: cannot write " + second.string() + ": " + std::strerror(EISDIR) + "\n"
                          : "");
        }
        if (c.refused) {
            expectOldOutputs(moved, old);
            EXPECT_EQ(TestFiles::readText(moved / kOutputs[1] / "kept"), "kept");
        } else {
            for (const char* name : kOutputs) EXPECT_EQ(TestFiles::readText(moved / name), "new") << name;
        }
        EXPECT_EQ(TestFiles::namesIn(moved), outputNames());
        EXPECT_EQ(TestFiles::namesIn(elsewhere), std::set<std::string>{});
        EXPECT_EQ(fs::is_symlink(folder), c.moved == EFolderMoved::SwappedForALink);
        fs::remove_all(top);
    }
}

TEST(COutputFiles, AFolderWithoutRoomForANameKeepsEveryOldOutput)
{
    // With no name left the first old output's hidden name is refused; with
    // one left, it takes that one and the second's is refused.
    for (const int spare : {0, 1}) {
        SCOPED_TRACE(std::to_string(spare) + " names left");
        const fs::path top = TestPaths::makeTempDir("output-files");
        const CFewNamesDisk disk(top / "disk");
        if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << disk.failure();
        const fs::path folder = disk.folder();
        const auto old = writeOldOutputs(folder);
        {
            COutputFiles output("fontbake");
            addNewOutputs(output, folder);
            output.setSyncedHook([&] { disk.fillLeaving(spare); });
            testing::internal::CaptureStderr();
            EXPECT_FALSE(output.commit());
            const std::string refused = (folder / kOutputs[spare]).string();
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "fontbake: cannot write " + refused +
                          ": its old contents cannot be kept under a second name: " + std::strerror(ENOSPC) +
                          "\n");
        }
        expectOldOutputs(folder, old);
        std::set<std::string> names = outputNames();
        names.insert("filler");
        EXPECT_EQ(TestFiles::namesIn(folder), names);
    }
}

// What the first output's path holds: root's, which the other user may
// replace but, under protected_hardlinks, give no second name.
enum class ERootsOutput { File, SymbolicLink };
// Which rename the named hook makes fail, if any.
enum class ERefusedRename { None, TheSecondOutputs, TheFirstOutputsOwn };

struct SMovedAsideCase {
    const char* what;
    ERootsOutput first;
    ERefusedRename refused;
    const char* refusedAt;  // the output named as failed, and why
    int error;
};

// The first output's new file, by its name beside the path ("" when it has
// none).
fs::path newFileOf(const fs::path& path)
{
    const std::string prefix = path.filename().string() + ".";
    for (const std::string& name : TestFiles::namesIn(path.parent_path()))
        if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".new") == 0)
            return path.parent_path() / name;
    return {};
}

TEST(COutputFiles, AnOldOutputWithoutASecondNameIsMovedAsideRightBeforeItsRename)
{
    if (::geteuid() != 0) GTEST_SKIP() << "the cases need root to make another user's old outputs";
    const SMovedAsideCase cases[] = {
        {"every rename done", ERootsOutput::File, ERefusedRename::None, "", 0},
        {"every rename done over a symbolic link", ERootsOutput::SymbolicLink, ERefusedRename::None, "", 0},
        {"the second output's rename refused", ERootsOutput::File, ERefusedRename::TheSecondOutputs,
         kOutputs[1], EISDIR},
        {"the second output's rename refused after a symbolic link's", ERootsOutput::SymbolicLink,
         ERefusedRename::TheSecondOutputs, kOutputs[1], EISDIR},
        {"the first output's own rename refused once its old file is aside", ERootsOutput::File,
         ERefusedRename::TheFirstOutputsOwn, kOutputs[0], ENOENT},
    };
    for (const SMovedAsideCase& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = TestPaths::makeTempDir("output-files");
        const fs::path elsewhere = TestPaths::makeTempDir("output-files-elsewhere");
        const fs::path first = folder / kOutputs[0];
        const fs::path second = folder / kOutputs[1];
        // The second output is new, so the folder put at its path takes
        // nothing's place. Root's old files are for others to write, not
        // to read: no second name is theirs to make.
        auto old = writeOldOutputs(folder, kOutputs[1]);
        for (const auto& [name, contents] : old) ASSERT_EQ(::chmod((folder / name).c_str(), 0622), 0);
        if (c.first == ERootsOutput::SymbolicLink) {
            fs::remove(first);
            TestFiles::writeText(elsewhere / "pointed-to", "old contents elsewhere");
            ASSERT_EQ(::chmod((elsewhere / "pointed-to").c_str(), 0666), 0);
            ASSERT_EQ(::chmod(elsewhere.c_str(), 0755), 0);
            fs::create_symlink(elsewhere / "pointed-to", first);
            old[kOutputs[0]] = "old contents elsewhere";
        }
        if (!OtherUser::mayEnter(folder)) GTEST_SKIP() << "the other user may not enter " << folder;
        ASSERT_EQ(::chown(folder.c_str(), OtherUser::kUser, OtherUser::kGroup), 0);
        struct stat before {};
        ASSERT_EQ(::lstat(first.c_str(), &before), 0);
        testing::internal::CaptureStderr();
        const std::optional<std::string> answer = OtherUser::run([&] {
            const fs::path probe = folder / "probe";
            if (::linkat(AT_FDCWD, first.c_str(), AT_FDCWD, probe.c_str(), 0) == 0) {
                fs::remove(probe);
                return std::string("linked");
            }
            COutputFiles output("modelgen");
            for (const char* name : kOutputs)
                if (!output.add(folder / name, "new", 3)) return std::string("not added");
            output.setNamedHook([&] {
                // A folder with a file in it, which no rename may take away.
                if (c.refused == ERefusedRename::TheSecondOutputs)
                    TestFiles::writeText(second / "kept", "kept");
                // Another process takes the new file's name away.
                if (c.refused == ERefusedRename::TheFirstOutputsOwn) fs::remove(newFileOf(first));
            });
            return std::string(output.commit() ? "committed" : "refused");
        });
        const std::string printed = testing::internal::GetCapturedStderr();
        if (!answer) GTEST_SKIP() << "no other user can be taken here";
        if (*answer == "linked")
            GTEST_SKIP() << "other users may link root's files here (fs.protected_hardlinks)";
        const bool done = c.refused == ERefusedRename::None;
        EXPECT_EQ(*answer, done ? "committed" : "refused");
        EXPECT_EQ(printed, done ? ""
                                : "modelgen: cannot write " + (folder / c.refusedAt).string() + ": " +
                                      std::strerror(c.error) + "\n");
        std::set<std::string> names = outputNames();
        if (c.refused == ERefusedRename::TheFirstOutputsOwn) names.erase(kOutputs[1]);
        EXPECT_EQ(TestFiles::namesIn(folder), names);
        if (done) {
            for (const char* name : kOutputs) EXPECT_EQ(TestFiles::readText(folder / name), "new") << name;
        } else {
            expectOldOutputs(folder, old);
            struct stat after {};
            ASSERT_EQ(::lstat(first.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_uid, 0u);
        }
        if (c.refused == ERefusedRename::TheSecondOutputs) {
            EXPECT_EQ(TestFiles::readText(second / "kept"), "kept");
        }
        if (c.first == ERootsOutput::SymbolicLink) {
            EXPECT_EQ(TestFiles::readText(elsewhere / "pointed-to"), "old contents elsewhere");
            EXPECT_EQ(fs::is_symlink(first), !done);
        }
        fs::remove_all(folder);
        fs::remove_all(elsewhere);
    }
}

TEST(COutputFiles, AFailureIsPrintedOnlyOnceTheNewFilesAreGone)
{
    // Standard error a pipe nobody reads: the failure's line ends the tool
    // by SIGPIPE as it is printed, and whatever is beside the outputs then
    // stays there for good.
    const fs::path folder = TestPaths::makeTempDir("output-files");
    const auto old = writeOldOutputs(folder, kOutputs[1]);
    const fs::path second = folder / kOutputs[1];
    const std::string ended = GuardedChild::run([&] {
        int pipe[2];
        if (::pipe(pipe) != 0 || ::dup2(pipe[1], STDERR_FILENO) < 0) return std::string("no pipe");
        ::close(pipe[0]);
        ::close(pipe[1]);
        ::signal(SIGPIPE, SIG_DFL);
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        ::sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);
        COutputFiles output("modelgen");
        for (const char* name : kOutputs)
            if (!output.add(folder / name, "new", 3)) return std::string("not added");
        // Every new file has its name when the second rename is refused.
        output.setNamedHook([&] { TestFiles::writeText(second / "kept", "kept"); });
        return std::string(output.commit() ? "committed" : "refused, unprinted");
    });
    EXPECT_EQ(ended, "killed by signal " + std::to_string(SIGPIPE));
    expectOldOutputs(folder, old);
    EXPECT_EQ(TestFiles::namesIn(folder), outputNames());
    fs::remove_all(folder);
}

// The hidden name of the first output's old file, named in the folder as
// the system names it; empty when it has none.
fs::path firstHiddenName(const fs::path& folder)
{
    for (const std::string& name : TestFiles::namesIn(folder))
        if (name.rfind(std::string(".") + kOutputs[0] + ".", 0) == 0) return fs::canonical(folder) / name;
    return {};
}

// What another writer makes again once the first output took its path's
// place: on ext4, which hands a freed inode's number to the next file made,
// a file there could look like the run's own by a number noted earlier.
enum class EMadeAgain { ThePath, TheHiddenName };

// The put-back and the clean-up leave a file another writer removed and made
// again after the first rename: at the first output's path (which held a
// file, or nothing) and at its old file's hidden name, whether the second
// rename is then refused or every rename is done.
TEST(COutputFiles, AFileAnotherWriterMadeAgainIsNeitherPutBackOverNorRemoved)
{
    struct SCase {
        const char* name;
        EMadeAgain madeAgain;
        bool firstHeldAFile;
        bool secondRefused;
    };
    const SCase cases[] = {
        {"the first path made again, the second rename refused", EMadeAgain::ThePath, true, true},
        {"the first path, new, made again, the second rename refused", EMadeAgain::ThePath, false, true},
        {"the first hidden name made again, the second rename refused", EMadeAgain::TheHiddenName, true,
         true},
        {"the first hidden name made again, every rename done", EMadeAgain::TheHiddenName, true, false},
    };
    std::string skipped;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CExt4Disk disk(TestPaths::makeTempDir("output-files") / "ext4");
        if (!disk.mounted()) {
            skipped = disk.failure();
            continue;
        }
        const fs::path folder = disk.folder();
        const fs::path first = folder / kOutputs[0];
        const fs::path second = folder / kOutputs[1];
        auto old = writeOldOutputs(folder, kOutputs[1]);
        if (!c.firstHeldAFile) {
            fs::remove(first);
            old.erase(kOutputs[0]);
        }
        fs::path hidden;
        bool committed = false;
        std::string printed;
        {
            COutputFiles output("modelgen");
            addNewOutputs(output, folder);
            if (c.secondRefused) output.setNamedHook([&] { TestFiles::writeText(second / "kept", "kept"); });
            output.setRenamedHook([&](const fs::path& renamed) {
                if (renamed != first) return;
                hidden = firstHiddenName(folder);
                const fs::path remade = c.madeAgain == EMadeAgain::ThePath ? first : hidden;
                fs::remove(remade);
                TestFiles::writeText(remade, "theirs");
            });
            testing::internal::CaptureStderr();
            committed = output.commit();
            printed = testing::internal::GetCapturedStderr();
        }
        std::string expected;
        if (c.secondRefused) {
            expected = "modelgen: cannot write " + second.string() + ": " + std::strerror(EISDIR) + "\n" +
                       "modelgen: cannot put back " + first.string() + ": ";
            if (c.madeAgain == EMadeAgain::TheHiddenName)
                expected += hidden.string() + " was changed meanwhile\n";
            else if (c.firstHeldAFile)
                expected += first.string() + " was changed meanwhile; its old contents are in " +
                            hidden.string() + "\n";
            else
                expected += first.string() + " was changed meanwhile\n";
        }
        EXPECT_EQ(committed, !c.secondRefused);
        EXPECT_EQ(printed, expected);
        EXPECT_EQ(TestFiles::readText(first), c.madeAgain == EMadeAgain::ThePath ? "theirs" : "new");
        std::set<std::string> names = outputNames();
        if (!hidden.empty()) {
            EXPECT_EQ(TestFiles::readText(hidden), c.madeAgain == EMadeAgain::TheHiddenName
                                                       ? "theirs"
                                                       : "old " + std::string(kOutputs[0]));
            names.insert(hidden.filename());
        }
        EXPECT_EQ(hidden.empty(), !c.firstHeldAFile);
        EXPECT_EQ(TestFiles::namesIn(folder), names);
    }
    if (!skipped.empty()) GTEST_SKIP() << "these rows need an ext4 disk: " << skipped;
}

// The put-back's removal of a new output where its path held nothing, and
// the removal of an old output's hidden name once every rename is done,
// leave a file another writer renames onto the name right after the look
// that found the tool's file there. Where the name is taken again once that
// file was taken aside, that file stays at its private name, which the
// note gives.
TEST(COutputFiles, ACleanUpLeavesAFileRenamedOntoTheNameAsItRemovesIt)
{
    enum class ECleanUp { PutBack, HiddenNameRemoved };
    for (const ECleanUp cleanUp : {ECleanUp::PutBack, ECleanUp::HiddenNameRemoved}) {
        for (const bool takenAgain : {false, true}) {
            const bool putBack = cleanUp == ECleanUp::PutBack;
            SCOPED_TRACE(std::string(putBack ? "put back" : "hidden name removed") +
                         (takenAgain ? ", the name taken again" : ""));
            const fs::path folder = TestPaths::makeTempDir("output-files");
            const fs::path first = folder / kOutputs[0];
            const fs::path second = folder / kOutputs[1];
            writeOldOutputs(folder, putBack ? kOutputs[1] : "");
            if (putBack) fs::remove(first);
            std::vector<CRemovalMeddler::SMeddling> meddlings = {
                {Platform::EHeldRemovalStep::Looked, "theirs"}};
            if (takenAgain) meddlings.push_back({Platform::EHeldRemovalStep::TakenAside, "third"});
            bool committed = false;
            std::string printed;
            fs::path hidden;
            {
                COutputFiles output("modelgen");
                addNewOutputs(output, folder);
                if (putBack) output.setNamedHook([&] { TestFiles::writeText(second / "kept", "kept"); });
                output.setRenamedHook([&](const fs::path&) {
                    if (hidden.empty()) hidden = firstHiddenName(folder);
                });
                const CRemovalMeddler meddler(putBack ? kOutputs[0] : std::string(".") + kOutputs[0] + ".",
                                              meddlings);
                testing::internal::CaptureStderr();
                committed = output.commit();
                printed = testing::internal::GetCapturedStderr();
                EXPECT_EQ(meddler.done(), static_cast<int>(meddlings.size())) << meddler.failure();
            }
            const fs::path removed = putBack ? first : hidden;
            ASSERT_FALSE(removed.empty());
            std::string aside;
            for (const std::string& name : TestFiles::namesIn(folder))
                if (name.size() > 6 && name.compare(name.size() - 6, 6, ".aside") == 0) aside = name;
            EXPECT_EQ(aside.empty(), !takenAgain);
            const std::string keptAs =
                takenAgain ? "; the file found there is in " + (folder / aside).string() : "";
            EXPECT_EQ(committed, !putBack);
            const std::string expected =
                putBack ? "modelgen: cannot write " + second.string() + ": " + std::strerror(EISDIR) +
                              "\nmodelgen: cannot put back " + first.string() + ": " + first.string() +
                              " was changed meanwhile" + keptAs + "\n"
                        : (takenAgain ? "modelgen: cannot remove " + hidden.string() +
                                            ": it was changed meanwhile" + keptAs + "\n"
                                      : "");
            EXPECT_EQ(printed, expected);
            EXPECT_EQ(TestFiles::readText(removed), takenAgain ? "third" : "theirs");
            std::set<std::string> names = outputNames();
            if (!putBack) names.insert(hidden.filename());
            if (takenAgain) {
                EXPECT_EQ(TestFiles::readText(folder / aside), "theirs");
                names.insert(aside);
            }
            EXPECT_EQ(TestFiles::namesIn(folder), names);
            fs::remove_all(folder);
        }
    }
}

// Every output holds descriptors until the commit ends (its new file, its
// old file's, and its folder's, shared with the outputs in that folder):
// where they run out, the commit is refused before the first rename, and
// every path keeps its old file, with nothing beside it. With none left the
// old files' permissions cannot be read; with two, the third old output
// cannot be held.
TEST(COutputFiles, ARunWithoutDescriptorsLeftKeepsEveryOldOutput)
{
    const char* const outputs[] = {"page0.bin", "page1.bin", "page2.bin", "page3.bin", "table.txt"};
    for (const int spare : {0, 2}) {
        SCOPED_TRACE(std::to_string(spare) + " descriptors left at the commit");
        const fs::path folder = TestPaths::makeTempDir("output-files");
        std::set<std::string> names;
        for (const char* name : outputs) {
            TestFiles::writeText(folder / name, std::string("old ") + name);
            names.insert(name);
        }
        const std::string answer = GuardedChild::run([&] {
            testing::internal::CaptureStderr();
            COutputFiles output("fontbake");
            for (const char* name : outputs)
                if (!output.add(folder / name, "new", 3)) return std::string("not added");
            const rlimit limit{256, 256};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no limit");
            std::vector<int> taken;
            for (int descriptor; (descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                taken.push_back(descriptor);
            for (int i = 0; i < spare && !taken.empty(); ++i) {
                ::close(taken.back());
                taken.pop_back();
            }
            const bool committed = output.commit();
            for (const int descriptor : taken) ::close(descriptor);
            const std::string printed = testing::internal::GetCapturedStderr();
            return std::string(committed ? "committed" : "refused") + ": " + printed;
        });
        EXPECT_EQ(answer.rfind("refused: fontbake: cannot write " + folder.string() + "/", 0), 0u) << answer;
        EXPECT_NE(answer.find(std::string(": ") + std::strerror(EMFILE) + "\n"), std::string::npos) << answer;
        for (const char* name : outputs)
            EXPECT_EQ(TestFiles::readText(folder / name), std::string("old ") + name);
        EXPECT_EQ(TestFiles::namesIn(folder), names);
        fs::remove_all(folder);
    }
}

// How many descriptors the process has open.
std::size_t openDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// The outputs of a run in as many folders, each output with an old file.
struct SManyOutputsCase {
    int outputs;
    rlim_t limit;  // the descriptors the run may have open
    int folders;   // the outputs go into them in turn
};

// Each output takes up to two descriptors until the commit ends (its new
// file and its old file) and the outputs in one folder share one, so a run
// needs what it did before old files were held: fontbake's 110 outputs fit
// under a limit of 256, and its most (256 pages and a table) under 600, as
// do outputs spread over several folders. Once the commit ends, every
// descriptor it took is closed, each folder's with its last output.
TEST(COutputFiles, AnOutputTakesTwoDescriptorsAndItsFolderOneForAll)
{
    const SManyOutputsCase cases[] = {{110, 256, 1}, {257, 600, 1}, {110, 256, 3}};
    for (const SManyOutputsCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.outputs) + " outputs in " + std::to_string(c.folders) +
                     " folders under " + std::to_string(c.limit) + " descriptors");
        const fs::path top = TestPaths::makeTempDir("output-files-many");
        std::vector<fs::path> paths;
        for (int i = 0; i < c.outputs; ++i) {
            const fs::path folder = top / ("folder" + std::to_string(i % c.folders));
            fs::create_directories(folder);
            paths.push_back(folder / ("font" + std::to_string(i) + ".png"));
            TestFiles::writeText(paths.back(), "old");
        }
        const std::string answer = GuardedChild::run([&] {
            const rlimit limit{c.limit, c.limit};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no limit");
            testing::internal::CaptureStderr();
            const std::size_t before = openDescriptors();
            bool committed = false;
            {
                COutputFiles output("fontbake");
                for (const fs::path& path : paths)
                    if (!output.add(path, "new", 3))
                        return "not added: " + testing::internal::GetCapturedStderr();
                committed = output.commit();
            }
            const std::size_t after = openDescriptors();
            std::string answer = std::string(committed ? "committed" : "refused") + ": " +
                                 testing::internal::GetCapturedStderr();
            if (after != before) answer += std::to_string(after - before) + " descriptors left open";
            return answer;
        });
        EXPECT_EQ(answer, "committed: ");
        std::vector<fs::path> notNew;
        for (const fs::path& path : paths)
            if (TestFiles::readText(path) != "new") notNew.push_back(path);
        EXPECT_TRUE(notNew.empty()) << notNew.size() << " outputs are not new, " << notNew.front();
        for (int i = 0; i < c.folders; ++i) {
            std::set<std::string> names;
            for (int k = i; k < c.outputs; k += c.folders) names.insert("font" + std::to_string(k) + ".png");
            EXPECT_EQ(TestFiles::namesIn(top / ("folder" + std::to_string(i))), names);
        }
        fs::remove_all(top);
    }
}

}  // namespace
