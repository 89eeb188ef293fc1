#pragma once
// CColor: the colour behaviour of a particle: its start colour (0..1),
// picked at each spawn from the definition's sprite.color block, and the
// current colour it draws with: the start colour times the system's colour
// and alpha.
#include "Vurne/Vector3D.h"
#include "Vurne/Vector4D.h"

namespace Vaskel {

class CParticle;

namespace Particle {

class CColor {
public:
    void setup(CParticle& system);
    void update(const Vurne::Vector3D& systemColour, float step, float systemAlpha);

    Vurne::Vector4D colour{1.0f, 1.0f, 1.0f, 1.0f};
    Vurne::Vector4D start{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace Particle
}  // namespace Vaskel
