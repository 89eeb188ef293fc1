#pragma once
// IPhysicsWorld: one rigid-body world. The application keeps worlds by id
// and steps every one of them by 1/60 s each frame. Bodies and joints hold
// their world, so it lives as long as any of them.
#include "Vurne/IInterface.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/SPhysicsHit.h"
#include "Vurne/Vector3D.h"

namespace Vurne {

class IPhysicsBody;
class IPhysicsJoint;

class IPhysicsWorld : public IInterface {
public:
    virtual void SetParameter(const float& value) = 0;  // stored only
    // One simulation step of `seconds`, no interpolation; nothing while the
    // world is inactive.
    virtual void Step(float seconds) = 0;

    virtual void SetGravity(const Vector3D& gravity) = 0;  // default (0, -9.8, 0)
    virtual const Vector3D* GetGravity() = 0;
    virtual void SetActive(const int& active) = 0;  // kept as given; non-zero = steps
    virtual int IsActive() = 0;

    // New bodies with one reference, or null for refused values (sizes not
    // finite and positive, a negative or non-finite mass, a zero normal,
    // magnitudes above 1e6). Mass 0 makes a static body. Box sizes are full
    // side lengths; cylinders and capsules stand on the y axis, and a
    // capsule's height is its straight part. `rotation` is the initial pose.
    virtual IPhysicsBody* CreatePlaneBody(const Vector3D& position, const Vector3D& normal) = 0;
    virtual IPhysicsBody* CreateSphereBody(float mass, const Vector3D& position, float radius,
                                           const Matrix4x4& rotation) = 0;
    virtual IPhysicsBody* CreateBoxBody(float mass, const Vector3D& position, const Vector3D& size,
                                        const Matrix4x4& rotation) = 0;
    virtual IPhysicsBody* CreateCylinderBody(float mass, const Vector3D& position, const float& radius,
                                             const float& height, const Matrix4x4& rotation) = 0;
    virtual IPhysicsBody* CreateCapsuleBody(float mass, const Vector3D& position, const float& radius,
                                            const float& height, const Matrix4x4& rotation) = 0;
    virtual IPhysicsJoint* CreateJoint() = 0;

    // Closest hit of the segment from..to; non-zero on a hit. Every body is in
    // filter group 1, and `mask` is the filter mask, so a mask without bit 0
    // hits nothing.
    virtual int RayTest(const Vector3D& from, const Vector3D& to, SPhysicsHit* hit, int mask) = 0;
    // Sweeps the body's own shape from its pose to `to` (rotation kept) and
    // reports the closest hit on another body; `allowedPenetration` is how
    // deep shapes may overlap before they count as touching. A plane body
    // cannot be swept (no hit).
    virtual int SweepTest(IPhysicsBody* body, const Vector3D& to, const float& allowedPenetration,
                          SPhysicsHit* hit, int mask) = 0;
};

}  // namespace Vurne
