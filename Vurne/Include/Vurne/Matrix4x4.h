#pragma once
// 4 x 4 float matrix for row vectors: p' = p x M, translation in row 3
// (elements 12, 13, 14 of the 16 floats stored row by row), world = local x
// parent. Projections are left-handed with depth 0..1. Rotation builders take
// degrees; only Perspective takes radians. Builders are static and return a
// fresh matrix: `world *= Matrix4x4::Translation(x, y, z)`.
#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"
#include "Vurne/Vector4D.h"

namespace Vurne {

struct Quaternion;

struct Matrix4x4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    constexpr Matrix4x4() = default;
    constexpr Matrix4x4(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                        float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                        float m32, float m33)
        : m{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33}
    {
    }
    // The rotation of a quaternion (it is normalised first; a zero one gives identity).
    explicit Matrix4x4(const Quaternion& q);

    float& operator()(int row, int column) { return m[row * 4 + column]; }
    float operator()(int row, int column) const { return m[row * 4 + column]; }
    float& operator[](int index) { return m[index]; }
    float operator[](int index) const { return m[index]; }
    bool operator==(const Matrix4x4& o) const;

    Matrix4x4 operator*(const Matrix4x4& o) const;
    Matrix4x4& operator*=(const Matrix4x4& o) { return *this = *this * o; }

    static Matrix4x4 Identity() { return {}; }
    static Matrix4x4 Translation(float x, float y, float z);
    static Matrix4x4 Translation(const Vector3D& t) { return Translation(t.x, t.y, t.z); }
    static Matrix4x4 Scaling(float x, float y, float z);
    static Matrix4x4 Scaling(const Vector3D& s) { return Scaling(s.x, s.y, s.z); }
    static Matrix4x4 RotationX(float degrees);
    static Matrix4x4 RotationY(float degrees);
    // RotationZ(a) has rows (cos a, sin a), (-sin a, cos a).
    static Matrix4x4 RotationZ(float degrees);
    // RotationZ(z) x RotationX(x) x RotationY(y): Z is applied first.
    static Matrix4x4 RotationZXY(float xDegrees, float yDegrees, float zDegrees);
    // About axis (need not be unit); a zero axis gives identity.
    static Matrix4x4 RotationAxis(float degrees, const Vector3D& axis);
    // View matrix looking from eye at at; a degenerate view gives identity.
    static Matrix4x4 LookAt(const Vector3D& eye, const Vector3D& at, const Vector3D& up);
    static Matrix4x4 LookAt(const Vector4D& eye, const Vector4D& at, const Vector4D& up);
    // Orthographic projection of a width x height view centred on the axis;
    // degenerate sizes or near == far give identity.
    static Matrix4x4 Ortho(float width, float height, float nearZ, float farZ);
    // Perspective projection; fov is the vertical field of view in radians,
    // aspect = width / height; degenerate arguments give identity.
    static Matrix4x4 Perspective(float fovRadians, float nearZ, float farZ, float aspect);
    // Projective map of the quad corners q onto q + d in the xy plane (z kept);
    // a quad that cannot be mapped gives identity.
    static Matrix4x4 Homographic2D(const Vector2D q[4], const Vector2D d[4]);

    // A singular matrix gives identity, so no NaN reaches a caller.
    Matrix4x4 Inverse() const;
    Matrix4x4 Transpose() const;
    // Splits into translation (row 3), scale (lengths of rows 0-2) and
    // rotation (rows 0-2 divided by their scale; a zero row stays zero).
    // Each output is optional.
    void Dissolution(Vector3D* translation, Vector3D* scale, Matrix4x4* rotation) const;

    Vector3D GetPosition() const { return {m[12], m[13], m[14]}; }
    Vector3D GetRight() const { return {m[0], m[1], m[2]}; }
    Vector3D GetUp() const { return {m[4], m[5], m[6]}; }
    Vector3D GetFront() const { return {m[8], m[9], m[10]}; }
    void SetFront(const Vector3D& front);
};

}  // namespace Vurne
