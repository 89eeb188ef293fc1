#pragma once
// A colour as four floats in 0..1.

namespace Vurne {

struct ColorF {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr ColorF() = default;
    constexpr ColorF(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const ColorF&) const = default;
};

}  // namespace Vurne
