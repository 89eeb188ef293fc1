/*
 * Starts the packer and the game as child processes, the game with a copy of the test's
 * environment changed to run headless and to keep its data in the given folder.
 */
#include "GameRuns.h"

#include "TestPaths.h"

namespace GameRuns {

SChildRun pack(const std::filesystem::path& archive, const std::filesystem::path& folder)
{
    return runChild(
        {(TestPaths::binaryDir() / "Tools" / "npkpack").string(), "pack", archive.string(), folder.string()},
        CChildProcess::currentEnvironment());
}

SChildRun runGame(const std::filesystem::path& folder, int frames, const std::vector<std::string>& settings)
{
    std::vector<std::string> environment = CChildProcess::currentEnvironment();
    CChildProcess::removeEntry(environment, "DISPLAY");
    CChildProcess::removeEntry(environment, "WAYLAND_DISPLAY");
    CChildProcess::setEntry(environment, "VURNE_VIDEO", "headless");
    CChildProcess::setEntry(environment, "SDL_AUDIODRIVER", "dummy");
    // Set whatever the count is, so frames 0 is passed on as "0" and a value inherited from the
    // test is replaced.
    CChildProcess::setEntry(environment, "VURNE_FRAMES", std::to_string(frames));
    std::filesystem::create_directories(folder / "run");
    CChildProcess::setEntry(environment, "XDG_RUNTIME_DIR", (folder / "run").string());
    CChildProcess::setEntry(environment, "XDG_DATA_HOME", folder.string());
    // These come after the defaults, so they can override them. Only the first equals sign splits
    // an entry: "A=b=c" gives A the value "b=c", and an entry without one gets an empty value.
    for (const std::string& entry : settings) {
        const std::size_t equals = entry.find('=');
        CChildProcess::setEntry(environment, entry.substr(0, equals),
                                equals == std::string::npos ? std::string() : entry.substr(equals + 1));
    }
    return runChild({(TestPaths::binaryDir() / "Game" / "vaskel").string(), "--nodlg"}, environment, folder);
}

}  // namespace GameRuns
