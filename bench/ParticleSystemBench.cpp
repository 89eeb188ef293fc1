// One 2D particle system of 5,000 textured particles of 16 x 16 pixels over
// a 1920 x 1080 target: its simulation (advance, the frame's matrices and
// the batch preparation, on one core), its drawing, and the renderer
// drawing the same 5,000 quads as sprite instances in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "App/CApp.h"
#include "CTestApp.h"
#include "Particle/CParticle.h"
#include "Particle/CParticleObject.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"
#include "Vurne/ImageCodec.h"
#include "Vurne/TestRender.h"

using namespace Vaskel;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kParticles = 5000;
constexpr float kQuadPixels = 16.0f;
constexpr float kFrameMs = 16.666666f;

// Holds the system, the spark texture and the scale between world units and pixels for all three
// benchmarks. The constructor leaves a system that has run one full frame; each benchmark builds
// its own scene before its timed loop.
struct SParticleScene {
    Harness::CTestApp base{
        Harness::STestAppOptions().named("bench").sized(kWidth, kHeight).withDevice(Harness::EDevice::Cpu)};
    CApp* app = base.app;
    CParticle* system = nullptr;
    Vurne::ITexture* texture = nullptr;
    float unitsPerPixel = 1.0f;
    std::string texturePath;

    SParticleScene()
    {
        // A round 16 x 16 spark in a PNG file that the system loads.
        std::vector<uint8_t> pixels(16 * 16 * 4);
        uint8_t* p = pixels.data();
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Distance from the middle of the 16 texels, divided by 8. Texel (7, 7) gives
                // about 0.09 and an alpha of 232, the edge texel (0, 7) about 0.94 and 15, and a
                // corner 1.33, which the test below turns into 0.
                const float d = std::hypot(x - 7.5f, y - 7.5f) / 8.0f;
                uint8_t* texel = p + (y * 16 + x) * 4;
                texel[0] = 255;
                texel[1] = 220;
                texel[2] = 120;
                texel[3] = d < 1.0f ? static_cast<uint8_t>((1.0f - d) * 255.0f) : 0;
            }
        }
        std::vector<uint8_t> png;
        Vurne::EncodePng(pixels.data(), 16, 16, 16 * 4, png);
        texturePath = (std::filesystem::temp_directory_path() / "vaskel-bench-spark.png").string();
        // The temporary stream is closed when the statement ends, so the PNG is complete when
        // LoadTexture opens it.
        std::ofstream(texturePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        // Loaded separately from the system, which gets only the path, so that the sprite
        // benchmark has a texture to draw with.
        texture = app->renderDevice->LoadTexture(texturePath.c_str());

        // The angle is an eighth of pi, half of 45 degrees, so this is the height seen at distance
        // 512 divided by the pixel rows: about 424.2 / 1080 = 0.393 units per pixel.
        unitsPerPixel = 2.0f * 512.0f * std::tan(0.3926991f) / static_cast<float>(kHeight);
        SParticleDefinition definition;
        definition.clear();
        auto& p2 = definition.parameter;
        p2.is_use_particle = 1;
        p2.occur_particle_num.value = kParticles;
        p2.texture_count = 1;
        p2.texture_use_count = 1;
        p2.sprite_blend_mode = 1;
        // 16 pixels become about 6.28 units.
        p2.sprite_size_start = {kQuadPixels * unitsPerPixel, kQuadPixels * unitsPerPixel, 0, 0.0f, 0.0f, 0};
        p2.sprite_size_start_exe_type = 1;
        p2.sprite_color_start = {255, 255, 255, 255};
        p2.location_use_bounding_box = 1;
        // Half the target in world units, about 377 by 212, so the box that places the particles
        // covers the whole picture.
        const float halfWidth = kWidth * 0.5f * unitsPerPixel, halfHeight = kHeight * 0.5f * unitsPerPixel;
        p2.location_box_size = {-halfWidth, halfWidth, -halfHeight, halfHeight, 0.0f, 0.0f};
        p2.location_box_make_type = 1;
        p2.polyline_time = 500.0f;
        definition.textureNames = {texturePath};
        system = CParticle::createParticle("bench", definition);
        system->set3DMode(0);
        system->restart();
        system->play();
        // The drawing benchmarks never call frame themselves; this call gives them positions and a
        // prepared batch.
        frame();
    }
    // The system and the texture are released in the body, before the base member takes the device
    // down.
    ~SParticleScene()
    {
        system->release();
        texture->Release();
    }
    // The order matters: the matrices follow the advanced state, and the batch is prepared last
    // from both.
    void frame()
    {
        system->advance(kFrameMs);
        system->updateWorldMatrix();
        system->prepareRender();
    }
};

