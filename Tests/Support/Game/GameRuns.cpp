/*
 * Builds throwaway games and runs them as child processes. makeGame lays out loose sources under
 * src and has pack turn them into archives; runGame then joins gameCommand and gameEnvironment
 * into one child run. The picture path comes from shotPath both for the run that saves the frame
 * and for the caller that hands it to decodeShot. A folder has to be made and packed before it is
 * run.
 */
#include "GameRuns.h"

#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/ImageCodec.h"

namespace fs = std::filesystem;

namespace GameRuns {

namespace {

std::string settingsText(const SGame& game)
{
    // moreInit goes in as it stands, straight before [App], so its last line needs its own
    // newline; otherwise the [App] header would be joined to that line.
    return "[Init]\nSCREEN_WIDTH=" + std::to_string(game.width) +
           "\nSCREEN_HEIGHT=" + std::to_string(game.height) + "\nWINDOW_NAME=\"" + game.title + "\"\n" +
           game.moreInit + "[App]\nSAVE_PATH=\"save\"\n";
}

}  // namespace

testing::AssertionResult makeGame(const std::string& tag, const SGame& game, fs::path& folder)
{
    // The folder is handed out before a step can fail, so the caller knows the path even when
    // packing does not succeed.
    folder = TestPaths::makeTempDir(tag);
    const fs::path sources = folder / "src";
    fs::create_directories(folder / "save");
    TestFiles::writeText(sources / "system" / "Setting.ini", settingsText(game));
    TestFiles::writeText(sources / "script" / "media" / "script" / "main.nut", game.script);
    for (const auto& [path, bytes] : game.files) TestFiles::writeText(sources / path, bytes);
    // Each entry directly under src becomes an archive of its own, src/system as system.npk beside
    // src. This has to follow the writes above, and the first packer that fails ends the loop.
    for (const fs::directory_entry& archive : fs::directory_iterator(sources)) {
        const std::string name = archive.path().filename().string();
        const SChildRun packed = pack(folder / (name + ".npk"), archive.path());
        if (packed.status != 0)
            return testing::AssertionFailure() << "packing " << name << ": " << packed.output;
    }
    return testing::AssertionSuccess();
}

std::string pngFile(const std::vector<uint8_t>& rgba, int width, int height)
{
    std::vector<uint8_t> png;
    // The stride of width * 4 means rows without padding, so rgba has to hold width * height * 4
    // bytes.
    if (!Vurne::EncodePng(rgba.data(), width, height, width * 4, png)) return {};
    return std::string(png.begin(), png.end());
}

SChildRun pack(const fs::path& archive, const fs::path& folder)
{
    return runChild(
        {(TestPaths::binaryDir() / "Tools" / "npkpack").string(), "pack", archive.string(), folder.string()},
        CChildProcess::currentEnvironment());
}

SChildRun runGame(const fs::path& folder, int frames, const std::vector<std::string>& settings)
{
    return runChild(gameCommand(), gameEnvironment(folder, frames, settings), folder);
}

std::vector<std::string> gameCommand()
{
    return {(TestPaths::binaryDir() / "Game" / "vaskel").string(), "--nodlg"};
}

std::vector<std::string> gameEnvironment(const fs::path& folder, int frames,
                                         const std::vector<std::string>& settings)
{
    std::vector<std::string> environment = CChildProcess::currentEnvironment();
    CChildProcess::removeEntry(environment, "DISPLAY");
    CChildProcess::removeEntry(environment, "WAYLAND_DISPLAY");
    CChildProcess::setEntry(environment, "VURNE_VIDEO", "headless");
    CChildProcess::setEntry(environment, "SDL_AUDIODRIVER", "dummy");
    // A limit inherited from the test's own environment is dropped first, so that frames 0 really
    // runs without one.
    CChildProcess::removeEntry(environment, "VURNE_FRAMES");
    if (frames > 0) CChildProcess::setEntry(environment, "VURNE_FRAMES", std::to_string(frames));
    fs::create_directories(folder / "run");
    CChildProcess::setEntry(environment, "XDG_RUNTIME_DIR", (folder / "run").string());
    CChildProcess::setEntry(environment, "XDG_DATA_HOME", folder.string());
    // Applied last, so that a caller's entry wins over the ones above. The split is at the first
    // equals sign: "A=b=c" sets A to "b=c", and "A" alone sets it to an empty value.
    for (const std::string& entry : settings) {
        const std::size_t equals = entry.find('=');
        CChildProcess::setEntry(environment, entry.substr(0, equals),
                                equals == std::string::npos ? std::string() : entry.substr(equals + 1));
    }
    return environment;
}

fs::path shotPath(const fs::path& folder)
{
    return folder / "shot.png";
}

SChildRun runGameWithShot(const fs::path& folder, int frames)
{
    return runGame(folder, frames, {"VURNE_SCREENSHOT=" + shotPath(folder).string()});
}

testing::AssertionResult decodeShot(const fs::path& shot, Vurne::SImage& image)
{
    const std::vector<uint8_t> bytes = TestFiles::readBytes(shot);
    std::string error;
    if (!Vurne::DecodeImage(bytes.data(), bytes.size(), image, error))
        return testing::AssertionFailure() << shot << ": " << error;
    return testing::AssertionSuccess();
}

}  // namespace GameRuns
