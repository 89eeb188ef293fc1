// The smallest game of the README's "Make your own game", made from the
// README's own text: its Setting.ini and start script, a picture, packed and
// run headless for four seconds. The picture fills the screen from its
// top-left corner and the line of text, typed out by then, stands over it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../../Vurne/Source/Image/ImageCodec.h"
#include "GameRuns.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace {

// The indented block that follows the README line holding `marker`, without
// its indentation.
std::string readmeBlock(const std::string& readme, const std::string& marker)
{
    std::istringstream lines(readme);
    std::string line, block;
    bool found = false, inBlock = false;
    while (std::getline(lines, line)) {
        if (!found) {
            found = line.find(marker) != std::string::npos;
            continue;
        }
        if (line.rfind("    ", 0) == 0) {
            inBlock = true;
            block += line.substr(4) + "\n";
        } else if (!line.empty() && inBlock) {
            break;
        } else if (inBlock) {
            block += "\n";
        }
    }
    return block;
}

uint32_t pixelAt(const Vurne::SImage& image, int x, int y)
{
    const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

TEST(FirstGame, TheReadmesSmallestGameShowsItsPictureAndText)
{
    const std::string readme = TestFiles::readText(TestPaths::sourceDir() / "README.md");
    const std::string settings = readmeBlock(readme, "`src/system/Setting.ini` (end every line");
    const std::string script = readmeBlock(readme, "`src/script/media/script/main.nut`:");
    ASSERT_NE(settings.find("SCREEN_WIDTH=640"), std::string::npos) << settings;
    ASSERT_NE(script.find("while (true) Suspend();"), std::string::npos) << script;

    const fs::path picture = TestPaths::sourceDir() / "Sample" / "cg" / "media" / "cg" / "title_bg.png";
    const fs::path folder = TestPaths::makeTempDir("first-game");
    const std::pair<fs::path, std::string> files[] = {
        {"src/system/Setting.ini", settings},
        {"src/script/media/script/main.nut", script},
        {"src/cg/media/cg/title.png", TestFiles::readText(picture)},
    };
    for (const auto& [path, bytes] : files) {
        fs::create_directories((folder / path).parent_path());
        std::ofstream(folder / path, std::ios::binary) << bytes;
    }
    for (const char* archive : {"system", "script", "cg"})
        ASSERT_EQ(GameRuns::pack(folder / (std::string(archive) + ".npk"), folder / "src" / archive).status,
                  0);

    const SChildRun run = GameRuns::runGameWithShot(folder, 240);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("cannot read"), std::string::npos) << run.output;

    Vurne::SImage shot, source;
    ASSERT_TRUE(GameRuns::decodeShot(GameRuns::shotPath(folder), shot));
    ASSERT_TRUE(GameRuns::decodeShot(picture, source));
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 360);
    // Below the text the picture shows as it is; in the text's row it does not.
    int textPixels = 0;
    for (int y = 300; y < 360; ++y)
        for (int x = 0; x < 640; x += 7)
            ASSERT_EQ(pixelAt(shot, x, y), pixelAt(source, x, y)) << x << "," << y;
    for (int y = 20; y < 50; ++y)
        for (int x = 20; x < 300; ++x) textPixels += pixelAt(shot, x, y) != pixelAt(source, x, y) ? 1 : 0;
    EXPECT_GT(textPixels, 100);
}

}  // namespace
