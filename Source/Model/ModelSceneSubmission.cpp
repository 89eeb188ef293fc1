/*
 * Takes a model through culling and drawing for one scene. cullModel tests each drawable subset
 * against the camera frustum, registers its bounds as shadow casters and binds the shadow
 * textures. submitModel writes the mesh constants, runs the deform draw, tests subsets against the
 * shadow lights' planes and queues draw commands. The two meet in each subset's renderStates:
 * culling stores the hidden flags there, and the commands carry pointers to those blocks. Without
 * a camera both do nothing.
 */
#include "Model/ModelSceneSubmission.h"

#include <algorithm>

#include "Model/CModelBase.h"
#include "Model/CModelFrame.h"
#include "Model/SFrustum.h"
#include "Scene/CScene.h"
#include "Scene/SBoundingVolume.h"
#include "Vurne/ICamera.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IMeshBuffer.h"

namespace Vaskel {

namespace {

// The bone constants hold 256 matrices, then the influence count.
constexpr int kMaxBones = 256;
// Each matrix takes four registers, so the 256 matrices fill 0 to 1023 and the count comes right
// after.
constexpr int kInfluenceRegister = 1024;
constexpr int kMatrixBytes = static_cast<int>(sizeof(Vurne::Matrix4x4));

// The values index a subset's renderStates, so they must match the order of that array.
enum Block {
    kSettings = 0,
    kGBuffer = 1,
    kSelfShadowMap = 2,
    kSelfShadow = 3,
    kDropShadowMap = 4,
    kDropShadow = 5
};

bool isFinalized(const SModelMesh& mesh)
{
    return mesh.deviceState && mesh.constants;
}

bool isDrawable(const SModelSubset& subset)
{
    return subset.visible != 0 && subset.deviceState && subset.constants;
}

SBoundingVolume toVolume(const SSubsetBound& bound)
{
    SBoundingVolume volume;
    volume.frame = bound.frame;
    volume.kind = bound.shape;
    // Values 0 to 2 are the centre. A sphere has its radius in 3; a box has its axes in 3 to 11
    // and half extents in 12 to 14, so for k = 1 the axis is 6, 7, 8 and the extent 13.
    const auto& v = bound.values;
    volume.centre = {v[0], v[1], v[2]};
    if (bound.shape == SBoundingVolume::kSphere) {
        volume.radius = v[3];
    } else {
        for (int k = 0; k < 3; ++k) {
            volume.axes[k] = {v[3 + 3 * k], v[4 + 3 * k], v[5 + 3 * k]};
            volume.halfExtents[k] = v[12 + k];
        }
    }
    return volume;
}

void addShadowCasters(CScene& scene, const SModelSubset& subset, const Vurne::Matrix4x4& view, int hidden)
{
    const SSubsetRenderState& settings = subset.renderStates[kSettings];
    for (const SSubsetBound& bound : subset.bounds) {
        // A bound without frame has nothing to place it.
        if (!bound.frame) continue;
        const SBoundingVolume volume = toVolume(bound);
        // Subsets outside the camera's view are passed on as well, with the last argument false,
        // so the shadow code learns of them.
        scene.selfShadow.addCaster(volume, view, settings.selfShadowEnabled, settings.selfShadowMapEnabled,
                                   !hidden);
        scene.dropShadow.addCaster(volume, view, settings.dropShadowEnabled, settings.dropShadowMapEnabled,
                                   !hidden);
    }
}

void bindShadowTextures(CScene& scene, const SModelSubset& subset)
{
    if (Vurne::IDeviceState* selfShadow = subset.passStates[1])
        selfShadow->SetTexture(1, scene.getRenderTarget(CScene::kSelfShadowMap));
    if (Vurne::IDeviceState* dropShadow = subset.passStates[4]) {
        // The four cascade targets go to texture slots 1 to 4; slot 0 is left as it is.
        for (int i = 0; i < 4; ++i)
            dropShadow->SetTexture(1 + i, scene.getRenderTarget(CScene::kFirstCascadeTarget + i));
    }
}

void cullSubset(CScene& scene, SModelSubset& subset, const Vurne::Matrix4x4& view, const SFrustum& frustum)
{
    const int hidden = isSubsetOutside(subset, view, frustum.planes);
    // These four blocks follow the camera. The two shadow map blocks are left out because
    // submitModel tests them against the lights instead.
    for (Block block : {kSettings, kGBuffer, kSelfShadow, kDropShadow})
        subset.renderStates[static_cast<size_t>(block)].hidden = hidden;
    addShadowCasters(scene, subset, view, hidden);
    bindShadowTextures(scene, subset);
}

void writeMatrix(Vurne::IConstantBuffer* buffer, int reg, const Vurne::Matrix4x4& transposed)
{
    if (buffer) buffer->Write(reg, 0, transposed.m, kMatrixBytes);
}

void writeBones(SModelMesh& mesh)
{
    if (!mesh.boneConstants) return;
    // The smallest of the three limits wins: a boneCount of 300 with 280 matrices writes 256,
    // which keeps the loop inside both the list and the constants.
    const int count = std::min({mesh.boneCount, kMaxBones, static_cast<int>(mesh.boneMatrices.size())});
    for (int i = 0; i < count; ++i) {
        const Vurne::Matrix4x4* bone = mesh.boneMatrices[static_cast<size_t>(i)];
        // Bone i starts at register 4 * i, so bone 10 goes to 40. A missing bone gets a default
        // matrix, so its slot does not keep an older pose.
        writeMatrix(mesh.boneConstants, 4 * i, bone ? bone->Transpose() : Vurne::Matrix4x4());
    }
    mesh.boneConstants->Write(kInfluenceRegister, 0, &mesh.maxInfluences, 4);
}

// The immediate deform draw of the mesh's vertex stream.
void deformMesh(SModelMesh& mesh)
{
    // The constants written by submitModel must be committed before the deform draw that uses
    // them.
    mesh.constants->Commit();
    if (mesh.vertexBuffer) mesh.vertexBuffer->BeginDeform();
    // When Begin fails the draw is skipped, and End is not called for a pass that never began.
    if (mesh.deviceState->Begin() < 0) return;
    mesh.deviceState->Apply();
    if (mesh.vertexBuffer) mesh.vertexBuffer->Deform(0, static_cast<int>(mesh.vertexCount));
    mesh.deviceState->End();
}

void bindSceneTargets(SSubsetRenderState* settings, CScene& scene, Vurne::IDeviceState* state)
{
    if (!state) return;
    if (settings->lighting == 3) state->SetTexture(2, scene.getRenderTarget(3));
    state->SetTexture(7, scene.getRenderTarget(CScene::kLightTarget));
}

void pushSubsetCommands(CScene& scene, SModelMesh& mesh, SModelSubset& subset)
{
    Vurne::IMeshBuffer* buffer = mesh.vertexBuffer;
    const int start = static_cast<int>(subset.startIndex);
    const int faces = static_cast<int>(subset.faceCount);
    // Buffer and range are captured by value, so the callback does not depend on this function's
    // locals.
    const DrawCallback draw = [buffer, start, faces](CScene&) {
        if (buffer) buffer->DrawSubset(start, faces);
    };
    const SetConstantsCallback commit = [](CScene&, Vurne::IConstantBufferSet* set) {
        if (set) set->Commit();
    };
    SSubsetRenderState* settings = &subset.renderStates[kSettings];
    // This callback keeps a pointer into the subset, so the subset must stay in place for as long
    // as the callback can run.
    const SetupStateCallback bindTargets = [settings](CScene& target, Vurne::IDeviceState* state) {
        bindSceneTargets(settings, target, state);
    };
    const SetupStateCallback none;
    struct SCommand {
        Vurne::IDeviceState* state;
        Block block;
        const SetupStateCallback& setup;
    };
    // Each row pairs a device state with the block that holds its flags, and the rows are queued
    // in this order. The two drop shadow map states share one block, so they are hidden together.
    const SCommand commands[] = {
        {subset.passStates[2], kDropShadowMap, none}, {subset.passStates[3], kDropShadowMap, none},
        {subset.passStates[4], kDropShadow, none},    {subset.passStates[0], kSelfShadowMap, none},
        {subset.passStates[1], kSelfShadow, none},    {subset.gbufferState, kGBuffer, none},
        {subset.deviceState, kSettings, bindTargets}, {subset.backFaceState, kSettings, bindTargets},
    };
    for (const SCommand& command : commands) {
        // A subset need not have a state for each pass; a missing one just queues no command.
        if (!command.state) continue;
        scene.addDrawCommand(buffer, command.state, subset.constants, commit, command.setup, draw,
                             &subset.renderStates[static_cast<size_t>(command.block)]);
    }
}

}  // namespace

int cullModel(CModelBase& model, CScene& scene)
{
    if (!scene.camera) return 0;
    const SFrustum frustum = SFrustum::fromCamera(*scene.camera);
    const Vurne::Matrix4x4 view = *scene.camera->GetViewMatrix();
    for (SModelMesh& mesh : model.getMeshes()) {
        if (mesh.visible == 0 || !isFinalized(mesh)) continue;
        for (SModelSubset& subset : mesh.subsets)
            if (isDrawable(subset)) cullSubset(scene, subset, view, frustum);
    }
    return 0;
}

int submitModel(CModelBase& model, CScene& scene)
{
    if (!scene.camera) return 0;
    const Vurne::Matrix4x4 view = scene.camera->GetViewMatrix()->Transpose();
    const Vurne::Matrix4x4 projection = scene.camera->GetProjectionMatrix()->Transpose();
    // Maps clip space to texture space with y flipped: x * 0.5 + 0.5 and y * -0.5 + 0.5 take (-1,
    // 1) to (0, 0) and (1, -1) to (1, 1).
    const Vurne::Matrix4x4 texture =
        (Vurne::Matrix4x4::Scaling(0.5f, -0.5f, 1.0f) * Vurne::Matrix4x4::Translation(0.5f, 0.5f, 0.0f))
            .Transpose();
    for (SModelMesh& mesh : model.getMeshes()) {
        if (mesh.visible == 0 || !isFinalized(mesh)) continue;
        // The skin matrix already includes the frame's offset and world matrices, so the frames
        // must be updated before this call. A mesh without a frame uses the model's world matrix.
        const Vurne::Matrix4x4& world = mesh.frame ? mesh.frame->skinMatrix : model.getWorldMatrix();
        // A matrix fills four registers, hence the steps of 4; they are stored transposed, like
        // the bones.
        writeMatrix(mesh.meshConstants, 0, world.Transpose());
        writeMatrix(mesh.meshConstants, 4, view);
        writeMatrix(mesh.meshConstants, 8, projection);
        writeMatrix(mesh.meshConstants, 12, projection);
        writeMatrix(mesh.meshConstants, 16, texture);
        // Bones must be written before deformMesh, which draws at once, while the subsets below
        // are only queued.
        if (mesh.skinned) writeBones(mesh);
        deformMesh(mesh);
        for (SModelSubset& subset : mesh.subsets) {
            if (!isDrawable(subset)) continue;
            // A subset outside the camera's view can still throw a shadow into it, so each shadow
            // map gets its own test with its light's view and planes.
            subset.renderStates[kSelfShadowMap].hiddenFromSelfShadowMap =
                isSubsetOutside(subset, scene.selfShadow.lightView, scene.selfShadow.planes);
            subset.renderStates[kDropShadowMap].hiddenFromDropShadowMap =
                isSubsetOutside(subset, scene.dropShadow.lightView, scene.dropShadow.planes);
            pushSubsetCommands(scene, mesh, subset);
        }
    }
    return 0;
}

}  // namespace Vaskel
