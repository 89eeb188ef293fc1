// Full-screen effects at 1920 x 1080 over the CPU renderer, each read
// against the plain frame it decorates: a background displaced through a
// full-screen displacement map fed by a wave picture, and a full-screen
// shade mask (a darkening field with one glow) over a background, characters and
// a message window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "App/CApp.h"
#include "App/CTaskMain.h"
#include "BenchTexture.h"
#include "Sprite/CSprite.h"
#include "Sprite/CSpriteDisplacementMap.h"
#include "Sprite/CSpriteShadeMask.h"
#include "SpriteStage.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"
#include "Vurne/RenderDeviceFactory.h"
#include "Vurne/Vector2D.h"

using Bench::CSpriteStage;
using Bench::MakeTexture;
using Vaskel::CSprite;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

CSprite* Background(CSpriteStage& stage)
{
    return stage.picture(
        stage.keep(
            MakeTexture(stage.device(), kWidth, kHeight,
                        [](int x, int y) { return 0xFF000000u | (x & 255) | ((y & 255) << 8) | 0x400000u; })),
        0, 0);
}

// The plain full-screen picture: what each effect is read against.
void BM_MaskPlainFullScreen(benchmark::State& state)
{
    CSpriteStage stage(kWidth, kHeight, static_cast<int>(state.range(0)));
    Background(stage);
    stage.frame();
    for (auto _ : state) stage.frame();
}
BENCHMARK(BM_MaskPlainFullScreen)->ArgNames({"threads"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A frame with nothing drawn: what the frames below share.
void BM_MaskEmptyFrame(benchmark::State& state)
{
    CSpriteStage stage(kWidth, kHeight, static_cast<int>(state.range(0)));
    stage.frame();
    for (auto _ : state) stage.frame();
}
BENCHMARK(BM_MaskEmptyFrame)->ArgNames({"threads"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

uint32_t WaveTexel(int x, int y)
{
    const auto d = static_cast<uint32_t>(128.0 + 40.0 * std::sin((x + y) * 0.05));
    return 0xFF000000u | d | (d << 8) | 0x800000u;
}

// The displaced draw alone: the background read through a full-screen map
// whose wave was painted once, the map itself not drawn again.
void BM_MaskDisplacedDraw(benchmark::State& state)
{
    CSpriteStage stage(kWidth, kHeight, static_cast<int>(state.range(0)));
    CSprite* background = Background(stage);
    auto* map = new Vaskel::CSpriteDisplacementMap();
    if (map->createEffect(Vurne::Vector2D(kWidth, kHeight)) != 0)
        state.SkipWithError("no displacement effect");
    Vurne::ITexture* mapTexture = map->getTexture();
    mapTexture->Lock(6, 0);
    uint8_t* p = mapTexture->GetData();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t c = WaveTexel(x, y);
            for (int k = 0; k < 4; ++k) p[(y * kWidth + x) * 4 + k] = static_cast<uint8_t>(c >> (8 * k));
        }
    }
    mapTexture->Unlock();
    background->setDisplacementMap(map);
    stage.frame();
    for (auto _ : state) stage.frame();
    background->setDisplacementMap(nullptr);
    map->release();
}
BENCHMARK(BM_MaskDisplacedDraw)->ArgNames({"threads"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The background read through a full-screen map that a wave picture paints.
void BM_MaskDisplacedBackground(benchmark::State& state)
{
    CSpriteStage stage(kWidth, kHeight, static_cast<int>(state.range(0)));
    CSprite* background = Background(stage);
    auto* map = new Vaskel::CSpriteDisplacementMap();
    if (map->createEffect(Vurne::Vector2D(kWidth, kHeight)) != 0)
        state.SkipWithError("no displacement effect");
    stage.add(map);
    CSprite* wave = stage.picture(stage.keep(MakeTexture(stage.device(), kWidth, kHeight, WaveTexel)), 0, 0);
    wave->setRenderTarget(map);
    background->setDisplacementMap(map);
    stage.frame();
    for (auto _ : state) stage.frame();
}
BENCHMARK(BM_MaskDisplacedBackground)->ArgNames({"threads"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The map painted by a small wave picture stretched eight times and
// scrolled, as a heat haze is: every frame samples it bilinearly, wrapped.
void BM_MaskDisplacedStretchedWave(benchmark::State& state)
{
    CSpriteStage stage(kWidth, kHeight, static_cast<int>(state.range(0)));
    CSprite* background = Background(stage);
    auto* map = new Vaskel::CSpriteDisplacementMap();
    if (map->createEffect(Vurne::Vector2D(kWidth, kHeight)) != 0)
        state.SkipWithError("no displacement effect");
    stage.add(map);
    CSprite* wave =
        stage.picture(stage.keep(MakeTexture(stage.device(), kWidth / 8, kHeight / 8, WaveTexel)), 0, 0);
    wave->setScale(8.0f, 8.0f, 0, 0);
    wave->scroll(0.0015f, 0.0f, 0, 0);
    wave->setRenderTarget(map);
    background->setDisplacementMap(map);
    stage.frame();
    for (auto _ : state) stage.frame();
}
BENCHMARK(BM_MaskDisplacedStretchedWave)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

// Background, three characters and a window, then a full-screen shade mask
// that darkens all but one glow, its field painted into the mask every frame.
void BM_MaskShadedFrame(benchmark::State& state)
{
    CSpriteStage stage(kWidth, kHeight, static_cast<int>(state.range(0)));
    Background(stage);
    constexpr int cw = kWidth / 2, ch = kHeight * 4 / 5;
    auto* character = stage.keep(MakeTexture(stage.device(), cw, ch, [](int x, int y) {
        const float dx = (x - cw * 0.5f) / (cw * 0.4f), dy = (y - ch * 0.5f) / (ch * 0.5f);
        return (dx * dx + dy * dy < 1.0f ? 0xFF000000u : 0u) | 0x8090A0u;
    }));
    for (int i = 0; i < 3; ++i) stage.picture(character, kWidth * (0.05f + 0.22f * i), kHeight * 0.1f);
    stage.picture(stage.keep(MakeTexture(stage.device(), kWidth, kHeight * 3 / 10,
                                         [](int x, int) { return 0xC0201810u | (x & 7); })),
                  0, kHeight * 0.7f);
    auto* shade = new Vaskel::CSpriteShadeMask();
    if (shade->create() != 0) state.SkipWithError("no shade-mask effect");
    stage.add(shade);
    shade->setShadingParameter(2, 0.9f);
    shade->setShadingPower(0.8f, 0, 0);
    // The mask's red channel weights the shading: full over the field, none
    // at the centre of the glow.
    const float glowX = kWidth * 0.7f, glowY = kHeight * 0.45f, glowRadius = kHeight * 0.25f;
    CSprite* glow = stage.picture(
        stage.keep(MakeTexture(stage.device(), kWidth, kHeight,
                               [=](int x, int y) {
                                   const float r = std::hypot(x - glowX, y - glowY) / glowRadius;
                                   const auto red = static_cast<uint32_t>(255.0f * std::min(1.0f, r));
                                   return 0xFF000000u | red;
                               })),
        0, 0);
    glow->setRenderTarget(shade);
    stage.frame();
    for (auto _ : state) stage.frame();
}
BENCHMARK(BM_MaskShadedFrame)->ArgNames({"threads"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same frame without the mask.
void BM_MaskUnshadedFrame(benchmark::State& state)
{
    CSpriteStage stage(kWidth, kHeight, static_cast<int>(state.range(0)));
    Background(stage);
    constexpr int cw = kWidth / 2, ch = kHeight * 4 / 5;
    auto* character = stage.keep(MakeTexture(stage.device(), cw, ch, [](int x, int y) {
        const float dx = (x - cw * 0.5f) / (cw * 0.4f), dy = (y - ch * 0.5f) / (ch * 0.5f);
        return (dx * dx + dy * dy < 1.0f ? 0xFF000000u : 0u) | 0x8090A0u;
    }));
    for (int i = 0; i < 3; ++i) stage.picture(character, kWidth * (0.05f + 0.22f * i), kHeight * 0.1f);
    stage.picture(stage.keep(MakeTexture(stage.device(), kWidth, kHeight * 3 / 10,
                                         [](int x, int) { return 0xC0201810u | (x & 7); })),
                  0, kHeight * 0.7f);
    stage.frame();
    for (auto _ : state) stage.frame();
}
BENCHMARK(BM_MaskUnshadedFrame)->ArgNames({"threads"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
