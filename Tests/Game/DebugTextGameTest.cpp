// A script's debug string in the real executable, headless: it is drawn
// while the frame is being updated, and must still show over the sprites
// that the frame then draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "GameRuns.h"
#include "Vurne/ImageCodec.h"

namespace fs = std::filesystem;

namespace {

const char* const kScript = R"(
local ground = SQSprite("ground")
ground.createColor(64, 48, 0.0, 0.0, 1.0)
ground.setPriority(1)
local debug = SQDes("debug")
while (true) {
    debug.drawDebugString(2, 2, 1.0, 0.0, 0.0, "HH")
    Suspend()
}
)";

TEST(DebugTextGame, ADebugStringShowsOverTheFramesSprites)
{
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame("debug-text-game", {64, 48, "Debug text", "", kScript, {}}, folder));

    const SChildRun game = GameRuns::runGameWithShot(folder, 5);
    EXPECT_EQ(game.status, 0);
    EXPECT_EQ(game.output.find("runtime error"), std::string::npos) << game.output;

    const fs::path shot = GameRuns::shotPath(folder);
    Vurne::SImage image;
    ASSERT_TRUE(GameRuns::decodeShot(shot, image));
    int red = 0, blue = 0;
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        if (image.rgba[i] == 255 && image.rgba[i + 1] == 0 && image.rgba[i + 2] == 0) ++red;
        if (image.rgba[i] == 0 && image.rgba[i + 1] == 0 && image.rgba[i + 2] == 255) ++blue;
    }
    EXPECT_GT(red, 0) << "the debug string is covered; see " << shot;
    EXPECT_GT(blue, 0) << "the ground sprite is missing; see " << shot;
    if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
