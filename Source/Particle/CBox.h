#pragma once
// CBox: an axis-aligned box that keeps particles inside it. Each of its six
// faces can be on or off; a particle on or past a face that is on vanishes,
// wraps to the opposite face, bounces or only makes the face's touch sound.
#include <string>

#include "App/CObject.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

class CParticle;
struct SParticleParameter;

namespace Particle {

class CBox : public CObject {
public:
    enum EFace { kLeft, kRight, kTop, kBottom, kFront, kBack, kFaces };

    struct SFace {
        int enabled = 0;
        float coordinate = 0.0f;  // kept when the face is off: the opposite face wraps to it
        float restitution = 0.0f;
        int mode = 0;
        std::string touchSound;
    };

    explicit CBox(CParticle* owner);

    int setup(const SParticleParameter& parameter);
    int collide(Vurne::Vector3D& position, Vurne::Vector3D& previousPosition, Vurne::Vector3D& velocity,
                Vurne::Vector3D& direction);

    CParticle* owner;
    int enabled = 0;
    SFace faces[kFaces];  // left, right, top, bottom, front, back
};

}  // namespace Particle
}  // namespace Vaskel
