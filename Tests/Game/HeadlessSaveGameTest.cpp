// A game started without the launcher (headless, --nodlg) has no save folder
// yet: its first save makes it, and a second run reads the save back. A save
// left open when the game ends is kept or discarded by how it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "CFileSizeLimit.h"
#include "GameRuns.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

// The first run saves a number and notes "saved"; the second finds the
// save and notes what it read.
const char* const kScript = R"(
local file = SQFile("slot")
local path = GetSavePathRoot() + "slot.sav"
local note = "none"
if (file.open(path, 0, 0) == 0) {
  note = "read-" + file.readInteger()
} else if (file.open(path, 1, 0) == 0 && file.writeInteger(42) == 0) {
  note = "saved"
}
file = null
local noteFile = SQFile("note")
if (noteFile.open(GetSavePathRoot() + "note.txt", 1, 0) == 0) noteFile.writeString(note, 0)
noteFile = null
while (true) Suspend()
)";

}  // namespace

TEST(HeadlessSaveGame, TheFirstSaveMakesTheSaveFolder)
{
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame("headless-save", {32, 24, "Saves", "", kScript, {}}, folder));
    fs::remove_all(folder / "save");

    for (const char* expected : {"saved", "read-42"}) {
        SCOPED_TRACE(expected);
        const SChildRun game = GameRuns::runGame(folder, 3);
        EXPECT_EQ(game.status, 0) << game.output;
        EXPECT_EQ(TestFiles::readText(folder / "save" / "note.txt"), expected);
    }
    if (!HasFailure()) fs::remove_all(folder);
}

// A save still open when the game ends: a normal end (SQApp.exit, the end of
// a headless run's frames) puts it in place; a game that fails (a script
// error in the first frame or a later one, the start script returning while
// a global holds the save) discards it, and the old save stays whole with
// nothing beside it.
TEST(HeadlessSaveGame, ASaveStillOpenAtTheEndIsKeptOnlyOnANormalEnd)
{
    const std::string openLocal = R"(
local f = SQFile("s")
f.open(GetSavePathRoot() + "slot1.sav", 1, 0)
f.writeString("NEW-HEADER", 1)
)";
    const std::string openGlobal = R"(
::f <- SQFile("s")
::f.open(GetSavePathRoot() + "slot1.sav", 1, 0)
::f.writeString("NEW-HEADER", 1)
)";
    const std::string old = "OLD-SAVE-WHOLE";
    const std::string written("NEW-HEADER\0", 11);
    struct SCase {
        const char* name;
        std::string script;
        int status;
        std::string kept;
    };
    const SCase cases[] = {
        {"script error", openLocal + "throw \"x\"\n", 1, old},
        {"script error in a later frame", openLocal + "Suspend()\nSuspend()\nthrow \"x\"\n", 1, old},
        {"error in a called function", openLocal + "function deeper() { missing.x = 1 }\ndeeper()\n", 1, old},
        {"start script returned", openGlobal, 1, old},
        {"SQApp.exit", openLocal + "SQApp(\"app\").exit()\nwhile (true) Suspend()\n", 0, written},
        {"last frame", openLocal + "while (true) Suspend()\n", 0, written},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path folder;
        ASSERT_TRUE(GameRuns::makeGame("headless-open-save", {32, 24, "Saves", "", c.script, {}}, folder));
        TestFiles::writeText(folder / "save" / "slot1.sav", old);
        const SChildRun game = GameRuns::runGame(folder, 5);
        EXPECT_EQ(game.status, c.status) << game.output;
        EXPECT_EQ(TestFiles::readText(folder / "save" / "slot1.sav"), c.kept);
        EXPECT_EQ(TestFiles::namesIn(folder / "save"), std::set<std::string>{"slot1.sav"});
        if (!HasFailure()) fs::remove_all(folder);
    }
}

