#pragma once
// CScale: the size behaviour of a particle. The size moves from a start
// through an optional middle to an end over its cycle (a frame span of the
// definition or the particle's life) and repeats every cycle; without a
// cycle it keeps the start size.
#include "Particle/ParticleMotion.h"
#include "Vurne/Vector2D.h"

namespace Vaskel {

class CParticle;
struct SParticleParameter;

namespace Particle {

class CScale {
public:
    CScale();
    virtual ~CScale() = default;

    // Picks the stages from the definition's sprite.size block (y before x
    // in each). textureSize multiplies the start when it is relative to the
    // texture (exe_type 0).
    void setup(CParticle& system, const Vurne::Vector2D& textureSize, float life);
    void update(float step);

    Vurne::Vector2D size{1.0f, 1.0f};
    SStagedValue<Vurne::Vector2D> staged;
    float elapsed = 0.0f;
    float duration = 0.0f;
};

}  // namespace Particle
}  // namespace Vaskel
