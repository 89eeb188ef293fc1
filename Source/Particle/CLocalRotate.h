#pragma once
// CLocalRotate: the spin of a particle about one of its own axes. The angle
// (degrees) is the integral of a velocity that starts at A and relaxes
// under a drag, accumulated in 10-frame slices from the start of the spin;
// with a period the spin profile starts again from the current angle every
// period ms.
#include <cstdint>

namespace Vaskel {

class CParticle;
struct SParticleRotationAxis;

namespace Particle {

class CLocalRotate {
public:
    virtual ~CLocalRotate() = default;

    // Fills the spin from its record block; type 0 enables it, any other
    // type leaves it disabled at angle 0.
    void setup(CParticle& system, const SParticleRotationAxis& record, float life);
    void update(float step);
    // The time to the next restart of the profile, or 0 without a period.
    float timeToPeriod() const;

    int32_t enabled = 0;
    float angle = 0.0f;
    float velocity = 0.0f;
    float acceleration = 0.0f;
    float k = 1.0f;
    float addResist = 0.0f;
    float spawnAngle = 0.0f;
    float spawnVelocity = 0.0f;
    float spawnAcceleration = 0.0f;
    float spawnK = 1.0f;
    float elapsed = 0.0f;
    float period = 0.0f;
    float baseAngle = 0.0f;
    uint32_t sliceCount = 0;
};

}  // namespace Particle
}  // namespace Vaskel
