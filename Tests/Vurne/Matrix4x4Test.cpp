// Matrix builders against hand-worked results, and the degenerate inputs
// that must give identity rather than NaN.
#include <gtest/gtest.h>

#include "MathExpect.h"
#include "Vurne/Math.h"

using namespace Vurne;
using namespace MathExpect;

// Drives each matrix builder with small inputs whose results can be worked out by hand, mostly by
// sending a point through the matrix with the helpers from MathExpect. Points are row vectors: the
// left factor of a product acts first and translation occupies elements 12 to 14. Comparisons use
// a tolerance where rounding is expected, and exact equality where a fallback to identity is
// required. The tests share no state and can run in any order.
TEST(Matrix4x4, DefaultIsIdentityAndTranslationSitsInRowThree)
{
    EXPECT_EQ(Matrix4x4(), Matrix4x4::Identity());
    const Matrix4x4 t = Matrix4x4::Translation(1, 2, 3);
    EXPECT_EQ(t[12], 1.0f);
    EXPECT_EQ(t[13], 2.0f);
    EXPECT_EQ(t[14], 3.0f);
    expectNear(transformed({1, 1, 1}, t), {2, 3, 4});
    expectNear(t.GetPosition(), {1, 2, 3});
}

TEST(Matrix4x4, RotationsTurnPositiveAnglesTheLeftHandedWay)
{
    struct Case {
        const char* name;
        Matrix4x4 rotation;
        Vector3D point;
        Vector3D expected;
    };
    // A quarter turn moves one axis exactly onto another, so a wrong sign would show as -1 instead
    // of 1. The axis of length 5 must act like a unit axis.
    const Case cases[] = {
        {"Z 90 turns x into y", Matrix4x4::RotationZ(90), {1, 0, 0}, {0, 1, 0}},
        {"X 90 turns y into z", Matrix4x4::RotationX(90), {0, 1, 0}, {0, 0, 1}},
        {"Y 90 turns z into x", Matrix4x4::RotationY(90), {0, 0, 1}, {1, 0, 0}},
        {"axis z equals RotationZ", Matrix4x4::RotationAxis(90, {0, 0, 5}), {1, 0, 0}, {0, 1, 0}},
        {"zero axis is identity", Matrix4x4::RotationAxis(90, {0, 0, 0}), {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(transformed(c.point, c.rotation), c.expected);
    }
}

TEST(Matrix4x4, RotationZXYAppliesZFirstThenXThenY)
{
    const Matrix4x4 combined = Matrix4x4::RotationZXY(30, 40, 50);
    const Vector3D p{1, 2, 3};
    // The innermost call runs first, so this applies Z 50, then X 30, then Y 40, while RotationZXY
    // takes the same angles in the order x, y, z.
    const Vector3D stepwise =
        transformed(transformed(transformed(p, Matrix4x4::RotationZ(50)), Matrix4x4::RotationX(30)),
                    Matrix4x4::RotationY(40));
    expectNear(transformed(p, combined), stepwise);
    // Z first matters: (1, 0, 0) by Z 90 becomes y, which X 90 then turns into z.
    expectNear(transformed({1, 0, 0}, Matrix4x4::RotationZXY(90, 0, 90)), {0, 0, 1});
}

TEST(Matrix4x4, WorldIsLocalTimesParent)
{
    const Matrix4x4 local = Matrix4x4::Translation(10, 0, 0);
    // The parent turns before it lifts, so the child's offset (10, 0, 0) becomes (0, 10, 0) and
    // then (0, 10, 5).
    const Matrix4x4 parent = Matrix4x4::RotationZ(90) * Matrix4x4::Translation(0, 0, 5);
    expectNear(transformed({0, 0, 0}, local * parent), {0, 10, 5});
}

TEST(Matrix4x4, InverseUndoesAndSingularGivesIdentity)
{
    // Uneven scale, rotation and translation together make sure the inverse handles more than a
    // pure rotation, whose transpose would do.
    const Matrix4x4 m =
        Matrix4x4::Scaling(2, 3, 4) * Matrix4x4::RotationZXY(10, 20, 30) * Matrix4x4::Translation(5, -6, 7);
    expectNear(m * m.Inverse(), Matrix4x4(), 1e-4f);

    // Both matrices have determinant 0, so dividing by it has to be avoided; the result must equal
    // identity exactly.
    const Matrix4x4 singular[] = {Matrix4x4::Scaling(0, 1, 1),
                                  Matrix4x4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)};
    for (const Matrix4x4& s : singular) EXPECT_EQ(s.Inverse(), Matrix4x4());
}

TEST(Matrix4x4, ProjectionsAreLeftHandedWithDepthZeroToOne)
{
    // The factor turns 90 degrees into radians, which Perspective expects, unlike the rotation
    // builders.
    const Matrix4x4 perspective = Matrix4x4::Perspective(90 * 0.017453292f, 1, 101, 2);
    // Half the height at depth 101 is 101 * tan 45 = 101, and aspect 2 doubles it to 202 for the
    // width. After the divide by w this corner is (1, 1, 1).
    Vector4D nearCentre(0, 0, 1, 1), farCorner(202, 101, 101, 1);
    nearCentre.TransformCoord(perspective);
    farCorner.TransformCoord(perspective);
    EXPECT_NEAR(nearCentre.z, 0.0f, kTolerance);
    EXPECT_NEAR(farCorner.z, 1.0f, kTolerance);
    EXPECT_NEAR(farCorner.x, 1.0f, kTolerance);
    EXPECT_NEAR(farCorner.y, 1.0f, kTolerance);

    const Matrix4x4 ortho = Matrix4x4::Ortho(640, 480, 0, 100);
    expectNear(transformed({320, -240, 100}, ortho), {1, -1, 1});

    const Matrix4x4 view = Matrix4x4::LookAt(Vector3D(0, 0, -1000), Vector3D(0, 0, 0), Vector3D(0, 1, 0));
    expectNear(transformed({0, 0, 0}, view), {0, 0, 1000});
    expectNear(transformed({1, 0, 0}, view), {1, 0, 1000});
    const Matrix4x4 view4 =
        Matrix4x4::LookAt(Vector4D(0, 0, -1000, 1), Vector4D(0, 0, 0, 1), Vector4D(0, 1, 0, 0));
    // The Vector4D overload has to give exactly the same matrix as the Vector3D one.
    EXPECT_EQ(view4, view);
}

TEST(Matrix4x4, DegenerateProjectionsGiveIdentity)
{
    // Zero angle, aspect or width, equal near and far, and a view direction that is missing or
    // parallel to up all leave a divisor of zero.
    const Matrix4x4 cases[] = {
        Matrix4x4::Perspective(0, 1, 100, 1),
        Matrix4x4::Perspective(1, 1, 100, 0),
        Matrix4x4::Perspective(1, 5, 5, 1),
        Matrix4x4::Ortho(0, 480, 0, 1),
        Matrix4x4::Ortho(640, 480, 3, 3),
        Matrix4x4::LookAt(Vector3D(1, 1, 1), Vector3D(1, 1, 1), Vector3D(0, 1, 0)),
        Matrix4x4::LookAt(Vector3D(0, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 1, 0)),
    };
    for (const Matrix4x4& m : cases) EXPECT_EQ(m, Matrix4x4());
}

TEST(Matrix4x4, HomographicMapsEachCornerOntoItsDisplacedCorner)
{
    const Vector2D q[4] = {{0, 0}, {100, 0}, {0, 50}, {100, 50}};
    const Vector2D d[4] = {{5, 0}, {-10, 3}, {0, 0}, {20, -7}};
    const Matrix4x4 h = Matrix4x4::Homographic2D(q, d);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The wider tolerance suits coordinates of up to 120, reached by the last corner: (100,
        // 50) plus (20, -7) is (120, 43).
        expectNear(transformed({q[i].x, q[i].y, 0}, h), {q[i].x + d[i].x, q[i].y + d[i].y, 0}, 1e-3f);
    }
    // Zero offsets must give identity through the ordinary path, so a small tolerance applies; the
    // collapsed corners below need the exact fallback.
    const Vector2D none[4] = {};
    expectNear(Matrix4x4::Homographic2D(q, none), Matrix4x4(), 1e-6f);
    const Vector2D collapsed[4] = {};
    EXPECT_EQ(Matrix4x4::Homographic2D(collapsed, d), Matrix4x4());
}

TEST(Matrix4x4, DissolutionSplitsTranslationScaleAndRotation)
{
    const Matrix4x4 rotation = Matrix4x4::RotationZXY(10, 20, 30);
    // This order is what makes the split possible: with scaling leftmost, the upper rows are the
    // rotation's rows stretched by 2, 3 and 4, and the last row holds the translation untouched.
    const Matrix4x4 m = Matrix4x4::Scaling(2, 3, 4) * rotation * Matrix4x4::Translation(7, 8, 9);
    Vector3D translation, scale;
    Matrix4x4 r;
    m.Dissolution(&translation, &scale, &r);
    expectNear(translation, {7, 8, 9});
    expectNear(scale, {2, 3, 4}, 1e-4f);
    expectNear(r, rotation, 1e-5f);
    m.Dissolution(nullptr, &scale, nullptr);  // outputs are optional

    Matrix4x4 flat = Matrix4x4::Scaling(0, 1, 1);
    flat.Dissolution(nullptr, &scale, &r);
    // Normalising the zero x row must not yield NaN, so the right axis stays zero.
    expectNear(r.GetRight(), {0, 0, 0});
    flat.SetFront({0, 0, -1});
    expectNear(flat.GetFront(), {0, 0, -1});
}
