#pragma once
// splitFalloff: how near a group of pieces lies to a split generator's
// reference point, along and across its reference direction; shared by the
// vector and the scalar generator.
#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

struct SSplitFalloff {
    Vurne::Vector3D offset;  // from the reference, in half sizes of the sprite
    float value = 0.0f;      // 1 at the reference, toward 0 far away (inverted: the other way)
};

// w and h: the sprite's size (above 0 once pieces exist).
SSplitFalloff splitFalloff(const Vurne::Vector3D& groupCentre, const Vurne::Vector3D& centre,
                           const Vurne::Vector3D& direction, const Vurne::Vector2D& edge, int aspect,
                           int invert, float w, float h);

}  // namespace Vaskel
