#pragma once
// CMove: the motion of a particle from its emission point. The position is
// the emission point plus the integral of a velocity that starts at A and
// relaxes under a drag (per axis), plus the attraction along the motion's
// direction, minus the fall under gravity. Integrals accumulate in 10-frame
// slices from the start of the motion, so the path does not depend on how
// the time was split into steps. A bounce or a wrap restarts the motion from
// where the particle is, with the velocity it had.
#include <cstdint>

#include "Particle/ParticleMotion.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

class CParticle;

namespace Particle {

class CMove {
public:
    virtual ~CMove() = default;

    // The velocity, attraction, gravity, acceleration and drag (the first
    // part of the motion's set-up).
    void setup(CParticle& system, float life);
    // The direction of the attraction, picked after the colour; position is
    // where the emitter placed the particle.
    void setupDirection(CParticle& system, int index, int count);
    void update(float step);
    // Starts the integrals again from the current position and velocity.
    void restart();
    // The emitter's point: start, current, previous and base positions.
    void placeAt(const Vurne::Vector3D& point);

    Vurne::Vector3D position;
    Vurne::Vector3D startPosition;
    Vurne::Vector3D previousPosition;
    Vurne::Vector3D velocity;
    Vurne::Vector3D acceleration;
    Vurne::Vector3D k{1.0f, 1.0f, 1.0f};
    Vurne::Vector3D addResist;
    float gravity = 0.0f;
    float gravityFactor = 0.0f;
    float restartGravity = 0.0f;  // gravity as of the last (re)start
    Vurne::Vector3D direction;
    SStagedValue<Vurne::Vector3D> attraction;
    float power = 0.0f;
    float elapsed = 0.0f;
    float duration = 0.0f;
    uint32_t sliceCount = 0;
    Vurne::Vector3D basePosition;
    Vurne::Vector3D currentVelocity;
    // Kept but unused by the update; saved states carry them all the same.
    float spareValue = 1.0f;
    Vurne::Vector3D spareVector;

private:
    Vurne::Vector3D sliceIntegral(const Vurne::Vector3D& k, float d, float s0, float s1) const;
    Vurne::Vector3D circleDirection(CParticle& system, int index, int count) const;
    Vurne::Vector3D sphereDirection(CParticle& system, int index, int count) const;
};

}  // namespace Particle
}  // namespace Vaskel
