// Movie sprites in the real executable, headless. Three generated clips (each
// frame one flat colour that encodes its index) are packed into an archive:
//   - a 64 x 48 clip of 2 s that loops (a script count of 1 is endless, so a
//     seek past the end starts the next pass), is sought to 1000 ms and
//     paused, so it must show frame 10;
//   - a 32 x 24 clip that is never played, so it shows its first frame;
//   - a 16 x 12 clip of 3 frames played once (count 0), which has ended by
//     the screenshot and keeps its last frame.
// They are drawn at the top-left corner, the smaller ones on top. A missing
// and a malformed movie give -1; the movie times the script read land in a
// file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../Vurne/Source/Image/ImageCodec.h"
#include "../../Vurne/Source/Movie/MovieClipWriter.h"
#include "GameRuns.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

const char* const kScript = R"(
function put(name, value) { ::values += name + "=" + value + "\n" }
::values <- ""
function movie(name, file, priority) {
    local sprite = SQSprite(name)
    put(name, sprite.createMovie("media/movie/" + file, 0))
    sprite.setPriority(priority)
    return sprite
}
local big = movie("big", "big.mkv", 1)
local still = movie("still", "still.mkv", 2)
local short = movie("short", "short.mkv", 3)
movie("missing", "missing.mkv", 4)
movie("malformed", "malformed.mkv", 5)
put("duration", big.getDurationTime())
put("stillPlaying", still.isPlaying())
big.play(1); short.play(0)
put("playing", big.isPlaying())
for (local frame = 0; frame < 30; frame += 1) Suspend()
put("remainAfter30Frames", big.getRemainTime())
put("shortPlaying", short.isPlaying())
big.seek(-500); put("remainAfterSeekBelowZero", big.getRemainTime())
big.seek(999999); put("remainAfterSeekPastEnd", big.getRemainTime())
big.seek(1000); big.pause(); put("remainAtSeek", big.getRemainTime())
for (local frame = 0; frame < 5; frame += 1) Suspend()
put("remainWhilePaused", big.getRemainTime())
put("bigPlaying", big.isPlaying())
local out = SQFile("out")
out.open(GetSavePathRoot() + "movie-values.txt", 1, 0)
out.writeString(::values + "done=1\n", 0)
out = null
while (true) Suspend()
)";

using TestFiles::readText;

// A generated clip as a file of the "cg" archive.
testing::AssertionResult addClip(GameRuns::SGame& game, const std::string& name, int width, int height,
                                 int frames)
{
    Vurne::SMovieClip clip;
    clip.width = width;
    clip.height = height;
    clip.frameCount = frames;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!Vurne::WriteMovieClip(clip, bytes, error))
        return testing::AssertionFailure() << name << ": " << error;
    game.files.emplace_back("cg/media/movie/" + name, std::string(bytes.begin(), bytes.end()));
    return testing::AssertionSuccess();
}

uint32_t pixelAt(const Vurne::SImage& image, int x, int y)
{
    const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

TEST(MovieGame, MovieSpritesShowTheFramesTheirClocksReached)
{
    GameRuns::SGame setup{64, 48, "Movies", "", kScript, {}};
    ASSERT_TRUE(addClip(setup, "big.mkv", 64, 48, 20));
    ASSERT_TRUE(addClip(setup, "still.mkv", 32, 24, 20));
    ASSERT_TRUE(addClip(setup, "short.mkv", 16, 12, 3));
    setup.files.emplace_back("cg/media/movie/malformed.mkv", std::string(4096, '\x1A') + "not a movie");
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame("movie-game", setup, folder));

    const SChildRun game = GameRuns::runGameWithShot(folder, 45);
    EXPECT_EQ(game.status, 0);
    EXPECT_EQ(game.output.find("runtime error"), std::string::npos) << game.output;

    EXPECT_EQ(
        readText(folder / "save" / "movie-values.txt"),
        "big=0\nstill=0\nshort=0\nmissing=-1\nmalformed=-1\nduration=2000\nstillPlaying=0\nplaying=1\n"
        "remainAfter30Frames=1500\nshortPlaying=0\nremainAfterSeekBelowZero=2000\n"
        "remainAfterSeekPastEnd=2000\nremainAtSeek=1000\nremainWhilePaused=1000\nbigPlaying=1\ndone=1\n");

    Vurne::SImage image;
    ASSERT_TRUE(GameRuns::decodeShot(GameRuns::shotPath(folder), image));
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    EXPECT_EQ(pixelAt(image, 50, 40), Vurne::MovieClipFrameColour(10)) << "the sought, paused clip";
    EXPECT_EQ(pixelAt(image, 24, 20), Vurne::MovieClipFrameColour(0)) << "the clip never played";
    EXPECT_EQ(pixelAt(image, 8, 6), Vurne::MovieClipFrameColour(2)) << "the ended clip's last frame";
    if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
