// The engine file goes through the core's file system once there is one
// (so it sees its lookup rules), and through plain files before that.
#include <gtest/gtest.h>

#include <string>

#include "App/CApp.h"
#include "App/CFile.h"
#include "CTestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/ICore.h"
#include "Vurne/IFileSystem.h"

using namespace Vaskel;

namespace {

std::string loaded(CFile& file)
{
    const uint32_t size = file.load();
    return size ? std::string(reinterpret_cast<const char*>(file.getLoadData()), size) : std::string();
}

}  // namespace

TEST(EngineFile, PlainFilesBeforeTheCoreExists)
{
    ASSERT_EQ(CApp::instance, nullptr);
    const auto folder = TestPaths::makeTempDir("engine-file-plain");
    TestFiles::writeText(folder / "Setting.ini", "CODE_PAGE=932\n");

    CFile file((folder / "Setting.ini").string());
    EXPECT_NE(file.isOpened(), 0);
    EXPECT_EQ(loaded(file), "CODE_PAGE=932\n");
    EXPECT_EQ(file.getLoadData()[file.getSize()], 0);  // one trailing zero byte

    // Plain files have no case-insensitive lookup.
    CFile differentCase((folder / "setting.INI").string());
    EXPECT_EQ(differentCase.isOpened(), 0);
    EXPECT_LT(differentCase.open((folder / "missing").string(), 0, 0, 0), 0);
}

TEST(EngineFile, TheCoresFileSystemOnceItExists)
{
    const auto folder = TestPaths::makeTempDir("engine-file-core");
    TestFiles::writeText(folder / "Media" / "Script" / "Main.nut", "print(1)");

    Harness::CTestApp app(
        Harness::STestAppOptions().named("engine file").sized(640, 480).withCore(Harness::ECore::Made));
    ASSERT_NE(app.core, nullptr);
    Vurne::IFileSystem* fileSystem = app.core->CreateFileSystem();
    ASSERT_NE(fileSystem, nullptr);
    {
        // The file system's case-insensitive fallback shows it was used.
        CFile script((folder / "media" / "script" / "main.nut").string());
        EXPECT_NE(script.isOpened(), 0);
        EXPECT_EQ(loaded(script), "print(1)");

        CFile save;
        ASSERT_EQ(save.open((folder / "save.dat").string(), 0, 1, 0), 0);
        EXPECT_EQ(save.write("abcd", 4), 4u);
        EXPECT_EQ(save.seekStart(1), 0);
        EXPECT_EQ(save.write("X", 1), 1u);
        EXPECT_EQ(save.flush(), 0);
        EXPECT_EQ(save.seekEnd(0), 0);
        EXPECT_EQ(save.getPosition(), 4u);
        save.close();
        CFile back((folder / "save.dat").string());
        EXPECT_EQ(loaded(back), "aXcd");

        CFile missing;
        EXPECT_EQ(missing.open((folder / "missing.dat").string(), 0, 0, 0), -1);
        EXPECT_EQ(missing.isOpened(), 0);
        uint8_t byte = 0;
        EXPECT_EQ(missing.read(&byte, 1), 0u);
        EXPECT_EQ(missing.seek(0), -1);
    }
    fileSystem->Release();
}

// Bytes held in memory answer positions and size as the part of a file they
// stand for, from base on: a record with absolute position words is built
// there and written out at once.
TEST(EngineFile, MemoryBytesStandAtTheirBase)
{
    CFile memory;
    memory.openBuffer(100);
    EXPECT_NE(memory.isOpened(), 0);
    EXPECT_EQ(memory.getPosition(), 100u);
    EXPECT_EQ(memory.write("abcd", 4), 4u);
    EXPECT_EQ(memory.getSize(), 104u);
    EXPECT_EQ(memory.seekStart(101), 0);
    EXPECT_EQ(memory.write("XYZW", 4), 4u);  // overwrites, then extends
    EXPECT_EQ(std::string(memory.bufferBytes().begin(), memory.bufferBytes().end()), "aXYZW");
    // Nothing stands before base or past the bytes held.
    for (uint32_t refused : {99u, 106u}) EXPECT_EQ(memory.seekStart(refused), -1) << refused;
    EXPECT_EQ(memory.seek(-6), -1);
    EXPECT_EQ(memory.getPosition(), 105u);
    EXPECT_EQ(memory.seekEnd(-5), 0);
    EXPECT_EQ(memory.getPosition(), 100u);

    CFile reading;
    reading.openBuffer(8, {1, 2, 3});
    uint8_t bytes[4] = {0, 0, 0, 0};
    EXPECT_EQ(reading.seekStart(9), 0);
    EXPECT_EQ(reading.read(bytes, 4), 2u) << "only what is held";
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 3);
    EXPECT_EQ(reading.read(bytes, 4), 0u);
    EXPECT_EQ(reading.getPosition(), 11u);
}