void BM_ParticleSimulation(benchmark::State& state)
{
    SParticleScene scene;
    for (auto _ : state) scene.frame();
    state.counters["particles"] = kParticles;
}
BENCHMARK(BM_ParticleSimulation)->Unit(benchmark::kMillisecond);

// Draws the same prepared batch in every round with no advance in between, so simulation time
// stays out of the result.
void BM_ParticleDraw(benchmark::State& state)
{
    SParticleScene scene;
    Vurne::IRenderDevice* device = scene.app->renderDevice;
    // The argument given at registration, 1 or 0, goes straight to the renderer as its thread
    // setting.
    Vurne::SetRenderThreadsForTests(device, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        device->BeginScene();
        scene.system->render();
    }
}
BENCHMARK(BM_ParticleDraw)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same quads (the particles' own positions) as instances of one sprite
// object: what the renderer takes for them without the particle batch.
void BM_ParticleQuadsAsSprites(benchmark::State& state)
{
    SParticleScene scene;
    Vurne::IRenderDevice* device = scene.app->renderDevice;
    Vurne::SetRenderThreadsForTests(device, static_cast<int>(state.range(0)));
    Vurne::ISpriteObject* sprite = device->CreateSpriteObject(scene.texture, 1, 1, 1);
    sprite->SetLinearFilter(1);
    sprite->SetBlendMode(1);
    // The instances are recorded once, before timing starts; the loop measures only the drawing.
    sprite->BeginInstances();
    const float pixelsPerUnit = 1.0f / scene.unitsPerPixel;
    for (const auto* particle : scene.system->particles()) {
        const Vurne::Vector3D& p = particle->getPosition();
        // Turns a world position, with its origin in the middle and y upwards, into the quad's top
        // left pixel with y downwards. A particle at (0, 0) gives 960 - 8 = 952 and 540 - 8 = 532.
        const float x = kWidth * 0.5f + p.x * pixelsPerUnit - kQuadPixels * 0.5f;
        const float y = kHeight * 0.5f - p.y * pixelsPerUnit - kQuadPixels * 0.5f;
        Vurne::Vector4D corners[4];
        for (int i = 0; i < 4; ++i) {
            // Bit 0 of i selects the right edge and bit 1 the bottom, giving top left, top right,
            // bottom left, bottom right. The uvs below must keep the same order or the picture is
            // twisted.
            const float cx = x + ((i & 1) ? kQuadPixels : 0.0f), cy = y + ((i & 2) ? kQuadPixels : 0.0f);
            // Pixels become clip space from -1 to 1 with y turned up again: the corner (952, 532)
            // maps to about (-0.008, 0.015).
            corners[i] = Vurne::Vector4D(cx / kWidth * 2.0f - 1.0f, 1.0f - cy / kHeight * 2.0f, 0.0f, 1.0f);
        }
        const uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        const Vurne::Vector2D uvs[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        sprite->AddInstance(corners, colours, uvs);
    }
    sprite->EndInstances();
    for (auto _ : state) {
        device->BeginScene();
        sprite->Draw(nullptr, nullptr, nullptr);
    }
    // Released while the scene, and with it the texture and the device, is still alive.
    sprite->Release();
}
// Takes the same two arguments as BM_ParticleDraw, so the results can be compared pair by pair.
BENCHMARK(BM_ParticleQuadsAsSprites)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
