// Easing curves: each curve of the float and Vector3D tables over a million
// evenly spaced times of a 1,000 ms tween (a little past both ends too).
#include <benchmark/benchmark.h>

#include "Tween/EasingTables.h"

namespace {

constexpr int kPoints = 1000000;
constexpr float kDuration = 1000.0f;

float timeOfPoint(int i)
{
    return -50.0f + 1100.0f * static_cast<float>(i) / static_cast<float>(kPoints);
}

void BM_EasingCurve1D(benchmark::State& state)
{
    const auto curve = Vaskel::easingTable1D[static_cast<size_t>(state.range(0))];
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kPoints; ++i) sum += curve(2.0f, 7.0f, kDuration, timeOfPoint(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_EasingCurve1D)->DenseRange(0, Vaskel::kEasingCount - 1)->Unit(benchmark::kMillisecond);

void BM_EasingCurve3D(benchmark::State& state)
{
    const auto curve = Vaskel::easingTable3D[static_cast<size_t>(state.range(0))];
    const Vurne::Vector3D from(1.0f, -2.0f, 3.0f), to(-4.0f, 5.0f, 6.0f);
    for (auto _ : state) {
        Vurne::Vector3D sum;
        for (int i = 0; i < kPoints; ++i) sum += curve(from, to, kDuration, timeOfPoint(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_EasingCurve3D)->DenseRange(0, Vaskel::kEasingCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace
