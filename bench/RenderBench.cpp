// Frame rendering of the CPU renderer: a typical frame of the genre at
// 1280x720 and 1920x1080 (opaque background, three alpha-blended character
// images of 40% of the screen each with soft edges, a message window of 30%,
// 300 anti-aliased glyph quads, one rotated and scaled bilinear sprite, a
// full-screen fade), on one thread and on all cores; the same frame composed
// by pixman on one core as the yardstick; and the per-pixel effects against a
// plain draw.
//
// The renderer keeps the pixels of a frame whose draws equal the last one's,
// so the typical frame changes every frame as a typing text does: one glyph
// steps its alpha. The unchanged frame has a case of its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "BenchTexture.h"
#include "CPixmanFrame.h"
#include "TypicalFramePictures.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"
#include "Vurne/RenderDeviceFactory.h"
#include "Vurne/TestRender.h"

using namespace Vurne;

namespace {

using Bench::BackgroundTexel;
using Bench::CharacterTexel;
using Bench::CPixmanFrame;
using Bench::EmblemTexel;
using Bench::GlyphTexel;
using Bench::MakeTexture;
using Bench::WindowTexel;

struct SFrame {
    int width, height;
    IRenderDevice* device;
    std::vector<ITexture*> textures;
    std::vector<IDrawObject*> objects;
    ISpriteObject* text = nullptr;
    uint32_t typedAlpha = 0xFF;

    void corners(float x, float y, float w, float h, float angleDegrees, Vector4D out[4]) const
    {
        const float a = angleDegrees * 0.017453292f;
        const float cx = x + w * 0.5f, cy = y + h * 0.5f;
        for (int i = 0; i < 4; ++i) {
            const float px = ((i & 1) ? 0.5f : -0.5f) * w, py = ((i & 2) ? 0.5f : -0.5f) * h;
            const float rx = cx + px * std::cos(a) - py * std::sin(a);
            const float ry = cy + px * std::sin(a) + py * std::cos(a);
            out[i] = Vector4D(rx / width * 2.0f - 1.0f, 1.0f - ry / height * 2.0f, 0, 1);
        }
    }

    ISpriteObject* sprite(ITexture* texture, float x, float y, float w, float h, float angle, uint32_t colour,
                          bool linear)
    {
        ISpriteObject* s = device->CreateSpriteObject(texture, 1, 1, 1);
        Vector4D c[4];
        corners(x, y, w, h, angle, c);
        const Vector2D uvs[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        const uint32_t colours[4] = {colour, colour, colour, colour};
        s->AddInstance(c, colours, uvs);
        s->SetLinearFilter(linear ? 1 : 0);
        objects.push_back(s);
        return s;
    }

    SFrame(int w, int h, int threads) : width(w), height(h)
    {
        device = CreateCpuRenderDevice(w, h, nullptr, nullptr);
        SetRenderThreadsForTests(device, threads);
        auto opaque = MakeTexture(*device, w, h, BackgroundTexel);
        const int cw = w / 2, ch = h * 4 / 5;  // 40% of the screen
        auto character = MakeTexture(*device, cw, ch, CharacterTexel(cw, ch));
        auto window = MakeTexture(*device, w, h * 3 / 10, WindowTexel);
        auto glyphs = MakeTexture(*device, 256, 256, GlyphTexel);
        auto emblem = MakeTexture(*device, 300, 300, EmblemTexel);
        textures = {opaque, character, window, glyphs, emblem};

        sprite(opaque, 0, 0, w, h, 0, 0xFFFFFFFF, false);
        for (int i = 0; i < 3; ++i)
            sprite(character, w * (0.05f + 0.22f * i), h * 0.1f, cw, ch, 0, 0xFFFFFFFF, false);
        sprite(window, 0, h * 0.7f, w, h * 0.3f, 0, 0xFFFFFFFF, false);
        text = device->CreateSpriteObject(glyphs, 1, 1, 1);
        addGlyphs(0xFF);
        objects.push_back(text);
        sprite(emblem, w * 0.6f, h * 0.2f, 300 * 1.3f, 300 * 1.3f, 15, 0xE0FFFFFF, true);
        IDrawObject* fade = device->CreateColorObject(1);
        Vector4D c[4];
        corners(0, 0, w, h, 0, c);
        const uint32_t black[4] = {0x80000000, 0x80000000, 0x80000000, 0x80000000};
        fade->AddColorInstance(c, black);
        objects.push_back(fade);
    }

    // 300 glyphs of 24 x 24 in one object, as a text draws them; the last
    // one being typed has the alpha typedAlpha.
    void addGlyphs(uint32_t typedAlpha)
    {
        constexpr int kGlyphs = 300;
        text->BeginInstances();
        for (int i = 0; i < kGlyphs; ++i) {
            Vector4D c[4];
            corners(40.0f + (i % 50) * 26.0f * width / 1920.0f,
                    height * 0.72f + (i / 50) * 28.0f * height / 1080.0f, 24, 24, 0, c);
            const float u = ((i * 7) % 8) / 8.0f, v = ((i * 3) % 8) / 8.0f;
            const Vector2D uvs[4] = {
                {u, v}, {u + 0.09375f, v}, {u, v + 0.09375f}, {u + 0.09375f, v + 0.09375f}};
            const uint32_t colour = i == kGlyphs - 1 ? (typedAlpha << 24) | 0xFFFFFF : 0xFFFFFFFF;
            const uint32_t colours[4] = {colour, colour, colour, colour};
            text->AddInstance(c, colours, uvs);
        }
        text->EndInstances();
    }

    // The next step of the typed glyph's fade-in: the frame's draws differ
    // from the last frame's.
    void typeOneStep()
    {
        typedAlpha = (typedAlpha + 16) & 0xFF;
        addGlyphs(typedAlpha);
    }

    ~SFrame()
    {
        for (IDrawObject* o : objects) o->Release();
        for (ITexture* t : textures) t->Release();
        device->Release();
    }

    void render()
    {
        device->BeginScene();
        const uint32_t black = 0xFF000000;
        device->Clear(1, &black);
        for (IDrawObject* o : objects) o->Draw(nullptr, nullptr, nullptr);
        device->Present();
    }
};

void BM_TypicalFrame(benchmark::State& state)
{
    SFrame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                 static_cast<int>(state.range(2)));
    for (auto _ : state) {
        frame.typeOneStep();
        frame.render();
    }
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
}
BENCHMARK(BM_TypicalFrame)
    ->ArgNames({"w", "h", "threads"})
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 0})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 2})
    ->Args({1920, 1080, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same frame drawn again unchanged: the renderer finds its pixels
// already there and draws nothing.
void BM_TypicalFrameUnchanged(benchmark::State& state)
{
    SFrame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 1);
    for (auto _ : state) frame.render();
}
BENCHMARK(BM_TypicalFrameUnchanged)
    ->ArgNames({"w", "h"})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TypicalFramePixman(benchmark::State& state)
{
    CPixmanFrame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) frame.render();
}
BENCHMARK(BM_TypicalFramePixman)
    ->ArgNames({"w", "h"})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

