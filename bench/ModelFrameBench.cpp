// One frame of eight characters: each has 60 bones, a looping motion on all
// of them on layer 0, a second motion on 10 bones on layer 1, and a pose
// blend restarted every half second. The frame advances every model
// (layers, pose blend, transform) and brings its bone matrices up to date.
// With culling and submission the whole should stay under 0.5 ms per frame
// on one core, leaving the renderer its 60 fps budget.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "App/CApp.h"
#include "CTestApp.h"
#include "Model/CModel.h"
#include "Model/CModelAnimation.h"
#include "Model/CModelFrame.h"
#include "Vurne/TestClock.h"

namespace {

using namespace Vaskel;
using Vurne::Matrix4x4;

constexpr int kCharacters = 8;
constexpr int kBones = 60;
constexpr int kUpperBodyBones = 10;
constexpr uint32_t kFrameMs = 16;
constexpr int kFramesPerBlend = 30;

// A motion of `frames` keys at 30 fps on the first `tracks` bones: each key
// turns its bone a little about Z and keeps it one unit from its parent.
CModelAnimation* makeMotion(CModel& model, const std::string& name, uint32_t frames, int tracks)
{
    auto* motion = new CModelAnimation(name);
    motion->frameCount = frames;
    motion->trackCount = static_cast<uint32_t>(tracks);
    motion->speed = motion->originalSpeed = 30.0f;
    motion->lengthMs = static_cast<float>(frames) / motion->speed * 1000.0f;
    motion->loop = 1;
    for (int t = 0; t < tracks; ++t)
        motion->addTrack(model.getFrames()[static_cast<size_t>(t)], {}, {}, static_cast<uint32_t>(t));
    for (uint32_t f = 0; f < frames; ++f)
        for (int t = 0; t < tracks; ++t)
            motion->keys.push_back(Matrix4x4::RotationZ(std::sin(static_cast<float>(f + t) * 0.2f) * 20.0f) *
                                   Matrix4x4::Translation(0.0f, 1.0f, 0.0f));
    model.registerMotion(name, motion);
    motion->release();
    return motion;
}

// 60 bones in a binary tree (bone i under bone (i - 1) / 2).
CModel* makeCharacter(int index)
{
    auto* model = new CModel("character" + std::to_string(index));
    std::vector<CModelFrame*> bones;
    for (int b = 0; b < kBones; ++b) {
        CModelFrame* parent = b == 0 ? nullptr : bones[static_cast<size_t>((b - 1) / 2)];
        auto* bone = new CModelFrame("bone" + std::to_string(b), parent);
        bone->bindMatrix = Matrix4x4::Translation(0.0f, 1.0f, 0.0f);
        bone->setLocalMatrix(bone->bindMatrix);
        model->addFrame(bone);
        bone->release();
        bones.push_back(bone);
    }
    bones.front()->setParent(model);
    makeMotion(*model, "walk", 60, kBones);
    makeMotion(*model, "wave", 30, kUpperBodyBones);
    model->setLayerMotion(0, "walk");
    model->setLayerMotion(1, "wave");
    model->move(static_cast<float>(index) * 2.0f, 0.0f, 0.0f, 0, 0);
    return model;
}

struct SCharacterScene {
    Harness::CTestApp base{Harness::STestAppOptions()
                               .named("bench")
                               .sized(640, 360)
                               .withCore(Harness::ECore::Made)
                               .withTestClock()};
    CApp* app = base.app;
    std::vector<CModel*> characters;

    SCharacterScene()
    {
        for (int c = 0; c < kCharacters; ++c) characters.push_back(makeCharacter(c));
    }
    ~SCharacterScene()
    {
        for (CModel* model : characters) model->release();
    }

    void frame(int number)
    {
        Vurne::StepTestClock(kFrameMs);
        app->setFrameTime(static_cast<float>(kFrameMs) * 0.06f, static_cast<float>(kFrameMs));
        for (CModel* model : characters) {
            if (number % kFramesPerBlend == 0) model->beginMotionBlend(1.0f);
            model->update();
            model->updateWorldMatrix();
        }
    }
};

void BM_ModelFrameUpdate(benchmark::State& state)
{
    SCharacterScene scene;
    int number = 0;
    for (auto _ : state) {
        scene.frame(++number);
        benchmark::DoNotOptimize(scene.characters.front()->getFrames().back()->skinMatrix);
    }
    state.counters["characters"] = kCharacters;
    state.counters["bones"] = kCharacters * kBones;
}
BENCHMARK(BM_ModelFrameUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
