#pragma once
// SSplitMotion: how one group of pieces moves in one stage, in closed form
// from its delay on: position P, velocity U, acceleration A, rotation R,
// angular velocity W and angular acceleration B, with a linear drag k and an
// angular drag k2 (rates per second; 0 or less means none). Times in seconds.
#include "Vurne/Vector3D.h"

namespace Vaskel {

struct SSplitMotion {
    Vurne::Vector3D position{0.0f, 0.0f, 0.0f};
    Vurne::Vector3D velocity{0.0f, 0.0f, 0.0f};
    Vurne::Vector3D acceleration{0.0f, 0.0f, 0.0f};
    Vurne::Vector3D rotation{0.0f, 0.0f, 0.0f};
    Vurne::Vector3D angularVelocity{0.0f, 0.0f, 0.0f};
    Vurne::Vector3D angularAcceleration{0.0f, 0.0f, 0.0f};
    float delay = 0.0f;
    float drag = 0.0f;
    float angularDrag = 0.0f;

    // Where the group is t seconds after its delay, and how fast it goes.
    Vurne::Vector3D positionAt(float t) const;
    Vurne::Vector3D velocityAt(float t) const;
    Vurne::Vector3D rotationAt(float t) const;
    Vurne::Vector3D angularVelocityAt(float t) const;
};

}  // namespace Vaskel
