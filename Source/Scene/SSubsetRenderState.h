#pragma once
// SSubsetRenderState: the render-state block of one model subset, seventeen
// 32-bit words in a fixed order. The model writes it; the scene's passes read
// the words that route a draw command (which pass draws it, which counter it
// adds to). A new block holds 0, 0, 2, ten words of 0, then 2, 1, 1, 1.
#include <cstdint>

namespace Vaskel {

struct SSubsetRenderState {
    int32_t blendMode = 0;  // 0: forward pass; other values: the alpha pass
    int32_t lighting = 0;   // low byte: the lighting handler and the counter a drawn block adds to
    int32_t shadowAttribute = 2;
    int32_t drawToGBuffer = 0;
    int32_t drawForward = 0;
    int32_t castSelfShadow = 0;
    int32_t receiveSelfShadow = 0;
    int32_t castDropShadow = 0;
    int32_t receiveDropShadow = 0;
    int32_t selfShadowMapEnabled = 0;
    int32_t selfShadowEnabled = 0;
    int32_t dropShadowMapEnabled = 0;
    int32_t dropShadowEnabled = 0;
    int32_t cullMode = 2;
    int32_t hidden = 1;  // set by culling: out of the G-buffer, forward, alpha and shadow-receiving passes
    int32_t hiddenFromSelfShadowMap = 1;
    int32_t hiddenFromDropShadowMap = 1;

    uint8_t lightingIndex() const { return static_cast<uint8_t>(lighting & 0xFF); }
};

static_assert(sizeof(SSubsetRenderState) == 17 * 4, "seventeen 32-bit words");

}  // namespace Vaskel
