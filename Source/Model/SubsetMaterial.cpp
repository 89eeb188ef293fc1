/*
 * Changes the render state, textures and samplers of one model subset, returning -1 when the
 * subset is null or lacks its device state or constants. Texture and sampler changes go to the
 * main device state alone. resetSubsetMaterial has to follow them, as it copies that state into
 * the back-face, g-buffer and pass states.
 */
#include "Model/SubsetMaterial.h"

#include "Model/ModelSubsetHandlers.h"
#include "Model/SModelSubset.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

bool isReady(const SModelSubset* subset)
{
    return subset && subset->deviceState && subset->constants;
}

}  // namespace

int setSubsetRenderState(SModelSubset* subset, int blendMode, int lighting, int cullMode, int shadowAttribute)
{
    if (!isReady(subset)) return -1;
    SSubsetRenderState& settings = subset->renderStates[0];
    // Only the low byte counts, and 0 keeps the current lighting: 0x102 selects 2, while 0x100
    // changes nothing.
    const int newLighting = (lighting & 0xFF) == 0 ? settings.lighting : (lighting & 0xFF);
    const int newCull = cullMode == -1 ? settings.cullMode : cullMode;
    const int newShadow = shadowAttribute == -1 ? settings.shadowAttribute : shadowAttribute;
    // Blend mode has no "keep" value, so it is compared as given.
    if (newLighting == settings.lighting && blendMode == settings.blendMode && newCull == settings.cullMode &&
        newShadow == settings.shadowAttribute)
        return 0;
    const auto& handlers = modelSubsetHandlers();
    const auto handler = handlers.find(static_cast<uint8_t>(newLighting & 0xFF));
    // Checked before anything is stored, so an unknown lighting value leaves the settings
    // untouched.
    if (handler == handlers.end()) return -1;
    settings.blendMode = blendMode;
    settings.lighting = newLighting;
    settings.shadowAttribute = newShadow;
    settings.cullMode = newCull;
    // The handler receives just the subset, so the new settings must already be stored in it.
    handler->second(*subset);
    return 0;
}

int setSubsetTexture(SModelSubset* subset, int place, Vurne::ITexture* texture)
{
    if (!isReady(subset)) return -1;
    subset->deviceState->SetTexture(place, texture);
    return 0;
}

int setSubsetSampler(SModelSubset* subset, int place, int filter, int addressMode)
{
    if (!isReady(subset)) return -1;
    const float border[4] = {0, 0, 0, 0};
    subset->deviceState->SetTextureSampler(place, filter, addressMode, border);
    return 0;
}

int resetSubsetMaterial(SModelSubset* subset)
{
    if (!isReady(subset)) return -1;
    Vurne::IDeviceState* source = subset->deviceState;
    if (subset->backFaceState) subset->backFaceState->CopyFrom(source);
    if (subset->gbufferState) subset->gbufferState->CopyFrom(source);
    constexpr float kClearBorder[4] = {0, 0, 0, 0};
    constexpr float kLitBorder[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (size_t i = 0; i < subset->passStates.size(); ++i) {
        Vurne::IDeviceState* state = subset->passStates[i];
        if (!state) continue;
        // Copying comes first; done later, it would replace the samplers set below.
        state->CopyFrom(source);
        // The shadow receivers read their shadow map at place 1.
        if (i == 1) state->SetSampler(1, 2, 1, kClearBorder);
        if (i == 4) state->SetSampler(1, 2, 3, kLitBorder);
    }
    return 0;
}

}  // namespace Vaskel
