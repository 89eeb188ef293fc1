/*
 * Wraps one Bullet world behind the plugin's interface. The body creators check their arguments
 * and give null for an unusable one; those that take a size and a rotation hand their shape to
 * makeBody, which makes the body. RayTest and SweepTest query the same world that Step advances,
 * and Step does nothing while the active flag is 0.
 */
#pragma once
// CPhysicsWorld: a discrete dynamics world with its collision set-up. Bodies
// and joints hold a reference to it, so the simulation objects they live in
// outlast them.
#include <btBulletDynamicsCommon.h>

#include <memory>

#include "Vurne/IPhysicsWorld.h"

namespace Vurne::Physics {

class CPhysicsBody;

class CPhysicsWorld final : public TRefCounted<IPhysicsWorld> {
public:
    CPhysicsWorld();
    ~CPhysicsWorld() override;

    void SetParameter(const float& value) override { m_parameter = value; }
    void Step(float seconds) override;

    void SetGravity(const Vector3D& gravity) override;
    // The pointer leads to the member itself, so a later SetGravity shows through it.
    const Vector3D* GetGravity() override { return &m_gravity; }
    void SetActive(const int& active) override { m_active = active; }
    int IsActive() override { return m_active; }

    IPhysicsBody* CreatePlaneBody(const Vector3D& position, const Vector3D& normal) override;
    IPhysicsBody* CreateSphereBody(float mass, const Vector3D& position, float radius,
                                   const Matrix4x4& rotation) override;
    IPhysicsBody* CreateBoxBody(float mass, const Vector3D& position, const Vector3D& size,
                                const Matrix4x4& rotation) override;
    IPhysicsBody* CreateCylinderBody(float mass, const Vector3D& position, const float& radius,
                                     const float& height, const Matrix4x4& rotation) override;
    IPhysicsBody* CreateCapsuleBody(float mass, const Vector3D& position, const float& radius,
                                    const float& height, const Matrix4x4& rotation) override;
    IPhysicsJoint* CreateJoint() override;

    // Both queries return 1 on a hit and 0 on a miss or a refused argument; hit may be null. Only
    // SweepTest fills in hit->distance.
    int RayTest(const Vector3D& from, const Vector3D& to, SPhysicsHit* hit, int mask) override;
    int SweepTest(IPhysicsBody* body, const Vector3D& to, const float& allowedPenetration, SPhysicsHit* hit,
                  int mask) override;

    btDiscreteDynamicsWorld& dynamics() { return *m_dynamics; }
    // The body of this world behind an interface pointer, or null.
    CPhysicsBody* ownBody(IPhysicsBody* body);

private:
    // Takes over the shape, which is freed with its unique_ptr when null is returned. A mass of 0
    // is accepted, a negative one refused.
    IPhysicsBody* makeBody(std::unique_ptr<btCollisionShape> shape, float mass, const Vector3D& position,
                           const Matrix4x4& rotation);

    // m_dynamics is built on raw pointers to the four objects declared before it. Members are
    // destroyed in reverse order, so it must stay the last of the five.
    std::unique_ptr<btDefaultCollisionConfiguration> m_configuration;
    std::unique_ptr<btCollisionDispatcher> m_dispatcher;
    std::unique_ptr<btDbvtBroadphase> m_broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> m_solver;
    std::unique_ptr<btDiscreteDynamicsWorld> m_dynamics;
    Vector3D m_gravity{0.0f, -9.8f, 0.0f};
    int m_active = 1;
    float m_parameter = 0.0f;
};

}  // namespace Vurne::Physics
