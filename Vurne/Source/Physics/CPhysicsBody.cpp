/*
 * Wraps one Bullet rigid body and keeps it in its world from construction to destruction. The mass
 * and the dynamics and controller switches decide whether it moves, stands still or is kinematic;
 * isMoving holds the test, and applyMotionMode files the body anew when a switch changes. The
 * other setters write straight to Bullet, ignore values that fail the usability check, and wake a
 * moving body where a sleeping one would miss the change. The body holds a reference on the world,
 * which must last until the body has been taken out.
 */
#include "Physics/CPhysicsBody.h"

#include "Physics/CPhysicsWorld.h"
#include "Physics/PhysicsValues.h"

namespace Vurne::Physics {

CPhysicsBody::CPhysicsBody(CPhysicsWorld* world, std::unique_ptr<btCollisionShape> shape, float mass,
                           const btTransform& pose, bool sweepable)
    : m_world(world), m_shape(std::move(shape)), m_mass(mass), m_sweepable(sweepable)
{
    m_world->AddRef();
    // Built with mass 0 and no motion state. The pose therefore lives in the Bullet body alone,
    // and applyMotionMode sets the real mass and adds the body to the world.
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, m_shape.get());
    info.m_startWorldTransform = pose;
    m_body = std::make_unique<btRigidBody>(info);
    // The way back for fromCollisionObject. It is separate from m_userPointer, which callers set
    // for themselves.
    m_body->setUserPointer(this);
    applyMotionMode();
}

CPhysicsBody::~CPhysicsBody()
{
    // The order matters: the world lets go of the body, the body goes before the shape it points
    // to, and the world is released last because this may be its final reference.
    m_world->dynamics().removeRigidBody(m_body.get());
    m_body.reset();
    m_shape.reset();
    m_world->Release();
}

CPhysicsBody* CPhysicsBody::fromCollisionObject(const btCollisionObject* object)
{
    return object ? static_cast<CPhysicsBody*>(object->getUserPointer()) : nullptr;
}

// A body of mass 5 under a controller does not count as moving, but m_mass keeps the 5, so
// switching the controller off restores it.
bool CPhysicsBody::isMoving() const
{
    return m_dynamicsEnabled && !m_controllerEnabled && m_mass > 0.0f;
}

