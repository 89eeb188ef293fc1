/*
 * Handles the ownership of a mesh's middleware objects when it is destroyed or moved. Destruction
 * and move assignment first release what the mesh holds; takeFrom then moves the pointers over and
 * leaves null in the source, so the source's destructor has nothing of theirs to release. The
 * subsets look after their own objects.
 */
#include "Model/SModelMesh.h"

#include <utility>

#include "Vurne/IConstantBufferSet.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IMeshBuffer.h"

namespace Vaskel {

SModelMesh::~SModelMesh()
{
    releaseDrawObjects();
    Vurne::SafeRelease(vertexBuffer);
}

SModelMesh::SModelMesh(SModelMesh&& other) noexcept
{
    takeFrom(other);
}

SModelMesh& SModelMesh::operator=(SModelMesh&& other) noexcept
{
    // Without this test, assigning a mesh to itself would release the objects it is about to take.
    if (this != &other) {
        releaseDrawObjects();
        Vurne::SafeRelease(vertexBuffer);
        takeFrom(other);
    }
    return *this;
}

// Leaves vertexBuffer alone, so the mesh data outlives its draw objects; callers that drop the
// whole mesh release it separately.
void SModelMesh::releaseDrawObjects()
{
    Vurne::SafeRelease(deviceState);
    Vurne::SafeRelease(constants);
    Vurne::SafeRelease(meshConstants);
    Vurne::SafeRelease(boneConstants);
    Vurne::SafeRelease(morphConstants);
}

// Overwrites the pointers without releasing them, so the mesh must hold no objects when this is
// called.
void SModelMesh::takeFrom(SModelMesh& other)
{
    sourceName = std::move(other.sourceName);
    name = std::move(other.name);
    vertexBuffer = std::exchange(other.vertexBuffer, nullptr);
    frame = other.frame;
    deviceState = std::exchange(other.deviceState, nullptr);
    constants = std::exchange(other.constants, nullptr);
    meshConstants = std::exchange(other.meshConstants, nullptr);
    boneConstants = std::exchange(other.boneConstants, nullptr);
    morphConstants = std::exchange(other.morphConstants, nullptr);
    skinned = other.skinned;
    maxInfluences = other.maxInfluences;
    boneCount = other.boneCount;
    boneOffsets = std::move(other.boneOffsets);
    boneMatrices = std::move(other.boneMatrices);
    morphs = std::move(other.morphs);
    vertexCount = other.vertexCount;
    faceCount = other.faceCount;
    subsets = std::move(other.subsets);
    visible = other.visible;
}

}  // namespace Vaskel
