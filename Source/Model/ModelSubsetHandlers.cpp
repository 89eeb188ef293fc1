/*
 * Fills the table of handlers that turn a subset's settings, kept in render-state block 0, into
 * the states its passes draw with. A handler first has the shadow pass states rebuilt, then marks
 * block 0 for forward drawing, sets up the subset's existing forward state and last rebuilds its
 * G-buffer state. Each pass block starts as a copy of block 0, so whatever a pass needs from there
 * must be set before its copy is made. New states come from the scene's render device, and the
 * subset holds one reference to each.
 */
#include "Model/ModelSubsetHandlers.h"

#include <array>

#include "Model/SModelSubset.h"
#include "Scene/CScene.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IRenderDevice.h"

namespace Vaskel {

namespace {

// Programs of the render device's shader set for the shadow passes.
constexpr int kSelfShadowMapProgram = 48;
constexpr int kDropShadowMapProgram = 49;
constexpr int kSelfShadowProgram = 56;
constexpr int kDropShadowProgram = 57;

// Slots of passStates. Slots 2 and 3 are both built for block 4, so no fixed offset leads from a
// slot to its block.
enum PassState {
    kSelfShadowMap = 0,
    kSelfShadow = 1,
    kDropShadowMapFirst = 2,
    kDropShadowMapSecond = 3,
    kDropShadow = 4
};
enum Block {
    kSettings = 0,
    kGBuffer = 1,
    kSelfShadowMapBlock = 2,
    kSelfShadowBlock = 3,
    kDropShadowMapBlock = 4,
    kDropShadowBlock = 5
};

using PassFlags = std::array<int32_t, 6>;

// Block `to` becomes a copy of block 0 with the given pass flags (words 3 to 8).
void copySettingsBlock(SModelSubset& subset, int to, const PassFlags& flags)
{
    SSubsetRenderState& block = subset.renderStates[static_cast<size_t>(to)];
    // The whole block is copied before the flags are set; the other way round the copy would
    // overwrite them. Later changes to block 0 do not reach the copy.
    block = subset.renderStates[kSettings];
    block.drawToGBuffer = flags[0];
    block.drawForward = flags[1];
    block.castSelfShadow = flags[2];
    block.receiveSelfShadow = flags[3];
    block.castDropShadow = flags[4];
    block.receiveDropShadow = flags[5];
}

void applyDepthStencil(Vurne::IDeviceState& state)
{
    state.SetDepthStencilState(1, 1, 3, 1, 255, 0, 7, 2, 0);
}

// A new state from the device, drawing with the subset's constants under
// the given program; null without a device.
Vurne::IDeviceState* newPassState(SModelSubset& subset, int program, int variant)
{
    // The caller owns the returned reference and must release what its slot held beforehand, since
    // the plain assignment would otherwise lose the old one.
    Vurne::IRenderDevice* device = CScene::renderDevice();
    Vurne::IDeviceState* state = device ? device->CreateDeviceState() : nullptr;
    if (!state) return nullptr;
    state->SetProgram(program, variant);
    state->SetConstantBufferSet(subset.constants);
    state->SetRasterMode(subset.renderStates[kSettings].cullMode);
    return state;
}

void writeShadowMask(SModelSubset& subset, int attribute)
{
    Vurne::IConstantBuffer* pixels = subset.constants->GetPixelBuffer(0);
    if (!pixels) return;
    const std::array<float, 4> mask = attribute == 1   ? std::array<float, 4>{0, 1, 0, 1}
                                      : attribute == 2 ? std::array<float, 4>{1, 0, 1, 1}
                                                       : std::array<float, 4>{1, 1, 1, 1};
    pixels->Write(8, 0, mask.data(), static_cast<int>(sizeof(mask)));
}

// Sets up deviceState in place instead of making a new one. That is why both branches write the
// raster mode: without the write in the second, mode 1 from an earlier blended two-sided run would
// stay.
void buildForwardStates(SModelSubset& subset, int lighting, int program)
{
    SSubsetRenderState& settings = subset.renderStates[kSettings];
    Vurne::IDeviceState& state = *subset.deviceState;
    state.SetProgram(program, 0);
    state.SetStencilReference(lighting);
    applyDepthStencil(state);
    applySubsetBlendMode(state, settings.blendMode);

    // Released ahead of the test, so a subset that is no longer both blended and two-sided ends up
    // without a back-face state.
    Vurne::SafeRelease(subset.backFaceState);
    if (settings.blendMode != 0 && settings.cullMode == 2) {
        // Blended two-sided surfaces draw their back faces first, then the front.
        state.SetRasterMode(1);
        Vurne::IRenderDevice* device = CScene::renderDevice();
        subset.backFaceState = device ? device->CreateDeviceState() : nullptr;
        if (Vurne::IDeviceState* back = subset.backFaceState) {
            // This state is new and takes nothing over from the forward one, so constants, blend
            // mode, program and stencil reference have to be set on it as well.
            back->SetConstantBufferSet(subset.constants);
            back->SetRasterMode(0);
            applySubsetBlendMode(*back, settings.blendMode);
            back->SetProgram(program, 0);
            back->SetStencilReference(lighting);
            applyDepthStencil(*back);
        }
    } else {
        state.SetRasterMode(settings.cullMode);
    }
}

// Only an opaque subset (blend mode 0) gets a G-buffer state; a blended one has its old state
// released and leaves without one. Lighting 3 always goes that way, because its handler has made
// the blend mode nonzero by now.
void buildGBufferState(SModelSubset& subset, int lighting, int program)
{
    Vurne::SafeRelease(subset.gbufferState);
    const SSubsetRenderState& settings = subset.renderStates[kSettings];
    if (settings.blendMode != 0) return;
    copySettingsBlock(subset, kGBuffer, {1, 0, 0, 0, settings.castDropShadow, settings.receiveDropShadow});
    subset.gbufferState = newPassState(subset, program, 1);
    if (Vurne::IDeviceState* state = subset.gbufferState) {
        state->SetStencilReference(lighting);
        applyDepthStencil(*state);
        state->SetColorWriteMask(1, 1, 1, 1);
    }
}

// Both numbers are captured by value, so the handler stays usable in the table after the loop that
// made it has ended.
ModelSubsetHandler makeLightingHandler(int lighting, int program)
{
    return [lighting, program](SModelSubset& subset) {
        if (!subset.deviceState || !subset.constants) return;
        // Must come before buildSubsetPassStates, which writes the shadow mask into this buffer
        // and skips the mask when there is none.
        subset.constants->CreatePixelBuffer(0, 256);
        buildSubsetPassStates(subset);
        SSubsetRenderState& settings = subset.renderStates[kSettings];
        // This lighting is always drawn blended.
        if (lighting == 3 && settings.blendMode == 0) settings.blendMode = 1;
        // These flags make block 0 the forward block. Blocks 2 to 5 are not affected: they were
        // copied above with flags of their own.
        settings.drawToGBuffer = 0;
        settings.drawForward = 1;
        settings.castSelfShadow = 0;
        settings.receiveSelfShadow = 0;
        settings.castDropShadow = 0;
        settings.receiveDropShadow = 0;
        buildForwardStates(subset, lighting, program);
        buildGBufferState(subset, lighting, program);
    };
}

}  // namespace

// The map is constructed on the first call, so it exists however early it is asked for, and all
// callers share it.
std::map<uint8_t, ModelSubsetHandler>& modelSubsetHandlers()
{
    static std::map<uint8_t, ModelSubsetHandler> handlers;
    return handlers;
}

void initModelSubsetHandlers()
{
    // Pairs of lighting and program. Lighting 4 goes with 50, as 48 and 49 are the shadow-map
    // programs.
    constexpr std::array<std::pair<uint8_t, int>, 4> kLightingPrograms{{{1, 45}, {2, 46}, {3, 47}, {4, 50}}};
    auto& handlers = modelSubsetHandlers();
    for (const auto& [lighting, program] : kLightingPrograms)
        handlers[lighting] = makeLightingHandler(lighting, program);
}

void applySubsetBlendMode(Vurne::IDeviceState& state, int blendMode)
{
    switch (blendMode) {
        case 0:
            state.SetBlendStateSeparate(0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1);
            break;
        case 1:
            state.SetBlendStateSeparate(1, 0, 4, 5, 0, 1, 1, 1, 1, 1, 1);
            break;
        case 2:
            state.SetBlendStateSeparate(1, 0, 4, 1, 0, 1, 1, 1, 1, 1, 1);
            break;
        case 3:
            state.SetBlendStateSeparate(1, 2, 4, 1, 0, 1, 1, 1, 1, 1, 1);
            break;
        default:
            break;
    }
}

// The shadow attribute decides which slots are filled. Attribute 0 leaves only the drop-shadow
// state, 1 gives all five, and any other value gives the drop-shadow state and the two drop-shadow
// map states. Slots are released before each test, so a pass that is switched off loses its old
// state.
void buildSubsetPassStates(SModelSubset& subset)
{
    if (!subset.constants) return;
    SSubsetRenderState& settings = subset.renderStates[kSettings];
    const int attribute = settings.shadowAttribute;
    // Set before any block is copied, so that the pass blocks carry these words too.
    settings.selfShadowMapEnabled = attribute == 1;
    settings.selfShadowEnabled = attribute == 1;
    settings.dropShadowMapEnabled = attribute != 0;
    settings.dropShadowEnabled = 1;
    writeShadowMask(subset, attribute);

    auto& states = subset.passStates;
    Vurne::SafeRelease(states[kSelfShadowMap]);
    if (settings.selfShadowMapEnabled) {
        copySettingsBlock(subset, kSelfShadowMapBlock, {0, 0, 1, 0, 0, 0});
        if ((states[kSelfShadowMap] = newPassState(subset, kSelfShadowMapProgram, 2))) {
            states[kSelfShadowMap]->SetColorWriteMask(1, 1, 1, 1);
            states[kSelfShadowMap]->SetDepthState(1, 1, 3);
        }
    }

    Vurne::SafeRelease(states[kSelfShadow]);
    if (settings.selfShadowEnabled) {
        copySettingsBlock(subset, kSelfShadowBlock, {0, 0, 0, 1, 0, 0});
        if ((states[kSelfShadow] = newPassState(subset, kSelfShadowProgram, 2))) {
            states[kSelfShadow]->SetColorWriteMask(1, 1, 1, 1);
            states[kSelfShadow]->SetDepthState(1, 0, 2);
        }
    }

    Vurne::SafeRelease(states[kDropShadowMapFirst]);
    Vurne::SafeRelease(states[kDropShadowMapSecond]);
    if (settings.dropShadowMapEnabled) {
        copySettingsBlock(subset, kDropShadowMapBlock, {0, 0, 0, 0, 1, 0});
        if ((states[kDropShadowMapFirst] = newPassState(subset, kDropShadowMapProgram, 0))) {
            // Attribute 1 gives the mask (0, 1, 0, 0) and attribute 2 gives (0, 0, 1, 0), so the
            // two mark different channels. The second pass writes only the first and fourth,
            // leaving these marks alone.
            states[kDropShadowMapFirst]->SetColorWriteMask(0, attribute == 1, attribute == 2, 0);
            states[kDropShadowMapFirst]->DisableDepth();
        }
        if ((states[kDropShadowMapSecond] = newPassState(subset, kDropShadowMapProgram, 0))) {
            states[kDropShadowMapSecond]->SetColorWriteMask(1, 0, 0, 1);
            states[kDropShadowMapSecond]->SetDepthState(1, 1, 3);
        }
    }

    Vurne::SafeRelease(states[kDropShadow]);
    // Built without a test, because dropShadowEnabled is 1 for every attribute: even a subset that
    // casts nothing can receive a drop shadow.
    copySettingsBlock(subset, kDropShadowBlock, {0, 0, 0, 0, 0, 1});
    if ((states[kDropShadow] = newPassState(subset, kDropShadowProgram, 0))) {
        states[kDropShadow]->SetBlendState(1, 0, 8, 0, 1, 1, 1, 1);
        states[kDropShadow]->SetDepthState(1, 0, 2);
    }
}

}  // namespace Vaskel