// Takes the body out of the world, sets its mass, flags and activation for
// the current switches, and puts it back, so that the world files it anew
// among moving or static bodies.
void CPhysicsBody::applyMotionMode()
{
    btDiscreteDynamicsWorld& dynamics = m_world->dynamics();
    // The constructor's call arrives before the body is in the world, hence the check.
    if (m_body->isInWorld()) dynamics.removeRigidBody(m_body.get());

    btVector3 inertia(0, 0, 0);
    if (isMoving()) m_shape->calculateLocalInertia(m_mass, inertia);
    m_body->setMassProps(isMoving() ? m_mass : 0.0f, inertia);  // mass 0 marks the body static
    m_body->updateInertiaTensor();

    // Read after setMassProps, which sets the static flag for mass 0. A controlled body has to
    // lose that flag again to be kinematic instead.
    int flags = m_body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (m_controllerEnabled)
        flags = (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
    m_body->setCollisionFlags(flags);

    // Clears the old motion, which would otherwise return when the body starts moving again.
    if (!isMoving()) {
        m_body->setLinearVelocity(btVector3(0, 0, 0));
        m_body->setAngularVelocity(btVector3(0, 0, 0));
    }
    // A controlled body must not fall asleep, as it is moved from outside. Forcing is needed
    // because the plain setter refuses to leave DISABLE_DEACTIVATION, so a body coming back from
    // the controller would keep it.
    if (m_controllerEnabled)
        m_body->forceActivationState(DISABLE_DEACTIVATION);
    else if (isMoving())
        m_body->forceActivationState(ACTIVE_TAG);
    m_body->setDeactivationTime(0);

    dynamics.addRigidBody(m_body.get(), kBodyGroup, kBodyMask);
    // Comes last because adding a body can make Bullet assign the world's gravity to it.
    applyGravity();
}

// Bullet turns the acceleration into a force using the current mass, so this must follow any mass
// change. The flag keeps the world from handing its gravity to a body that has it switched off.
void CPhysicsBody::applyGravity()
{
    int flags = m_body->getFlags();
    if (m_gravityEnabled) {
        m_body->setFlags(flags & ~BT_DISABLE_WORLD_GRAVITY);
        m_body->setGravity(ToBullet(*m_world->GetGravity()));
    } else {
        m_body->setFlags(flags | BT_DISABLE_WORLD_GRAVITY);
        m_body->setGravity(btVector3(0, 0, 0));
    }
}

void CPhysicsBody::worldGravityChanged()
{
    applyGravity();
    // A sleeping body would not react to the new gravity until something else woke it.
    if (isMoving()) m_body->activate(true);
}

void CPhysicsBody::SetFriction(float value)
{
    if (IsUsable(value)) m_body->setFriction(value);
}

float CPhysicsBody::GetFriction()
{
    return static_cast<float>(m_body->getFriction());
}

void CPhysicsBody::SetRestitution(float value)
{
    if (IsUsable(value)) m_body->setRestitution(value);
}

float CPhysicsBody::GetRestitution()
{
    return static_cast<float>(m_body->getRestitution());
}

void CPhysicsBody::SetLinearDamping(float value)
{
    // Bullet sets both dampings together, so the angular one is passed back unchanged. It also
    // clamps to 0..1: 1.5 reads back as 1.
    if (IsUsable(value)) m_body->setDamping(value, m_body->getAngularDamping());
}

float CPhysicsBody::GetLinearDamping()
{
    return static_cast<float>(m_body->getLinearDamping());
}

void CPhysicsBody::SetAngularDamping(float value)
{
    if (IsUsable(value)) m_body->setDamping(m_body->getLinearDamping(), value);
}

float CPhysicsBody::GetAngularDamping()
{
    return static_cast<float>(m_body->getAngularDamping());
}

// Ignored unless the body is moving, and not remembered: a velocity given to a static body is lost
// when it starts to move later.
void CPhysicsBody::SetLinearVelocity(const Vector3D& velocity)
{
    if (!IsUsable(velocity) || !isMoving()) return;
    m_body->setLinearVelocity(ToBullet(velocity));
    m_body->activate(true);
}

void CPhysicsBody::SetAngularVelocity(const Vector3D& velocity)
{
    if (!IsUsable(velocity) || !isMoving()) return;
    m_body->setAngularVelocity(ToBullet(velocity));
    m_body->activate(true);
}

// The returned pointer leads to a member that is refreshed by the next call, not to a live value;
// pass `out` to keep a copy.
const Vector3D* CPhysicsBody::GetLinearVelocity(Vector3D* out)
{
    m_linearVelocity = FromBullet(m_body->getLinearVelocity());
    if (out) *out = m_linearVelocity;
    return &m_linearVelocity;
}

const Vector3D* CPhysicsBody::GetAngularVelocity(Vector3D* out)
{
    m_angularVelocity = FromBullet(m_body->getAngularVelocity());
    if (out) *out = m_angularVelocity;
    return &m_angularVelocity;
}

// A moving or static body jumps to the pose. A kinematic body keeps its last
// pose as the start of the move, so the step derives the velocity that pushes
// what it meets.
void CPhysicsBody::placed(const btTransform& pose)
{
    m_body->setWorldTransform(pose);
    if (!m_controllerEnabled) m_body->setInterpolationWorldTransform(pose);
    // Updates the bounds at once, so collision queries made before the next step find the body in
    // its new place.
    m_world->dynamics().updateSingleAabb(m_body.get());
    if (isMoving()) m_body->activate(true);
}

void CPhysicsBody::SetPosition(const Vector3D& position)
{
    if (!IsUsable(position)) return;
    btTransform pose = m_body->getWorldTransform();
    pose.setOrigin(ToBullet(position));
    placed(pose);
}

// Replaces the orientation and keeps the position; a matrix that yields no rotation changes
// nothing.
void CPhysicsBody::SetRotation(const Matrix4x4& rotation)
{
    const auto orientation = RotationOf(rotation);
    if (!orientation) return;
    btTransform pose = m_body->getWorldTransform();
    pose.setRotation(*orientation);
    placed(pose);
}

void CPhysicsBody::SetTransform(const Matrix4x4& transform)
{
    if (const auto pose = TransformOf(transform)) placed(*pose);
}

void CPhysicsBody::GetPosition(Vector3D* out)
{
    if (out) *out = FromBullet(m_body->getWorldTransform().getOrigin());
}

void CPhysicsBody::GetRotation(Matrix4x4* out)
{
    // The transform is built from the basis alone, so its origin is zero.
    if (out) *out = MatrixOf(btTransform(m_body->getWorldTransform().getBasis()));
}

void CPhysicsBody::SetGravityEnabled(int enabled)
{
    m_gravityEnabled = enabled != 0;
    applyGravity();
    if (isMoving()) m_body->activate(true);
}

// Remembered even while the controller has precedence, and takes effect once that is switched off.
void CPhysicsBody::SetDynamicsEnabled(int enabled)
{
    m_dynamicsEnabled = enabled != 0;
    applyMotionMode();
}

void CPhysicsBody::SetControllerEnabled(int enabled)
{
    m_controllerEnabled = enabled != 0;
    applyMotionMode();
}

void CPhysicsBody::SetCollisionEnabled(int enabled)
{
    const int flags = m_body->getCollisionFlags();
    // Contacts are still detected but no longer push. applyMotionMode leaves this bit as it is.
    m_body->setCollisionFlags(enabled != 0 ? flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE
                                           : flags | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (isMoving()) m_body->activate(true);
}

// Scales the effect of forces per axis: (1, 0, 1) stops them from moving the body along y.
void CPhysicsBody::SetLinearFactor(const Vector3D& factor)
{
    if (IsUsable(factor)) m_body->setLinearFactor(ToBullet(factor));
}

void CPhysicsBody::SetAngularFactor(const Vector3D& factor)
{
    if (IsUsable(factor)) m_body->setAngularFactor(ToBullet(factor));
}

// Stops the body where it is; pose, mass and switches stay.
void CPhysicsBody::Reset()
{
    m_body->clearForces();
    m_body->setLinearVelocity(btVector3(0, 0, 0));
    m_body->setAngularVelocity(btVector3(0, 0, 0));
    if (isMoving()) m_body->activate(true);
}

}  // namespace Vurne::Physics
