#pragma once
// CScale: the size behaviour of a particle: its start size, picked at each
// spawn from the definition's sprite.size block, and the current size that
// the particle draws with.
#include "Vurne/Vector2D.h"

namespace Vaskel {

class CParticle;
struct SParticleParameter;

namespace Particle {

class CScale {
public:
    // Picks the start size (y before x); textureSize multiplies it when the
    // start is relative to the texture (exe_type 0).
    void setup(CParticle& system, const Vurne::Vector2D& textureSize);
    void update(float step);

    Vurne::Vector2D size{1.0f, 1.0f};
    Vurne::Vector2D start{1.0f, 1.0f};
};

}  // namespace Particle
}  // namespace Vaskel
