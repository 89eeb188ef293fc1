// The scene renderer and 3D lines.
//
// BM_SceneRender3DOn: a scene initialised with 3D forced on (all sixteen
// passes; the device records instead of drawing) rendering 2,000 model
// commands of mixed routing flags each frame.
// BM_SceneDiscard3DOff: the same 2,000 commands queued and discarded by a
// scene without passes; "allocs" counts heap allocations per frame once warm.
// BM_PerspectiveLines: 50 lines of thickness 5 seen through a perspective
// camera on a 1920 x 1080 target, rebuilt and drawn (one render thread)
// every frame.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "AllocationCount.h"
#include "App/CApp.h"
#include "CTestApp.h"
#include "Scene/CLine.h"
#include "Scene/CScene.h"
#include "Scene/SSubsetRenderState.h"
#include "Vurne/ICamera.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"
#include "Vurne/RenderDeviceFactory.h"
#include "Vurne/TestRender.h"

namespace {

namespace fs = std::filesystem;

// An application object with a CPU device of the frame's size.
Harness::STestAppOptions benchApp(int width, int height, int enable3D)
{
    return Harness::STestAppOptions()
        .named("bench")
        .sized(width, height)
        .withDevice(Harness::EDevice::Cpu)
        .with3D(enable3D);
}

// Every pass's effect file in a temporary working folder, for the scene's
// effect loads; the folder goes when the bench ends.
class CEffectFolder {
public:
    CEffectFolder() : previous(fs::current_path()), folder(fs::temp_directory_path() / "vaskel-scene-bench")
    {
        for (const char* path :
             {"shader/PostEffect/psGaussianBlur_X.cso", "shader/PostEffect/psGaussianBlur_Y.cso",
              "shader/Scene/psCreateAOBuffer.cso", "shader/Scene/psBlurAOBuffer.cso",
              "shader/Scene/psBlurSSSBuffer.cso", "shader/Scene/psLine.cso", "shader/Scene/psFXAA.cso",
              "shader/PostEffect/psSimple.cso"}) {
            fs::create_directories((folder / path).parent_path());
            std::ofstream(folder / path) << "effect";
        }
        fs::current_path(folder);
    }
    ~CEffectFolder()
    {
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    fs::path previous;
    fs::path folder;
};

// 2,000 model commands over eight kinds of blocks: G-buffer, forward,
// transparent, casters and receivers, hidden ones.
struct SModelQueue {
    explicit SModelQueue(Vurne::IRenderDevice& device)
    {
        state = device.CreateDeviceState();
        for (size_t i = 0; i < blocks.size(); ++i) {
            Vaskel::SSubsetRenderState& b = blocks[i];
            b.hidden = i == 7 ? 1 : 0;
            b.drawToGBuffer = i % 2;
            b.drawForward = i % 3 == 0;
            b.blendMode = i == 3 ? 1 : 0;
            b.castSelfShadow = b.castDropShadow = i % 4 == 1;
            b.hiddenFromSelfShadowMap = b.hiddenFromDropShadowMap = 0;
            b.receiveSelfShadow = b.receiveDropShadow = i % 2 == 0;
            b.lighting = static_cast<int32_t>(i % 6);
        }
    }
    ~SModelQueue() { state->Release(); }
    void push(Vaskel::CScene& scene)
    {
        for (int i = 0; i < 2000; ++i)
            scene.addDrawCommand(reinterpret_cast<Vurne::IMeshBuffer*>(&marker), state, nullptr, {}, {}, {},
                                 &blocks[static_cast<size_t>(i) % blocks.size()]);
    }
    Vurne::IDeviceState* state;
    std::array<Vaskel::SSubsetRenderState, 8> blocks{};
    int marker = 0;
};

void BM_SceneRender3DOn(benchmark::State& state)
{
    CEffectFolder effects;
    Harness::CTestApp bench(benchApp(1280, 720, 1));
    Vaskel::CScene scene;
    scene.setViewport(0, 0, 1280, 720);
    scene.initialize();
    scene.dropShadow.activeCascades = 4;
    SModelQueue queue(*bench.app->renderDevice);
    // The first frame touches the targets' fresh pages; the figure is a
    // frame of a running scene.
    queue.push(scene);
    scene.render();
    for (auto _ : state) {
        queue.push(scene);
        scene.render();
    }
    state.counters["passes"] = static_cast<double>(scene.getPasses().size());
}
BENCHMARK(BM_SceneRender3DOn)->Unit(benchmark::kMicrosecond);

void BM_SceneDiscard3DOff(benchmark::State& state)
{
    Harness::CTestApp bench(benchApp(1280, 720, 0));
    Vaskel::CScene scene;
    scene.setViewport(0, 0, 1280, 720);
    scene.initialize();
    SModelQueue queue(*bench.app->renderDevice);
    queue.push(scene);  // the first frame grows the queue
    scene.render();
    long frames = 0;
    const long before = AllocationCount();
    for (auto _ : state) {
        queue.push(scene);
        scene.render();
        ++frames;
    }
    state.counters["allocs"] =
        frames ? static_cast<double>(AllocationCount() - before) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_SceneDiscard3DOff)->Unit(benchmark::kMicrosecond);

void BM_PerspectiveLines(benchmark::State& state)
{
    Harness::CTestApp bench(benchApp(1920, 1080, 0));
    Vurne::IRenderDevice& device = *bench.app->renderDevice;
    Vurne::ITexture* target = device.CreateRenderTexture(1920, 1080, 2, 0, 0, 0);
    device.SetRenderTarget(target);
    Vurne::SetRenderThreadsForTests(&device, 1);
    Vurne::ICamera* camera = device.CreateCamera();
    camera->LookAt({0.0f, 0.0f, -1000.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    camera->SetPerspective(0.7853982f, 1920.0f / 1080.0f, 10.0f, 10000.0f);
    camera->Update();
    std::vector<Vaskel::CLine*> lines;
    for (int i = 0; i < 50; ++i) {
        auto* line = new Vaskel::CLine();
        int thickness = 5;
        line->create(thickness);
        line->setCamera(camera, 1000.0f, 0.0f);
        const float y = static_cast<float>(i) * 16.0f - 400.0f;
        line->move3D(0, -700.0f, y, -200.0f, 0, 0);
        line->move3D(1, 700.0f, -y, 400.0f, 0, 0);
        line->setColor(-1, 1.0f, 0.8f, 0.2f, 0, 0);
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
    camera->Release();
    device.SetRenderTarget(nullptr);
    target->Release();
}
BENCHMARK(BM_PerspectiveLines)->Unit(benchmark::kMillisecond);

}  // namespace
