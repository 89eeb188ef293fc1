// A script's debug string in the real executable, headless: it is drawn
// while the frame is being updated, and must still show over the sprites
// that the frame then draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../../Vurne/Source/Image/ImageCodec.h"
#include "GameRuns.h"
#include "TestPaths.h"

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

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DebugTextGame, ADebugStringShowsOverTheFramesSprites)
{
    const fs::path folder = TestPaths::makeTempDir("debug-text-game");
    for (const char* sub : {"src/system", "src/script/media/script", "save"})
        fs::create_directories(folder / sub);
    std::ofstream(folder / "src" / "system" / "Setting.ini")
        << "[Init]\nSCREEN_WIDTH=64\nSCREEN_HEIGHT=48\nWINDOW_NAME=\"Debug "
           "text\"\n[App]\nSAVE_PATH=\"save\"\n";
    std::ofstream(folder / "src" / "script" / "media" / "script" / "main.nut") << kScript;
    for (const char* archive : {"system", "script"})
        ASSERT_EQ(GameRuns::pack((folder / (std::string(archive) + ".npk")).string(),
                                 (folder / "src" / archive).string())
                      .status,
                  0)
            << archive;

    const fs::path shot = folder / "shot.png";
    const SChildRun game = GameRuns::runGame(folder, 5, {"VURNE_SCREENSHOT=" + shot.string()});
    EXPECT_EQ(game.status, 0);
    EXPECT_EQ(game.output.find("runtime error"), std::string::npos) << game.output;

    const std::string bytes = readBytes(shot);
    Vurne::SImage image;
    std::string error;
    ASSERT_TRUE(
        Vurne::DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error))
        << error;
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
