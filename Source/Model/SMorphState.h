#pragma once
// SMorphState: the morph a model shows on one mesh: a blend from a source
// morph target (weight 0) to a target one (weight 1) whose weight is tweened
// over time. Once set, the state is written to the mesh's morph constants
// every frame: register 0 holds the two ints 0 and 1, register 1 the weight.
#include <cstdint>
#include <string>

#include "Tween/CTweenValue.h"

namespace Vaskel {

struct SModelMesh;

struct SMorphState {
    std::string sourceMorph;
    std::string targetMorph;
    CTweenValue1D weight;  // at rest at 0 in a new state
    int32_t changed = 0;   // 1 once created or set; never cleared

    // Writes the weight's current scaled value to the mesh's morph
    // constants; nothing for a mesh without them.
    void writeConstants(SModelMesh& mesh) const;
};

}  // namespace Vaskel
