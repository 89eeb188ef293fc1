#pragma once
// SModelMesh: one mesh of a model: its mesh buffer, the draw state and
// constant buffers made when the model is finalized, its subsets, and the
// skin and morph data the loaders read. It owns one reference to each
// middleware object, so it can be moved but not copied.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Model/SModelSubset.h"
#include "Model/SMorphVertex.h"
#include "Vurne/Matrix4x4.h"

namespace Vurne {
class IMeshBuffer;
class IDeviceState;
class IConstantBufferSet;
class IConstantBuffer;
}  // namespace Vurne

namespace Vaskel {

class CModelFrame;

struct SModelMesh {
    SModelMesh() = default;
    ~SModelMesh();
    SModelMesh(SModelMesh&& other) noexcept;
    SModelMesh& operator=(SModelMesh&& other) noexcept;
    SModelMesh(const SModelMesh&) = delete;
    SModelMesh& operator=(const SModelMesh&) = delete;

    // Drops the draw state and constant buffers that finalizing made.
    void releaseDrawObjects();

    std::string sourceName;  // the name the loader was given (the model name or a file path)
    std::string name;
    Vurne::IMeshBuffer* vertexBuffer = nullptr;
    CModelFrame* frame = nullptr;  // the model frame of the same name, or null
    Vurne::IDeviceState* deviceState = nullptr;
    Vurne::IConstantBufferSet* constants = nullptr;
    Vurne::IConstantBuffer* meshConstants = nullptr;   // buffer 0, 320 bytes
    Vurne::IConstantBuffer* boneConstants = nullptr;   // buffer 1, only when skinned
    Vurne::IConstantBuffer* morphConstants = nullptr;  // buffer 2, only with morphs
    int32_t skinned = 0;
    int32_t maxInfluences = 0;
    int32_t boneCount = 0;
    std::unordered_map<std::string, Vurne::Matrix4x4> boneOffsets;
    // One entry per bone record: the skin matrix of that bone's frame (an
    // identity matrix for a bone that names no frame).
    std::vector<const Vurne::Matrix4x4*> boneMatrices;
    std::unordered_map<std::string, std::vector<SMorphVertex>> morphs;
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    std::vector<SModelSubset> subsets;
    int32_t visible = 1;

private:
    void takeFrom(SModelMesh& other);
};

}  // namespace Vaskel
