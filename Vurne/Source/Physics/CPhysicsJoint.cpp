/*
 * Ties a body to a second one, or to a fixed point of the world, with a Bullet constraint that is
 * either a ball joint or a six-axis spring joint. The SetUp methods check their input, work out
 * the frames local to each body and hand a new constraint to connect, which replaces the old one.
 * ERP, CFM and the breaking threshold are stored here and passed on to each new constraint; limits
 * and springs live in the constraint alone, so they must be set again after each SetUp. The joint
 * holds references on its world and its bodies.
 */
#include "Physics/CPhysicsJoint.h"

#include <cmath>

#include "Physics/CPhysicsBody.h"
#include "Physics/CPhysicsWorld.h"
#include "Physics/PhysicsValues.h"

namespace Vurne::Physics {

namespace {

// Index of the first linear and of the first angular axis of a
// six-degree-of-freedom constraint.
constexpr int kLinearAxes = 0;
// The setters add 0 to 2 to one of these bases, so the angular axes are 3, 4 and 5.
constexpr int kAngularAxes = 3;

// All three must pass, so one bad component rejects the whole call and no axis is changed.
bool AreUsable(float x, float y, float z)
{
    return IsUsable(x) && IsUsable(y) && IsUsable(z);
}

btRigidBody& RigidOf(CPhysicsBody* body)
{
    // Without a body B the joint ties body A to the fixed anchor of the world.
    return body ? body->rigidBody() : btTypedConstraint::getFixedBody();
}

}  // namespace

CPhysicsJoint::CPhysicsJoint(CPhysicsWorld* world) : m_world(world)
{
    m_world->AddRef();
}

CPhysicsJoint::~CPhysicsJoint()
{
    // Must precede the release, since taking the constraint out still needs the world.
    disconnect();
    m_world->Release();
}

// Resolves both bodies through the world. Body A is required and B may be null, but a B that does
// not resolve is refused instead of being taken for the world anchor. A body cannot be joined to
// itself.
bool CPhysicsJoint::bodiesOf(IPhysicsBody* a, IPhysicsBody* b, CPhysicsBody*& ownA, CPhysicsBody*& ownB)
{
    ownA = m_world->ownBody(a);
    ownB = b ? m_world->ownBody(b) : nullptr;
    return ownA && (!b || ownB) && ownA != ownB;
}

// Takes over the constraint and adds a reference to each body. m_isSixDof must already match the
// new constraint, because applySolverValues reads it.
void CPhysicsJoint::connect(std::unique_ptr<btTypedConstraint> constraint, CPhysicsBody* a, CPhysicsBody* b,
                            int flag)
{
    // Take the new bodies before the old ones go: they may be the same.
    a->AddRef();
    if (b) b->AddRef();
    disconnect();
    m_bodyA = a;
    m_bodyB = b;
    m_constraint = std::move(constraint);
    applySolverValues();
    // A nonzero flag turns off collisions between the two joined bodies.
    m_world->dynamics().addConstraint(m_constraint.get(), flag != 0);
    m_inWorld = true;
    // Sleeping bodies would not react to the new joint.
    a->rigidBody().activate(true);
    if (b) b->rigidBody().activate(true);
}

// The constraint refers to both rigid bodies, so it is removed and destroyed before their
// references are dropped.
void CPhysicsJoint::disconnect()
{
    Detach();
    m_constraint.reset();
    SafeRelease(m_bodyA);
    SafeRelease(m_bodyB);
}

// Takes the constraint out of the simulation but keeps it, its bodies and its frames. Repeated
// calls do nothing, and a new SetUp puts a joint back.
void CPhysicsJoint::Detach()
{
    if (!m_inWorld) return;
    m_world->dynamics().removeConstraint(m_constraint.get());
    m_inWorld = false;
}

// The pivot is in world space. Returns 0, or -1 on bad input, which leaves the present joint as it
// was.
int CPhysicsJoint::SetUpBall(IPhysicsBody* a, IPhysicsBody* b, const Vector3D& pivot, const int& flag)
{
    CPhysicsBody* ownA = nullptr;
    CPhysicsBody* ownB = nullptr;
    if (!bodiesOf(a, b, ownA, ownB) || !IsUsable(pivot)) return -1;
    btRigidBody& rigidA = RigidOf(ownA);
    btRigidBody& rigidB = RigidOf(ownB);
    // With A unrotated at (2, 0, 0) and the pivot at (3, 0, 0), pivotA is (1, 0, 0). Without a
    // body B the fixed anchor sits at the origin, so pivotB equals the world pivot.
    const btVector3 pivotA = rigidA.getWorldTransform().inverse() * ToBullet(pivot);
    const btVector3 pivotB = rigidB.getWorldTransform().inverse() * ToBullet(pivot);
    // A ball joint has no orientation of its own, so its frames are pure translations.
    m_frameA = Matrix4x4::Translation(FromBullet(pivotA));
    m_frameB = Matrix4x4::Translation(FromBullet(pivotB));
    m_isSixDof = false;
    connect(std::make_unique<btPoint2PointConstraint>(rigidA, rigidB, pivotA, pivotB), ownA, ownB, flag);
    return 0;
}

// Takes one frame in world space and expresses it in each body's space. At the current poses both
// local frames coincide, so the joint starts without any offset.
int CPhysicsJoint::SetUp6DOF(IPhysicsBody* a, IPhysicsBody* b, const Matrix4x4& frame, const int& flag)
{
    CPhysicsBody* ownA = nullptr;
    CPhysicsBody* ownB = nullptr;
    const auto world = TransformOf(frame);
    if (!bodiesOf(a, b, ownA, ownB) || !world) return -1;
    const btTransform localA = RigidOf(ownA).getWorldTransform().inverse() * *world;
    const btTransform localB = RigidOf(ownB).getWorldTransform().inverse() * *world;
    return SetUp6DOFWithFrames(a, b, MatrixOf(localA), MatrixOf(localB), flag);
}

int CPhysicsJoint::SetUp6DOFWithFrames(IPhysicsBody* a, IPhysicsBody* b, const Matrix4x4& frameA,
                                       const Matrix4x4& frameB, const int& flag)
{
    CPhysicsBody* ownA = nullptr;
    CPhysicsBody* ownB = nullptr;
    const auto localA = TransformOf(frameA);
    const auto localB = TransformOf(frameB);
    if (!bodiesOf(a, b, ownA, ownB) || !localA || !localB) return -1;
    m_frameA = frameA;
    m_frameB = frameB;
    m_isSixDof = true;
    // The closing `true` makes Bullet measure linear limits and offsets in the frame of body A.
    connect(
        std::make_unique<btGeneric6DofSpringConstraint>(RigidOf(ownA), RigidOf(ownB), *localA, *localB, true),
        ownA, ownB, flag);
    return 0;
}

// The flag is what justifies the cast. A ball joint, or a joint not yet set up, gives null, and
// the limit and spring setters then do nothing.
btGeneric6DofSpringConstraint* CPhysicsJoint::sixDof()
{
    return m_isSixDof ? static_cast<btGeneric6DofSpringConstraint*>(m_constraint.get()) : nullptr;
}

void CPhysicsJoint::applySolverValues()
{
    // Before a SetUp the values are just stored; connect calls this again once there is a
    // constraint.
    if (!m_constraint) return;
    if (m_isSixDof) {
        // The six-axis joint takes its values axis by axis, with separate CFM entries for the axis
        // and for its limit stops. The ball joint takes one value for the whole joint, marked by
        // axis -1.
        for (int axis = 0; axis < 6; ++axis) {
            m_constraint->setParam(BT_CONSTRAINT_STOP_ERP, m_erp, axis);
            m_constraint->setParam(BT_CONSTRAINT_CFM, m_cfm, axis);
            m_constraint->setParam(BT_CONSTRAINT_STOP_CFM, m_cfm, axis);
        }
    } else {
        m_constraint->setParam(BT_CONSTRAINT_ERP, m_erp, -1);
        m_constraint->setParam(BT_CONSTRAINT_CFM, m_cfm, -1);
    }
    m_constraint->setBreakingImpulseThreshold(m_breakingImpulseThreshold);
}

void CPhysicsJoint::SetERP(const float& value)
{
    if (!IsUsable(value)) return;
    m_erp = value;
    applySolverValues();
}

void CPhysicsJoint::SetCFM(const float& value)
{
    if (!IsUsable(value)) return;
    m_cfm = value;
    applySolverValues();
}

// Any threshold but NaN: the largest float (and infinity) mean "never breaks".
void CPhysicsJoint::SetBreakingImpulseThreshold(const float& value)
{
    if (std::isnan(value)) return;
    m_breakingImpulseThreshold = value;
    applySolverValues();
}

// Angles are in radians. As Bullet reads the limits, equal lower and upper values lock an axis,
// and a lower one above the upper frees it: 0 and 0 lock, 1 and -1 free.
void CPhysicsJoint::SetAngularLowerLimit(float x, float y, float z)
{
    if (auto* joint = sixDof(); joint && AreUsable(x, y, z)) joint->setAngularLowerLimit(btVector3(x, y, z));
}

void CPhysicsJoint::SetAngularUpperLimit(float x, float y, float z)
{
    if (auto* joint = sixDof(); joint && AreUsable(x, y, z)) joint->setAngularUpperLimit(btVector3(x, y, z));
}

// Limits how far B may shift along each axis of frame A: a lower limit of 0 with an upper of 2
// allows two units one way and none the other.
void CPhysicsJoint::SetLinearLowerLimit(float x, float y, float z)
{
    if (auto* joint = sixDof(); joint && AreUsable(x, y, z)) joint->setLinearLowerLimit(btVector3(x, y, z));
}

void CPhysicsJoint::SetLinearUpperLimit(float x, float y, float z)
{
    if (auto* joint = sixDof(); joint && AreUsable(x, y, z)) joint->setLinearUpperLimit(btVector3(x, y, z));
}

// Sets all three axes of the group on each call: base 3 with (0, 1, 0) enables axis 4 and disables
// 3 and 5.
void CPhysicsJoint::setSprings(int firstIndex, int x, int y, int z)
{
    auto* joint = sixDof();
    if (!joint) return;
    const int enabled[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) joint->enableSpring(firstIndex + i, enabled[i] != 0);
}

// Stores the stiffness whether or not the springs are enabled; it has no effect on an axis until
// its spring is switched on.
void CPhysicsJoint::setStiffness(int firstIndex, float x, float y, float z)
{
    auto* joint = sixDof();
    if (!joint || !AreUsable(x, y, z)) return;
    const float values[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) joint->setStiffness(firstIndex + i, values[i]);
}

// In this Bullet constraint a damping of 1 means none, and smaller values damp more.
void CPhysicsJoint::setDamping(int firstIndex, float x, float y, float z)
{
    auto* joint = sixDof();
    if (!joint || !AreUsable(x, y, z)) return;
    const float values[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) joint->setDamping(firstIndex + i, values[i]);
}

void CPhysicsJoint::SetAngularSpringEnabled(int x, int y, int z)
{
    setSprings(kAngularAxes, x, y, z);
}

void CPhysicsJoint::SetAngularSpringStiffness(float x, float y, float z)
{
    setStiffness(kAngularAxes, x, y, z);
}

void CPhysicsJoint::SetAngularSpringDamping(float x, float y, float z)
{
    setDamping(kAngularAxes, x, y, z);
}

void CPhysicsJoint::SetLinearSpringEnabled(int x, int y, int z)
{
    setSprings(kLinearAxes, x, y, z);
}

void CPhysicsJoint::SetLinearSpringStiffness(float x, float y, float z)
{
    setStiffness(kLinearAxes, x, y, z);
}

void CPhysicsJoint::SetLinearSpringDamping(float x, float y, float z)
{
    setDamping(kLinearAxes, x, y, z);
}

// The pointer leads to a member that the next SetUp overwrites; pass `out` to keep a copy.
const Matrix4x4* CPhysicsJoint::GetFrameA(Matrix4x4* out)
{
    if (out) *out = m_frameA;
    return &m_frameA;
}

const Matrix4x4* CPhysicsJoint::GetFrameB(Matrix4x4* out)
{
    if (out) *out = m_frameB;
    return &m_frameB;
}

// Adds a reference that the caller has to release. The bodies remain available after Detach, as
// only disconnect drops them.
IPhysicsBody* CPhysicsJoint::GetBodyA()
{
    if (m_bodyA) m_bodyA->AddRef();
    return m_bodyA;
}

// Null also for a joint tied to the world anchor, not just for one that was never set up.
IPhysicsBody* CPhysicsJoint::GetBodyB()
{
    if (m_bodyB) m_bodyB->AddRef();
    return m_bodyB;
}

}  // namespace Vurne::Physics
