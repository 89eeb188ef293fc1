// A "Setting.ini" that the game cannot start on ends start-up with status 1
// and one line naming Setting.ini and what is wrong, beside the player's
// box; it never runs on whatever was read before the fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "GameRuns.h"

namespace fs = std::filesystem;

namespace {

// Looked for in the output of each refused run, next to the line that names the fault.
constexpr const char* kSettingsBox = "システム情報の読み込みに失敗しました";

// Replaces the game's Setting.ini and packs system.npk again.
testing::AssertionResult writeSettings(const fs::path& folder, const std::string& text)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // packer reads it. Binary mode keeps line feeds and control characters byte for byte, which
    // the line numbers and the binary case rely on.
    std::ofstream(folder / "src" / "system" / "Setting.ini", std::ios::binary | std::ios::trunc) << text;
    const SChildRun packed = GameRuns::pack(folder / "system.npk", folder / "src" / "system");
    if (packed.status != 0) return testing::AssertionFailure() << packed.output;
    return testing::AssertionSuccess();
}

// One game folder serves every case. Only the settings are replaced and packed anew before each
// run, so a case must carry its complete text and takes nothing from the case before.
TEST(SettingsRefusalGame, RefusedSettingsEndStartUpAndNameTheFault)
{
    struct SCase {
        const char* name;
        std::string text;
        std::string printed;  // empty: the game runs
    };
    const std::string init = "[Init]\nSCREEN_WIDTH=64\nSCREEN_HEIGHT=48\n";
    const std::string cannotStart = "vaskel: the game cannot start: ";
    const std::string range = " is not a screen size: it must be a whole number of pixels from 1 to 16384";
    const SCase cases[] = {
        {"last-line-without-line-feed", init + "[App]\nSAVE_PATH=\"kept\"", ""},
        {"repeated-key", init + "SCREEN_WIDTH=640\n[App]\nSAVE_PATH=\"kept\"\n",
         cannotStart + "Setting.ini line 4: the key SCREEN_WIDTH is already set in section [Init]"},
        {"unterminated-quote", init + "[App]\nSAVE_PATH=\"kept\n",
         cannotStart + "Setting.ini line 5: the value of SAVE_PATH has no closing double quote"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         cannotStart + "Setting.ini is not a settings text: line 2 holds the control character 0x1A"},
        {"empty", "", cannotStart + "Setting.ini holds no settings"},
        {"no-sections", "SCREEN_WIDTH=64\nSAVE_PATH=\"kept\"\n",
         cannotStart + "Setting.ini holds no settings"},
        {"width-letters", "[Init]\nSCREEN_WIDTH=abc\n[App]\nSAVE_PATH=\"kept\"\n",
         cannotStart + "SCREEN_WIDTH=abc in Setting.ini" + range},
        {"height-too-large", "[Init]\nSCREEN_WIDTH=64\nSCREEN_HEIGHT=100000\n[App]\nSAVE_PATH=\"kept\"\n",
         cannotStart + "SCREEN_HEIGHT=100000 in Setting.ini" + range},
    };
    GameRuns::SGame game;
    game.width = 64;
    game.height = 48;
    game.title = "Settings";
    // The script throws unless the save path came out as kept/, so the accepted case also tests
    // that the last line's value was read, not merely that the game starts.
    game.script =
        "if (GetSavePathRoot() != \"kept/\") throw \"the save path is \" + GetSavePathRoot()\n"
        "while (true) Suspend()\n";
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame("settings-refusal", game, folder));
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeSettings(folder, c.text));
        const SChildRun run = GameRuns::runGame(folder, 3);
        if (c.printed.empty()) {
            EXPECT_EQ(run.status, 0) << run.output;
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.output;
        // A search, not an equality: the output holds the box text as well, and some expected
        // texts are only the beginning of the printed line.
        EXPECT_NE(run.output.find(c.printed), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(kSettingsBox), std::string::npos) << run.output;
    }
}

}  // namespace
