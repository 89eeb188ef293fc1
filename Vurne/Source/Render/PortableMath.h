#pragma once
// Sine, cosine, arcsine and power for the pixel effects, written with +, -,
// x, / and sqrt only. Those operations round the same way on every x86-64
// processor, while the C library may pick other code paths (with fused
// multiply-adds) on other processors, and a pixel must not depend on that.
// Accuracy is about 1e-6 (sine), 1e-4 (arcsine) and 1e-5 relative (power):
// far below one step of an 8-bit channel.
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Vurne::PortableMath {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.57079633f;
constexpr float kTwoPi = 6.28318531f;

// sin(x), x in radians. Non-finite or huge arguments give 0.
inline float Sin(float x)
{
    if (!(std::fabs(x) < 1.0e6f)) return 0.0f;
    // Reduce to [-pi, pi], then to [-pi/2, pi/2] by sin(pi - x) = sin(x).
    const float turns = x / kTwoPi;
    const float whole = static_cast<float>(static_cast<int32_t>(turns + (turns >= 0.0f ? 0.5f : -0.5f)));
    x = x - whole * kTwoPi;
    if (x > kHalfPi) x = kPi - x;
    if (x < -kHalfPi) x = -kPi - x;
    const float x2 = x * x;
    // Taylor series to x^11.
    return x * (1.0f +
                x2 * (-1.0f / 6.0f +
                      x2 * (1.0f / 120.0f +
                            x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
}

inline float Cos(float x)
{
    return Sin(x + kHalfPi);
}

// asin(x) for x in [-1, 1] (clamped): pi/2 - sqrt(1 - |x|) p(|x|), a
// polynomial fit with an error below 7e-5.
inline float Asin(float x)
{
    const bool negative = x < 0.0f;
    float a = std::fabs(x);
    if (!(a < 1.0f)) a = 1.0f;
    const float p = 1.5707288f + a * (-0.2121144f + a * (0.0742610f + a * -0.0187293f));
    const float r = kHalfPi - std::sqrt(1.0f - a) * p;
    return negative ? -r : r;
}

// log2(x) for x > 0: exponent from the bits, mantissa m in [1, 2) through
// log2(m) = 2 atanh-series of (m - 1) / (m + 1).
inline float Log2(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127;
    bits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy(&m, &bits, 4);
    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    const float ln =
        2.0f * s * (1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f)))));
    return static_cast<float>(exponent) + ln * 1.44269504f;
}

// 2^y: integer part by the exponent bits, fraction by a series.
inline float Exp2(float y)
{
    if (y < -126.0f) return 0.0f;
    if (y > 127.0f) y = 127.0f;
    const float whole = static_cast<float>(static_cast<int32_t>(y >= 0.0f ? y : y - 1.0f));
    const float f = (y - whole) * 0.693147181f;  // fraction times ln 2, in [0, ln 2)
    const float e =
        1.0f + f * (1.0f + f * (0.5f + f * (1.0f / 6.0f +
                                            f * (1.0f / 24.0f + f * (1.0f / 120.0f + f * (1.0f / 720.0f))))));
    const uint32_t scaleBits = static_cast<uint32_t>(static_cast<int32_t>(whole) + 127) << 23;
    float scale;
    std::memcpy(&scale, &scaleBits, 4);
    return e * scale;
}

// x^p for x in [0, 1] and any finite p (0^p = 0 for p > 0, 1 for p <= 0).
inline float Pow01(float x, float p)
{
    if (!(x > 0.0f)) return p > 0.0f ? 0.0f : 1.0f;
    if (!std::isfinite(p)) return x >= 1.0f ? 1.0f : (p > 0.0f ? 0.0f : 1.0f);
    return Exp2(p * Log2(x));
}

}  // namespace Vurne::PortableMath
