// SQFile from scripts: strings in both modes and code pages, numbers, the
// neutral answers without a file, and strict argument types.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "App/AppGlobals.h"
#include "App/CFile.h"
#include "App/FileReplacement.h"
#include "CScopedEnvironment.h"
#include "NonRegularFiles.h"
#include "OtherUser.h"
#include "Script/SQFile.h"
#include "Script/ScriptCall.h"
#include "ScriptBindingTestVm.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/TestFaults.h"

namespace {

class SQFileTest : public testing::Test {
protected:
    SQFileTest() : folder(TestPaths::makeTempDir("sqfile")) { Vaskel::Squirrel::SQFile::registerClass(vm.v); }

    std::string write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    }
    std::string readBack(const std::string& path) { return TestFiles::readText(path); }
    // Runs the script with `path` bound to the given path; "" or the error.
    std::string run(const std::string& path, const std::string& script)
    {
        return vm.run("path <- \"" + path + "\"; " + script);
    }
    std::string text(const char* name)
    {
        const char* value = sq_objtostring(const_cast<HSQOBJECT*>(&vm.global(name).GetObjectHandle()));
        return value ? value : "<null>";
    }

    std::filesystem::path folder;
    ScriptBindingTestVm vm;
};

// readString(0) stops after a NUL, readString(1) after a line end (CR LF
// counts as one, an empty line is skipped); null once nothing is left.
TEST_F(SQFileTest, ReadStringStopsAtItsTerminator)
{
    const struct {
        const char* name;
        std::string bytes;
        int mode;
        int firstEnd, secondEnd;  // file positions after each read
    } cases[] = {
        {"nul", std::string("ab\0cd", 5), 0, 3, 6},
        {"lines", "ab\r\n\r\ncd", 1, 6, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(std::string(c.name) + ".bin", c.bytes);
        const std::string read = "f.readString(" + std::to_string(c.mode) + ")";
        ASSERT_EQ(run(path, "local f = SQFile(\"f\"); f.open(path, 0, 0); a <- " + read +
                                "; pa <- f.getFilePosition(); b <- " + read +
                                "; pb <- f.getFilePosition(); c <- " + read),
                  "");
        EXPECT_EQ(text("a"), "ab");
        EXPECT_EQ(vm.global("pa").ToInteger(), c.firstEnd);
        EXPECT_EQ(text("b"), "cd");
        EXPECT_EQ(vm.global("pb").ToInteger(), c.secondEnd);
        EXPECT_TRUE(vm.global("c").IsNull());
    }
}

TEST_F(SQFileTest, ShiftJisKeepsTrailBytesAndConverts)
{
    std::string path = write("sjis.txt",
                             "\x82\x0A"
                             "b\n");
    ASSERT_EQ(run(path,
                  "local f = SQFile(\"f\"); f.setStringCodePage(932); f.open(path, 0, 0);"
                  "f.readString(1); p <- f.getFilePosition()"),
              "");
    EXPECT_EQ(vm.global("p").ToInteger(), 4) << "0x82 0x0A is one character";

    std::string out = (folder / "out.txt").string();
    ASSERT_EQ(run(out,
                  "local f = SQFile(\"w\"); f.setStringCodePage(932); f.open(path, 1, 0);"
                  "w <- f.writeString(\"\xE3\x81\x82\", 0)"),
              "");
    EXPECT_EQ(vm.global("w").ToInteger(), 0);
    EXPECT_EQ(readBack(out), "\x82\xA0");
    ASSERT_EQ(
        run(out,
            "local f = SQFile(\"r\"); f.setStringCodePage(932); f.open(path, 0, 0); s <- f.readString(0)"),
        "");
    EXPECT_EQ(text("s"), "\xE3\x81\x82");
}

TEST_F(SQFileTest, NumbersAndStringsRoundTrip)
{
    std::string path = (folder / "save.bin").string();
    ASSERT_EQ(
        run(path,
            "local f = SQFile(\"w\"); f.open(path, 1, 0);"
            "f.writeInteger(-5); f.writeFloat(2.5); f.writeString(\"text\", 1); e <- f.writeString(\"\", 1)"),
        "");
    EXPECT_EQ(vm.global("e").ToInteger(), 0);
    EXPECT_EQ(readBack(path), std::string("\xFB\xFF\xFF\xFF\x00\x00\x20\x40text\0\0", 14));
    ASSERT_EQ(run(path,
                  "local f = SQFile(\"r\"); f.open(path, 0, 0); i <- f.readInteger(); x <- f.readFloat();"
                  "s <- f.readString(0); size <- f.getFileSize(); f.seekEnd(-2); short <- f.readInteger()"),
              "");
    EXPECT_EQ(vm.global("i").ToInteger(), -5);
    EXPECT_EQ(vm.global("x").GetType(), OT_FLOAT);
    EXPECT_EQ(vm.global("x").ToFloat(), 2.5f);
    EXPECT_EQ(text("s"), "text");
    EXPECT_EQ(vm.global("size").ToInteger(), 14);
    EXPECT_TRUE(vm.global("short").IsNull()) << "two bytes before the end";
}

TEST_F(SQFileTest, WithoutAFileEveryAnswerIsNeutral)
{
    std::string missing = (folder / "absent" / "x.bin").string();
    for (const char* opening : {"", "o <- f.open(path, 0, 0);"}) {
        SCOPED_TRACE(opening);
        ASSERT_EQ(
            run(missing,
                std::string("o <- 0; local f = SQFile(\"f\");") + opening +
                    "r <- [f.isOpened(), f.getFileSize(), f.seekStart(4), f.seek(1), f.seekEnd(0),"
                    "f.getFilePosition(), f.writeInteger(1), f.writeFloat(1.0), f.writeString(\"a\", 1),"
                    "f.readString(0), f.readInteger(), f.readFloat()]"),
            "");
        const int expected[] = {0, 0, 0, 0, 0, 0, -1, -1, -1};
        Vaskel::Squirrel::SquirrelObject r = vm.global("r");
        for (int i = 0; i < 9; ++i) EXPECT_EQ(r.GetValue(i).ToInteger(), expected[i]) << i;
        for (int i = 9; i < 12; ++i) EXPECT_TRUE(r.GetValue(i).IsNull()) << i;
    }
    EXPECT_EQ(vm.global("o").ToInteger(), -1);
}

TEST_F(SQFileTest, SecondOpenClosesTheFirstFile)
{
    std::string first = (folder / "first.bin").string();
    std::string second = write("second.bin", "xyz");
    ASSERT_EQ(run(first, "f <- SQFile(\"f\"); f.open(path, 1, 0); f.writeInteger(7)"), "");
    ASSERT_EQ(run(second, "f.open(path, 0, 0); s <- f.readString(0)"), "");
    EXPECT_EQ(readBack(first).size(), 4u) << "the first file was closed and flushed";
    EXPECT_EQ(text("s"), "xyz");
}

// Fills the disk that holds folder: a file there takes every byte it can.
void fillDisk(const std::filesystem::path& folder)
{
    std::ofstream filler(folder / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
}

// A save that the disk refuses, for real: the script learns it from the
// answers of its own calls (a folder where the file goes fails the open; a
// full disk fails the write that meets it and every write after it), and
// the previous save stays.
TEST_F(SQFileTest, ASaveThatCannotBeWrittenAnswersFailure)
{
    struct SCase {
        const char* name;
        bool mountFullDisk;  // else a folder stands where the file goes
        int open, firstWrite, laterWrite;
    } const cases[] = {{"folder", false, -1, -1, -1},
                       {"full disk", true, 0, -1, -1}};  // last: without root it skips the test
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto disk = folder / (c.mountFullDisk ? "disk" : "folder");
        std::filesystem::create_directory(disk);
        if (c.mountFullDisk && ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "the full disk is a mounted tmpfs, which needs root";
        const std::unique_ptr<const char, void (*)(const char*)> unmount(
            c.mountFullDisk ? disk.c_str() : nullptr, [](const char* at) { ::umount(at); });
        const auto path = disk / "slot.sav";
        if (c.mountFullDisk) {
            std::ofstream(path) << "previous save";
            fillDisk(disk);
        } else {
            std::filesystem::create_directories(path / "kept");
        }
        testing::internal::CaptureStderr();
        ASSERT_EQ(run(path.string(),
                      "local f = SQFile(\"save\"); r <- [f.open(path, 1, 0), f.writeString(\"snow\", 1),"
                      "f.writeInteger(7), f.writeFloat(0.5), f.writeString(\"\", 0)]"),
                  "");
        testing::internal::GetCapturedStderr();
        Vaskel::Squirrel::SquirrelObject r = vm.global("r");
        EXPECT_EQ(r.GetValue(0).ToInteger(), c.open);
        EXPECT_EQ(r.GetValue(1).ToInteger(), c.firstWrite);
        for (int i = 2; i < 5; ++i) EXPECT_EQ(r.GetValue(i).ToInteger(), c.laterWrite) << i;
        if (c.mountFullDisk) {
            EXPECT_EQ(readBack(path.string()), "previous save");
        } else {
            EXPECT_TRUE(std::filesystem::is_directory(path / "kept"));
        }
    }
}

TEST_F(SQFileTest, ArgumentsAreChecked)
{
    EXPECT_EQ(vm.run("SQFile()"), "Incorrect function argument");
    EXPECT_EQ(vm.run("SQFile(\"f\").writeFloat(1)"), "Incorrect function argument");
    EXPECT_EQ(vm.run("SQFile(\"f\").writeInteger(1.0)"), "Incorrect function argument");
    EXPECT_EQ(vm.run("SQFile(\"f\").open(\"x\", 0)"), "Incorrect function argument");
}

}  // namespace

namespace {

// A file opened for writing is written beside its target and replaces it
// only when the object is done with it and every write succeeded.
TEST(SQFileReplace, NewFileReplacesTheOldOneOnlyWhenComplete)
{
    const auto folder = TestPaths::makeTempDir("sqfile-replace");
    const std::string path = (folder / "save.dat").string();
    auto contents = [&path] { return TestFiles::readText(path); };
    {
        Vaskel::Squirrel::SQFile file("first");
        ASSERT_EQ(file.open(path.c_str(), 1, 0), 0);
        file.writeString("old", 0);
    }
    EXPECT_EQ(contents(), "old");
    {
        Vaskel::Squirrel::SQFile file("failing");
        ASSERT_EQ(file.open(path.c_str(), 1, 0), 0);
        file.writeString("half", 0);
        EXPECT_EQ(contents(), "old");  // not yet in place while it is written
        file.markWriteFailed();
    }
    EXPECT_EQ(contents(), "old");
    EXPECT_EQ(TestFiles::namesIn(folder), std::set<std::string>{"save.dat"});
    {
        Vaskel::Squirrel::SQFile file("second");
        ASSERT_EQ(file.open(path.c_str(), 1, 0), 0);
        file.writeString("new", 0);
        ASSERT_EQ(file.open(path.c_str(), 0, 0), 0);  // opening the next file finishes the first
        EXPECT_EQ(file.getFileSize(), 3);
    }
    EXPECT_EQ(contents(), "new");
}

using TestFiles::readText;

// A save over a private file leaves a private file.
TEST(SQFileReplace, ASaveKeepsThePermissionsOfTheOldSave)
{
    const auto folder = TestPaths::makeTempDir("sqfile-mode");
    const std::string path = (folder / "save.dat").string();
    TestFiles::writeText(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    {
        Vaskel::Squirrel::SQFile file("save");
        ASSERT_EQ(file.open(path.c_str(), 1, 0), 0);
        EXPECT_EQ(file.writeString("new", 0), 0);
    }
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(readText(path), "new");
}

// A game that fails discards the saves still open: the old files stay,
// nothing is left beside them, each is named on standard error, and their
// later writes answer -1. A save opened after it, or one already finished,
// is untouched.
TEST(SQFileReplace, AFailedGameDiscardsTheSavesStillOpen)
{
    const auto folder = TestPaths::makeTempDir("sqfile-discard");
    const std::string first = (folder / "slot1.sav").string();
    const std::string second = (folder / "slot2.sav").string();
    const std::string finished = (folder / "slot3.sav").string();
    for (const std::string& path : {first, second}) TestFiles::writeText(path, "old and whole");
    Vaskel::Squirrel::SQFile one("one"), two("two"), three("three");
    ASSERT_EQ(three.open(finished.c_str(), 1, 0), 0);
    ASSERT_EQ(three.writeString("finished", 0), 0);
    ASSERT_EQ(three.open(first.c_str(), 0, 0), 0);
    ASSERT_EQ(one.open(first.c_str(), 1, 0), 0);
    ASSERT_EQ(two.open(second.c_str(), 1, 0), 0);
    ASSERT_EQ(one.writeString("NEW-HEADER", 1), 0);

    testing::internal::CaptureStderr();
    Vaskel::discardOpenSaves();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "vaskel: cannot save " + first + ": the game failed before the save was finished\n" +
                        "vaskel: cannot save " + second + ": the game failed before the save was finished\n");
    EXPECT_EQ(one.writeString("more", 0), -1);
    EXPECT_EQ(two.writeInteger(1), -1);
    testing::internal::CaptureStderr();
    one.open(first.c_str(), 0, 0);
    two.open(second.c_str(), 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(readText(first), "old and whole");
    EXPECT_EQ(readText(second), "old and whole");
    EXPECT_EQ(readText(finished), "finished");
    EXPECT_EQ(TestFiles::namesIn(folder), (std::set<std::string>{"slot1.sav", "slot2.sav", "slot3.sav"}));

    ASSERT_EQ(two.open(second.c_str(), 1, 0), 0);
    ASSERT_EQ(two.writeString("saved later", 0), 0);
    two.open(second.c_str(), 0, 0);
    EXPECT_EQ(readText(second), "saved later");
}

// A game that ends normally finishes the saves still open, their bytes
// still buffered written out first, and learns whether each took its file's
// place: one whose path became a folder meanwhile fails and is named, the
// others are saved, and the folder stays as it was.
TEST(SQFileReplace, ANormalEndFinishesTheSavesStillOpenAndTellsOfAFailure)
{
    const auto folder = TestPaths::makeTempDir("sqfile-finish");
    const std::string good = (folder / "slot1.sav").string();
    const std::string blocked = (folder / "slot2.sav").string();
    Vaskel::Squirrel::SQFile one("one"), two("two");
    ASSERT_EQ(one.open(good.c_str(), 1, 0), 0);
    ASSERT_EQ(two.open(blocked.c_str(), 1, 0), 0);
    ASSERT_EQ(one.writeString("saved at the end", 0), 0);
    ASSERT_EQ(two.writeString("lost", 0), 0);
    std::filesystem::create_directory(blocked);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(Vaskel::finishOpenSaves());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vaskel: cannot save " + blocked + ": " + blocked + " is not a regular file\n");
    EXPECT_EQ(readText(good), "saved at the end");
    EXPECT_TRUE(std::filesystem::is_empty(blocked));
    EXPECT_EQ(TestFiles::namesIn(folder), (std::set<std::string>{"slot1.sav", "slot2.sav"}));
    EXPECT_EQ(one.isOpened(), 0);
    EXPECT_TRUE(Vaskel::finishOpenSaves());  // nothing is left open
}

// Saves `bytes` to path the way an engine object saves its state: straight
// into the SQFile's open file, without looking at what each write answers.
// The file's own record of failed writes has to keep the old save.
void saveIgnoringResults(const std::string& path, const std::string& bytes)
{
    Vaskel::Squirrel::SQFile file("engine-object-save");
    ASSERT_EQ(file.open(path.c_str(), 1, 0), 0);
    for (std::size_t at = 0; at < bytes.size(); at += 4096)
        file.getOpenFile()->write(bytes.data() + at,
                                  static_cast<uint32_t>(std::min<std::size_t>(4096, bytes.size() - at)));
}

// A disk that fills up while a save is written: injected (any user), or a
// real small tmpfs (needs root). Either way the good save stays, nothing is
// left beside it, and one line on standard error names the file and why.
TEST(SQFileReplace, AFullDiskKeepsThePreviousSave)
{
    const std::string big(200 * 1024, 'x');
    struct SDisk {
        const char* name;
        bool mountTmpfs;
    } const disks[] = {{"injected", false}, {"tmpfs", true}};  // last: without root it skips the test
    for (const SDisk& disk : disks) {
        SCOPED_TRACE(disk.name);
        const auto folder = TestPaths::makeTempDir(std::string("sqfile-full-") + disk.name);
        if (disk.mountTmpfs && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "the tmpfs disk is mounted, which needs root";
        const std::unique_ptr<const char, void (*)(const char*)> unmount(
            disk.mountTmpfs ? folder.c_str() : nullptr, [](const char* at) { ::umount(at); });
        const std::string path = (folder / "snow.sav").string();
        saveIgnoringResults(path, "good save");
        ASSERT_EQ(readText(path), "good save");

        if (!disk.mountTmpfs) Vurne::LimitWritableBytesForTests(100 * 1024);
        testing::internal::CaptureStderr();
        saveIgnoringResults(path, big);
        const std::string said = testing::internal::GetCapturedStderr();
        Vurne::LimitWritableBytesForTests(-1);

        EXPECT_EQ(readText(path), "good save");
        EXPECT_EQ(TestFiles::namesIn(folder), std::set<std::string>{"snow.sav"});
        EXPECT_EQ(said, "vaskel: cannot save " + path + ": No space left on device\n");
    }
}

// A save that cannot even start (its folder is missing and is not the save
// folder) says so too.
TEST(SQFileReplace, ASaveThatCannotStartSaysWhy)
{
    const auto folder = TestPaths::makeTempDir("sqfile-cannot-start");
    const std::string path = (folder / "missing" / "slot.sav").string();
    Vaskel::Squirrel::SQFile file("save");
    testing::internal::CaptureStderr();
    EXPECT_EQ(file.open(path.c_str(), 1, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vaskel: cannot save " + path + ": No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

// A save goes only where a regular file its user may write stands, or
// nothing: onto anything else (a FIFO, a device, a socket, a folder, a link
// to one), there when the save opens or put there before it is finished,
// the save fails, names the real path and the reason, and leaves what is
// there as it was.
TEST(SQFileReplace, ASaveReplacesOnlyARegularFile)
{
    for (const NonRegularFiles::SKind& kind : NonRegularFiles::kinds()) {
        for (const bool beforeFinish : {false, true}) {
            SCOPED_TRACE(kind.name + (beforeFinish ? ", put there before the save was finished" : ""));
            const auto folder = TestPaths::makeTempDir("sqfile-special");
            const auto path = folder / "slot.sav";
            if (!beforeFinish) {
                ASSERT_TRUE(kind.make(path));
            }
            Vaskel::Squirrel::SQFile file("save");
            testing::internal::CaptureStderr();
            const int opened = file.open(path.c_str(), 1, 0);
            const int written = file.writeString("saved", 0);
            if (beforeFinish) kind.make(path);
            const std::filesystem::file_type made = NonRegularFiles::typeAt(path);
            file.open((folder / "other.sav").c_str(), 0, 0);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(opened, beforeFinish ? 0 : -1);
            EXPECT_EQ(written, beforeFinish ? 0 : -1);
            EXPECT_EQ(said, "vaskel: cannot save " + path.string() + ": " + path.string() +
                                " is not a regular file\n");
            EXPECT_EQ(NonRegularFiles::typeAt(path), made);
            EXPECT_NE(made, std::filesystem::file_type::regular);
            std::set<std::string> left = TestFiles::namesIn(folder);
            left.erase("slot.sav.to");  // what a link leads to
            EXPECT_EQ(left, std::set<std::string>{"slot.sav"});
        }
    }
}

// A save onto a file its user may not write (the user's own read-only save)
// fails and leaves it, though the folder would allow the rename.
TEST(SQFileReplace, ASaveOntoAFileItsUserMayNotWriteFails)
{
    const auto folder = TestPaths::makeTempDir("sqfile-read-only");
    const auto path = folder / "slot.sav";
    TestFiles::writeText(path, "old and whole");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    if (::geteuid() == 0) {
        // Else the save is refused for the folder alone.
        if (!OtherUser::mayEnter(folder)) GTEST_SKIP() << "the other user may not enter " << folder;
        ASSERT_EQ(::chown(folder.c_str(), OtherUser::kUser, OtherUser::kGroup), 0);
        ASSERT_EQ(::chown(path.c_str(), OtherUser::kUser, OtherUser::kGroup), 0);
    }
    // By a user who is no root: this process's own, or the other user when it is root.
    const std::optional<std::string> answer = OtherUser::runUnprivileged([&] {
        Vaskel::Squirrel::SQFile file("save");
        testing::internal::CaptureStderr();
        const int opened = file.open(path.c_str(), 1, 0);
        return std::to_string(opened) + " " + testing::internal::GetCapturedStderr();
    });
    if (!answer) GTEST_SKIP() << "root cannot take another user here";
    EXPECT_EQ(*answer, "-1 vaskel: cannot save " + path.string() + ": Permission denied\n");
    EXPECT_EQ(readText(path.string()), "old and whole");
    EXPECT_EQ(TestFiles::namesIn(folder), std::set<std::string>{"slot.sav"});
}

// The open's answer, the write's answer and what was said, for a save that
// writes "new".
std::string saveNew(const std::filesystem::path& path)
{
    Vaskel::Squirrel::SQFile file("save");
    testing::internal::CaptureStderr();
    const int opened = file.open(path.c_str(), 1, 0);
    const int written = file.writeString("new", 0);
    return std::to_string(opened) + " " + std::to_string(written) + " " +
           testing::internal::GetCapturedStderr();
}

// A save that the rename at its end would refuse fails when it opens, with
// the rename's reason, instead of taking every write and failing at the
// end. Here a name too long for its folder: nothing is left in the folder.
TEST(SQFileReplace, ASaveWhoseNameIsTooLongFailsAtTheStart)
{
    const auto folder = TestPaths::makeTempDir("sqfile-rename-refusal");
    const auto path = folder / std::string(256, 's');
    EXPECT_EQ(saveNew(path), "-1 -1 vaskel: cannot save " + path.string() + ": File name too long\n");
    EXPECT_TRUE(TestFiles::namesIn(folder).empty());
}

// Likewise another user's file in a sticky folder (as /tmp), which the
// rename may not replace: the old file stays whole, nothing beside it.
TEST(SQFileReplace, ASaveOntoAnotherUsersFileInAStickyFolderFailsAtTheStart)
{
    const auto folder = TestPaths::makeTempDir("sqfile-rename-refusal");
    const auto path = folder / "slot.sav";
    TestFiles::writeText(path, "old and whole");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    if (::geteuid() == 0 && !OtherUser::mayEnter(folder))
        GTEST_SKIP() << "the other user may not enter " << folder;
    const std::optional<std::string> answer = OtherUser::run([&] { return saveNew(path); });
    if (!answer) GTEST_SKIP() << "no other user can be taken here: that needs root, allowed to switch users";
    EXPECT_EQ(*answer, "-1 -1 vaskel: cannot save " + path.string() + ": Operation not permitted\n");
    EXPECT_EQ(readText(path.string()), "old and whole");
    EXPECT_EQ(TestFiles::namesIn(folder), std::set<std::string>{"slot.sav"});
}

// A refused save names the file as it is on the disk, not by the
// placeholder the script gave.
TEST(SQFileReplace, ARefusedSaveNamesTheRealPath)
{
    const auto folder = TestPaths::makeTempDir("sqfile-real-path");
    CScopedEnvironment temp("TMPDIR", folder.string());
    std::filesystem::create_directories(folder / "Game" / "slot3.sav");
    const std::string real = (folder / "Game" / "slot3.sav").string();
    Vaskel::Squirrel::SQFile file("save");
    testing::internal::CaptureStderr();
    EXPECT_EQ(file.open("<TEMP>/Game/slot3.sav", 1, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vaskel: cannot save " + real + ": " + real + " is not a regular file\n");
    EXPECT_TRUE(std::filesystem::is_empty(real));
}

// The save folder may not exist yet (the launcher makes it, a headless run
// or --nodlg has none): a save into it, or into a folder inside it, makes
// the folders it needs.
TEST(SQFileReplace, TheSaveFolderIsMadeWhenASaveNeedsIt)
{
    const auto folder = TestPaths::makeTempDir("sqfile-save-folder");
    const std::string previousRoot = Vaskel::appGlobals().savePathRoot;
    Vaskel::setSavePathRoot((folder / "User" / "Game" / "Save").string());
    for (const char* name : {"slot.sav", "slots/1/slot.sav"}) {
        SCOPED_TRACE(name);
        const std::string path = Vaskel::appGlobals().savePathRoot + name;
        {
            Vaskel::Squirrel::SQFile file("save");
            ASSERT_EQ(file.open(path.c_str(), 1, 0), 0);
            file.writeString("saved", 0);
        }
        EXPECT_EQ(readText(path), "saved");
    }
    Vaskel::setSavePathRoot(previousRoot);
}

// What lies beside a save is not the save's to touch: a file of the
// player's named like the save with ".new" added, or a link there, stays as
// it was, whether the save succeeds or fails.
TEST(SQFileReplace, WhatLiesBesideASaveIsLeftAlone)
{
    const auto folder = TestPaths::makeTempDir("sqfile-beside");
    const std::string path = (folder / "slot.sav").string();
    const auto elsewhere = folder / "elsewhere.txt";
    std::ofstream(elsewhere) << "not a save";
    std::ofstream(path + ".new") << "the player's own";
    std::filesystem::create_symlink(elsewhere, path + ".bak.new");
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed save" : "save");
        for (const std::string& target : {path, path + ".bak"}) {
            Vaskel::Squirrel::SQFile file("save");
            ASSERT_EQ(file.open(target.c_str(), 1, 0), 0);
            file.writeString(fails ? "not saved" : "saved", 0);
            if (fails) file.markWriteFailed();
            testing::internal::CaptureStderr();
            file.open(path.c_str(), 0, 0);
            testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(readText(path), "saved");
        EXPECT_EQ(readText(path + ".bak"), "saved");
        EXPECT_FALSE(std::filesystem::is_symlink(path + ".bak"));
        EXPECT_EQ(readText(path + ".new"), "the player's own");
        EXPECT_EQ(std::filesystem::read_symlink(path + ".bak.new"), elsewhere);
        EXPECT_EQ(readText(elsewhere), "not a save");
        EXPECT_EQ(TestFiles::namesIn(folder),
                  (std::set<std::string>{"slot.sav", "slot.sav.new", "slot.sav.bak", "slot.sav.bak.new",
                                         "elsewhere.txt"}));
    }
}

}  // namespace
