// Writes the sample game's figure as a binary and a text model file:
//   modelgen FOLDER
// makes FOLDER/figure.bin and FOLDER/figure.txt: the frames root > body >
// head, arm_L, arm_R; a mesh "body" skinned to them with the materials
// "skin" and "cloth"; and a morph "smile".
#include <cstdio>
#include <filesystem>

#include "CModelFileWriter.h"

namespace {

using namespace ModelFixture;

Matrix translation(float x, float y, float z)
{
    Matrix m = kIdentity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: modelgen FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const SModel model = figure();
    const bool written =
        CModelFileWriter::save(folder / "figure.bin", CModelFileWriter::binaryModel(model)) &&
        CModelFileWriter::save(folder / "figure.txt", CModelFileWriter::textModel(model));
    if (!written) std::fprintf(stderr, "modelgen: cannot write to %s\n", argv[1]);
    return written ? 0 : 1;
}
