// A movie used as a mask in the real executable, headless. The clip's frame
// k is black with a white bar 16 px wide whose left edge is at 3k px, over a
// grey ramp along the bottom rows; the mask is sought to 1000 ms and paused,
// so frame 10 cuts an orange colour sprite out over a dark blue ground: the
// bar at x 30..45 fully, the ramp in steps of grey. The last frame is
// compared with a golden image; a missing movie gives -1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../Vurne/Source/Image/ImageCodec.h"
#include "../../Vurne/Source/Movie/MovieClipWriter.h"
#include "GameRuns.h"
#include "Golden.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kRampTop = 40;

const char* const kScript = R"(
::values <- ""
function put(name, value) { ::values += name + "=" + value + "\n" }
local ground = SQSprite("ground")
ground.createColor(64, 48, 0.0, 0.0, 0.5)
ground.setPriority(1)
local mask = SQSpriteMask("movie-mask")
put("mask", mask.createMovie("media/movie/mask.mkv", 0))
mask.setPriority(2)
mask.play(1)
mask.seek(1000)
mask.pause()
local shown = SQSprite("shown")
shown.createColor(64, 48, 1.0, 0.5, 0.0)
shown.setPriority(3)
shown.setMask("movie-mask")
put("missing", SQSpriteMask("missing").createMovie("media/movie/missing.mkv", 0))
local out = SQFile("out")
out.open(GetSavePathRoot() + "mask-values.txt", 1, 0)
out.writeString(::values, 0)
out = null
while (true) Suspend()
)";

using TestFiles::readText;

// Frame k: the bar at 3k, the ramp below it.
void paintBar(int index, uint8_t* rgba)
{
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t level = 0;
            if (x >= 3 * index && x < 3 * index + 16) level = 255;
            if (y >= kRampTop) level = static_cast<uint8_t>(x * 4);
            uint8_t* p = rgba + (static_cast<size_t>(y) * kWidth + x) * 4;
            p[0] = p[1] = p[2] = level;
            p[3] = 255;
        }
    }
}

uint32_t pixelAt(const Vurne::SImage& image, int x, int y)
{
    const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

TEST(MovieMaskGame, APausedMovieMaskCutsOutItsFrame)
{
    Vurne::SMovieClip clip;
    clip.width = kWidth;
    clip.height = kHeight;
    clip.frameCount = 20;
    clip.paint = paintBar;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(Vurne::WriteMovieClip(clip, bytes, error)) << error;
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame("movie-mask-game",
                                   {kWidth,
                                    kHeight,
                                    "Movie mask",
                                    "",
                                    kScript,
                                    {{"cg/media/movie/mask.mkv", {bytes.begin(), bytes.end()}}}},
                                   folder));

    const SChildRun game = GameRuns::runGameWithShot(folder, 10);
    EXPECT_EQ(game.status, 0);
    EXPECT_EQ(game.output.find("[error]"), std::string::npos) << game.output;
    EXPECT_EQ(game.output.find("runtime error"), std::string::npos) << game.output;
    EXPECT_EQ(readText(folder / "save" / "mask-values.txt"), "mask=0\nmissing=-1\n");

    const fs::path shot = GameRuns::shotPath(folder);
    Vurne::SImage image;
    ASSERT_TRUE(GameRuns::decodeShot(shot, image));
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    const uint32_t orange = 0xFF007FFFu, ground = 0xFF7F0000u;
    EXPECT_EQ(pixelAt(image, 31, 10), orange) << "inside frame 10's bar";
    EXPECT_EQ(pixelAt(image, 28, 10), ground) << "left of the bar";
    EXPECT_EQ(pixelAt(image, 47, 10), ground) << "right of the bar";
    EXPECT_EQ(pixelAt(image, 0, 44), ground) << "the ramp's black end";

    EXPECT_TRUE(Golden::matchesPicture(image, TestPaths::dataDir() / "sprite" / "movie_mask.png"));
    if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