// A save that grows past the file size limit (ulimit -f): the game lives
// through the write, the script learns of it from the write's answer, the
// save is named with its reason, and the old save stays whole with no new
// file beside it.
TEST(HeadlessSaveGame, ASavePastTheFileSizeLimitFailsAndIsNamed)
{
    const char* const script = R"(
local big = "0123456789abcdef"
for (local i = 0; i < 13; i++) big = big + big
local save = SQFile("s")
local answer = save.open(GetSavePathRoot() + "slot1.sav", 1, 0) == 0 ? save.writeString(big, 0) : "not opened"
save = null
local note = SQFile("note")
if (note.open(GetSavePathRoot() + "note.txt", 1, 0) == 0) note.writeString("" + answer, 0)
note = null
while (true) Suspend()
)";
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame("headless-file-size", {32, 24, "Saves", "", script, {}}, folder));
    TestFiles::writeText(folder / "save" / "slot1.sav", "OLD-SAVE-WHOLE");
    SChildRun game;
    {
        const CFileSizeLimit limit(64 * 1024);
        game = GameRuns::runGame(folder, 3);
    }
    EXPECT_EQ(game.status, 0) << game.output;
    EXPECT_NE(game.output.find("vaskel: cannot save save/slot1.sav: File too large\n"), std::string::npos)
        << game.output;
    EXPECT_EQ(TestFiles::readText(folder / "save" / "note.txt"), "-1");
    EXPECT_EQ(TestFiles::readText(folder / "save" / "slot1.sav"), "OLD-SAVE-WHOLE");
    EXPECT_EQ(TestFiles::namesIn(folder / "save"), (std::set<std::string>{"slot1.sav", "note.txt"}));
    if (!HasFailure()) fs::remove_all(folder);
}

// A save still open when the game ends normally (SQApp.exit, a close
// request, the last frame of a headless run) whose file cannot then be
// replaced, since a folder was put at its path meanwhile: the save is named
// with its reason, the game's exit status says it failed, and the folder
// stays as it was with nothing beside it.
TEST(HeadlessSaveGame, AFinalSaveThatFailsMakesTheEndAFailure)
{
    const std::string openThenBlock = R"(
local f = SQFile("s")
f.open(GetSavePathRoot() + "slot1.sav", 1, 0)
f.writeString("NEW-HEADER", 1)
SQApp("app").createDirectory(GetSavePathRoot() + "slot1.sav")
)";
    struct SCase {
        const char* name;
        std::string script;
        std::string input;  // a VURNE_INPUT file's lines, when not empty
    };
    const SCase cases[] = {
        {"SQApp.exit", openThenBlock + "SQApp(\"app\").exit()\nwhile (true) Suspend()\n", ""},
        {"close request", openThenBlock + "while (true) Suspend()\n", "50 close\n"},
        {"last frame", openThenBlock + "while (true) Suspend()\n", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path folder;
        ASSERT_TRUE(GameRuns::makeGame("headless-final-save", {32, 24, "Saves", "", c.script, {}}, folder));
        std::vector<std::string> settings;
        if (!c.input.empty()) {
            TestFiles::writeText(folder / "input.txt", c.input);
            settings.push_back("VURNE_INPUT=" + (folder / "input.txt").string());
        }
        const SChildRun game = GameRuns::runGame(folder, 10, settings);
        EXPECT_EQ(game.status, 1) << game.output;
        EXPECT_NE(
            game.output.find("vaskel: cannot save save/slot1.sav: save/slot1.sav is not a regular file\n"),
            std::string::npos)
            << game.output;
        EXPECT_TRUE(fs::is_directory(folder / "save" / "slot1.sav"));
        EXPECT_TRUE(fs::is_empty(folder / "save" / "slot1.sav"));
        EXPECT_EQ(TestFiles::namesIn(folder / "save"), std::set<std::string>{"slot1.sav"});
        if (!HasFailure()) fs::remove_all(folder);
    }
}
