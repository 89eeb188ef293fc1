// Vector operations, including the zero vector that must stay zero.
#include <gtest/gtest.h>

#include "MathExpect.h"
#include "Vurne/Math.h"

using namespace Vurne;
using namespace MathExpect;

TEST(Vector3D, NormalizeKeepsZeroAndMakesUnitLength)
{
    Vector3D zero;
    EXPECT_EQ(zero.Normalize(), Vector3D());
    Vector3D v(3, 0, 4);
    expectNear(v.Normalize(), {0.6f, 0, 0.8f});
    EXPECT_NEAR(v.Length(), 1.0f, kTolerance);
}

TEST(Vector3D, ProductsAndCurves)
{
    Vector3D c;
    expectNear(c.Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    EXPECT_EQ(Vector3D(1, 2, 3).Dot({4, 5, 6}), 32.0f);
    EXPECT_EQ(Vector3D(1, 2, 2).LengthSq(), 9.0f);

    // Called on the normal: the argument is mirrored about the plane.
    Vector3D n(0, 1, 0);
    expectNear(n.Reflect({1, -1, 0}), {1, 1, 0});

    Vector3D h;
    expectNear(h.Hermite({0, 0, 0}, {1, 0, 0}, {4, 0, 0}, {1, 0, 0}, 0), {0, 0, 0});
    expectNear(h.Hermite({0, 0, 0}, {1, 0, 0}, {4, 0, 0}, {1, 0, 0}, 1), {4, 0, 0});
    expectNear(h.Lerp({0, 0, 0}, {4, 8, 0}, 0.25f), {1, 2, 0});

    Vector3D r(1, 0, 0);
    expectNear(r.RotationZ(90), {0, 1, 0});
    Vector3D a(0, 1, 0);
    expectNear(a.RotationAxis(90, {1, 0, 0}), {0, 0, 1});

    // Directions ignore translation; points do not.
    Vector3D direction(1, 0, 0);
    expectNear(direction.TransformNormal(Matrix4x4::Translation(5, 5, 5)), {1, 0, 0});
    const Vector4D p = Vector3D(1, 0, 0).Transform(Matrix4x4::Translation(5, 5, 5));
    EXPECT_EQ(p, Vector4D(6, 5, 5, 1));
}
