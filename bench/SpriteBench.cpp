// Sprites over the CPU renderer: the typical frame of the renderer benchmark
// composed of sprite objects in a task (background, three characters, a
// message window, 300 small quads, a rotated bilinear sprite, a fade), to be
// read against BM_TypicalFrame at the same size; the same frame drawn into a
// screen-sized render target shown as a sprite, with one masked character
// and one screen-surface capture; the engine's own cost of 1,000 sprites
// that move, fade and turn every frame (no drawing); and a full-screen
// sprite shattered into 2,304 flying pieces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "App/CApp.h"
#include "App/CTaskMain.h"
#include "BenchTexture.h"
#include "Sprite/CSprite.h"
#include "Sprite/CSpriteMask.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Sprite/SQSprite.h"
#include "Sprite/SpriteFactory.h"
#include "SpriteStage.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"
#include "Vurne/RenderDeviceFactory.h"

using Bench::CSpriteStage;
using Bench::MakeTexture;
using Vaskel::CSprite;

namespace {

void BuildTypicalFrame(CSpriteStage& stage, int w, int h)
{
    Vurne::IRenderDevice& device = stage.device();
    auto* opaque = stage.keep(MakeTexture(
        device, w, h, [](int x, int y) { return 0xFF000000u | (x & 255) | ((y & 255) << 8) | 0x400000u; }));
    const int cw = w / 2, ch = h * 4 / 5;
    auto* character = stage.keep(MakeTexture(device, cw, ch, [cw, ch](int x, int y) {
        const float dx = (x - cw * 0.5f) / (cw * 0.4f), dy = (y - ch * 0.5f) / (ch * 0.5f);
        const float d = dx * dx + dy * dy;
        const uint32_t a = d < 0.9f ? 255u : d < 1.0f ? static_cast<uint32_t>((1.0f - d) * 2550.0f) : 0u;
        return (a << 24) | 0x8090A0u | (x & 15);
    }));
    auto* window =
        stage.keep(MakeTexture(device, w, h * 3 / 10, [](int x, int) { return 0xC0201810u | (x & 7); }));
    auto* glyphs = stage.keep(MakeTexture(device, 256, 256, [](int x, int y) {
        const int gx = x % 32, gy = y % 32;
        const uint32_t a = (gx > 4 && gx < 26 && gy > 4 && gy < 26 && ((gx + gy) % 5 < 3)) ? 255u : 0u;
        return (a << 24) | 0xFFFFFF;
    }));
    auto* emblem = stage.keep(MakeTexture(device, 300, 300, [](int x, int y) {
        return 0xFF000000u | (x * 255 / 300) | ((y * 255 / 300) << 8);
    }));

    stage.picture(opaque, 0, 0);
    for (int i = 0; i < 3; ++i) stage.picture(character, w * (0.05f + 0.22f * i), h * 0.1f);
    stage.picture(window, 0, h * 0.7f);
    for (int i = 0; i < 300; ++i) {
        const int rect[4] = {((i * 7) % 8) * 32, ((i * 3) % 8) * 32, 24, 24};
        stage.picture(glyphs, rect, 40.0f + (i % 50) * 26.0f * w / 1920.0f,
                      h * 0.72f + (i / 50) * 28.0f * h / 1080.0f);
    }
    CSprite* turned = stage.picture(emblem, w * 0.6f, h * 0.2f);
    turned->setScale(1.3f, 1.3f, 0, 0);
    turned->rotate(0, 0, 15, 0, 0);
    turned->setFade(224.0f / 255.0f, 0, 0);
    const int screen[4] = {0, 0, w, h};
    CSprite* fade = stage.add(new CSprite(Vurne::Vector2D(0, 0), screen));
    fade->createColor(0, 0, 0, 1);
    fade->setFade(0.5f, 0, 0);
}

void BM_SpriteTypicalFrame(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    CSpriteStage stage(w, h, static_cast<int>(state.range(2)));
    BuildTypicalFrame(stage, w, h);
    stage.frame();
    for (auto _ : state) stage.frame();
}
BENCHMARK(BM_SpriteTypicalFrame)
    ->ArgNames({"w", "h", "threads"})
    ->Args({1280, 720, 1})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Unit(benchmark::kMillisecond);

// The typical frame drawn into a screen-sized render target that the screen
// shows as a sprite; the second character is masked by a half-width mask;
// an inset copies the screen's top-left quarter where it is drawn.
void BM_SpriteTypicalFrameThroughTarget(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    CSpriteStage stage(w, h, static_cast<int>(state.range(2)));
    BuildTypicalFrame(stage, w, h);
    const std::vector<CSprite*> drawn = stage.sprites();
    Vaskel::CSpriteRenderTarget* target = Vaskel::createRenderTargetSprite(1, "bench-stage", w, h);
    for (CSprite* sprite : drawn) sprite->setRenderTarget(target);
    Vaskel::CSpriteMask* mask = Vaskel::createColorSpriteMask(w / 4, h);
    stage.add(mask);
    stage.task().setPriority(mask, -1);
    mask->setRenderTarget(target);
    drawn[2]->setMask(mask);
    stage.add(target);  // the task's list keeps its own reference
    auto* inset = new Vaskel::Squirrel::SQSprite("bench-inset");
    inset->createScreen(0, 0, w / 4, h / 4);
    inset->setPriority(static_cast<int>(drawn.size()) + 10);
    stage.frame();
    for (auto _ : state) stage.frame();
    inset->release();
}
BENCHMARK(BM_SpriteTypicalFrameThroughTarget)
    ->ArgNames({"w", "h", "threads"})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond);

