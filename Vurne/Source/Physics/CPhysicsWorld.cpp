#include "Physics/CPhysicsWorld.h"

#include "Physics/CPhysicsBody.h"
#include "Physics/CPhysicsJoint.h"
#include "Physics/PhysicsValues.h"

namespace Vurne::Physics {

namespace {

// The closest convex hit that is not the swept body itself.
class CSweepCallback final : public btCollisionWorld::ClosestConvexResultCallback {
public:
    CSweepCallback(const btVector3& from, const btVector3& to, const btCollisionObject* self)
        : ClosestConvexResultCallback(from, to), m_self(self)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        if (proxy->m_clientObject == m_self) return false;
        return ClosestConvexResultCallback::needsCollision(proxy);
    }

private:
    const btCollisionObject* m_self;
};

bool IsUsableMass(float mass)
{
    return IsUsable(mass) && mass >= 0.0f;
}

// Bullet's default pools hold 4,096 contact manifolds and as many collision
// algorithms, megabytes that are linked into free lists (so written) when a
// world is made: a game that makes its world at start-up paid for them before
// its first frame. The scenes here touch a few dozen at a time; past the
// pools Bullet allocates from the heap, with the same results.
btDefaultCollisionConstructionInfo SmallPools()
{
    constexpr int kPooledItems = 256;
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = kPooledItems;
    info.m_defaultMaxCollisionAlgorithmPoolSize = kPooledItems;
    return info;
}

}  // namespace

CPhysicsWorld::CPhysicsWorld()
    : m_configuration(std::make_unique<btDefaultCollisionConfiguration>(SmallPools())),
      m_dispatcher(std::make_unique<btCollisionDispatcher>(m_configuration.get())),
      m_broadphase(std::make_unique<btDbvtBroadphase>()),
      m_solver(std::make_unique<btSequentialImpulseConstraintSolver>()),
      m_dynamics(std::make_unique<btDiscreteDynamicsWorld>(m_dispatcher.get(), m_broadphase.get(),
                                                           m_solver.get(), m_configuration.get()))
{
    m_dynamics->setGravity(ToBullet(m_gravity));
}

// Bodies and joints hold the world, so none is left in it here.
CPhysicsWorld::~CPhysicsWorld() = default;

void CPhysicsWorld::Step(float seconds)
{
    if (m_active == 0 || !IsUsableSize(seconds)) return;
    // No sub-steps: exactly one step of the given length, poses not interpolated.
    m_dynamics->stepSimulation(seconds, 0, seconds);
}

void CPhysicsWorld::SetGravity(const Vector3D& gravity)
{
    if (!IsUsable(gravity)) return;
    m_gravity = gravity;
    m_dynamics->setGravity(ToBullet(gravity));
    // The simulation only updates awake bodies; sleeping ones are woken with
    // the new gravity so that none keeps falling the old way later.
    btCollisionObjectArray& objects = m_dynamics->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i)
        if (CPhysicsBody* body = CPhysicsBody::fromCollisionObject(objects[i])) body->worldGravityChanged();
}

CPhysicsBody* CPhysicsWorld::ownBody(IPhysicsBody* body)
{
    auto* own = dynamic_cast<CPhysicsBody*>(body);
    return own && own->world() == this ? own : nullptr;
}

IPhysicsBody* CPhysicsWorld::makeBody(std::unique_ptr<btCollisionShape> shape, float mass,
                                      const Vector3D& position, const Matrix4x4& rotation)
{
    const auto orientation = RotationOf(rotation);
    if (!IsUsableMass(mass) || !IsUsable(position) || !orientation) return nullptr;
    return new CPhysicsBody(this, std::move(shape), mass, btTransform(*orientation, ToBullet(position)),
                            true);
}

IPhysicsBody* CPhysicsWorld::CreatePlaneBody(const Vector3D& position, const Vector3D& normal)
{
    if (!IsUsable(position) || !IsUsable(normal) || normal.LengthSq() <= 0.0f) return nullptr;
    btVector3 unit = ToBullet(normal);
    unit.normalize();
    // The plane passes through the body's origin, which is placed at `position`.
    auto shape = std::make_unique<btStaticPlaneShape>(unit, btScalar(0));
    return new CPhysicsBody(this, std::move(shape), 0.0f,
                            btTransform(btQuaternion::getIdentity(), ToBullet(position)), false);
}

