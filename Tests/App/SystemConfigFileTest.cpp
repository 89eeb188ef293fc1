/*
 * Checks how display and quality settings are written to system.dat and read back, and what
 * remains when either step fails. The expected file is built by hand in defaultEngineRecord, and
 * the damaged files are altered copies of it, so a change of the format has to be made there too.
 * Tests on the fixture work in a temporary folder and compare the bytes, the folder's contents and
 * the loaded state. The last two tests leave the file out and check the state alone: its preset
 * table and the handover of the frame rate to the core.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "App/AppGlobals.h"
#include "App/CAppSystemState.h"
#include "App/SystemConfigFile.h"
#include "NonRegularFiles.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/TestFaults.h"

namespace {

using Vaskel::CAppSystemState;
using Bytes = std::vector<uint8_t>;
using TestFiles::appendWord;
using TestFiles::readBytes;
using TestFiles::writeBytes;

// The record is a 7-byte tag including its 0, then 21 words of 4 bytes, 91 bytes in all. The
// version 257 stands at offset 7, the width at 11 and the height at 15; the offsets used by the
// helpers below depend on this.
Bytes defaultEngineRecord()
{
    Bytes out = {'V', 'A', 'S', 'K', 'E', 'L', 0};
    for (uint32_t v : {257u, 1280u, 720u, 0u, 1u, 60u, 2u, 2u, 1u, 0u, 0u, 1u, 1u, 1u}) appendWord(out, v);
    appendWord(out, 0x40800000u);  // 4.0f
    for (uint32_t v : {1u, 1u, 2u, 4u, 1u, 1u}) appendWord(out, v);
    return out;
}

class SystemConfigFileTest : public testing::Test {
protected:
    std::filesystem::path dir = TestPaths::makeTempDir("systemdat");
    std::string path = (dir / "system.dat").string();
};

TEST_F(SystemConfigFileTest, PathJoinsRootAndName)
{
    // A slash is added only when the root does not already end in a slash or backslash. An empty
    // root gives an empty path, not a bare file name, and saving or loading then does nothing.
    EXPECT_EQ(Vaskel::systemConfigPath("dev/Save", "system.dat"), "dev/Save/system.dat");
    EXPECT_EQ(Vaskel::systemConfigPath("dev/Save/", "system.dat"), "dev/Save/system.dat");
    EXPECT_EQ(Vaskel::systemConfigPath("dev\\Save\\", "system.dat"), "dev\\Save\\system.dat");
    EXPECT_EQ(Vaskel::systemConfigPath("", "system.dat"), "");
}

TEST_F(SystemConfigFileTest, NoPathTouchesNothing)
{
    CAppSystemState state(1280, 720);
    // -2 tells "no path given" apart from -1, which stands for a save or load that failed.
    EXPECT_EQ(Vaskel::saveSystemConfigFile("", state, nullptr), -2);
    EXPECT_EQ(Vaskel::loadSystemConfigFile("", state, nullptr, nullptr), -2);
}

TEST_F(SystemConfigFileTest, DefaultsSaveAsTheDocumentedBytes)
{
    CAppSystemState state(1280, 720);
    // Preset 2 supplies the quality values that the expected record contains.
    state.applyPresetConfig(2);
    ASSERT_EQ(Vaskel::saveSystemConfigFile(path, state, nullptr), 0);
    EXPECT_EQ(readBytes(path), defaultEngineRecord());
    // The folder holds nothing but the finished file, so the save left no helper file behind.
    EXPECT_EQ(TestFiles::namesIn(dir), std::set<std::string>{"system.dat"});
}

TEST_F(SystemConfigFileTest, RoundTripSetsTheUserSettingFlag)
{
    CAppSystemState saved(1920, 1080);
    saved.fullScreen = 1;
    // Preset 0 gives anti-aliasing 8 and 16 point lights, unlike the defaults 2 and 4, so the
    // values checked below must have come from the file.
    saved.applyPresetConfig(0);
    saved.reserved2 = 2.5f;
    ASSERT_EQ(Vaskel::saveSystemConfigFile(path, saved, nullptr), 0);

    CAppSystemState loaded(1280, 720);
    EXPECT_EQ(Vaskel::loadSystemConfigFile(path, loaded, nullptr, nullptr), 0);
    EXPECT_EQ(loaded.userSettingExists, 1);
    EXPECT_EQ(loaded.width, 1920);
    EXPECT_EQ(loaded.height, 1080);
    EXPECT_EQ(loaded.fullScreen, 1);
    EXPECT_EQ(loaded.antiAliasType, 8);
    EXPECT_EQ(loaded.pointLightNum, 16);
    EXPECT_EQ(loaded.reserved2, 2.5f);
}

struct SDamagedCase {
    const char* name;
    Bytes bytes;
    // Tells whether loading got as far as the width: 640 is the state's own value, 1408 the one in
    // the file.
    int32_t expectedWidth;
};

Bytes withVersion(uint32_t version)
{
    Bytes b = defaultEngineRecord();
    TestFiles::putWord(b, 7, version);
    return b;
}

Bytes cutAt(size_t size)
{
    Bytes b = defaultEngineRecord();
    // The low byte of the width: 1280 is 0x500, and 0x80 here makes it 0x580, which is 1408.
    b[11] = 0x80;  // width 1408, so the test sees what was read before the cut
    b.resize(size);
    return b;
}

Bytes withTag(const char* tag)
{
    Bytes b = defaultEngineRecord();
    // Copies exactly 7 bytes, so a tag may end in a 0 or, as in "VASKELX", have none.
    std::memcpy(b.data(), tag, 7);
    return b;
}

TEST_F(SystemConfigFileTest, DamagedFilesRestoreTheDefaultQuality)
{
    // A wrong tag or version is refused before any field is taken, so the width stays 640. The cut
    // files pass that check and lose data later: 50 bytes end inside the eleventh word, 90 bytes
    // are one short of the full record.
    const SDamagedCase cases[] = {
        {"empty", {}, 640},
        {"older_version", withVersion(256), 640},
        {"foreign_tag", withTag("VASKEX\0"), 640},
        {"tag_without_terminator", withTag("VASKELX"), 640},
        {"cut_after_frame_rate", cutAt(50), 1408},
        {"cut_in_last_field", cutAt(90), 1408},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, c.bytes);
        CAppSystemState state(640, 480);
        // Starts from a quality other than the default, so that the values 2 and 4 below prove the
        // load restored them.
        state.applyPresetConfig(0);
        EXPECT_EQ(Vaskel::loadSystemConfigFile(path, state, nullptr, nullptr), -1);
        EXPECT_EQ(state.userSettingExists, 0);
        // A failed load does not undo the width it has already read; only the frame rate and
        // quality are checked for their defaults.
        EXPECT_EQ(state.width, c.expectedWidth);
        EXPECT_EQ(state.frameRate, 60);
        EXPECT_EQ(state.antiAliasType, 2);
        EXPECT_EQ(state.pointLightNum, 4);
        EXPECT_EQ(state.shadowQuality, 2);
    }
}

TEST_F(SystemConfigFileTest, MissingFileRestoresDefaults)
{
    CAppSystemState state(640, 480);
    state.applyPresetConfig(3);
    EXPECT_EQ(Vaskel::loadSystemConfigFile((dir / "absent.dat").string(), state, nullptr, nullptr), -1);
    EXPECT_EQ(state.pointLightNum, 4);
    EXPECT_EQ(state.userSettingExists, 0);
}

TEST_F(SystemConfigFileTest, FailedSaveKeepsThePreviousFile)
{
    CAppSystemState state(1280, 720);
    ASSERT_EQ(Vaskel::saveSystemConfigFile(path, state, nullptr), 0);
    const Bytes good = readBytes(path);

    // A full disk makes the write fail.
    state.width = 1;
    // Ten bytes are far fewer than the 91 of a record, so the write breaks off partway.
    Vurne::LimitWritableBytesForTests(10);
    EXPECT_EQ(Vaskel::saveSystemConfigFile(path, state, nullptr), -1);
    // -1 lifts the limit again, so that it does not outlast this test.
    Vurne::LimitWritableBytesForTests(-1);
    // The old file is intact byte for byte and no partial file lies beside it, although the save
    // had begun to write.
    EXPECT_EQ(readBytes(path), good);
    EXPECT_EQ(TestFiles::namesIn(dir), std::set<std::string>{"system.dat"});

    // A missing folder fails too, and reports it.
    EXPECT_EQ(Vaskel::saveSystemConfigFile((dir / "no" / "system.dat").string(), state, nullptr), -1);
}

// Settings are saved only over a regular file: onto anything else (a FIFO,
// a device, a folder, ...) the save fails, says so and leaves it.
TEST_F(SystemConfigFileTest, OnlyARegularFileIsReplaced)
{
    for (const NonRegularFiles::SKind& kind : NonRegularFiles::kinds()) {
        SCOPED_TRACE(kind.name);
        // The folder is emptied for each kind, since the entry made for the previous one still
        // occupies the path.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(kind.make(path));
        // Type and folder listing are noted before the save, to show afterwards that the entry was
        // neither replaced nor joined by another file.
        const std::filesystem::file_type made = NonRegularFiles::typeAt(path);
        const std::set<std::string> before = TestFiles::namesIn(dir);
        CAppSystemState state(1280, 720);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Vaskel::saveSystemConfigFile(path, state, nullptr), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "vaskel: cannot save " + path + ": " + path + " is not a regular file\n");
        EXPECT_EQ(NonRegularFiles::typeAt(path), made);
        EXPECT_EQ(TestFiles::namesIn(dir), before);
    }
}

// Files beside system.dat are not the save's to touch: a file named like it
// with ".new" added stays, and so does a folder there.
TEST_F(SystemConfigFileTest, WhatLiesBesideTheFileIsLeftAlone)
{
    // Both names are ones that a save could pick for a temporary file: one is taken by a file, the
    // other by a folder. Saving must succeed all the same.
    std::ofstream(path + ".new") << "the player's own";
    std::filesystem::create_directory(dir / "system.dat.bak.new");
    CAppSystemState state(1280, 720);
    state.applyPresetConfig(2);
    ASSERT_EQ(Vaskel::saveSystemConfigFile(path, state, nullptr), 0);
    ASSERT_EQ(Vaskel::saveSystemConfigFile(path + ".bak", state, nullptr), 0);
    EXPECT_EQ(readBytes(path), defaultEngineRecord());
    EXPECT_EQ(readBytes(path + ".bak"), defaultEngineRecord());
    EXPECT_EQ(TestFiles::readText(path + ".new"), "the player's own");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "system.dat.bak.new"));
}

// Whatever started the game, a save folder that does not exist yet is made
// for the settings saved into it.
TEST_F(SystemConfigFileTest, TheSaveFolderIsMadeWhenMissing)
{
    // The save root is global to the program, so it is remembered here and put back at the end for
    // the tests that follow.
    const std::string previousRoot = Vaskel::appGlobals().savePathRoot;
    Vaskel::setSavePathRoot((dir / "User" / "Save").string());
    CAppSystemState state(1280, 720);
    const std::string inSaveFolder =
        Vaskel::systemConfigPath(Vaskel::appGlobals().savePathRoot, "system.dat");
    // Two folder levels are missing here and the save still succeeds, because the path lies in the
    // save root; a missing folder elsewhere makes it fail.
    EXPECT_EQ(Vaskel::saveSystemConfigFile(inSaveFolder, state, nullptr), 0);
    EXPECT_TRUE(std::filesystem::exists(inSaveFolder));
    Vaskel::setSavePathRoot(previousRoot);
}

TEST(CAppSystemState, PresetsOutsideTheTableChangeNothing)
{
    // -1 and 4 are the nearest values outside the presets 0 to 3. The frame rate 30 and
    // anti-aliasing 16 differ from the defaults, so a silent reset would show.
    for (int preset : {-1, 4, 100}) {
        CAppSystemState state(1, 2);
        state.frameRate = 30;
        state.antiAliasType = 16;
        EXPECT_EQ(state.applyPresetConfig(preset), 0);
        EXPECT_EQ(state.frameRate, 30);
        EXPECT_EQ(state.antiAliasType, 16);
    }
}

}  // namespace

#include "Vurne/ICore.h"

namespace {

TEST(CAppSystemState, ApplyHandsTheFrameRateToTheCoreAndClearsThePendingFlag)
{
    Vurne::ICore* core = CreateVurne();
    ASSERT_NE(core, nullptr);
    CAppSystemState state(320, 240);
    state.frameRate = 30;
    // Set by hand so that the test can see apply clear it.
    state.applyPending = 1;
    state.apply(*core);
    EXPECT_EQ(state.applyPending, 0);
    EXPECT_EQ(*core->GetFrameRate(), 30);
    ReleaseVurne(core);
}

}  // namespace
