/*
 * Passes a particle's motion to a ground, a box and a sphere in that order and stops at the first
 * that reports a touch. Until a first setup succeeds the enabled flag is 0, so collide returns
 * before it follows a null collider.
 */
#include "Particle/CParticleCollision.h"

#include "Particle/CBox.h"
#include "Particle/CGround.h"
#include "Particle/CParticle.h"
#include "Particle/CSphere.h"

namespace Vaskel::Particle {

CParticleCollision::CParticleCollision(CParticle* owner) : m_owner(owner) {}

CParticleCollision::~CParticleCollision()
{
    releaseColliders();
}

void CParticleCollision::releaseColliders()
{
    if (m_ground) m_ground->release();
    if (m_box) m_box->release();
    if (m_sphere) m_sphere->release();
    // Cleared so that a second call, from setup or the destructor, releases nothing twice.
    m_ground = nullptr;
    m_box = nullptr;
    m_sphere = nullptr;
}

int CParticleCollision::setup()
{
    releaseColliders();
    m_ground = new CGround(m_owner);
    m_box = new CBox(m_owner);
    m_sphere = new CSphere(m_owner);
    const SParticleParameter& p = m_owner->parameter();
    // The chain stops at the first failure and leaves later colliders without setup; the next
    // setup or the destructor still releases all three.
    if (m_ground->setup(p) < 0 || m_box->setup(p) < 0 || m_sphere->setup(p) < 0) return -1;
    m_enabled = m_ground->enabled || m_box->enabled || m_sphere->enabled ? 1 : 0;
    return 0;
}

int CParticleCollision::collide(Vurne::Vector3D& position, Vurne::Vector3D& previousPosition,
                                Vurne::Vector3D& velocity, Vurne::Vector3D& direction)
{
    if (!m_enabled) return 0;
    if (const int result = m_ground->collide(position, previousPosition, velocity, direction)) return result;
    if (const int result = m_box->collide(position, previousPosition, velocity, direction)) return result;
    return m_sphere->collide(position, previousPosition, velocity, direction);
}

}  // namespace Vaskel::Particle
