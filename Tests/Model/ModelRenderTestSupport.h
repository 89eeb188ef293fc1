#pragma once
// Model subsets and meshes with real (recording) middleware objects from
// the headless device, for the render-state, culling and submission tests.
#include <vector>

#include "Model/CModelBase.h"
#include "Model/ModelSubsetHandlers.h"
#include "Model/SModelMesh.h"
#include "SceneTestApp.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IMeshBuffer.h"

namespace ModelTest {

inline Vurne::IRenderDevice& device()
{
    return *Vaskel::CApp::instance->renderDevice;
}

// A subset as a finalized mesh leaves it: a draw state and a constant-buffer set.
inline Vaskel::SModelSubset finalizedSubset(const std::string& material = "skin")
{
    Vaskel::SModelSubset subset;
    subset.materialName = material;
    subset.deviceState = device().CreateDeviceState();
    subset.constants = device().CreateConstantBufferSet();
    subset.startIndex = 3;
    subset.faceCount = 2;
    return subset;
}

// A finalized mesh with one subset; with bones, skinned with their buffer.
inline Vaskel::SModelMesh finalizedMesh(const std::string& name, int bones = 0)
{
    Vaskel::SModelMesh mesh;
    mesh.name = name;
    mesh.vertexBuffer = device().CreateMeshBuffer();
    mesh.deviceState = device().CreateDeviceState();
    mesh.constants = device().CreateConstantBufferSet();
    mesh.constants->CreateBuffer(0, 320);
    mesh.meshConstants = mesh.constants->GetBuffer(0);
    mesh.meshConstants->AddRef();  // the mesh holds its own reference on each buffer
    if (bones > 0) {
        mesh.constants->CreateBuffer(1, 16388);
        mesh.boneConstants = mesh.constants->GetBuffer(1);
        mesh.boneConstants->AddRef();
        mesh.skinned = 1;
        mesh.boneCount = bones;
        mesh.maxInfluences = 4;
    }
    mesh.vertexCount = 8;
    mesh.subsets.push_back(finalizedSubset());
    return mesh;
}

// The headless application with the lighting handlers registered.
class RenderFixture {
public:
    RenderFixture() { Vaskel::initModelSubsetHandlers(); }
    SceneTestApp app;
};

}  // namespace ModelTest
