/*
 * Computes ambient occlusion from the normals and depths given to create and blends it into the
 * pass's targets. The result goes through aoBuffer, then blurBuffer after the horizontal blur, and
 * the vertical blur draws it into the target list. create fixes the textures, states and blur
 * steps for one size, while the camera constants are rewritten each frame by bindTargets, which
 * must therefore run before render.
 */
#include "Scene/CScenePass_HBAO.h"

#include <cmath>

#include "Scene/ScenePassEffects.h"
#include "Vurne/ICamera.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/ICustomEffect.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel {

namespace {

using Vurne::Matrix4x4;

constexpr int kConstantBytes = 256;
constexpr float kDegreesToRadians = 0.017453292f;

// Texture set-up shared by the three effects: samplers, and the stencil
// test that keeps the effect to pixels the G-buffer pass drew.
void setUpEffect(Vurne::ICustomEffect* effect)
{
    effect->SetSamplerState(0, 2, 1);
    effect->SetSamplerState(1, 1, 1);
    Vurne::IDeviceState* state = effect->GetState();
    state->SetDepthStencilState(0, 0, 7, 1, 0, 255, 5, 0, 0);
    state->SetStencilReference(0);
}

// Writes the distance between neighbouring texels along one axis, the other being zero: a width of
// 1280 gives x = 1 / 1280 = 0.00078125.
void writeBlurStep(Vurne::ICustomEffect* effect, float x, float y)
{
    if (Vurne::IConstantBuffer* buffer = ScenePassEffects::pixelBuffer(effect, kConstantBytes)) {
        const float step[4] = {x, y, 0.0f, 1.0f};
        buffer->Write(0, 0, step, sizeof step);
    }
}

}  // namespace

CScenePass_HBAO::~CScenePass_HBAO()
{
    ScenePassEffects::release(aoEffect);
    ScenePassEffects::release(blurXEffect);
    ScenePassEffects::release(blurYEffect);
    ScenePassEffects::release(aoBuffer);
    ScenePassEffects::release(blurBuffer);
}

int CScenePass_HBAO::create(int, int, int width, int height, Vurne::ITexture* normals,
                            Vurne::ITexture* depths)
{
    Vurne::IRenderDevice* device = CScene::renderDevice();
    if (!device) return -1;
    ScenePassEffects::release(aoEffect);
    aoEffect = ScenePassEffects::load("shader/Scene/psCreateAOBuffer.cso");
    if (!aoEffect) return -1;
    aoEffect->SetTexture(0, normals);
    aoEffect->SetTexture(1, depths);
    setUpEffect(aoEffect);
    aoEffect->GetState()->SetColorWriteMask(1, 1, 1, 1);
    // The result is not needed here; writeFrameConstants asks for this buffer again each frame,
    // without a size.
    ScenePassEffects::pixelBuffer(aoEffect, kConstantBytes);

    ScenePassEffects::release(aoBuffer);
    ScenePassEffects::release(blurBuffer);
    aoBuffer = device->CreatePassRenderTexture(0, width, height, 2, 0, 0, 0);
    blurBuffer = device->CreatePassRenderTexture(1, width, height, 2, 0, 0, 0);

    ScenePassEffects::release(blurXEffect);
    blurXEffect = ScenePassEffects::load("shader/Scene/psBlurAOBuffer.cso");
    if (!blurXEffect) return -1;
    blurXEffect->SetTexture(0, aoBuffer);
    setUpEffect(blurXEffect);
    blurXEffect->GetState()->SetColorWriteMask(1, 1, 1, 1);
    writeBlurStep(blurXEffect, 1.0f / static_cast<float>(width), 0.0f);

    ScenePassEffects::release(blurYEffect);
    // The same shader is loaded a second time because this instance carries its own source
    // texture, step and blend state.
    blurYEffect = ScenePassEffects::load("shader/Scene/psBlurAOBuffer.cso");
    if (!blurYEffect) return -1;
    blurYEffect->SetTexture(0, blurBuffer);
    setUpEffect(blurYEffect);
    // Multiplies the blurred occlusion into the light target.
    blurYEffect->GetState()->SetBlendState(1, 0, 8, 0, 1, 1, 1, 1);
    writeBlurStep(blurYEffect, 0.0f, 1.0f / static_cast<float>(height));
    return 0;
}

