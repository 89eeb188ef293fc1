// The behaviours of 5,000 particles in one 2D system, every one of them on
// (ParticleBenchScene.h). Measures advance alone, one frame of 16.67 ms at a
// time, on one core.
#include <benchmark/benchmark.h>

#include "ParticleBenchScene.h"

namespace {

constexpr int kParticles = 5000;

void BM_ParticleBehaviourAdvance(benchmark::State& state)
{
    ParticleBench::SBehaviourScene scene(kParticles);
    for (auto _ : state) scene.system->advance(ParticleBench::kFrameMs);
    state.SetItemsProcessed(state.iterations() * kParticles);
    state.counters["particles_per_ms"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kParticles / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParticleBehaviourAdvance)->Unit(benchmark::kMillisecond);

}  // namespace
