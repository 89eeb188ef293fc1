#pragma once
// Rotation quaternion {x, y, z, w}, identity by default. Mul follows the
// row-vector matrices: a.Mul(b) applies a, then b, so
// Matrix4x4(a.Mul(b)) == Matrix4x4(a) * Matrix4x4(b). Angles are degrees.
// Every operation changes the called object and returns it.
#include "Vurne/Vector3D.h"

namespace Vurne {

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr bool operator==(const Quaternion&) const = default;

    Quaternion& Add(const Quaternion& q);
    Quaternion& Sub(const Quaternion& q);
    Quaternion& Mul(const Quaternion& q);
    constexpr float Dot(const Quaternion& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
    float LengthSq() const { return Dot(*this); }
    float Length() const;
    // Unit length; a zero quaternion stays zero.
    Quaternion& Normalize();
    Quaternion& Conjugate();
    // The rotation about X, then Y, then Z.
    Quaternion& RotationXYZ(float xDegrees, float yDegrees, float zDegrees);
    // The rotation about axis (need not be unit); a zero axis gives identity.
    Quaternion& RotationAxis(float degrees, const Vector3D& axis);
};

}  // namespace Vurne
