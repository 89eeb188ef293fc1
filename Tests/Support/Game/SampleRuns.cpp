/*
 * Plays the bundled sample from a timed input script and hands back its last frame. Event builders
 * give lines of text that callers join into one script, and framesUntil turns the same
 * milliseconds into a frame count. makeSampleFolder has to fill the folder before playSample runs
 * in it.
 */
#include "SampleRuns.h"

#include <fstream>

#include "GameRuns.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace SampleRuns {

int framesUntil(int ms)
{
    constexpr int kFramesPerSecond = 60;
    // Multiplying before dividing keeps the fraction until the end, and the result is rounded
    // down: 1010 ms gives 60600 / 1000 = 60 frames.
    return ms * kFramesPerSecond / 1000;
}

std::string click(int ms, int x, int y, const char* button)
{
    // The pointer moves first and the button follows 30 ms later: a click at 1000 moves in frame
    // 60, presses at 1030 in frame 61 and releases at 1080 in frame 64.
    return std::to_string(ms) + " mouse move " + std::to_string(x) + " " + std::to_string(y) + "\n" +
           std::to_string(ms + 30) + " mouse down " + button + "\n" + std::to_string(ms + 80) + " mouse up " +
           button + "\n";
}

std::string keyPress(int ms, int scanCode)
{
    // Held for 50 ms, three frames at 60 a second, so press and release do not fall into the same
    // frame.
    return std::to_string(ms) + " key down " + std::to_string(scanCode) + "\n" + std::to_string(ms + 50) +
           " key up " + std::to_string(scanCode) + "\n";
}

testing::AssertionResult makeSampleFolder(const std::string& tag, fs::path& folder)
{
    folder = TestPaths::makeTempDir(tag);
    const fs::path built = TestPaths::binaryDir() / "Sample" / "game";
    for (const char* archive : {"system.npk", "script.npk", "cg.npk", "font.npk", "sound.npk", "voice.npk"}) {
        if (!fs::exists(built / archive))
            return testing::AssertionFailure()
                   << archive << " is missing (build the sample_*_archive targets)";
        fs::copy_file(built / archive, folder / archive);
    }
    return testing::AssertionSuccess();
}

fs::path saveFolder(const fs::path& folder)
{
    return folder / "vaskel-sample";
}

testing::AssertionResult playSample(const fs::path& folder, const std::string& name,
                                    const std::string& events, int frames, int threads, Vurne::SImage& image)
{
    const fs::path input = folder / (name + "-input.txt");
    // The temporary stream closes at the end of this statement, so the events are written out
    // before the game starts.
    std::ofstream(input) << events;
    const fs::path shot = folder / (name + "-" + std::to_string(threads) + ".png");
    const SChildRun run =
        GameRuns::runGame(folder, frames,
                          {"VURNE_INPUT=" + input.string(), "VURNE_SCREENSHOT=" + shot.string(),
                           "VURNE_RENDER_THREADS=" + std::to_string(threads)});
    if (run.status != 0)
        return testing::AssertionFailure() << name << " ended with " << run.status << ":\n" << run.output;
    // An exit status of 0 is not enough: a run that printed "[error]" fails as well.
    if (run.output.find("[error]") != std::string::npos)
        return testing::AssertionFailure() << name << ":\n" << run.output;
    return GameRuns::decodeShot(shot, image);
}

}  // namespace SampleRuns
