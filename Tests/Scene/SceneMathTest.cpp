// Euler angles back from a rotation matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "Scene/SceneMath.h"

namespace {

using Vurne::Matrix4x4;
using Vurne::Vector3D;

// The three angles must come back unchanged, so x stays between -90 and 90. Beyond that a second
// triple gives the same matrix, as (100, 0, 0) equals (80, 180, 180).
TEST(SceneMathTest, EulerAnglesOfRotations)
{
    struct SCase {
        const char* name;
        Vector3D angles;
    };
    const SCase cases[] = {
        {"none", {0, 0, 0}},          {"each_axis", {10, 20, 30}},  {"negative", {-40, -120, -60}},
        {"z_past_90", {15, 30, 150}}, {"y_half_turn", {0, 179, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3D e =
            Vaskel::matrixToEulerDegrees(Matrix4x4::RotationZXY(c.angles.x, c.angles.y, c.angles.z));
        EXPECT_NEAR(e.x, c.angles.x, 1e-3f);
        EXPECT_NEAR(e.y, c.angles.y, 1e-3f);
        EXPECT_NEAR(e.z, c.angles.z, 1e-3f);
    }
}

TEST(SceneMathTest, GimbalLockPutsTheTurnIntoY)
{
    const Vector3D e = Vaskel::matrixToEulerDegrees(Matrix4x4::RotationZXY(90, 30, 0));
    EXPECT_NEAR(e.x, 90.0f, 1e-2f);
    EXPECT_EQ(e.z, 0.0f);
    const Matrix4x4 back = Matrix4x4::RotationZXY(e.x, e.y, e.z);
    const Matrix4x4 original = Matrix4x4::RotationZXY(90, 30, 0);
    // With x at 90, y and z turn about the same axis, so the matrices are compared and not the
    // separate angles.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back[i], original[i], 1e-3f) << i;
}

TEST(SceneMathTest, ArgumentsJustOutsideTheUnitRangeStayFinite)
{
    Matrix4x4 m = Matrix4x4::RotationZXY(0, 0, 90);
    // An arc sine of anything beyond 1 in size is not a number, so such entries need limiting
    // first.
    m(2, 1) = -1.0000002f;  // rounding from a product of rotations
    m(0, 1) = 1.0000002f;
    const Vector3D e = Vaskel::matrixToEulerDegrees(m);
    EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z));
    // The entry sin 80 * cos 20 is about 0.93, and the scale lifts it to 1.39, far more than
    // rounding could.
    Matrix4x4 scaled = Matrix4x4::RotationZXY(20, 0, 80) * Matrix4x4::Scaling(1.5f, 1.5f, 1.5f);
    const Vector3D s = Vaskel::matrixToEulerDegrees(scaled);
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z));
}

}  // namespace