namespace {

// A 1024x1024 sprite drawn bilinear and slightly scaled (the general path),
// plain and with one effect, to compare the cost of each effect.
void BM_SpriteEffect(benchmark::State& state)
{
    IRenderDevice* device = CreateCpuRenderDevice(1280, 720, nullptr, nullptr);
    SetRenderThreadsForTests(device, 1);
    ITexture* texture = MakeTexture(*device, 512, 512,
                                    [](int x, int y) { return 0xFF000000u | (x & 255) | ((y & 255) << 8); });
    ISpriteObject* sprite = device->CreateSpriteObject(texture, 1, 1, 1);
    const Vector4D corners[4] = {
        {-0.8f, 0.8f, 0, 1}, {0.8f, 0.8f, 0, 1}, {-0.8f, -0.8f, 0, 1}, {0.8f, -0.8f, 0, 1}};
    const Vector2D uvs[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const uint32_t colours[4] = {~0u, ~0u, ~0u, ~0u};
    sprite->AddInstance(corners, colours, uvs);
    sprite->SetLinearFilter(1);
    switch (state.range(0)) {
        case 1:
            sprite->SetHue(40);
            break;
        case 2:
            sprite->SetColorLevel(0.1f, 0.9f, 1.2f);
            break;
        case 3:
            sprite->SetSepia(0.7f);
            break;
        case 4:
            sprite->SetShadingParameter(4, 0.5f);
            sprite->SetShadingPower(1);
            break;
        case 5:
            sprite->SetRipplePower(3);
            sprite->SetRippleFrequency(4);
            break;
        case 6:
            sprite->SetLensPower(1);
            sprite->SetLensRadius(0.4f);
            break;
        case 7:
            sprite->SetRadialBlurPower(6);
            break;
        case 8:
            sprite->SetPageMove(0.4f);
            break;
        default:
            break;
    }
    for (auto _ : state) {
        sprite->Draw(nullptr, nullptr, nullptr);
        device->Present();
    }
    sprite->Release();
    texture->Release();
    device->Release();
}
BENCHMARK(BM_SpriteEffect)->ArgNames({"effect"})->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

}  // namespace
