#pragma once
// SParticleTrailPoint: one recorded point of a particle's trail: when
// (ms of the particle's age), where, how wide (the particle's width as a
// vector in the system's space) and in what colour (r, g, b, a in 0..1).
#include "Vurne/Vector3D.h"
#include "Vurne/Vector4D.h"

namespace Vaskel {

struct SParticleTrailPoint {
    float time = 0.0f;
    Vurne::Vector3D position;
    Vurne::Vector4D width;
    Vurne::Vector4D colour;
};

}  // namespace Vaskel
