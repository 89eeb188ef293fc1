#pragma once
// CGround: a floor at a height that particles cannot pass below. A particle
// at or below it vanishes, bounces (its vertical velocity reflected and
// damped by the restitution) or only makes its touch sound.
#include <string>

#include "App/CObject.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

class CParticle;
struct SParticleParameter;

namespace Particle {

class CGround : public CObject {
public:
    explicit CGround(CParticle* owner);

    int setup(const SParticleParameter& parameter);
    int collide(Vurne::Vector3D& position, Vurne::Vector3D& previousPosition, Vurne::Vector3D& velocity,
                Vurne::Vector3D& direction);

    CParticle* owner;
    int enabled = 0;
    float height = 0.0f;
    float restitution = 0.0f;
    int mode = 0;
    std::string touchSound;
};

}  // namespace Particle
}  // namespace Vaskel
