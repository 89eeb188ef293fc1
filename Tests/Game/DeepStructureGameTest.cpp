// A start script that builds structures nested far deeper than the native
// stack could follow: the game frees them as the script lets go of them and
// when it ends, and ends normally.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "GameRuns.h"

namespace {

TEST(DeepStructureGame, LongChainsAreFreedWhileRunningAndAtTheEnd)
{
    GameRuns::SGame game;
    game.width = 64;
    game.height = 48;
    game.title = "Deep";
    game.script = R"(
local head = null
for (local i = 0; i < 200000; ++i) head = {next = head}
head = null
::kept <- null
for (local i = 0; i < 200000; ++i) ::kept = [::kept]
while (true) Suspend()
)";
    std::filesystem::path folder;
    ASSERT_TRUE(GameRuns::makeGame("deep-structures", game, folder));
    const SChildRun run = GameRuns::runGame(folder, 3);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("the game stops"), std::string::npos) << run.output;
}

}  // namespace
