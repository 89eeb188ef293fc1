// Quaternions agree with the matrix builders; component operations.
#include <gtest/gtest.h>

#include "MathExpect.h"
#include "Vurne/Math.h"

using namespace Vurne;
using namespace MathExpect;

// Builds rotations both as quaternions and as matrices and compares them, then checks arithmetic
// on small whole numbers.
TEST(Quaternion, AgreesWithTheMatrixBuilders)
{
    Quaternion axis;
    // The axis is not of unit length, so both builders must treat its length alike.
    axis.RotationAxis(35, {1, 2, 3});
    expectNear(Matrix4x4(axis), Matrix4x4::RotationAxis(35, {1, 2, 3}));

    Quaternion xyz;
    xyz.RotationXYZ(10, 20, 30);
    expectNear(Matrix4x4(xyz),
               Matrix4x4::RotationX(10) * Matrix4x4::RotationY(20) * Matrix4x4::RotationZ(30));

    // a.Mul(b) applies a first, like the matrix product.
    Quaternion a, b;
    a.RotationAxis(40, {0, 0, 1});
    b.RotationAxis(70, {1, 0, 0});
    // Mul changes its own object, so a is kept for the comparison.
    Quaternion ab = a;
    ab.Mul(b);
    expectNear(Matrix4x4(ab), Matrix4x4(a) * Matrix4x4(b));

    // A zero axis names no direction and must yield the default quaternion.
    EXPECT_EQ(Quaternion().RotationAxis(90, {0, 0, 0}), Quaternion());
}

TEST(Quaternion, ComponentOperations)
{
    Quaternion q(1, 2, 3, 4);
    EXPECT_EQ(Quaternion(q).Add({1, 1, 1, 1}), Quaternion(2, 3, 4, 5));
    EXPECT_EQ(Quaternion(q).Sub({1, 1, 1, 1}), Quaternion(0, 1, 2, 3));
    EXPECT_EQ(Quaternion(q).Conjugate(), Quaternion(-1, -2, -3, 4));
    EXPECT_EQ(q.Dot(q), 30.0f);
    EXPECT_EQ(q.LengthSq(), 30.0f);
    EXPECT_NEAR(Quaternion(q).Normalize().Length(), 1.0f, kTolerance);
    // Dividing by a zero length would give NaN.
    EXPECT_EQ(Quaternion(0, 0, 0, 0).Normalize(), Quaternion(0, 0, 0, 0));
}
