#include "Scene/SceneMath.h"

#include <algorithm>
#include <cmath>

namespace Vaskel {

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kPi = 3.1415927f;

float clampUnit(float value)
{
    // NaN stays NaN: clamp would pass it through, asin gives NaN, and the
    // caller sees the bad input instead of a made-up angle.
    return std::clamp(value, -1.0f, 1.0f);
}

}  // namespace

Vurne::Vector3D matrixToEulerDegrees(const Vurne::Matrix4x4& m)
{
    const float x = -std::asin(clampUnit(m(2, 1)));
    const float cosX = std::cos(x);
    float y = 0.0f;
    float z = 0.0f;
    if (std::fabs(cosX) < 0.001f) {
        y = std::atan2(-m(0, 2), m(0, 0));
    } else {
        y = std::atan2(m(2, 0), m(2, 2));
        z = std::asin(clampUnit(m(0, 1) / cosX));
        if (m(1, 1) < 0.0f) z = kPi - z;
    }
    return {x * kDegreesPerRadian, y * kDegreesPerRadian, z * kDegreesPerRadian};
}

}  // namespace Vaskel
