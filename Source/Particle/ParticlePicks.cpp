/*
 * Turns the ranged, reversible and resistance values of a particle record into plain numbers,
 * drawing a random pick where the record's use_random flag asks for one.
 */
#include "Particle/ParticlePicks.h"

#include "Particle/CParticle.h"

namespace Vaskel::Particle {

float pickRanged(CParticle& system, const SParticleRangedFloat& value)
{
    return value.use_random ? system.pickFloat(value.value, value.random_range) : value.value;
}

float pickSigned(CParticle& system, const SParticleReversibleFloat& value)
{
    float picked = value.use_random ? system.pickFloat(value.value, value.random_range) : value.value;
    // The coin is tossed only for reversible values, so switching the flag also shifts the draws
    // that come after it.
    if (value.is_reverse_value && system.coin()) picked = -picked;
    return picked;
}

Vurne::Vector3D pickSigned(CParticle& system, const SParticleXyz<SParticleReversibleFloat>& value)
{
    const float x = pickSigned(system, value.x);
    const float y = pickSigned(system, value.y);
    const float z = pickSigned(system, value.z);
    return {x, y, z};
}

float pickResistFactor(CParticle& system, const SParticleResist& resist)
{
    // random_range is already a factor, not a resistance: value 0.1 with random_range 0.5 picks
    // between 0.9 and 0.5.
    const float k = 1.0f - resist.value;
    return resist.use_random ? system.pickFloat(k, resist.random_range) : k;
}

float pickCycle(CParticle& system, const SParticleFrameSpan& span, float life)
{
    float cycle = life;
    if (span.use_frame) {
        const auto time = static_cast<float>(span.time);
        cycle = span.use_random ? system.pickFloat(time, static_cast<float>(span.random_range)) : time;
    }
    return cycle;
}

}  // namespace Vaskel::Particle
