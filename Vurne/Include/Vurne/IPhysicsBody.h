#pragma once
// IPhysicsBody: one rigid body of a physics world. A body holds its world
// and stays in it until its last reference goes. Values that are not finite
// or whose magnitude exceeds 1e6 are refused: the call is ignored.
#include "Vurne/IInterface.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector3D.h"

namespace Vurne {

class IPhysicsBody : public IInterface {
public:
    virtual void SetFriction(float value) = 0;
    virtual float GetFriction() = 0;
    virtual void SetRestitution(float value) = 0;
    virtual float GetRestitution() = 0;
    virtual void SetLinearDamping(float value) = 0;
    virtual float GetLinearDamping() = 0;
    virtual void SetAngularDamping(float value) = 0;
    virtual float GetAngularDamping() = 0;

    virtual void SetLinearVelocity(const Vector3D& velocity) = 0;
    virtual void SetAngularVelocity(const Vector3D& velocity) = 0;
    // Write the velocity to `out` (if given) and return a pointer to it that
    // stays valid until the next call on this body.
    virtual const Vector3D* GetLinearVelocity(Vector3D* out) = 0;
    virtual const Vector3D* GetAngularVelocity(Vector3D* out) = 0;

    // Place the body at once. Rotations are row-vector matrices; only the
    // upper 3 x 3 part is read, and SetTransform also reads row 3.
    virtual void SetPosition(const Vector3D& position) = 0;
    virtual void SetRotation(const Matrix4x4& rotation) = 0;
    virtual void SetTransform(const Matrix4x4& transform) = 0;
    virtual void GetPosition(Vector3D* out) = 0;
    virtual void GetRotation(Matrix4x4* out) = 0;  // rotation only, no translation

    // Switches (non-zero = on). Dynamics off makes the body static; collision
    // off keeps it out of contact responses; controller on makes it kinematic,
    // moved only by SetTransform and the other pose setters.
    virtual void SetGravityEnabled(int enabled) = 0;
    virtual int IsGravityEnabled() = 0;
    virtual void SetDynamicsEnabled(int enabled) = 0;
    virtual void SetCollisionEnabled(int enabled) = 0;
    virtual void SetControllerEnabled(int enabled) = 0;

    // Per-axis scale of the motion the solver applies (1 = free, 0 = locked).
    virtual void SetLinearFactor(const Vector3D& factor) = 0;
    virtual void SetAngularFactor(const Vector3D& factor) = 0;

    virtual float GetMass() = 0;      // the mass the body was made with
    virtual int GetStateFlags() = 0;  // the activation state
    virtual void Reset() = 0;         // clears forces and both velocities

    // The owner's pointer (the engine's wrapper); null when unset.
    virtual void SetUserPointer(void* pointer) = 0;
    virtual void* GetUserPointer() = 0;
};

}  // namespace Vurne
