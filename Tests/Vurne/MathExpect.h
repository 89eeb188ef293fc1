#pragma once
// Comparisons with a tolerance for the math tests.
#include <gtest/gtest.h>

#include "Vurne/Math.h"

namespace MathExpect {

constexpr float kTolerance = 1e-5f;

inline void expectNear(const Vurne::Vector3D& actual, const Vurne::Vector3D& expected,
                       float tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void expectNear(const Vurne::Matrix4x4& actual, const Vurne::Matrix4x4& expected,
                       float tolerance = kTolerance)
{
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

// p as a point through m.
inline Vurne::Vector3D transformed(Vurne::Vector3D p, const Vurne::Matrix4x4& m)
{
    return p.TransformCoord(m);
}

}  // namespace MathExpect
