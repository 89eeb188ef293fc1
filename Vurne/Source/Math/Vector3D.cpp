/*
 * Vector maths that overwrites the object with the result and returns it, apart from Length and
 * Transform, which leave it as it is. Matrix work goes through Vector4D, whose w decides whether
 * translation counts: 1 for points, 0 for directions.
 */
#include "Vurne/Vector3D.h"

#include <cmath>

#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector4D.h"

namespace Vurne {

float Vector3D::Length() const
{
    return std::sqrt(LengthSq());
}

Vector3D& Vector3D::Cross(const Vector3D& a, const Vector3D& b)
{
    *this = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    return *this;
}

Vector3D& Vector3D::Normalize()
{
    const float length = Length();
    // A zero vector stays zero, which Quaternion::RotationAxis relies on to notice a missing axis.
    if (length > 0.0f) *this /= length;
    return *this;
}

Vector4D Vector3D::Transform(const Matrix4x4& m) const
{
    return Vector4D(*this, 1.0f).Transform(m);
}

Vector3D& Vector3D::TransformCoord(const Matrix4x4& m)
{
    *this = Vector4D(*this, 1.0f).TransformCoord(m).XYZ();
    return *this;
}

Vector3D& Vector3D::TransformNormal(const Matrix4x4& m)
{
    *this = Vector4D(*this, 0.0f).Transform(m).XYZ();
    return *this;
}

Vector3D& Vector3D::RotationAxis(float degrees, const Vector3D& axis)
{
    return TransformNormal(Matrix4x4::RotationAxis(degrees, axis));
}

Vector3D& Vector3D::RotationZ(float degrees)
{
    return TransformNormal(Matrix4x4::RotationZ(degrees));
}

Vector3D& Vector3D::Reflect(const Vector3D& v)
{
    // On entry this vector is the normal, and it must have unit length. With normal (0, 1, 0), v =
    // (1, -1, 0) becomes (1, 1, 0).
    const Vector3D n = *this;
    *this = v - n * (2.0f * v.Dot(n));
    return *this;
}

Vector3D& Vector3D::Hermite(const Vector3D& p0, const Vector3D& t0, const Vector3D& p1, const Vector3D& t1,
                            float s)
{
    // At s = 0.5 the weights are 0.5, 0.125, 0.5 and -0.125; at 0 and 1 only p0 or p1 remains.
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = -2.0f * s3 + 3.0f * s2;
    const float h11 = s3 - s2;
    *this = p0 * h00 + t0 * h10 + p1 * h01 + t1 * h11;
    return *this;
}

Vector3D& Vector3D::Lerp(const Vector3D& a, const Vector3D& b, float s)
{
    *this = a + (b - a) * s;
    return *this;
}

}  // namespace Vurne
