/*
 * Runs one blur shader twice: first from the scene colour into a work texture, then from that
 * texture into the pass's own target list. create loads the shader into two effects and writes the
 * same kernel to both once. bindTargets later overwrites only the two registers in front of the
 * kernel with blur direction and camera range, so it must run before render for these to be
 * current. Both methods need both effects, which covers a create that stopped halfway.
 */
#include "Scene/CScenePass_SSSSS.h"

#include <cmath>

#include "Scene/ScenePassEffects.h"
#include "Vurne/ICamera.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/ICustomEffect.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

// Two camera registers of 16 bytes, then 25 taps of 16 bytes from register 2 on: 32 + 400 = 432. A
// change to kTaps must change this size too.
constexpr int kConstantBytes = 432;
constexpr int kKernelRegister = 2;

// The two effects differ only in slot 3, the image to blur: the scene colour for the first, the
// work texture for the second.
void setUpEffect(Vurne::ICustomEffect* effect, Vurne::ITexture* g0, Vurne::ITexture* g2, Vurne::ITexture* g5,
                 Vurne::ITexture* source)
{
    effect->SetTexture(0, g0);
    effect->SetTexture(1, g2);
    effect->SetTexture(2, g5);
    effect->SetTexture(3, source);
    effect->SetSamplerState(0, 2, 1);
    effect->SetSamplerState(1, 1, 1);
    effect->GetState()->DisableDepth();
}

void writeKernel(Vurne::ICustomEffect* effect)
{
    if (Vurne::IConstantBuffer* buffer = ScenePassEffects::pixelBuffer(effect, kConstantBytes)) {
        const std::array<Vurne::Vector4D, CScenePass_SSSSS::kTaps> taps = CScenePass_SSSSS::kernel();
        buffer->Write(kKernelRegister, 0, taps.data(), sizeof taps);
    }
    ScenePassEffects::commit(effect);
}

// Touches registers 0 and 1 only; the kernel behind them stays as create wrote it.
void writeCamera(Vurne::ICustomEffect* effect, const float first[4], const float second[4])
{
    if (Vurne::IConstantBuffer* buffer = ScenePassEffects::pixelBuffer(effect)) {
        buffer->Write(0, 0, first, 16);
        buffer->Write(1, 0, second, 16);
    }
    ScenePassEffects::commit(effect);
}

}  // namespace

CScenePass_SSSSS::~CScenePass_SSSSS()
{
    ScenePassEffects::release(firstEffect);
    ScenePassEffects::release(secondEffect);
    ScenePassEffects::release(workTarget);
}

std::array<Vurne::Vector4D, CScenePass_SSSSS::kTaps> CScenePass_SSSSS::kernel()
{
    constexpr float range = 3.0f;
    const float divisor = std::pow(range, 2.0f);
    std::array<float, kTaps> offsets{};
    for (int i = 0; i < kTaps; ++i) {
        // t runs from -3 to 3 in steps of 0.25, and the offset is t squared / 3 with the sign of
        // t. Taps so crowd around the centre: i = 13 gives 0.0208, i = 24 gives 3.
        const float t = 0.25f * static_cast<float>(i) - 3.0f;
        const float sign = t < 0.0f ? -1.0f : 1.0f;
        offsets[static_cast<size_t>(i)] = sign * range * std::fabs(t * t) / divisor;
    }
    std::array<Vurne::Vector4D, kTaps> taps{};
    for (int i = 0; i < kTaps; ++i) {
        const size_t at = static_cast<size_t>(i);
        // A tap weighs half the distance to its neighbours. The first tap has one neighbour, at
        // -2.5208 against its own -3, so it weighs 0.2396.
        float weight = 0.0f;
        if (i > 0) weight += std::fabs(offsets[at] - offsets[at - 1]);
        if (i < kTaps - 1) weight += std::fabs(offsets[at] - offsets[at + 1]);
        weight *= 0.5f;
        taps[at] = {weight, weight, weight, offsets[at]};
    }
    // The centre tap goes first; the taps before it move up by one.
    const Vurne::Vector4D centre = taps[kTaps / 2];
    for (size_t i = kTaps / 2; i > 0; --i) taps[i] = taps[i - 1];
    taps[0] = centre;
    return taps;
}

int CScenePass_SSSSS::create(int, int, int width, int height, Vurne::ITexture* gBuffer0,
                             Vurne::ITexture* gBuffer2, Vurne::ITexture* gBuffer5, Vurne::ITexture* colour)
{
    Vurne::IRenderDevice* device = CScene::renderDevice();
    if (!device) return -1;
    ScenePassEffects::release(workTarget);
    // Made before the effects because the second one is given this texture as its source.
    workTarget = device->CreatePassRenderTexture(0, width, height, 2, 0, 0, 0);

    ScenePassEffects::release(firstEffect);
    firstEffect = ScenePassEffects::load("shader/Scene/psBlurSSSBuffer.cso");
    if (!firstEffect) return -1;
    setUpEffect(firstEffect, gBuffer0, gBuffer2, gBuffer5, colour);
    firstEffect->GetState()->SetColorWriteMask(1, 1, 1, 1);
    writeKernel(firstEffect);

    ScenePassEffects::release(secondEffect);
    secondEffect = ScenePassEffects::load("shader/Scene/psBlurSSSBuffer.cso");
    if (!secondEffect) return -1;
    setUpEffect(secondEffect, gBuffer0, gBuffer2, gBuffer5, workTarget);
    // One channel is masked off here, so the final draw leaves that channel of the target
    // unchanged.
    secondEffect->GetState()->SetColorWriteMask(0, 1, 1, 1);
    writeKernel(secondEffect);
    return 0;
}

void CScenePass_SSSSS::bindTargets(CScene& scene)
{
    if (!firstEffect || !secondEffect || !scene.camera) return;
    const float nearZ = scene.camera->GetNear();
    const float farZ = scene.camera->GetFar();
    const float fov = scene.camera->GetFov();
    // Height over width, 0.5625 for 1280 x 720: that share of the width spans as many pixels as
    // the full height does in the vertical pass.
    const float aspect =
        static_cast<float>(scene.getViewport()[3]) / static_cast<float>(scene.getViewport()[2]);
    const float range[4] = {nearZ, farZ, farZ - nearZ, 0.0f};
    const float horizontal[4] = {aspect, 0.0f, 0.0f, fov};
    const float vertical[4] = {0.0f, 1.0f, 0.0f, fov};
    writeCamera(firstEffect, horizontal, range);
    writeCamera(secondEffect, vertical, range);
}

void CScenePass_SSSSS::render(CScene& scene)
{
    if (enabled && enabled(scene) == 0) return;
    Vurne::IRenderDevice* device = CScene::renderDevice();
    if (!device || !firstEffect || !secondEffect) return;
    ScenePassEffects::bindAlone(*device, workTarget);
    firstEffect->Apply();
    firstEffect->Draw();
    // Takes workTarget off the output before the second effect samples it; a texture cannot be
    // drawn to and read in the same draw.
    bindTargetList(scene);
    secondEffect->Apply();
    secondEffect->Draw();
}

}  // namespace Vaskel
