// Start-up of a game: the built executable started as a player starts it,
// headless and silent, on packed archives, until its first frame is
// presented and it quits: the sample game, and the README's smallest game
// (one picture, one line of text in an installed font). Each iteration is a fresh process
// (HeadlessGameRun.h), so the dynamic loader, the archive mounts, the start
// script's imports and the first render are all inside the figure. Besides
// wall time the benchmark reports the child's processor time ("cpu_ms", user
// + system), which drifts less than wall time on a loaded machine.
//
// BM_ExecutableLoad starts the same executable in an empty folder, where it
// stops at once for want of archives: the floor that loading the program
// and its libraries sets under every start-up.
//
// Repeat by hand: from build/release/Sample/game (or bench/MinimalGame/game),
//   VURNE_VIDEO=headless VURNE_AUDIO=headless VURNE_FRAMES=1 ../../Game/vaskel --nodlg
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "HeadlessGameRun.h"

namespace {

namespace fs = std::filesystem;

// Runs the game in folder once per iteration; `mustQuitCleanly` is false for
// the empty folder, where the game stops with an error by design.
void RunStartups(benchmark::State& state, const fs::path& folder, bool mustQuitCleanly)
{
    Bench::SHeadlessRunSettings settings;
    settings.frames = 1;
    settings.renderThreads = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        const Bench::SHeadlessRun run = Bench::RunHeadlessGame(folder, settings);
        if (run.wallSeconds <= 0 || (mustQuitCleanly && !run.started)) {
            state.SkipWithError(run.failure.c_str());
            break;
        }
        state.SetIterationTime(run.wallSeconds);
        cpuSeconds += run.cpuSeconds;
    }
    if (state.iterations() > 0)
        state.counters["cpu_ms"] = 1000.0 * cpuSeconds / static_cast<double>(state.iterations());
}

void RunGameStartups(benchmark::State& state, const fs::path& folder, const char* targets)
{
    if (!fs::exists(folder / "script.npk")) {
        state.SkipWithError(
            (std::string("the game's archives are not built (build ") + targets + ")").c_str());
        return;
    }
    RunStartups(state, folder, true);
}

void BM_SampleToFirstFrame(benchmark::State& state)
{
    RunGameStartups(state, Bench::SampleGameFolder(), "the sample_*_archive targets");
}
BENCHMARK(BM_SampleToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_MinimalGameToFirstFrame(benchmark::State& state)
{
    RunGameStartups(state, Bench::MinimalGameFolder(), "the minimal_game target");
}
BENCHMARK(BM_MinimalGameToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ExecutableLoad(benchmark::State& state)
{
    const fs::path empty = fs::temp_directory_path() / ("vaskel-startup-empty-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    RunStartups(state, empty, false);
    std::error_code ignored;
    fs::remove_all(empty, ignored);
}
BENCHMARK(BM_ExecutableLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
