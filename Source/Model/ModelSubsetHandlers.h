#pragma once
// The handlers that set up a model subset's render states, by the subset's
// lighting byte. The application fills the table once at start-up with the
// four lightings 1 to 4.
//
// A handler rebuilds every state it owns on each run (releasing the old one
// first), so settings changed back and forth leave no stale state. Block 0
// of the subset holds its settings; blocks 1 to 5 are copies of it with the
// pass flags of the pass they are drawn in. A subset that never got its
// draw state and constants (its mesh was never finalized) is left alone.
#include <cstdint>
#include <functional>
#include <map>

namespace Vurne {
class IDeviceState;
}

namespace Vaskel {

struct SModelSubset;

using ModelSubsetHandler = std::function<void(SModelSubset&)>;

std::map<uint8_t, ModelSubsetHandler>& modelSubsetHandlers();

// Fills the table; called once by the application's initialization (and
// harmless when called again).
void initModelSubsetHandlers();

// The blend state of a blend mode 0 to 3; other modes set nothing.
void applySubsetBlendMode(Vurne::IDeviceState& state, int blendMode);

// Derives the shadow words of block 0 from its shadow attribute, writes the
// shadow mask to the subset's pixel constants and rebuilds the four shadow
// pass states with their blocks 2 to 5.
void buildSubsetPassStates(SModelSubset& subset);

}  // namespace Vaskel
