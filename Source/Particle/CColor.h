#pragma once
// CColor: the colour behaviour of a particle. Its colour (0..1) moves from
// a start through an optional middle to an end over its cycle and repeats
// every cycle (without a cycle it keeps the start colour); the system's
// colour and alpha multiply it.
#include "Particle/ParticleMotion.h"
#include "Vurne/Vector3D.h"
#include "Vurne/Vector4D.h"

namespace Vaskel {

class CParticle;

namespace Particle {

class CColor {
public:
    CColor();
    virtual ~CColor() = default;

    // Picks the stages from the definition's sprite.color block.
    void setup(CParticle& system, float life);
    void update(const Vurne::Vector3D& systemColour, float step, float systemAlpha);

    Vurne::Vector4D colour{1.0f, 1.0f, 1.0f, 1.0f};
    SStagedValue<Vurne::Vector4D> staged;
    float elapsed = 0.0f;
    float duration = 0.0f;
};

}  // namespace Particle
}  // namespace Vaskel
