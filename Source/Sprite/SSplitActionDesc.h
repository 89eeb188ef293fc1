#pragma once
// SSplitActionDesc: what one stage of a split action asks for: its length,
// the seed of its random draws, the generators of the groups' velocity,
// acceleration, angular velocity, angular acceleration and delay (a disabled
// generator lets a group keep its motion from the stage before), and the
// linear and angular drag.
#include "Sprite/SSplitScalarGenerator.h"
#include "Sprite/SSplitVectorGenerator.h"

namespace Vaskel {

struct SSplitActionDesc {
    float duration = 0.0f;  // seconds
    int seed = 0;
    SSplitVectorGenerator velocity;
    SSplitVectorGenerator acceleration;
    SSplitVectorGenerator angularVelocity;
    SSplitVectorGenerator angularAcceleration;
    SSplitScalarGenerator delay;
    float drag = 0.0f;
    float angularDrag = 0.0f;
};

}  // namespace Vaskel
