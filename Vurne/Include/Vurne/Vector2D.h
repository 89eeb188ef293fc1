/*
 * A constexpr value type whose binary operators return a new vector, while the compound ones
 * assign that result back and return the object, so they chain.
 */
#pragma once
// Two floats with component-wise arithmetic (screen positions, sizes, UVs).

namespace Vurne {

struct Vector2D {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2D() = default;
    constexpr Vector2D(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vector2D operator+(const Vector2D& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2D operator-(const Vector2D& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2D operator*(float s) const { return {x * s, y * s}; }
    // Nothing checks s; zero gives infinities or NaN under IEEE floats.
    constexpr Vector2D operator/(float s) const { return {x / s, y / s}; }
    constexpr Vector2D operator-() const { return {-x, -y}; }
    Vector2D& operator+=(const Vector2D& o) { return *this = *this + o; }
    Vector2D& operator-=(const Vector2D& o) { return *this = *this - o; }
    Vector2D& operator*=(float s) { return *this = *this * s; }
    Vector2D& operator/=(float s) { return *this = *this / s; }
    // Compares exactly, without tolerance; a NaN component makes a vector unequal to itself.
    constexpr bool operator==(const Vector2D&) const = default;
};

}  // namespace Vurne
