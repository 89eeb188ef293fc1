// Model culling and scene submission.
//
// BM_ModelCullSubmit: 8 characters, each a skinned mesh of 60 bones with
// 20 subsets (a sphere and a box bound each, every shadow state built),
// culled against the scene camera and submitted once per frame; the scene
// then discards the queue as it does with 3D off. "allocs" counts heap
// allocations per frame once warm.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "AllocationCount.h"
#include "App/CApp.h"
#include "CTestApp.h"
#include "Model/CModelBase.h"
#include "Model/CModelFrame.h"
#include "Model/ModelSceneSubmission.h"
#include "Model/ModelSubsetHandlers.h"
#include "Model/SubsetMaterial.h"
#include "Scene/CScene.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IRenderDevice.h"

namespace {

// Characters stand in a row 40 units apart; see the loop that builds them.
constexpr int kCharacters = 8;
constexpr int kBones = 60;
// Subset s is bounded by bones s * 3 and s * 3 + 1, so the last subset reaches bone 58 of 60.
// Raising this count to 21 would index bone 61, past the end of the bone list, unless kBones grows
// with it.
constexpr int kSubsets = 20;

// One character: its bones as frames spread around x, a skinned mesh whose
// subsets are bounded by the bones.
Vaskel::CModelBase* makeCharacter(Vurne::IRenderDevice& device, float x)
{
    auto* model = new Vaskel::CModelBase("character");
    std::vector<Vaskel::CModelFrame*> bones;
    for (int b = 0; b < kBones; ++b) {
        // The first frame has no parent and the other 59 hang directly under it, so the skeleton
        // is flat, not a chain.
        auto* frame = new Vaskel::CModelFrame("bone" + std::to_string(b), bones.empty() ? nullptr : bones[0]);
        // The skin matrix is written directly, with no animation step to compute it. Heights
        // repeat every ten bones from 0 to 45: bone 13 sits at y = 15.
        frame->skinMatrix = Vurne::Matrix4x4::Translation(x, static_cast<float>(b % 10) * 5.0f, 0);
        model->addFrame(frame);
        // The creating reference is dropped once the model has the frame. The raw pointers kept in
        // bones are used further down, so they rely on the model holding on to its frames.
        frame->release();
        bones.push_back(frame);
    }
    Vaskel::SModelMesh mesh;
    mesh.name = "body";
    mesh.vertexBuffer = device.CreateMeshBuffer();
    mesh.deviceState = device.CreateDeviceState();
    mesh.constants = device.CreateConstantBufferSet();
    mesh.constants->CreateBuffer(0, 320);
    mesh.constants->CreateBuffer(1, 16388);
    mesh.meshConstants = mesh.constants->GetBuffer(0);
    mesh.boneConstants = mesh.constants->GetBuffer(1);
    // The mesh stores these two pointers beside the set they came from, so a reference of its own
    // is taken on each.
    mesh.meshConstants->AddRef();
    mesh.boneConstants->AddRef();
    mesh.skinned = 1;
    mesh.boneCount = kBones;
    mesh.maxInfluences = 4;
    mesh.vertexCount = 2000;
    // The mesh gets the address of each frame's matrix, not a copy, so the frames must live as
    // long as the mesh.
    for (Vaskel::CModelFrame* bone : bones) mesh.boneMatrices.push_back(&bone->skinMatrix);
    for (int s = 0; s < kSubsets; ++s) {
        Vaskel::SModelSubset subset;
        subset.deviceState = device.CreateDeviceState();
        subset.constants = device.CreateConstantBufferSet();
        subset.faceCount = 100;
        Vaskel::SSubsetBound sphere;
        sphere.frame = bones[static_cast<size_t>(s * 3)];
        sphere.values = {0, 0, 0, 3};
        Vaskel::SSubsetBound box;
        box.frame = bones[static_cast<size_t>(s * 3 + 1)];
        box.shape = 2;
        box.values = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2};
        subset.bounds = {sphere, box};
        // s % 2 alternates the first setting between 0 and 1, so neighbouring subsets differ in
        // state.
        Vaskel::setSubsetRenderState(&subset, s % 2, 1, 2, 1);
        mesh.subsets.push_back(std::move(subset));
    }
    model->getMeshes().push_back(std::move(mesh));
    // The caller receives the creating reference and has to release the model.
    return model;
}

void BM_ModelCullSubmit(benchmark::State& state)
{
    // Declared first so that it is destroyed last: the characters' buffers and states come from
    // its render device.
    Harness::CTestApp app(Harness::STestAppOptions()
                              .named("bench")
                              .sized(320, 240)
                              .withDevice(Harness::EDevice::Cpu)
                              .with3D(0));
    Vaskel::initModelSubsetHandlers();
    auto scene = std::make_unique<Vaskel::CScene>();
    scene->setViewport(0, 0, 320, 240);
    std::vector<Vaskel::CModelBase*> models;
    // The offset c - 4 runs from -4 to 3, which places the characters at x = -160 to 120.
    for (int c = 0; c < kCharacters; ++c)
        models.push_back(
            makeCharacter(*app.app->renderDevice, static_cast<float>(c - kCharacters / 2) * 40.0f));
    // Culls every model before submitting any, then empties the queue and resets both shadow
    // members, so no round inherits commands from the one before.
    const auto frame = [&] {
        for (Vaskel::CModelBase* model : models) Vaskel::cullModel(*model, *scene);
        for (Vaskel::CModelBase* model : models) Vaskel::submitModel(*model, *scene);
        benchmark::DoNotOptimize(scene->getDrawCommands().data());
        scene->drawCommands().clear();
        scene->selfShadow.reset();
        scene->dropShadow.reset();
    };
    // One untimed frame runs before the counter is read, which keeps the allocations of the first
    // frame out of "allocs".
    frame();
    const long before = AllocationCount();
    for (auto _ : state) frame();
    // An average over the timed rounds: 50 allocations in 25 rounds would show as 2.
    state.counters["allocs"] =
        static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations());
    // Models go first, then the scene, both while the application and its device still exist.
    for (Vaskel::CModelBase* model : models) model->release();
    scene.reset();
}
BENCHMARK(BM_ModelCullSubmit)->Unit(benchmark::kMicrosecond);

}  // namespace
