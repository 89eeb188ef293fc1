/*
 * Checks how the game's own settings record is stored behind the engine's record in one system
 * file. Each test saves a file, and the damage tests then alter its bytes before loading it into a
 * fresh record. A missing, foreign or cut game record leaves the load successful and the unread
 * fields at their defaults, while a rejected engine record keeps the game record from being read
 * at all.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "App/CAppSystemState.h"
#include "App/SystemConfigFile.h"
#include "CZeltoExConfigSerializer.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using TestFiles::readBytes;
using TestFiles::writeBytes;

class GameRecordTest : public testing::Test {
protected:
    std::string path = (TestPaths::makeTempDir("gamerecord") / "system.dat").string();
    Vaskel::CAppSystemState state{1280, 720};
};

TEST_F(GameRecordTest, SavedBehindTheEngineRecord)
{
    Game::CZeltoExConfigSerializer record;
    record.photosensitivityMode = 1;
    ASSERT_EQ(Vaskel::saveSystemConfigFile(path, state, &record), 0);
    const Bytes bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 108u);
    // The engine record takes bytes 0 to 90. The 17 after it are an eight-letter tag, a zero byte
    // and two little-endian 32-bit values, the launcher flag and then the photosensitivity mode.
    const Bytes tail(bytes.begin() + 91, bytes.end());
    EXPECT_EQ(tail, (Bytes{'K', 'O', 'V', 'R', 'A', 'N', 'D', 'U', 0, 1, 0, 0, 0, 1, 0, 0, 0}));

    Game::CZeltoExConfigSerializer loaded;
    Vaskel::CAppSystemState other(1, 1);
    EXPECT_EQ(Vaskel::loadSystemConfigFile(path, other, &loaded, nullptr), 0);
    EXPECT_EQ(loaded.launcherFlag, 1);
    EXPECT_EQ(loaded.photosensitivityMode, 1);
}

TEST_F(GameRecordTest, MissingOrDamagedRecordKeepsItsValues)
{
    Game::CZeltoExConfigSerializer record;
    // Both values differ from the defaults of 1 and 0, so each case shows which fields were really
    // loaded.
    record.launcherFlag = 0;
    record.photosensitivityMode = 1;
    ASSERT_EQ(Vaskel::saveSystemConfigFile(path, state, &record), 0);
    const Bytes full = readBytes(path);

    struct SCase {
        const char* name;
        size_t keep;       // bytes of the saved file kept
        uint8_t tagByte;   // replaces byte 91 when not 0
        int32_t launcher;  // expected after loading into a default record
        int32_t photo;
    };
    // The launcher flag fills bytes 100 to 103, so keeping 104 bytes loads it as 0 while the
    // photosensitivity mode stays at its default 0.
    const SCase cases[] = {
        {"engine_record_only", 91, 0, 1, 0},
        {"foreign_tag", 108, 'X', 1, 0},
        {"cut_after_launcher_flag", 104, 0, 0, 0},
        {"complete", 108, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.keep));
        if (c.tagByte) bytes[91] = c.tagByte;
        writeBytes(path, bytes);
        Game::CZeltoExConfigSerializer loaded;
        Vaskel::CAppSystemState other(1, 1);
        EXPECT_EQ(Vaskel::loadSystemConfigFile(path, other, &loaded, nullptr), 0);
        // The engine's part must load even when the game's part does not.
        EXPECT_EQ(other.userSettingExists, 1);
        EXPECT_EQ(loaded.launcherFlag, c.launcher);
        EXPECT_EQ(loaded.photosensitivityMode, c.photo);
    }
}

TEST_F(GameRecordTest, NotReadAfterADamagedEngineRecord)
{
    Game::CZeltoExConfigSerializer record;
    record.photosensitivityMode = 1;
    ASSERT_EQ(Vaskel::saveSystemConfigFile(path, state, &record), 0);
    Bytes bytes = readBytes(path);
    bytes[7] = 0;  // version 256
    writeBytes(path, bytes);
    Game::CZeltoExConfigSerializer loaded;
    EXPECT_EQ(Vaskel::loadSystemConfigFile(path, state, &loaded, nullptr), -1);
    // The file still holds a 1 here, so 0 shows that the intact game record was skipped.
    EXPECT_EQ(loaded.photosensitivityMode, 0);
}

}  // namespace
