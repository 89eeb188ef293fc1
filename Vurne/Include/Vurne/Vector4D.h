#pragma once
// Four floats (homogeneous points and row-vector products).
#include "Vurne/Vector3D.h"

namespace Vurne {

struct Matrix4x4;

struct Vector4D {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4D() = default;
    constexpr Vector4D(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vector4D(const Vector3D& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    constexpr Vector4D operator+(const Vector4D& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vector4D operator-(const Vector4D& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Vector4D operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Vector4D operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
    constexpr Vector4D operator-() const { return {-x, -y, -z, -w}; }
    Vector4D& operator+=(const Vector4D& o) { return *this = *this + o; }
    Vector4D& operator-=(const Vector4D& o) { return *this = *this - o; }
    Vector4D& operator*=(float s) { return *this = *this * s; }
    Vector4D& operator/=(float s) { return *this = *this / s; }
    constexpr bool operator==(const Vector4D&) const = default;

    constexpr Vector3D XYZ() const { return {x, y, z}; }

    // this = this x m.
    Vector4D& Transform(const Matrix4x4& m);
    // this = this x m, then divided by the resulting w (when non-zero), so w becomes 1.
    Vector4D& TransformCoord(const Matrix4x4& m);
};

}  // namespace Vurne
