// Loading a generated character: 30,000 vertices, 50,000 faces, a 60-bone
// skin, 8 subsets, 4 morphs and a 120-frame motion of 60 tracks, as a
// binary model file (about 6 MB) and the same mesh as a text file. Four
// characters should load inside a scene fade: under 20 ms each in binary;
// text should read at 40 MB/s or more.
#include <benchmark/benchmark.h>

#include <vector>

#include "App/CApp.h"
#include "CModelFileWriter.h"
#include "CTestApp.h"
#include "Model/CModelBase.h"
#include "ModelTestSupport.h"
#include "Vurne/IRenderDevice.h"

namespace {

using namespace ModelFixture;

constexpr int kBones = 60;
constexpr uint32_t kVertices = 30000;
constexpr uint32_t kFaces = 50000;

SModel character(uint32_t version)
{
    SModel model;
    model.version = version;
    // A chain of bones under one root: each bone the child of the one before.
    SFrame chain{"bone59", kIdentity, {}};
    for (int b = kBones - 2; b >= 0; --b) chain = SFrame{"bone" + std::to_string(b), kIdentity, {chain}};
    model.frames = {chain};
    SMesh mesh;
    mesh.name = "body";
    for (uint32_t v = 0; v < kVertices; ++v) {
        const auto f = static_cast<float>(v);
        mesh.positions.push_back({f * 0.001f, f * 0.002f, f * 0.003f});
        mesh.normals.push_back({0.0f, 1.0f, 0.0f});
        mesh.texCoords.push_back({f * 0.0001f, 0.5f});
    }
    for (uint32_t f = 0; f < kFaces; ++f)
        mesh.indices.insert(mesh.indices.end(), {f % kVertices, (f + 1) % kVertices, (f + 2) % kVertices});
    for (uint32_t s = 0; s < 8; ++s) {
        mesh.ranges.push_back({s * kFaces / 8, (s + 1) * kFaces / 8 - 1});
        mesh.materials.push_back({"material" + std::to_string(s), {"DFSE", "SPCR"}, std::nullopt, {}});
    }
    for (int b = 0; b < kBones; ++b) {
        SBone bone{"bone" + std::to_string(b), {}, {}, kIdentity};
        for (uint32_t v = static_cast<uint32_t>(b); v < kVertices; v += kBones) {
            bone.vertices.push_back(v);
            bone.weights.push_back(1.0f);
        }
        mesh.bones.push_back(bone);
    }
    model.meshes.push_back(mesh);
    for (int m = 0; m < 4; ++m) {
        SMorph morph{"morph" + std::to_string(m), "body", mesh.positions, {}, std::nullopt};
        model.morphs.push_back(morph);
    }
    if (version == 2) {
        SMotion motion{"idle", 30, 120, {}, {}, true, std::nullopt};
        for (int b = 0; b < kBones; ++b)
            motion.tracks.push_back({static_cast<uint32_t>(b), "bone" + std::to_string(b), std::nullopt});
        model.motions.push_back(motion);
    }
    return model;
}

void loadEach(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    Harness::CTestApp app(
        Harness::STestAppOptions().named("bench").sized(16, 16).withDevice(Harness::EDevice::Cpu));
    for (auto _ : state) {
        auto* model = new Vaskel::CModelBase("character");
        if (ModelTest::loadBytes(*model, bytes) != 0) state.SkipWithError("the character did not load");
        benchmark::DoNotOptimize(model->getMeshes().data());
        model->release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

void BM_ModelLoadBinary(benchmark::State& state)
{
    static const std::vector<uint8_t> bytes = CModelFileWriter::binaryModel(character(2));
    loadEach(state, bytes);
}
BENCHMARK(BM_ModelLoadBinary)->Unit(benchmark::kMillisecond);

void BM_ModelLoadText(benchmark::State& state)
{
    static const std::string text = CModelFileWriter::textModel(character(1));
    static const std::vector<uint8_t> bytes(text.begin(), text.end());
    loadEach(state, bytes);
}
BENCHMARK(BM_ModelLoadText)->Unit(benchmark::kMillisecond);

}  // namespace
