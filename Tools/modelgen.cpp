// Writes the sample game's figure as a binary and a text model file:
//   modelgen FOLDER
// makes FOLDER/figure.bin and FOLDER/figure.txt: the frames root > body >
// head, arm_L, arm_R; a mesh "body" skinned to them with the materials
// "skin" and "cloth"; and a morph "smile". FOLDER/idle.bin and
// FOLDER/wave.bin hold the figure's motions "idle" (the body bobs and the
// head nods) and "wave" (the right arm swings up and back), one second each
// at 20 frames per second.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "CModelFileWriter.h"
#include "COutputFiles.h"
#include "Platform/ToolSignals.h"
#include "ToolHelp.h"

namespace {

using namespace ModelFixture;

constexpr const char* kUsage =
    "usage: modelgen FOLDER\n"
    "Writes the sample figure's models FOLDER/figure.bin and FOLDER/figure.txt and its\n"
    "motions FOLDER/idle.bin and FOLDER/wave.bin.\n";

Matrix translation(float x, float y, float z)
{
    Matrix m = kIdentity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// rz(degrees) x translation(x, y, z): a frame's local matrix turned about Z.
Matrix turned(float degrees, float x, float y, float z)
{
    const float radians = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    Matrix m = translation(x, y, z);
    m[0] = c;
    m[1] = s;
    m[4] = -s;
    m[5] = c;
    return m;
}

constexpr uint32_t kMotionFrames = 20;

// A motion of the tracked frames; pose(frame, phase) gives each frame's key,
// phase running 0..1 over the motion and back to 0 at its last frame.
template <class Pose>
SMotion motion(const std::string& name, const std::vector<std::string>& frames, Pose pose)
{
    SMotion m;
    m.name = name;
    m.speed = 20;
    m.frameCount = kMotionFrames;
    for (uint32_t t = 0; t < frames.size(); ++t) m.tracks.push_back({t, frames[t], std::nullopt});
    for (uint32_t f = 0; f < kMotionFrames; ++f) {
        const float phase = std::sin(3.14159265f * static_cast<float>(f) / (kMotionFrames - 1));
        for (uint32_t t = 0; t < frames.size(); ++t) m.keys.push_back(pose(t, phase));
    }
    return m;
}

SMotion idle()
{
    return motion("idle", {"body", "head"}, [](uint32_t track, float phase) {
        return track == 0 ? translation(0, 1.0f - 0.08f * phase, 0) : turned(12.0f * phase, 0, 0.6f, 0);
    });
}

SMotion wave()
{
    return motion("wave", {"arm_R"},
                  [](uint32_t, float phase) { return turned(150.0f * phase, 0.4f, 0.4f, 0); });
}

SModel figure()
{
    SModel model;
    model.version = 1;
    model.frames = {{"root",
                     kIdentity,
                     {{"body",
                       translation(0, 1.0f, 0),
                       {{"head", translation(0, 0.6f, 0), {}},
                        {"arm_L", translation(-0.4f, 0.4f, 0), {}},
                        {"arm_R", translation(0.4f, 0.4f, 0), {}}}}}}};
    SMesh body;
    body.name = "body";
    // A column of four quads: two for the body (cloth), two for the head (skin).
    for (int row = 0; row < 5; ++row)
        for (int side = 0; side < 2; ++side) {
            body.positions.push_back({side ? 0.3f : -0.3f, row * 0.4f, 0.0f});
            body.normals.push_back({0.0f, 0.0f, -1.0f});
            body.texCoords.push_back({static_cast<float>(side), row / 4.0f});
        }
    for (uint32_t quad = 0; quad < 4; ++quad) {
        const uint32_t v = quad * 2;
        body.indices.insert(body.indices.end(), {v, v + 1, v + 2, v + 1, v + 3, v + 2});
    }
    body.ranges = {{0, 3}, {4, 7}};
    body.materials = {{"cloth", {"DFSE"}, std::nullopt, {}}, {"skin", {"DFSE"}, std::nullopt, {}}};
    body.bones = {{"body", {0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 1, 1}, kIdentity},
                  {"head", {6, 7, 8, 9}, {1, 1, 1, 1}, kIdentity}};
    model.meshes.push_back(body);
    SMorph smile{"smile", "body", body.positions, {}, std::nullopt};
    smile.positions[8][1] += 0.05f;
    smile.positions[9][1] += 0.05f;
    model.morphs.push_back(smile);
    return model;
}

}  // namespace

int main(int argc, char** argv)
{
    Platform::InstallToolSignals();
    if (ToolHelp::isHelpRequest(argc, argv)) return ToolHelp::printHelp(kUsage);
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // A folder that cannot be made is named by the first file's failure.
    std::error_code unmade;
    std::filesystem::create_directories(folder, unmade);
    const SModel model = figure();
    const std::string text = CModelFileWriter::textModel(model);
    // The model and its motions take their places together.
    COutputFiles output("modelgen");
    const bool written = output.add(folder / "figure.bin", CModelFileWriter::binaryModel(model)) &&
                         output.add(folder / "figure.txt", text.data(), text.size()) &&
                         output.add(folder / "idle.bin", CModelFileWriter::binaryMotions({idle()})) &&
                         output.add(folder / "wave.bin", CModelFileWriter::binaryMotions({wave()})) &&
                         output.commit();
    return written ? 0 : 1;
}
