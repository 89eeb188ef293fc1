#pragma once
// Conversions between the middleware's math types and the simulation's, and
// the checks that keep unusable values away from the simulation: everything
// passed in must be finite and no larger in magnitude than kLargestValue.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <optional>

#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector3D.h"

namespace Vurne::Physics {

constexpr float kLargestValue = 1.0e6f;

// Every body is in collision group 1 and collides with every group.
constexpr int kBodyGroup = 1;
constexpr int kBodyMask = -1;

inline bool IsUsable(float value)
{
    return std::isfinite(value) && std::fabs(value) <= kLargestValue;
}

inline bool IsUsable(const Vector3D& v)
{
    return IsUsable(v.x) && IsUsable(v.y) && IsUsable(v.z);
}

inline bool IsUsableSize(float value)
{
    return IsUsable(value) && value > 0.0f;
}

inline btVector3 ToBullet(const Vector3D& v)
{
    return {v.x, v.y, v.z};
}

inline Vector3D FromBullet(const btVector3& v)
{
    return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}

// The rotation part of a row-vector matrix as a unit quaternion, or nothing
// when it is not finite, singular or mirrored, none of which is a rotation.
// Scale in the matrix is dropped; only the rotation reaches the simulation.
inline std::optional<btQuaternion> RotationOf(const Matrix4x4& m)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (!IsUsable(m(row, column))) return std::nullopt;
    // A row vector times m is the column vector times m transposed.
    const btMatrix3x3 basis(m(0, 0), m(1, 0), m(2, 0), m(0, 1), m(1, 1), m(2, 1), m(0, 2), m(1, 2), m(2, 2));
    if (!(basis.determinant() > btScalar(1.0e-9))) return std::nullopt;
    btQuaternion rotation;
    basis.getRotation(rotation);
    const btScalar length = rotation.length();
    if (!std::isfinite(static_cast<double>(length)) || length < btScalar(1.0e-6)) return std::nullopt;
    return rotation / length;
}

// Rotation and row-3 translation of a row-vector matrix, or nothing when
// either is unusable.
inline std::optional<btTransform> TransformOf(const Matrix4x4& m)
{
    const auto rotation = RotationOf(m);
    const Vector3D origin = m.GetPosition();
    if (!rotation || !IsUsable(origin)) return std::nullopt;
    return btTransform(*rotation, ToBullet(origin));
}

inline Matrix4x4 MatrixOf(const btTransform& t)
{
    const btMatrix3x3& basis = t.getBasis();
    Matrix4x4 m;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) m(row, column) = static_cast<float>(basis[column][row]);
    const Vector3D origin = FromBullet(t.getOrigin());
    m(3, 0) = origin.x;
    m(3, 1) = origin.y;
    m(3, 2) = origin.z;
    return m;
}

}  // namespace Vurne::Physics
