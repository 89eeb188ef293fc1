// A game started without the launcher (headless, --nodlg) has no save folder
// yet: its first save makes it, and a second run reads the save back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
