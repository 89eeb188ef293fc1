#pragma once
// Three floats, zero by default. Operations that change the vector change
// the object they are called on and return it, so they chain:
// `v.TransformCoord(m).Normalize()`. Angles are degrees.

namespace Vurne {

struct Matrix4x4;
struct Vector4D;

struct Vector3D {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3D() = default;
    constexpr Vector3D(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vector3D operator+(const Vector3D& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3D operator-(const Vector3D& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3D operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3D operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vector3D operator-() const { return {-x, -y, -z}; }
    Vector3D& operator+=(const Vector3D& o) { return *this = *this + o; }
    Vector3D& operator-=(const Vector3D& o) { return *this = *this - o; }
    Vector3D& operator*=(float s) { return *this = *this * s; }
    Vector3D& operator/=(float s) { return *this = *this / s; }
    constexpr bool operator==(const Vector3D&) const = default;

    constexpr float Dot(const Vector3D& o) const { return x * o.x + y * o.y + z * o.z; }
    float LengthSq() const { return Dot(*this); }
    float Length() const;

    // this = a x b (left-handed cross product, a first).
    Vector3D& Cross(const Vector3D& a, const Vector3D& b);
    // Unit length; a zero vector stays zero (callers rely on no NaN here).
    Vector3D& Normalize();
    // As a point (w = 1) through m, divided by the resulting w (when non-zero).
    Vector3D& TransformCoord(const Matrix4x4& m);
    // As a direction (w = 0): rotation and scale only, no translation.
    Vector3D& TransformNormal(const Matrix4x4& m);
    // As a point (w = 1) through m, without the divide.
    Vector4D Transform(const Matrix4x4& m) const;
    // Rotated about axis (need not be unit) by degrees; a zero axis leaves it.
    Vector3D& RotationAxis(float degrees, const Vector3D& axis);
    // Rotated about the z axis by degrees.
    Vector3D& RotationZ(float degrees);
    // Called on a plane normal: this = v reflected about the plane through
    // the origin with this normal (v - 2 (v . n) n).
    Vector3D& Reflect(const Vector3D& v);
    // Cubic Hermite curve from p0 (tangent t0) to p1 (tangent t1) at s in 0..1.
    Vector3D& Hermite(const Vector3D& p0, const Vector3D& t0, const Vector3D& p1, const Vector3D& t1,
                      float s);
    // this = a + (b - a) s.
    Vector3D& Lerp(const Vector3D& a, const Vector3D& b, float s);
};

}  // namespace Vurne
