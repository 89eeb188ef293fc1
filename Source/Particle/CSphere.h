#pragma once
// CSphere: a sphere around the motion's origin that keeps particles inside
// it. A particle on or beyond its surface vanishes, bounces back inside
// from the surface, wraps to the opposite point of the surface or only
// makes the touch sound.
#include <string>

#include "App/CObject.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

class CParticle;
struct SParticleParameter;

namespace Particle {

class CSphere : public CObject {
public:
    explicit CSphere(CParticle* owner);

    int setup(const SParticleParameter& parameter);
    int collide(Vurne::Vector3D& position, Vurne::Vector3D& previousPosition, Vurne::Vector3D& velocity,
                Vurne::Vector3D& direction);

    CParticle* owner;
    int enabled = 0;
    float radius = 0.0f;
    float restitution = 0.0f;
    int mode = 0;
    std::string touchSound;
};

}  // namespace Particle
}  // namespace Vaskel
