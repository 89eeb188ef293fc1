// The game's own frames: the built executable run headless and silent on a
// packed game, one render thread unless said, its processor time per frame
// taken as the difference between a run of 300 frames and one of 200 (see
// HeadlessGameRun.h), against the pixman typical frame at 1280x720 measured
// in the same iteration ("x_pixman").
//
// The heavy composition is bench/HeavyGame, a frozen copy of the sample when
// its title gathered heat haze, a night shade mask, the title's render
// target, particles and outlined text on one screen. By frame 200 its
// entrance, the night's fall and the window's fade are over, so the frames
// measured are the steady title.
//
// BM_HeavyCompositionAllCores runs it with one render thread per core and with
// one, and reports the wall time per frame of the first over the second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>

#include "CPixmanFrame.h"
#include "HeadlessGameRun.h"

namespace {

constexpr int kFrom = 200;
constexpr int kTo = 300;
constexpr int kPixmanFrames = 200;

bool HeavyGamePacked(benchmark::State& state)
{
    if (std::filesystem::exists(Bench::HeavyGameFolder() / "script.npk")) return true;
    state.SkipWithError("the heavy game's archives are not built (build the heavy_game target)");
    return false;
}

void BM_HeavyCompositionFrame(benchmark::State& state)
{
    if (!HeavyGamePacked(state)) return;
    Bench::SHeadlessRunSettings settings;
    settings.renderThreads = 1;
    double cpu = 0, wall = 0, pixman = 0;
    for (auto _ : state) {
        const Bench::SFrameCost cost = Bench::FrameCost(Bench::HeavyGameFolder(), kFrom, kTo, settings);
        if (!cost.measured) {
            state.SkipWithError(cost.failure.c_str());
            return;
        }
        pixman += Bench::CPixmanFrame::MillisecondsPerFrame(kPixmanFrames);
        cpu += cost.cpuMilliseconds;
        wall += cost.wallMilliseconds;
        state.SetIterationTime(cost.cpuMilliseconds / 1000.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu / n;
    state.counters["wall_ms"] = wall / n;
    state.counters["pixman_ms"] = pixman / n;
    state.counters["x_pixman"] = cpu / pixman;
}
BENCHMARK(BM_HeavyCompositionFrame)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_HeavyCompositionAllCores(benchmark::State& state)
{
    if (!HeavyGamePacked(state)) return;
    Bench::SHeadlessRunSettings one, all;
    one.renderThreads = 1;
    all.renderThreads = 0;
    double oneWall = 0, allWall = 0, allCpu = 0;
    for (auto _ : state) {
        const Bench::SFrameCost single = Bench::FrameCost(Bench::HeavyGameFolder(), kFrom, kTo, one);
        const Bench::SFrameCost every = Bench::FrameCost(Bench::HeavyGameFolder(), kFrom, kTo, all);
        for (const Bench::SFrameCost* cost : {&single, &every}) {
            if (!cost->measured) {
                state.SkipWithError(cost->failure.c_str());
                return;
            }
        }
        oneWall += single.wallMilliseconds;
        allWall += every.wallMilliseconds;
        allCpu += every.cpuMilliseconds;
        state.SetIterationTime(every.wallMilliseconds / 1000.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["one_core_wall_ms"] = oneWall / n;
    state.counters["all_cores_wall_ms"] = allWall / n;
    state.counters["all_cores_cpu_ms"] = allCpu / n;
    state.counters["x_one_core"] = allWall / oneWall;
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
}
BENCHMARK(BM_HeavyCompositionAllCores)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
