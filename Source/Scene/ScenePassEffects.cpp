/*
 * Gives the effect passes null-tolerant access to effects, their constants and their targets. A
 * pass loads an effect, fetches pixel buffer 0 to write its values, commits the set, and releases
 * the effect when done. A missing device, effect, state or constant set ends in null or in no
 * action.
 */
#include "Scene/ScenePassEffects.h"

#include "Scene/CScene.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/ICustomEffect.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace Vaskel::ScenePassEffects {

Vurne::ICustomEffect* load(const char* path)
{
    Vurne::IRenderDevice* device = CScene::renderDevice();
    return device ? device->LoadEffect(path) : nullptr;
}

Vurne::IConstantBuffer* pixelBuffer(Vurne::ICustomEffect* effect, int bytes)
{
    Vurne::IDeviceState* state = effect ? effect->GetState() : nullptr;
    Vurne::IConstantBufferSet* constants = state ? state->GetConstantBufferSet() : nullptr;
    if (!constants) return nullptr;
    // Creation comes before the lookup so that the buffer returned is the one just asked for.
    if (bytes > 0) constants->CreatePixelBuffer(0, bytes);
    return constants->GetPixelBuffer(0);
}

void commit(Vurne::ICustomEffect* effect)
{
    Vurne::IDeviceState* state = effect ? effect->GetState() : nullptr;
    if (Vurne::IConstantBufferSet* constants = state ? state->GetConstantBufferSet() : nullptr)
        constants->Commit();
}

void bindAlone(Vurne::IRenderDevice& device, Vurne::ITexture* target)
{
    device.SetRenderTargets(&target, 1);
}

void release(Vurne::ICustomEffect*& effect)
{
    if (effect) effect->Release();
    // The argument is a reference to the caller's pointer, so clearing it makes a second release
    // harmless.
    effect = nullptr;
}

void release(Vurne::ITexture*& texture)
{
    if (texture) texture->Release();
    texture = nullptr;
}

}  // namespace Vaskel::ScenePassEffects
