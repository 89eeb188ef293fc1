// One frame of eight script characters: each plays two looping motion
// layers (the body and the eyes) and has a running expression queue, the
// blink, a lip timeline and eye and face focus queues; the game script
// reads both focus timers and both layers' motion times of each per frame. Characters should
// never cost a frame at 60 fps: the whole update under 0.6 ms on one core.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CModelFileWriter.h"
#include "SceneTestApp.h"
#include "Vurne/FileSystemFactory.h"
#include "Vurne/ICore.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/TestClock.h"

namespace {

using namespace ModelFixture;

constexpr int kCharacters = 8;

// A small skeleton with one mesh: the face machinery, not the skin, is measured.
SModel figure()
{
    SModel model;
    model.version = 1;
    model.frames = {
        {"root", kIdentity, {{"Bip01Head", kIdentity, {{"eye_L1", {}, {}}, {"eye_R1", {}, {}}}}}}};
    SMesh mesh;
    mesh.name = "body";
    for (int v = 0; v < 4; ++v) {
        mesh.positions.push_back({static_cast<float>(v % 2), static_cast<float>(v / 2), 0.0f});
        mesh.normals.push_back({0.0f, 0.0f, -1.0f});
    }
    mesh.indices = {0, 1, 2, 1, 3, 2};
    mesh.ranges = {{0, 1}};
    mesh.materials = {{"skin", {}, std::nullopt, {}}};
    model.meshes.push_back(mesh);
    return model;
}

// "sway" moves the head and the root, "glance" the eyes: one motion per layer.
std::vector<SMotion> motions()
{
    SMotion sway;
    sway.name = "sway";
    sway.frameCount = 40;
    sway.tracks = {{0, "root", std::nullopt}, {1, "Bip01Head", std::nullopt}};
    SMotion glance;
    glance.name = "glance";
    glance.frameCount = 20;
    glance.tracks = {{0, "eye_L1", std::nullopt}, {1, "eye_R1", std::nullopt}};
    for (SMotion* motion : {&sway, &glance})
        for (uint32_t f = 0; f < motion->frameCount * 2; ++f) {
            Matrix key = kIdentity;
            key[12] = 0.01f * static_cast<float>(f % 7);
            motion->keys.push_back(key);
        }
    return {sway, glance};
}

void writeLipTimeline(const std::filesystem::path& file)
{
    std::vector<float> keys;
    for (int k = 0; k < 600; ++k) keys.insert(keys.end(), {k * 0.05f, (k % 5) * 0.2f});
    const int32_t count = 600;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&count), 4);
    out.write(reinterpret_cast<const char*>(keys.data()), static_cast<std::streamsize>(keys.size() * 4));
}

std::string setUpScript(const std::string& dir)
{
    std::string script =
        "chars <- []\n"
        "for (local i = 0; i < " +
        std::to_string(kCharacters) +
        "; ++i) {\n"
        "  local c = SQModelCharacter(\"c\" + i)\n"
        "  c.loadModel(\"" +
        dir +
        "/figure.bin\")\n"
        "  c.loadMotion(\"" +
        dir +
        "/motions.bin\")\n"
        "  c.addLayerMotion(0, \"sway\", -1)\n"
        "  c.addLayerMotion(0, \"LOOP\", -1)\n"
        "  c.addLayerMotion(1, \"glance\", -1)\n"
        "  c.addLayerMotion(1, \"LOOP\", -1)\n"
        "  c.makeFace(\"smile\", \"s1\", \"s2\", \"s3\", \"s4\")\n"
        "  c.makeFace(\"calm\", \"c1\", \"c2\", \"c3\", \"c4\")\n"
        "  c.setFace(\"calm\")\n"
        "  c.addFace(\"smile\", 400)\n"
        "  c.addFace(\"calm\", 600)\n"
        "  c.addFace(\"LOOP\", 0)\n"
        "  for (local k = 0; k < 50; ++k) {\n"
        "    c.addFocusEye(k % 2 ? 1.0 : 0.0, 300, 2, 100)\n"
        "    c.addFocusFace(k % 2 ? 0.5 : 0.0, 500, 1, 200)\n"
        "  }\n"
        "  c.loadLipTimeline(\"" +
        dir +
        "/line.lip\")\n"
        "  chars.append(c)\n"
        "}\n"
        "function readTimers() {\n"
        "  local sum = 0.0\n"
        "  foreach (c in chars)\n"
        "    sum += c.getFocusEyeTimer() + c.getFocusFaceTimer() + c.getLayerActiveMotionFrameTime(0) +\n"
        "        c.getLayerActiveMotionFrameTime(1)\n"
        "  return sum\n"
        "}\n";
    return script;
}

// Calls the script's readTimers(), as a game script's frame would.
float readTimers(HSQUIRRELVM v)
{
    const SQInteger top = sq_gettop(v);
    float sum = 0.0f;
    sq_pushroottable(v);
    sq_pushstring(v, "readTimers", -1);
    if (SQ_SUCCEEDED(sq_get(v, -2))) {
        sq_pushroottable(v);
        if (SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse))) sq_getfloat(v, -1, &sum);
    }
    sq_settop(v, top);
    return sum;
}

void BM_CharacterFrame(benchmark::State& state)
{
    SceneTestApp testApp(SceneTestApp::options().withCore(Harness::ECore::Made).withTestClock());
    testApp.app->fileSystem = Vurne::CreatePlainFileSystem();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vaskel-character-bench";
    std::filesystem::create_directories(dir);
    CModelFileWriter::save(dir / "figure.bin", CModelFileWriter::binaryModel(figure()));
    writeLipTimeline(dir / "line.lip");
    CModelFileWriter::save(dir / "motions.bin", CModelFileWriter::binaryMotions(motions()));
    if (!testApp.run(setUpScript(dir.string())).empty()) state.SkipWithError("set-up script failed");
    std::vector<Vaskel::CTaskObject*> objects;
    for (int i = 0; i < kCharacters; ++i)
        objects.push_back(testApp.task->findObject("c" + std::to_string(i)));
    for (auto _ : state) {
        Vurne::StepTestClock(16);
        testApp.app->setFrameTime(0.96f, 16.0f);
        for (Vaskel::CTaskObject* object : objects) {
            object->update();
            object->getEngineObject()->updateWorldMatrix();
        }
        benchmark::DoNotOptimize(readTimers(testApp.app->scriptHost->vm));
    }
    Vurne::SafeRelease(testApp.app->fileSystem);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CharacterFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
