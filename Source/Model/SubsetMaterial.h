#pragma once
// The material operations on one model subset that the model's material
// methods run once they found the subset. Each answers 0, or -1 and changes
// nothing when the subset is missing or was never given its draw state and
// constants (its mesh was never finalized).
#include <string>

namespace Vurne {
class ITexture;
}

namespace Vaskel {

struct SModelSubset;

// Takes the settings into block 0 and runs the lighting's handler. A cull
// mode or shadow attribute of -1 and a lighting of 0 keep what block 0 has
// (only the low byte of the lighting counts); the blend mode always
// replaces it. Settings equal to block 0's build nothing and answer 0; a
// lighting without handler answers -1.
int setSubsetRenderState(SModelSubset* subset, int blendMode, int lighting, int cullMode,
                         int shadowAttribute);
// Binds a texture that was already loaded to a place of the draw state.
int setSubsetTexture(SModelSubset* subset, int place, Vurne::ITexture* texture);
int setSubsetSampler(SModelSubset* subset, int place, int filter, int addressMode);
// Every pass state takes over the draw state's settings; the two shadow
// receivers then get their shadow-map samplers back.
int resetSubsetMaterial(SModelSubset* subset);

}  // namespace Vaskel
