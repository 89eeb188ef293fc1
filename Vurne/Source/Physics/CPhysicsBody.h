#pragma once
// CPhysicsBody: one rigid body, in its world from creation until its last
// reference goes. It remembers the mass it was made with and the switches,
// from which it derives how the simulation treats it (moving, static or
// kinematic).
#include <btBulletDynamicsCommon.h>

#include <memory>

#include "Vurne/IPhysicsBody.h"

namespace Vurne::Physics {

class CPhysicsWorld;

class CPhysicsBody final : public TRefCounted<IPhysicsBody> {
public:
    // `sweepable` is false for shapes that cannot be swept (planes).
    CPhysicsBody(CPhysicsWorld* world, std::unique_ptr<btCollisionShape> shape, float mass,
                 const btTransform& pose, bool sweepable);
    ~CPhysicsBody() override;

    void SetFriction(float value) override;
    float GetFriction() override;
    void SetRestitution(float value) override;
    float GetRestitution() override;
    void SetLinearDamping(float value) override;
    float GetLinearDamping() override;
    void SetAngularDamping(float value) override;
    float GetAngularDamping() override;

    void SetLinearVelocity(const Vector3D& velocity) override;
    void SetAngularVelocity(const Vector3D& velocity) override;
    const Vector3D* GetLinearVelocity(Vector3D* out) override;
    const Vector3D* GetAngularVelocity(Vector3D* out) override;

    void SetPosition(const Vector3D& position) override;
    void SetRotation(const Matrix4x4& rotation) override;
    void SetTransform(const Matrix4x4& transform) override;
    void GetPosition(Vector3D* out) override;
    void GetRotation(Matrix4x4* out) override;

    void SetGravityEnabled(int enabled) override;
    int IsGravityEnabled() override { return m_gravityEnabled ? 1 : 0; }
    void SetDynamicsEnabled(int enabled) override;
    void SetCollisionEnabled(int enabled) override;
    void SetControllerEnabled(int enabled) override;

    void SetLinearFactor(const Vector3D& factor) override;
    void SetAngularFactor(const Vector3D& factor) override;

    float GetMass() override { return m_mass; }
    int GetStateFlags() override { return m_body->getActivationState(); }
    void Reset() override;

    void SetUserPointer(void* pointer) override { m_userPointer = pointer; }
    void* GetUserPointer() override { return m_userPointer; }

    CPhysicsWorld* world() const { return m_world; }
    btRigidBody& rigidBody() { return *m_body; }
    bool canSweep() const { return m_sweepable; }
    // Called by the world after its gravity changed.
    void worldGravityChanged();
    // The body behind a simulation object, or null for objects that are not
    // bodies of a world (the fixed anchor of one-body joints).
    static CPhysicsBody* fromCollisionObject(const btCollisionObject* object);

private:
    bool isMoving() const;
    void applyMotionMode();
    void applyGravity();
    void placed(const btTransform& pose);

    CPhysicsWorld* m_world;
    std::unique_ptr<btCollisionShape> m_shape;
    std::unique_ptr<btRigidBody> m_body;
    float m_mass;
    bool m_sweepable;
    bool m_gravityEnabled = true;
    bool m_dynamicsEnabled = true;
    bool m_controllerEnabled = false;
    void* m_userPointer = nullptr;
    Vector3D m_linearVelocity;
    Vector3D m_angularVelocity;
};

}  // namespace Vurne::Physics
