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
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../Vurne/Source/Image/ImageCodec.h"
#include "../../Vurne/Source/Movie/MovieClipWriter.h"
#include "TestPaths.h"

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

int run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeClip(const fs::path& path, int width, int height, int frames)
{
    Vurne::SMovieClip clip;
    clip.width = width;
    clip.height = height;
    clip.frameCount = frames;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(Vurne::WriteMovieClip(clip, bytes, error)) << error;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t pixelAt(const Vurne::SImage& image, int x, int y)
{
    const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

TEST(MovieGame, MovieSpritesShowTheFramesTheirClocksReached)
{
    const fs::path folder = TestPaths::makeTempDir("movie-game");
    const fs::path bin = TestPaths::binaryDir();
    for (const char* sub : {"src/system", "src/script/media/script", "src/cg/media/movie", "save", "run"})
        fs::create_directories(folder / sub);
    std::ofstream(folder / "src" / "system" / "Setting.ini")
        << "[Init]\nSCREEN_WIDTH=64\nSCREEN_HEIGHT=48\nWINDOW_NAME=\"Movies\"\n[App]\nSAVE_PATH=\"save\"\n";
    std::ofstream(folder / "src" / "script" / "media" / "script" / "main.nut") << kScript;
    const fs::path movies = folder / "src" / "cg" / "media" / "movie";
    writeClip(movies / "big.mkv", 64, 48, 20);
    writeClip(movies / "still.mkv", 32, 24, 20);
    writeClip(movies / "short.mkv", 16, 12, 3);
    std::ofstream(movies / "malformed.mkv", std::ios::binary) << std::string(4096, '\x1A') << "not a movie";
    const std::string packer = (bin / "Tools" / "npkpack").string();
    for (const char* archive : {"system", "script", "cg"})
        ASSERT_EQ(run(packer + " pack " + (folder / (std::string(archive) + ".npk")).string() + " " +
                      (folder / "src" / archive).string() + " > /dev/null"),
                  0)
            << archive;

    const fs::path shot = folder / "shot.png";
    const int status = run("cd " + folder.string() +
                           " && env -u DISPLAY -u WAYLAND_DISPLAY VURNE_VIDEO=headless SDL_AUDIODRIVER=dummy"
                           " VURNE_FRAMES=45 VURNE_SCREENSHOT=" +
                           shot.string() + " XDG_RUNTIME_DIR=" + (folder / "run").string() +
                           " XDG_DATA_HOME=" + folder.string() + " " + (bin / "Game" / "vaskel").string() +
                           " --nodlg > /dev/null 2> stderr.txt");
    EXPECT_EQ(status, 0);
    const std::string errors = readText(folder / "stderr.txt");
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;

    EXPECT_EQ(
        readText(folder / "save" / "movie-values.txt"),
        "big=0\nstill=0\nshort=0\nmissing=-1\nmalformed=-1\nduration=2000\nstillPlaying=0\nplaying=1\n"
        "remainAfter30Frames=1500\nshortPlaying=0\nremainAfterSeekBelowZero=2000\n"
        "remainAfterSeekPastEnd=2000\nremainAtSeek=1000\nremainWhilePaused=1000\nbigPlaying=1\ndone=1\n");

    const std::string bytes = readText(shot);
    Vurne::SImage image;
    std::string error;
    ASSERT_TRUE(
        Vurne::DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error))
        << error;
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    EXPECT_EQ(pixelAt(image, 50, 40), Vurne::MovieClipFrameColour(10)) << "the sought, paused clip";
    EXPECT_EQ(pixelAt(image, 24, 20), Vurne::MovieClipFrameColour(0)) << "the clip never played";
    EXPECT_EQ(pixelAt(image, 8, 6), Vurne::MovieClipFrameColour(2)) << "the ended clip's last frame";
    if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
