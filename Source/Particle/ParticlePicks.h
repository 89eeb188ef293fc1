#pragma once
// The set-up rules that every particle behaviour fills its values with.
// Each draw comes from the system's random generator, so the order of the
// calls is the order of the draws.
#include "Particle/SParticleParameter.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

class CParticle;

namespace Particle {

// The value, or with use_random a pick between it and its random_range
// (the other end of the interval, not a spread).
float pickRanged(CParticle& system, const SParticleRangedFloat& value);
// pickRanged, then with is_reverse_value the sign flips on a coin.
float pickSigned(CParticle& system, const SParticleReversibleFloat& value);
// x, y, z of pickSigned, in that order.
Vurne::Vector3D pickSigned(CParticle& system, const SParticleXyz<SParticleReversibleFloat>& value);
// k = 1 - resist, or with use_random a pick between that and random_range.
float pickResistFactor(CParticle& system, const SParticleResist& resist);
// The cycle of a behaviour: the frame span (picked) with use_frame, else
// the particle's life.
float pickCycle(CParticle& system, const SParticleFrameSpan& span, float life);

}  // namespace Particle
}  // namespace Vaskel
