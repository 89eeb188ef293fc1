#pragma once
// IPhysicsJoint: a constraint between two bodies of one world. It is made
// unconnected by IPhysicsWorld::CreateJoint; a set-up connects it (replacing
// an earlier connection) and adds it to the world; Detach takes it out again.
// A joint holds its world and both of its bodies. A null body B ties body A
// to a fixed point of the world. Set-ups return 0, or -1 when refused (no
// body A, bodies of another world, a non-finite pivot or frame).
#include "Vurne/IInterface.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector3D.h"

namespace Vurne {

class IPhysicsBody;

class IPhysicsJoint : public IInterface {
public:
    // Ball joint at a pivot in world space. A non-zero flag turns off
    // collision between the two bodies.
    virtual int SetUpBall(IPhysicsBody* a, IPhysicsBody* b, const Vector3D& pivot, const int& flag) = 0;
    // Six-degree-of-freedom spring joint placed by one frame in world space.
    virtual int SetUp6DOF(IPhysicsBody* a, IPhysicsBody* b, const Matrix4x4& frame, const int& flag) = 0;
    // The same with a frame in each body's local space, kept exactly as given.
    virtual int SetUp6DOFWithFrames(IPhysicsBody* a, IPhysicsBody* b, const Matrix4x4& frameA,
                                    const Matrix4x4& frameB, const int& flag) = 0;
    virtual void Detach() = 0;

    // Limits and springs of a six-degree-of-freedom joint, per axis; ignored
    // by a ball joint. Angles are in radians.
    virtual void SetAngularLowerLimit(float x, float y, float z) = 0;
    virtual void SetAngularUpperLimit(float x, float y, float z) = 0;
    virtual void SetAngularSpringEnabled(int x, int y, int z) = 0;
    virtual void SetAngularSpringStiffness(float x, float y, float z) = 0;
    virtual void SetAngularSpringDamping(float x, float y, float z) = 0;
    virtual void SetLinearLowerLimit(float x, float y, float z) = 0;
    virtual void SetLinearUpperLimit(float x, float y, float z) = 0;
    virtual void SetLinearSpringEnabled(int x, int y, int z) = 0;
    virtual void SetLinearSpringStiffness(float x, float y, float z) = 0;
    virtual void SetLinearSpringDamping(float x, float y, float z) = 0;

    // Read back as set; until then 0.2, 0 and the largest float.
    virtual void SetERP(const float& value) = 0;
    virtual float GetERP() = 0;
    virtual void SetCFM(const float& value) = 0;
    virtual float GetCFM() = 0;
    virtual void SetBreakingImpulseThreshold(const float& value) = 0;
    virtual const float* GetBreakingImpulseThreshold() = 0;

    // Each body's frame in its local space (identity before a set-up; a
    // ball joint's frames carry the pivot only). Written to `out` if given;
    // the pointer stays valid until the next call on this joint.
    virtual const Matrix4x4* GetFrameA(Matrix4x4* out) = 0;
    virtual const Matrix4x4* GetFrameB(Matrix4x4* out) = 0;
    // The connected body with one reference the caller releases, or null.
    virtual IPhysicsBody* GetBodyA() = 0;
    virtual IPhysicsBody* GetBodyB() = 0;
};

}  // namespace Vurne
