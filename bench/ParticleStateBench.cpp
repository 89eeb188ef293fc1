// Saving and restoring a running 2D system of 2,000 particles with every
// behaviour on (ParticleBenchScene.h) through a file stream, as a save with
// effects on screen does: about 2.9 MB of checked fields each way.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "App/CFile.h"
#include "ParticleBenchScene.h"

namespace {

constexpr int kParticles = 2000;

std::string statePath()
{
    return (std::filesystem::temp_directory_path() / "vaskel-bench-particle-state.bin").string();
}

void BM_ParticleStateSave(benchmark::State& state)
{
    ParticleBench::SBehaviourScene scene(kParticles);
    const std::string path = statePath();
    for (auto _ : state) {
        Vaskel::CFile file;
        file.open(path, 0, 1, 0);
        if (scene.system->save(file) != 1) state.SkipWithError("save failed");
        file.close();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ParticleStateSave)->Unit(benchmark::kMillisecond);

void BM_ParticleStateLoad(benchmark::State& state)
{
    ParticleBench::SBehaviourScene scene(kParticles);
    const std::string path = statePath();
    {
        Vaskel::CFile file;
        file.open(path, 0, 1, 0);
        if (scene.system->save(file) != 1) state.SkipWithError("save failed");
    }
    for (auto _ : state) {
        Vaskel::CFile file;
        file.open(path, 0, 0, 0);
        if (scene.system->load(file) != 1) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ParticleStateLoad)->Unit(benchmark::kMillisecond);

}  // namespace
