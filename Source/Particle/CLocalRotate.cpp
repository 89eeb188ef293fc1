/*
 * Integrates the spin about one axis of a particle into an angle. setup resets the object and
 * picks the spin values; update advances the clock, works out the angle from baseAngle and starts
 * the profile again when the period is used up.
 */
#include "Particle/CLocalRotate.h"

#include "Particle/CParticle.h"
#include "Particle/ParticleMotion.h"
#include "Particle/ParticlePicks.h"

namespace Vaskel::Particle {

void CLocalRotate::setup(CParticle& system, const SParticleRotationAxis& record, float life)
{
    *this = CLocalRotate();
    // Comes after the reset, so an object that is set up again keeps nothing of its earlier spin.
    if (record.type != 0) return;
    enabled = 1;
    angle = pickRanged(system, record.angle);
    velocity = pickRanged(system, record.velocity);
    acceleration = pickRanged(system, record.acceleration);
    k = pickResistFactor(system, record.resist);
    addResist = record.resist.add_resist;
    spawnAngle = angle;
    spawnVelocity = velocity;
    spawnAcceleration = acceleration;
    spawnK = k;
    period = pickCycle(system, record.frame, life);
    baseAngle = angle;
}

void CLocalRotate::update(float step)
{
    if (!enabled) return;
    elapsed += step;
    accumulateSlices(elapsed * kFramesPerMs, sliceCount, baseAngle, angle, [this](float s0, float s1) {
        return integrateSpin(acceleration, k, addResist, velocity, s0, s1);
    });
    if (hasPeriod(period) && period - elapsed < kTinyTime) {
        // Clock, base and slice count change together: the next slices count from 0 and build on
        // the angle reached.
        elapsed = 0.0f;
        baseAngle = angle;
        sliceCount = 0;
    }
}

float CLocalRotate::timeToPeriod() const
{
    return enabled && hasPeriod(period) ? period - elapsed : 0.0f;
}

}  // namespace Vaskel::Particle