void CScenePass_HBAO::bindTargets(CScene& scene)
{
    // Unlike the base version this leaves the target list alone, since render binds three
    // different outputs in turn. The constants are written even in a frame where enabled then
    // skips the drawing.
    if (Vurne::IRenderDevice* device = CScene::renderDevice()) device->SetDepthBuffer(depthBuffer);
    if (hasEffects()) writeFrameConstants(scene);
}

void CScenePass_HBAO::writeFrameConstants(CScene& scene)
{
    Vurne::ICamera* camera = scene.camera;
    Vurne::IConstantBuffer* buffer = ScenePassEffects::pixelBuffer(aoEffect);
    if (!camera || !buffer) return;
    const float w = static_cast<float>(scene.getViewport()[2]);
    const float h = static_cast<float>(scene.getViewport()[3]);
    const float c8[4] = {w, h, 0.5f, 0.25f};
    const float fov = camera->GetFov() * kDegreesToRadians;
    // Focal length in pixels, half the height over tan(fov / 2): a height of 720 and a fov of pi/2
    // give 360. fabs removes the sign of the -2.
    const float focal = std::fabs(h / (std::tan(fov * 0.5f) * -2.0f));
    const float c9[4] = {0.02f, focal, 0.1f, 0.0f};

    const float nearZ = camera->GetNear();
    const float farZ = camera->GetFar();
    // A copy, so the changes below do not reach the camera's own matrix. An orthographic
    // projection is already linear in depth and stays as it is. near and far must differ.
    Matrix4x4 projection = *camera->GetProjectionMatrix();
    if (!camera->IsOrthographic()) {
        // Depth becomes (z - near) / (far - near): linear in view space.
        projection(2, 2) = 1.0f / (farZ - nearZ);
        projection(3, 2) = nearZ / (nearZ - farZ);
    }
    const Matrix4x4 inverseProjection = projection.Inverse().Transpose();
    // First built as clip space to texture space, with y flipped, then inverted: u 0 to 1 becomes
    // x -1 to 1, and v 0 becomes y 1. The last two factors turn a linear depth of 0 to 1 into view
    // z: with near 10 and far 1010, 0.5 becomes 510.
    Matrix4x4 toClip = Matrix4x4::Scaling(0.5f, -0.5f, 1.0f);
    toClip *= Matrix4x4::Translation(0.5f, 0.5f, 0.0f);
    toClip = toClip.Inverse();
    toClip *= Matrix4x4::Scaling(1.0f, 1.0f, farZ - nearZ);
    toClip *= Matrix4x4::Translation(0.0f, 0.0f, nearZ);
    toClip = toClip.Transpose();

    // Each matrix takes four registers, so these writes fill 0 to 9 without overlap. Both matrices
    // are already transposed at this point.
    buffer->Write(0, 0, toClip.m, sizeof toClip.m);
    buffer->Write(4, 0, inverseProjection.m, sizeof inverseProjection.m);
    buffer->Write(8, 0, c8, sizeof c8);
    buffer->Write(9, 0, c9, sizeof c9);
}

void CScenePass_HBAO::render(CScene& scene)
{
    if (enabled && enabled(scene) == 0) return;
    Vurne::IRenderDevice* device = CScene::renderDevice();
    if (!device || !hasEffects()) return;
    ScenePassEffects::bindAlone(*device, aoBuffer);
    aoEffect->Apply();
    aoEffect->Draw();
    ScenePassEffects::bindAlone(*device, blurBuffer);
    blurXEffect->Apply();
    blurXEffect->Draw();
    // The real targets are bound last, so only the finished, blurred result is blended into them.
    bindTargetList(scene);
    blurYEffect->Apply();
    blurYEffect->Draw();
}

}  // namespace Vaskel
