/*
 * Quaternion arithmetic and the building of rotations from degrees. The mutating methods change
 * the object in place and return it, so calls chain; RotationXYZ is made from RotationAxis and
 * Mul.
 */
#include "Vurne/Quaternion.h"

#include <cmath>

namespace Vurne {

namespace {
constexpr float kRadiansPerDegree = 0.017453292f;
}

Quaternion& Quaternion::Add(const Quaternion& q)
{
    x += q.x;
    y += q.y;
    z += q.z;
    w += q.w;
    return *this;
}

Quaternion& Quaternion::Sub(const Quaternion& q)
{
    x -= q.x;
    y -= q.y;
    z -= q.z;
    w -= q.w;
    return *this;
}

// Hamilton product q * this: rotating by this first, then by q.
Quaternion& Quaternion::Mul(const Quaternion& q)
{
    // The old components are kept because each result needs all four of them after x has been
    // overwritten.
    const Quaternion a = *this;
    x = q.w * a.x + q.x * a.w + q.y * a.z - q.z * a.y;
    y = q.w * a.y - q.x * a.z + q.y * a.w + q.z * a.x;
    z = q.w * a.z + q.x * a.y - q.y * a.x + q.z * a.w;
    w = q.w * a.w - q.x * a.x - q.y * a.y - q.z * a.z;
    return *this;
}

float Quaternion::Length() const
{
    return std::sqrt(LengthSq());
}

Quaternion& Quaternion::Normalize()
{
    const float length = Length();
    // A zero quaternion stays zero rather than being divided by zero.
    if (length > 0.0f) {
        x /= length;
        y /= length;
        z /= length;
        w /= length;
    }
    return *this;
}

Quaternion& Quaternion::Conjugate()
{
    x = -x;
    y = -y;
    z = -z;
    return *this;
}

Quaternion& Quaternion::RotationAxis(float degrees, const Vector3D& axis)
{
    Vector3D unit = axis;
    unit.Normalize();
    if (unit.LengthSq() == 0.0f) return *this = Quaternion();
    // The quaternion holds half the angle: 90 degrees about z gives sin 45 and cos 45, so z and w
    // are both about 0.7071.
    const float half = degrees * kRadiansPerDegree * 0.5f;
    const float s = std::sin(half);
    *this = Quaternion(unit.x * s, unit.y * s, unit.z * s, std::cos(half));
    return *this;
}

Quaternion& Quaternion::RotationXYZ(float xDegrees, float yDegrees, float zDegrees)
{
    // Mul applies its argument last, so the turns happen about x, then y, then z.
    Quaternion rotation;
    rotation.RotationAxis(xDegrees, {1, 0, 0});
    rotation.Mul(Quaternion().RotationAxis(yDegrees, {0, 1, 0}));
    rotation.Mul(Quaternion().RotationAxis(zDegrees, {0, 0, 1}));
    return *this = rotation;
}

}  // namespace Vurne
