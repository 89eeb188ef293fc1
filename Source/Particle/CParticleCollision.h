#pragma once
// CParticleCollision: the colliders of one particle system, a ground, a box
// and a sphere, made from the "move" part of its definition. The particle
// objects run it on their motion after every motion sub-step. Colliders
// keep no per-particle state.
#include "App/CObject.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

class CParticle;

namespace Particle {

class CBox;
class CGround;
class CSphere;

class CParticleCollision : public CObject {
public:
    explicit CParticleCollision(CParticle* owner);
    ~CParticleCollision() override;

    // (Re)makes the three colliders from the owner's definition; 0.
    int setup();
    // The ground, else the box, else the sphere: the TouchMode that acted
    // (1 vanish, 2 bounce, 3 wrap) or 0.
    int collide(Vurne::Vector3D& position, Vurne::Vector3D& previousPosition, Vurne::Vector3D& velocity,
                Vurne::Vector3D& direction);

    int isEnabled() const { return m_enabled; }
    CGround* ground() const { return m_ground; }
    CBox* box() const { return m_box; }
    CSphere* sphere() const { return m_sphere; }

private:
    void releaseColliders();

    CParticle* m_owner;
    int m_enabled = 0;
    CGround* m_ground = nullptr;
    CBox* m_box = nullptr;
    CSphere* m_sphere = nullptr;
};

}  // namespace Particle
}  // namespace Vaskel
