#pragma once
// CPhysicsJoint: a ball (point-to-point) or six-degree-of-freedom spring
// constraint between two bodies of one world. It holds the world, both bodies
// while connected, and the frames exactly as they were given or derived.
#include <btBulletDynamicsCommon.h>

#include <cfloat>
#include <memory>

#include "Vurne/IPhysicsJoint.h"

namespace Vurne::Physics {

class CPhysicsBody;
class CPhysicsWorld;

class CPhysicsJoint final : public TRefCounted<IPhysicsJoint> {
public:
    explicit CPhysicsJoint(CPhysicsWorld* world);
    ~CPhysicsJoint() override;

    int SetUpBall(IPhysicsBody* a, IPhysicsBody* b, const Vector3D& pivot, const int& flag) override;
    int SetUp6DOF(IPhysicsBody* a, IPhysicsBody* b, const Matrix4x4& frame, const int& flag) override;
    int SetUp6DOFWithFrames(IPhysicsBody* a, IPhysicsBody* b, const Matrix4x4& frameA,
                            const Matrix4x4& frameB, const int& flag) override;
    void Detach() override;

    void SetAngularLowerLimit(float x, float y, float z) override;
    void SetAngularUpperLimit(float x, float y, float z) override;
    void SetAngularSpringEnabled(int x, int y, int z) override;
    void SetAngularSpringStiffness(float x, float y, float z) override;
    void SetAngularSpringDamping(float x, float y, float z) override;
    void SetLinearLowerLimit(float x, float y, float z) override;
    void SetLinearUpperLimit(float x, float y, float z) override;
    void SetLinearSpringEnabled(int x, int y, int z) override;
    void SetLinearSpringStiffness(float x, float y, float z) override;
    void SetLinearSpringDamping(float x, float y, float z) override;

    void SetERP(const float& value) override;
    float GetERP() override { return m_erp; }
    void SetCFM(const float& value) override;
    float GetCFM() override { return m_cfm; }
    void SetBreakingImpulseThreshold(const float& value) override;
    const float* GetBreakingImpulseThreshold() override { return &m_breakingImpulseThreshold; }

    const Matrix4x4* GetFrameA(Matrix4x4* out) override;
    const Matrix4x4* GetFrameB(Matrix4x4* out) override;
    IPhysicsBody* GetBodyA() override;
    IPhysicsBody* GetBodyB() override;

private:
    // The constraint built by a set-up; takes over the bodies' references.
    void connect(std::unique_ptr<btTypedConstraint> constraint, CPhysicsBody* a, CPhysicsBody* b, int flag);
    void disconnect();
    void applySolverValues();
    btGeneric6DofSpringConstraint* sixDof();
    // Resolves the two bodies of a set-up; false when they cannot be joined.
    bool bodiesOf(IPhysicsBody* a, IPhysicsBody* b, CPhysicsBody*& ownA, CPhysicsBody*& ownB);
    void setSprings(int firstIndex, int x, int y, int z);
    void setStiffness(int firstIndex, float x, float y, float z);
    void setDamping(int firstIndex, float x, float y, float z);

    CPhysicsWorld* m_world;
    CPhysicsBody* m_bodyA = nullptr;
    CPhysicsBody* m_bodyB = nullptr;
    std::unique_ptr<btTypedConstraint> m_constraint;
    bool m_isSixDof = false;
    bool m_inWorld = false;
    Matrix4x4 m_frameA;
    Matrix4x4 m_frameB;
    float m_erp = 0.2f;
    float m_cfm = 0.0f;
    float m_breakingImpulseThreshold = FLT_MAX;
};

}  // namespace Vurne::Physics