IPhysicsBody* CPhysicsWorld::CreateSphereBody(float mass, const Vector3D& position, float radius,
                                              const Matrix4x4& rotation)
{
    if (!IsUsableSize(radius)) return nullptr;
    return makeBody(std::make_unique<btSphereShape>(radius), mass, position, rotation);
}

IPhysicsBody* CPhysicsWorld::CreateBoxBody(float mass, const Vector3D& position, const Vector3D& size,
                                           const Matrix4x4& rotation)
{
    if (!IsUsableSize(size.x) || !IsUsableSize(size.y) || !IsUsableSize(size.z)) return nullptr;
    return makeBody(std::make_unique<btBoxShape>(ToBullet(size * 0.5f)), mass, position, rotation);
}

IPhysicsBody* CPhysicsWorld::CreateCylinderBody(float mass, const Vector3D& position, const float& radius,
                                                const float& height, const Matrix4x4& rotation)
{
    if (!IsUsableSize(radius) || !IsUsableSize(height)) return nullptr;
    return makeBody(std::make_unique<btCylinderShape>(btVector3(radius, height * 0.5f, radius)), mass,
                    position, rotation);
}

IPhysicsBody* CPhysicsWorld::CreateCapsuleBody(float mass, const Vector3D& position, const float& radius,
                                               const float& height, const Matrix4x4& rotation)
{
    if (!IsUsableSize(radius) || !IsUsableSize(height)) return nullptr;
    return makeBody(std::make_unique<btCapsuleShape>(radius, height), mass, position, rotation);
}

IPhysicsJoint* CPhysicsWorld::CreateJoint()
{
    return new CPhysicsJoint(this);
}

namespace {

void FillHit(SPhysicsHit* hit, const btVector3& position, const btVector3& normal,
             const btCollisionObject* object)
{
    if (!hit) return;
    hit->position = FromBullet(position);
    hit->normal = FromBullet(normal);
    hit->body = CPhysicsBody::fromCollisionObject(object);
}

}  // namespace

int CPhysicsWorld::RayTest(const Vector3D& from, const Vector3D& to, SPhysicsHit* hit, int mask)
{
    if (!IsUsable(from) || !IsUsable(to)) return 0;
    btCollisionWorld::ClosestRayResultCallback callback(ToBullet(from), ToBullet(to));
    callback.m_collisionFilterGroup = kBodyGroup;
    callback.m_collisionFilterMask = mask;
    m_dynamics->rayTest(ToBullet(from), ToBullet(to), callback);
    if (!callback.hasHit()) return 0;
    FillHit(hit, callback.m_hitPointWorld, callback.m_hitNormalWorld, callback.m_collisionObject);
    return 1;
}

int CPhysicsWorld::SweepTest(IPhysicsBody* body, const Vector3D& to, const float& allowedPenetration,
                             SPhysicsHit* hit, int mask)
{
    CPhysicsBody* swept = ownBody(body);
    if (!swept || !swept->canSweep() || !IsUsable(to) || !IsUsable(allowedPenetration)) return 0;
    const btRigidBody& rigid = swept->rigidBody();
    const btTransform start = rigid.getWorldTransform();
    const btTransform end(start.getBasis(), ToBullet(to));
    if (start.getOrigin() == end.getOrigin()) return 0;  // nothing travelled, nothing hit on the way
    CSweepCallback callback(start.getOrigin(), end.getOrigin(), &rigid);
    callback.m_collisionFilterGroup = kBodyGroup;
    callback.m_collisionFilterMask = mask;
    m_dynamics->convexSweepTest(static_cast<const btConvexShape*>(rigid.getCollisionShape()), start, end,
                                callback, allowedPenetration);
    if (!callback.hasHit()) return 0;
    FillHit(hit, callback.m_hitPointWorld, callback.m_hitNormalWorld, callback.m_hitCollisionObject);
    if (hit) {
        const btScalar travel = (end.getOrigin() - start.getOrigin()).length();
        hit->distance = static_cast<float>(travel * callback.m_closestHitFraction);
    }
    return 1;
}

}  // namespace Vurne::Physics
