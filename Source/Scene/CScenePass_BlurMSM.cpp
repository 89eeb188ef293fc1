/*
 * Softens the texture given to create by drawing it twice, once along each axis. create makes the
 * work target and both effects and writes their constants once; render then only binds and draws,
 * so a new map size needs another create. bindTargets is empty because render switches targets
 * between its two draws.
 */
#include "Scene/CScenePass_BlurMSM.h"

#include <cmath>

#include "Scene/ScenePassEffects.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/ICustomEffect.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

constexpr int kConstantBytes = 256;
constexpr int kWeightRegister = 0;
constexpr int kNearOffsetRegister = 6;
constexpr int kFarOffsetRegister = 10;

// Eight (x, y) offset pairs in texels, scaled into texture units along one axis.
std::array<float, 16> offsetPairs(bool farSide, bool vertical, float size)
{
    std::array<float, 16> pairs{};
    for (int i = 0; i < CScenePass_BlurMSM::kTaps; ++i) {
        // Near runs 0, -0.8 to -5.6 and far runs 6.4, 5.6 to 0.8, so the sixteen taps are 0.8
        // texels apart and symmetric about +0.4. With size 1024, near entry 1 is -0.8 / 1024,
        // about -0.00078. The other axis stays zero.
        const float texels = farSide ? 6.4f - 0.8f * static_cast<float>(i) : -(0.8f * static_cast<float>(i));
        pairs[static_cast<size_t>(i * 2 + (vertical ? 1 : 0))] = texels / size;
    }
    return pairs;
}

void writeBlurConstants(Vurne::ICustomEffect* effect, bool vertical, float size)
{
    Vurne::IConstantBuffer* buffer = ScenePassEffects::pixelBuffer(effect, kConstantBytes);
    if (!buffer) return;
    const std::array<float, CScenePass_BlurMSM::kTaps> w = CScenePass_BlurMSM::weights();
    const std::array<float, 16> nearPairs = offsetPairs(false, vertical, size);
    const std::array<float, 16> farPairs = offsetPairs(true, vertical, size);
    // A register holds four floats: the weights fill 0 and 1, the near pairs 6 to 9 and the far
    // pairs 10 to 13.
    buffer->Write(kWeightRegister, 0, w.data(), sizeof w);
    buffer->Write(kNearOffsetRegister, 0, nearPairs.data(), sizeof nearPairs);
    buffer->Write(kFarOffsetRegister, 0, farPairs.data(), sizeof farPairs);
    ScenePassEffects::commit(effect);
}

}  // namespace

CScenePass_BlurMSM::~CScenePass_BlurMSM()
{
    ScenePassEffects::release(firstEffect);
    ScenePassEffects::release(secondEffect);
    ScenePassEffects::release(workTarget);
}

std::array<float, CScenePass_BlurMSM::kTaps> CScenePass_BlurMSM::weights()
{
    std::array<float, kTaps> g{};
    float sum = 0.0f;
    for (int i = 0; i < kTaps; ++i) {
        // k is the tap's distance from the centre in steps of 0.4 texels: near entry 1 at -0.8 is
        // 1.2 away from +0.4, so k is 3. Change this together with the spacing in offsetPairs.
        const float k = static_cast<float>(2 * i + 1);
        g[static_cast<size_t>(i)] = std::exp(-0.02f * k * k);
        sum += g[static_cast<size_t>(i)];
    }
    // The raw sum is about 3.13, so the first weight becomes 0.98 / 6.26, about 0.157.
    for (float& weight : g) weight /= 2.0f * sum;
    return g;
}

int CScenePass_BlurMSM::create(int, int, int width, int height, Vurne::ITexture* source)
{
    Vurne::IRenderDevice* device = CScene::renderDevice();
    if (!device) return -1;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    ScenePassEffects::release(workTarget);
    workTarget = device->CreatePassRenderTexture(0, width, height, 6, 0, 0, 0);

    ScenePassEffects::release(firstEffect);
    firstEffect = ScenePassEffects::load("shader/PostEffect/psGaussianBlur_X.cso");
    if (!firstEffect) return -1;
    firstEffect->SetTexture(0, source);
    firstEffect->SetSamplerState(0, 2, 1);
    firstEffect->GetState()->DisableDepth();
    firstEffect->GetState()->SetColorWriteMask(1, 1, 1, 1);
    writeBlurConstants(firstEffect, false, w);

    ScenePassEffects::release(secondEffect);
    secondEffect = ScenePassEffects::load("shader/PostEffect/psGaussianBlur_Y.cso");
    if (!secondEffect) return -1;
    secondEffect->SetTexture(0, workTarget);
    secondEffect->SetSamplerState(0, 2, 1);
    secondEffect->GetState()->SetColorWriteMask(1, 1, 1, 1);
    secondEffect->GetState()->DisableDepth();
    writeBlurConstants(secondEffect, true, h);
    return 0;
}

void CScenePass_BlurMSM::render(CScene& scene)
{
    if (enabled && enabled(scene) == 0) return;
    Vurne::IRenderDevice* device = CScene::renderDevice();
    if (!device || !firstEffect || !secondEffect) return;
    ScenePassEffects::bindAlone(*device, workTarget);
    firstEffect->Apply();
    firstEffect->Draw();
    // Bound only after the first draw, which reads the map: a texture cannot be source and render
    // target at once.
    bindTargetList(scene);
    secondEffect->Apply();
    secondEffect->Draw();
}

}  // namespace Vaskel
