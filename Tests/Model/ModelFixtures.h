#pragma once
// Small model descriptions shared by the model tests.
#include "CModelFileWriter.h"

namespace ModelTest {

// A figure: root > body > head, arms; a skinned mesh "body" of 8 vertices
// and 4 faces with the subsets "skin" (faces 0-1) and "cloth" (2-3), and a
// morph "smile" of it.
inline ModelFixture::SModel figure(uint32_t version = 1)
{
    using namespace ModelFixture;
    SModel model;
    model.version = version;
    Matrix lifted = kIdentity;
    lifted[13] = 1.5f;
    model.frames = {{"root",
                     kIdentity,
                     {{"body", lifted, {{"head", std::nullopt, {}}, {"arm_L", {}, {}}, {"arm_R", {}, {}}}}}}};
    SMesh body;
    body.name = "body";
    for (int v = 0; v < 8; ++v) {
        body.positions.push_back({static_cast<float>(v % 2), static_cast<float>(v / 2), 0.0f});
        body.normals.push_back({0.0f, 0.0f, -1.0f});
    }
    body.indices = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6};
    if (version == 0) {
        body.materialNumbers = {0, 0, 1, 1};
    } else {
        body.ranges = {{0, 1}, {2, 3}};
    }
    body.materials = {{"skin", {"DFSE"}, std::nullopt, {}}, {"cloth", {}, std::nullopt, {}}};
    body.bones = {{"body", {0, 1, 2, 3}, {1, 1, 1, 1}, kIdentity},
                  {"head", {4, 5, 6, 7}, {1, 1, 1, 1}, kIdentity}};
    model.meshes.push_back(body);
    SMorph smile{"smile", "body", {}, {}, std::nullopt};
    for (const auto& p : body.positions) smile.positions.push_back({p[0], p[1], 0.25f});
    model.morphs.push_back(smile);
    return model;
}

}  // namespace ModelTest
