#pragma once
// SShadowCaster: one bounding volume handed to a directional shadow for the
// current frame, as the eight corners of its box (world space when added).
// Corner i has the bits (x, y, z) of i with z varying fastest: bit 2 picks
// the low or high side along the box's first axis, bit 1 the second, bit 0
// the third.
#include <array>

#include "Vurne/Vector3D.h"

namespace Vaskel {

struct SShadowCaster {
    std::array<Vurne::Vector3D, 8> corners;
    int inUse = 1;
    int visible = 0;  // the volume's mesh part is inside the camera's view this frame
    int castsShadow = 0;
    int receivesShadow = 0;
};

}  // namespace Vaskel
