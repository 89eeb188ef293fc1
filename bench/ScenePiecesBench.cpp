// The 3D work of a frame while 3D rendering is off, and thick lines.
//
// BM_Scene3DOffFrame: 200 script 3D sprites updated, prepared, submitted and
// discarded by their scene; a script camera and a script scene updated and
// applied; 400 casters fitted by both directional shadows (four cascades).
// The "allocs" counter is the heap allocations per frame after the first.
//
// BM_ThickLines: 50 lines of thickness 10 across a 1920 x 1080 target,
// rebuilt and drawn (one render thread) every frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "AllocationCount.h"
#include "App/CApp.h"
#include "CTestApp.h"
#include "Scene/CLine.h"
#include "Scene/CScene.h"
#include "Scene/SBoundingVolume.h"
#include "Scene/SQCamera.h"
#include "Scene/SQScene.h"
#include "Scene/SQSprite3D.h"
#include "Vurne/ICamera.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"
#include "Vurne/RenderDeviceFactory.h"
#include "Vurne/TestRender.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

long AllocationCount()
{
    return allocations.load();
}

// Counting replacements of the global allocation functions. GCC cannot see
// that the replaced new and delete pair up through malloc and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using Vaskel::Squirrel::SQCamera;
using Vaskel::Squirrel::SQScene;
using Vaskel::Squirrel::SQSprite3D;

// An application object with a CPU device; no task, so the script objects
// join no list and are driven by hand.
Harness::STestAppOptions benchApp(int width, int height)
{
    return Harness::STestAppOptions()
        .named("bench")
        .sized(width, height)
        .withDevice(Harness::EDevice::Cpu)
        .with3D(0);
}

void BM_Scene3DOffFrame(benchmark::State& state)
{
    Harness::CTestApp bench(benchApp(1280, 720));
    const std::string image = (std::filesystem::temp_directory_path() / "vaskel-bench-logo.png").string();
    {
        std::vector<uint8_t> pixels(256 * 128 * 4, 180);
        Vurne::WritePngFile(image.c_str(), {pixels.data(), 256, 128, 256 * 4});
    }
    std::vector<SQSprite3D*> sprites;
    for (int i = 0; i < 200; ++i) {
        auto* sprite = new SQSprite3D("sprite");
        sprite->create(static_cast<float>(i), 0.0f, 100.0f, image.c_str());
        sprite->rotate(0.0f, 360.0f, 0.0f, 100000, 0);
        sprites.push_back(sprite);
    }
    auto* camera = new SQCamera("camera");
    camera->create(45.0f, 16.0f / 9.0f, 1.0f, 5000.0f);
    camera->setMoveDelta(0.0f, 0.0f, 0.01f);
    auto* settings = new SQScene("scene");
    settings->rotateLight(30.0f, 20.0f, 0.0f, 100000, 0);
    Vaskel::CScene scene;
    scene.setViewport(0, 0, 1280, 720);
    scene.dropShadow.setMapSize(1024, 1024, 4);
    scene.selfShadow.setMapSize(512, 512, 0);
    scene.selfShadow.setLightDirection({10, 20, -5}, {});
    scene.dropShadow.setLightDirection({10, 20, -5}, {});
    std::vector<Vaskel::SBoundingVolume> volumes(400);
    for (size_t i = 0; i < volumes.size(); ++i) {
        volumes[i].kind = i % 2 ? Vaskel::SBoundingVolume::kSphere : Vaskel::SBoundingVolume::kOrientedBox;
        volumes[i].centre = {static_cast<float>(i % 20) * 10.0f - 100.0f, 0.0f,
                             static_cast<float>(i / 20) * 10.0f};
        volumes[i].radius = 3.0f;
        volumes[i].halfExtents = {2.0f, 3.0f, 4.0f};
    }
    auto frame = [&] {
        for (SQSprite3D* sprite : sprites) sprite->prepareRender();
        camera->prepareRender();
        settings->prepareRender();
        const Vurne::Matrix4x4& view = *scene.camera->GetViewMatrix();
        for (const Vaskel::SBoundingVolume& volume : volumes) {
            scene.selfShadow.addCaster(volume, view, 1, 1, 1);
            scene.dropShadow.addCaster(volume, view, 1, 1, 1);
        }
        scene.selfShadow.fitToView(scene.selfShadow.kind, scene.camera);
        scene.dropShadow.fitToView(scene.dropShadow.kind, scene.camera);
        for (SQSprite3D* sprite : sprites) sprite->submitToScene(&scene);
        scene.render();
        for (SQSprite3D* sprite : sprites) sprite->update();
        camera->update();
        settings->update();
    };
    frame();  // the first frame grows the queues
    frame();
    long frames = 0;
    const long before = allocations.load();
    for (auto _ : state) {
        frame();
        ++frames;
    }
    state.counters["allocs"] =
        frames ? static_cast<double>(allocations.load() - before) / static_cast<double>(frames) : 0.0;
    for (SQSprite3D* sprite : sprites) sprite->release();
    camera->release();
    settings->release();
    std::filesystem::remove(image);
}
BENCHMARK(BM_Scene3DOffFrame)->Unit(benchmark::kMicrosecond);

void BM_ThickLines(benchmark::State& state)
{
    Harness::CTestApp bench(benchApp(1920, 1080));
    Vurne::IRenderDevice& device = *bench.app->renderDevice;
    Vurne::ITexture* target = device.CreateRenderTexture(1920, 1080, 2, 0, 0, 0);
    device.SetRenderTarget(target);
    Vurne::SetRenderThreadsForTests(&device, 1);
    std::vector<Vaskel::CLine*> lines;
    for (int i = 0; i < 50; ++i) {
        auto* line = new Vaskel::CLine();
        int thickness = 10;
        line->create(thickness);
        const float y = static_cast<float>(i) * 21.0f;
        line->move3D(0, 0.0f, y, 0.0f, 0, 0);
        line->move3D(1, 1920.0f, 1080.0f - y, 0.0f, 0, 0);
        line->setColor(0, 1.0f, 0.5f, 0.0f, 0, 0);
        line->updateWorldMatrix();
        lines.push_back(line);
    }
    for (auto _ : state) {
        for (Vaskel::CLine* line : lines) {
            line->markDirty();
            line->prepareRender();
            line->render();
        }
        // Draws are queued and run when the frame is presented, so the
        // frame's pixels are written inside the timed loop.
        device.Present();
    }
    for (Vaskel::CLine* line : lines) line->release();
    device.SetRenderTarget(nullptr);
    target->Release();
}
BENCHMARK(BM_ThickLines)->Unit(benchmark::kMillisecond);

}  // namespace
