// Script sprites in the real executable, headless: a PNG sprite, a colour
// sprite, a sprite of a rectangle cut out by the loader, and a screen
// surface at its place in the draw order, seen through a sprite that loads
// it by its "suf://" name. The last frame is compared with a golden image.
//
// Every sprite is drawn at the top-left corner (the picture is laid out in
// the PNG itself). Draw order and what the screen shows:
//   1 a 64 x 48 grey colour sprite
//   2 the PNG: a 16 x 8 patch of four colours at (40, 32)
//   3 the loader's cut of that patch, at (0, 0)
//   4 the screen surface "scr" (it copies the screen as drawn so far)
//   5 a yellow 4 x 4 colour sprite at (0, 0): on the screen, not in the copy
//   6 a sprite on "suf://scr" showing the copy's 2 x 4 top-left corner,
//     which covers the left half of the yellow square with what lay beneath it
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../Vurne/Source/Image/ImageCodec.h"
#include "GameRuns.h"
#include "Golden.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

const char* const kScript = R"(
::sprites <- []
function add(sprite, priority) { sprite.setPriority(priority); ::sprites.append(sprite); return sprite }
add(SQSprite("ground"), 1).createColor(64, 48, 0.5, 0.5, 0.5)
add(SQSprite("png"), 2).create("media/cg/patch.png", -1, 0, 0, 0)
add(SQSprite("cut"), 3).createSubresource("media/cg/patch.png", 40, 32, 16, 8)
add(SQSprite("scr"), 4).createScreen(-1, 0, 0, 0)
add(SQSprite("late"), 5).createColor(4, 4, 1.0, 1.0, 0.0)
add(SQSprite("viewer"), 6).create("suf://scr", 0, 0, 2, 4)
while (true) Suspend()
)";

// The PNG: a 16 x 8 patch of four colours, one per quarter, at (40, 32) of
// a transparent 64 x 48 picture.
std::string patchPicture()
{
    std::vector<uint8_t> patch(kWidth * kHeight * 4, 0);
    const uint32_t quarters[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    for (int y = 32; y < 40; ++y)
        for (int x = 40; x < 56; ++x)
            for (int k = 0; k < 4; ++k)
                patch[(y * kWidth + x) * 4 + k] =
                    static_cast<uint8_t>(quarters[(y >= 36 ? 2 : 0) + (x >= 48 ? 1 : 0)] >> (8 * k));
    return GameRuns::pngFile(patch, kWidth, kHeight);
}

uint32_t pixelAt(const Vurne::SImage& image, int x, int y)
{
    const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

TEST(SpriteGame, ScreenSurfaceShowsWhatWasDrawnBeforeIt)
{
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame(
        "sprite-game", {kWidth, kHeight, "Sprites", "", kScript, {{"cg/media/cg/patch.png", patchPicture()}}},
        folder));
    const SChildRun game = GameRuns::runGameWithShot(folder, 5);
    EXPECT_EQ(game.status, 0);
    const std::string& errors = game.output;
    EXPECT_EQ(errors.find("[error]"), std::string::npos) << errors;

    Vurne::SImage image;
    ASSERT_TRUE(GameRuns::decodeShot(GameRuns::shotPath(folder), image));
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    EXPECT_EQ(pixelAt(image, 44, 33), 0xFF0000FFu) << "the PNG sprite";
    EXPECT_EQ(pixelAt(image, 12, 1), 0xFF00FF00u) << "the loader's cut, whole";
    EXPECT_EQ(pixelAt(image, 30, 20), 0xFF7F7F7Fu) << "the colour sprite";
    EXPECT_EQ(pixelAt(image, 1, 1), 0xFF0000FFu) << "the viewer: the copy holds the cut, not the square";
    EXPECT_EQ(pixelAt(image, 3, 1), 0xFF00FFFFu) << "the yellow square drawn after the copy";

    EXPECT_TRUE(Golden::matchesPicture(image, TestPaths::dataDir() / "sprite" / "sprite_game.png"));
    if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