// The engine's part of a frame of 1,000 animated sprites: set operations,
// matrices, pushes and instance rebuilds, and the tween updates.
void BM_ThousandAnimatedSprites(benchmark::State& state)
{
    CSpriteStage stage(1920, 1080, 1);
    Vurne::ITexture* texture = stage.keep(MakeTexture(stage.device(), 32, 32, [](int x, int y) {
        return 0xFF000000u | static_cast<uint32_t>(x * 8) | static_cast<uint32_t>(y * 8) << 8;
    }));
    for (int i = 0; i < 1000; ++i)
        stage.picture(texture, static_cast<float>(i % 60) * 32, static_cast<float>(i / 60) * 32);
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f;
        for (CSprite* sprite : stage.sprites()) {
            const Vurne::Vector3D at = sprite->position.m_scaledValue;
            sprite->move(at.x + 0.5f, at.y, 0, 0);
            sprite->setFade(0.5f + 0.5f * std::sin(t * 0.1f), 0, 0);
            sprite->rotate(0, 0, t, 0, 0);
        }
        stage.task().updateWorldMatrix();
        for (CSprite* sprite : stage.sprites()) sprite->prepareRender();
        stage.task().updateObjects();
    }
}
BENCHMARK(BM_ThousandAnimatedSprites)->Unit(benchmark::kMillisecond);

// A full-screen sprite split 36 x 64 (2,304 pieces of 30 px) whose pieces fly
// in two stages with drag: the engine's part of a frame (poses and the
// instance rebuild), then whole frames drawn at rest, divided or not.
Vaskel::SSplitActionDesc ShatterStage(float seconds, int seed, bool burst)
{
    Vaskel::SSplitActionDesc desc;
    desc.duration = seconds;
    desc.seed = seed;
    desc.drag = 1.5f;
    desc.angularDrag = 1.0f;
    Vaskel::SSplitVectorGenerator& g = burst ? desc.velocity : desc.acceleration;
    g.enabled = 1;
    g.edge = Vurne::Vector2D(1.0f, 1.0f);
    g.direction = Vurne::Vector3D(1.0f, 0.0f, 0.0f);
    g.mask = Vurne::Vector3D(1.0f, 1.0f, 0.0f);
    g.min = burst ? 60.0f : 0.0f;
    g.max = burst ? 600.0f : 0.0f;
    g.addMin = g.addMax = Vurne::Vector3D(0.0f, burst ? 0.0f : 900.0f, 0.0f);
    if (burst) {
        desc.angularVelocity = g;
        desc.angularVelocity.addMin = Vurne::Vector3D(-90.0f, -90.0f, -180.0f);
        desc.angularVelocity.addMax = Vurne::Vector3D(90.0f, 90.0f, 180.0f);
        desc.delay.enabled = 1;
        desc.delay.edge = Vurne::Vector2D(1.0f, 1.0f);
        desc.delay.min = 0.3f;
        desc.delay.mask = 1.0f;
    }
    return desc;
}

CSprite* Shatter(CSpriteStage& stage, int w, int h)
{
    auto* picture = stage.keep(MakeTexture(stage.device(), w, h, [](int x, int y) {
        return 0xFF000000u | (x & 255) | ((y & 255) << 8) | 0x400000u;
    }));
    CSprite* sprite = stage.picture(picture, 0, 0);
    sprite->splitFace(36, 64, 0.3f, 5, 1);
    return sprite;
}

void BM_ShatterPoses(benchmark::State& state)
{
    CSpriteStage stage(1920, 1080, 1);
    CSprite* sprite = Shatter(stage, 1920, 1080);
    sprite->pushSplitAction(ShatterStage(0.6f, 11, true));
    sprite->pushSplitAction(ShatterStage(1.4f, 12, false));
    sprite->beginSplitAction(0.0f, 1.0f, 2000, 0, 0);
    stage.task().updateWorldMatrix();
    float t = 0.0f;
    for (auto _ : state) {
        t = t < 2000.0f ? t + 16.0f : 0.0f;
        sprite->setSplitActionTimer(t);
        sprite->prepareRender();
    }
    state.counters["pieces"] = static_cast<double>(sprite->pieces.size());
}
BENCHMARK(BM_ShatterPoses)->Unit(benchmark::kMillisecond);

// Drawn at rest: divided (pieces = 1) against the same sprite whole.
void BM_ShatterAtRestFrame(benchmark::State& state)
{
    CSpriteStage stage(1920, 1080, 1);
    CSprite* sprite = Shatter(stage, 1920, 1080);
    if (state.range(0) == 0) sprite->splitFace(1, 1, 0.0f, 0, 0);
    stage.frame();
    for (auto _ : state) stage.frame();
}
BENCHMARK(BM_ShatterAtRestFrame)->ArgNames({"pieces"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
