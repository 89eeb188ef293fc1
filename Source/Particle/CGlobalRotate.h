#pragma once
// CGlobalRotate: the turn of a particle around its spawn point. Each axis
// has a radius (staged over the particle's life) and a turn angle that
// spins like a CLocalRotate; an axis whose radius is zero does not turn.
// The offset it adds to the particle is orbitOffset().
#include <cstdint>

#include "Particle/ParticleMotion.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

class CParticle;

namespace Particle {

class CGlobalRotate {
public:
    virtual ~CGlobalRotate() = default;

    // index and count place the particle among its system's particles
    // (uniform first angles).
    void setup(CParticle& system, float life, int index, int count);
    void update(float step);
    // The time to the next restart of an axis' profile, or 0 without one.
    float timeToPeriod(int axis) const;
    // (0, r.x, 0) turned about x, (0, 0, r.y) about y and (r.x, 0, 0) about
    // z by the current angles, summed.
    Vurne::Vector3D orbitOffset() const;

    Vurne::Vector3D radius;
    SStagedValue<Vurne::Vector3D> staged;  // start, middle and end radius
    int32_t useEnd = 0;
    float radiusElapsed = 0.0f;
    float radiusDuration = 0.0f;
    Vurne::Vector3D angles;
    Vurne::Vector3D spawnAngles;
    Vurne::Vector3D velocity;
    Vurne::Vector3D acceleration;
    Vurne::Vector3D k{1.0f, 1.0f, 1.0f};
    Vurne::Vector3D addResist;
    Vurne::Vector3D spawnVelocity;
    Vurne::Vector3D spawnAcceleration;
    Vurne::Vector3D spawnK{1.0f, 1.0f, 1.0f};
    float period[3] = {};
    float elapsed[3] = {};
    float baseAngle[3] = {};
    uint32_t sliceCount[3] = {};
    // Values the turn keeps but its update does not use; saved states carry
    // them all the same. The first vector holds the spawn's A per axis.
    Vurne::Vector3D spareVectors[4];
    uint32_t spareValues[4] = {};

private:
    void setupRadius(CParticle& system);
    void setupFirstAngles(CParticle& system, int index, int count);
};

}  // namespace Particle
}  // namespace Vaskel
