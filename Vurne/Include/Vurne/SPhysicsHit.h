#pragma once
// SPhysicsHit: what a ray or sweep test of a physics world found.
#include "Vurne/Vector3D.h"

namespace Vurne {

class IPhysicsBody;

struct SPhysicsHit {
    Vector3D reserved;             // not filled
    Vector3D position;             // hit point in world space
    Vector3D normal;               // surface normal at the hit
    IPhysicsBody* body = nullptr;  // the body hit; no reference taken
    float distance = 0.0f;         // sweeps only: distance travelled to the hit
};

}  // namespace Vurne
