// Plain files: reading, writing, absolute positions and whole-file loads.
#include <gtest/gtest.h>

#include <cstring>

#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/CFile.h"

using Vurne::CFile;

namespace {

// Runs CFile against real files in a temporary folder that each test makes for itself. The helper
// puts the given bytes on disk and returns the path as a string, whose c_str() the tests pass to
// Open. Mode 0 opens an existing file for reading only, and mode 1 creates one that can be both
// written and read. Open, Flush and the seeks answer 0 on success, and a failed Open or seek is
// negative, while Read, Write and Load answer byte counts.
std::string writeFixture(const std::filesystem::path& folder, const std::string& name,
                         const std::string& bytes)
{
    TestFiles::writeText(folder / name, bytes);
    return (folder / name).string();
}

}  // namespace

TEST(VurneCFile, LoadAppendsOneZeroByte)
{
    const auto folder = TestPaths::makeTempDir("vurne_cfile_load");
    const std::string path = writeFixture(folder, "text.nut", "abc");
    CFile file;
    EXPECT_EQ(file.GetLoadData(), nullptr);
    ASSERT_EQ(file.Open(path.c_str(), 0), 0);
    // The count leaves out the added zero: 3 for "abc", although four bytes can be compared below.
    ASSERT_EQ(file.Load(), 3u);
    ASSERT_NE(file.GetLoadData(), nullptr);
    EXPECT_EQ(std::memcmp(file.GetLoadData(), "abc", 4), 0);  // includes the terminating zero
}

TEST(VurneCFile, EmptyOrMissingFilesLoadNothing)
{
    const auto folder = TestPaths::makeTempDir("vurne_cfile_empty");
    const std::string empty = writeFixture(folder, "empty.bin", "");
    CFile file;
    ASSERT_EQ(file.Open(empty.c_str(), 0), 0);
    EXPECT_EQ(file.Load(), 0u);
    EXPECT_EQ(file.GetLoadData(), nullptr);

    // The object still has empty.bin open here. A failed Open must leave it closed, not on the old
    // file.
    EXPECT_LT(file.Open((folder / "missing.bin").string().c_str(), 0), 0);
    EXPECT_FALSE(file.IsOpened());
    EXPECT_EQ(file.Load(), 0u);
    EXPECT_LT(file.Open(folder.string().c_str(), 0), 0);  // a folder is not a file
    // The file exists, so only the unknown mode 7 can make this fail.
    EXPECT_LT(file.Open(empty.c_str(), 7), 0);
}

TEST(VurneCFile, WriteBackPatchAndReadPositions)
{
    const auto folder = TestPaths::makeTempDir("vurne_cfile_write");
    const std::string path = (folder / "save.dat").string();
    {
        // The inner scope destroys this CFile before the same path is opened again for reading.
        CFile file;
        ASSERT_EQ(file.Open(path.c_str(), 1), 0);
        EXPECT_EQ(file.Write("0123456789", 10), 10u);
        EXPECT_EQ(file.GetFilePosition(), 10u);
        ASSERT_EQ(file.SeekStart(2), 0);
        EXPECT_EQ(file.Write("ab", 2), 2u);  // back-patch in place
        // Overwriting bytes 2 and 3 neither grows nor cuts the file.
        EXPECT_EQ(file.GetFileSize(), 10u);
        EXPECT_EQ(file.Flush(), 0);
    }
    CFile file;
    ASSERT_EQ(file.Open(path.c_str(), 0), 0);
    EXPECT_EQ(file.Write("x", 1), 0u);  // read-only
    char buffer[16] = {};
    // Three before the end of 10 bytes is position 7. The zeroed buffer supplies the terminator
    // that the string comparison needs.
    ASSERT_EQ(file.SeekEnd(-3), 0);
    EXPECT_EQ(file.Read(buffer, 16), 3u);  // short at the end
    EXPECT_STREQ(buffer, "789");
    ASSERT_EQ(file.SeekStart(1), 0);
    // Seek is relative: 1 + 1 = 2, where the patched "ab" begins.
    ASSERT_EQ(file.Seek(1), 0);
    EXPECT_EQ(file.GetFilePosition(), 2u);
    EXPECT_EQ(file.Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    // 4 - 100 lies before the start, so the seek fails and the position stays at 4.
    EXPECT_LT(file.Seek(-100), 0);
    EXPECT_EQ(file.GetFilePosition(), 4u);
}

TEST(VurneCFile, CreatingInAMissingFolderFails)
{
    const auto folder = TestPaths::makeTempDir("vurne_cfile_nofolder");
    CFile file;
    EXPECT_LT(file.Open((folder / "no" / "such.dat").string().c_str(), 1), 0);
}

TEST(VurneCFile, BackslashesReadAsSlashes)
{
    const auto folder = TestPaths::makeTempDir("vurne_cfile_backslash");
    std::filesystem::create_directories(folder / "sub");
    writeFixture(folder / "sub", "a.txt", "hi");
    const std::string windowsStyle = folder.string() + "\\sub\\a.txt";
    CFile file;
    ASSERT_EQ(file.Open(windowsStyle.c_str(), 0), 0);
    EXPECT_EQ(file.Load(), 2u);
}

TEST(VurneCFile, ReadingAndWritingMayAlternateWithoutSeeks)
{
    const auto folder = TestPaths::makeTempDir("vurne_cfile_alternate");
    const std::string path = (folder / "mixed.dat").string();
    CFile file;
    ASSERT_EQ(file.Open(path.c_str(), 1), 0);
    ASSERT_EQ(file.Write("abcdef", 6), 6u);
    ASSERT_EQ(file.SeekStart(0), 0);
    char buffer[8] = {};
    ASSERT_EQ(file.Read(buffer, 2), 2u);
    // C stdio asks for a seek or flush between a read and a write on one stream; users of CFile
    // need neither. The two bytes read leave the position at 2, so "XY" replaces "cd".
    ASSERT_EQ(file.Write("XY", 2), 2u);  // lands at position 2
    EXPECT_EQ(file.GetFilePosition(), 4u);
    EXPECT_EQ(file.Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    ASSERT_EQ(file.SeekStart(0), 0);
    ASSERT_EQ(file.Read(buffer, 8), 6u);
    EXPECT_EQ(std::string(buffer, 6), "abXYef");
}
