#pragma once
// ICamera: a view and a projection, left-handed (z into the screen, depth
// 0..1), row vectors. Setters take effect at once; the getters' matrices stay
// valid until the next call on the camera. The field of view is set in
// radians and reported in degrees. A new camera looks from (0, 0, -512) at
// the origin with y up, perspective pi/4, aspect 1, near 10, far 10,000,000.
#include "Vurne/IInterface.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector3D.h"

namespace Vurne {

class ICamera : public IInterface {
public:
    virtual void SetPerspective(float fovRadians, float aspect, float nearZ, float farZ) = 0;
    virtual void SetOrtho(float width, float height, float nearZ, float farZ) = 0;
    virtual void LookAt(const Vector3D& eye, const Vector3D& target, const Vector3D& up) = 0;
    virtual void Update() = 0;

    virtual const Matrix4x4* GetViewMatrix() = 0;
    virtual const Matrix4x4* GetProjectionMatrix() = 0;
    virtual const Matrix4x4* GetViewProjectionMatrix() = 0;
    virtual const Matrix4x4* GetInverseViewMatrix() = 0;
    virtual const Matrix4x4* GetOrientationMatrix() = 0;  // the inverse view: orientation and eye

    virtual float GetFov() = 0;     // degrees
    virtual float GetAspect() = 0;  // width / height
    virtual float GetNear() = 0;
    virtual float GetFar() = 0;
    virtual int IsOrthographic() = 0;
    virtual float GetOrthoWidth() = 0;
    virtual float GetOrthoHeight() = 0;
    virtual void GetLookAt(Vector3D* eye, Vector3D* target, Vector3D* up) = 0;  // any may be null
    virtual Vector3D GetEyePosition() = 0;
    virtual Vector3D GetViewVector() = 0;  // eye - target
};

}  // namespace Vurne
