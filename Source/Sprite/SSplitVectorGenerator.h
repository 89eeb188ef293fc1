#pragma once
// SSplitVectorGenerator: gives each group of pieces a vector from where the
// group's centre lies relative to a reference point and direction: pointing
// away from the reference (tilting toward z near it), with a magnitude that
// falls off exponentially from max at the reference to min far from it (the
// other way round when inverted), plus random terms, times a mask.
#include "Vurne/CRandom.h"
#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

struct SSplitVectorGenerator {
    int enabled = 0;
    Vurne::Vector2D edge{0.0f, 0.0f};  // falloff along (x) and across (y) the direction
    float min = 0.0f;
    float max = 0.0f;
    float randomMin = 0.0f;  // random addend of the base
    float randomMax = 0.0f;
    Vurne::Vector3D addMin{0.0f, 0.0f, 0.0f};  // random addend of the result
    Vurne::Vector3D addMax{0.0f, 0.0f, 0.0f};
    Vurne::Vector3D mask{0.0f, 0.0f, 0.0f};
    int invert = 0;
    int aspect = 0;
    Vurne::Vector3D centre{0.0f, 0.0f, 0.0f};  // source pixels from the sprite's centre, y down
    Vurne::Vector3D direction{0.0f, 0.0f, 0.0f};

    // The value for a group centred at groupCentre on a w x h sprite.
    Vurne::Vector3D generate(const Vurne::Vector3D& groupCentre, float w, float h,
                             Vurne::CRandom& random) const;
};

}  // namespace Vaskel
