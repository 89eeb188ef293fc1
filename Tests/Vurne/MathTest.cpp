// Math types: builders against hand-worked matrices, and the degenerate
// inputs that must not produce NaN.
#include <gtest/gtest.h>

#include <cmath>

#include "Vurne/Math.h"

using namespace Vurne;

namespace {

// Checks matrices, vectors, quaternions and planes by pushing simple points through them and
// comparing with results worked out by hand. Points are row vectors, so in a product the left
// matrix acts first, and the rotation builders take degrees. The expectNear overloads allow for
// rounding, while EXPECT_EQ is used where the result must be exact, as with the fallback values
// for degenerate input. Many methods change the object they are called on, so several tests work
// on copies.
constexpr float kTolerance = 1e-5f;

// The tolerance is absolute, not relative to the size of the values. A NaN component fails,
// because no comparison with NaN holds.
void expectNear(const Vector3D& actual, const Vector3D& expected, float tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Elements count row by row, so a reported element 12, 13 or 14 is a translation component.
void expectNear(const Matrix4x4& actual, const Matrix4x4& expected, float tolerance = kTolerance)
{
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

// Taking p by value lets callers pass constants and braced literals, and keeps their point
// unchanged whatever TransformCoord does to its object.
Vector3D transformed(Vector3D p, const Matrix4x4& m)
{
    return p.TransformCoord(m);
}

}  // namespace

TEST(Matrix4x4, DefaultIsIdentityAndTranslationSitsInRowThree)
{
    // Later tests use Matrix4x4() as the expected identity and so rest on this check.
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
    // The axis (0, 0, 5) is deliberately not of unit length: RotationAxis has to normalise it, and
    // must not divide by zero for the zero axis.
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
    // The arguments stand in the order x, y, z although the turns are applied z, x, y: here 30 is
    // about X, 40 about Y and 50 about Z.
    const Matrix4x4 combined = Matrix4x4::RotationZXY(30, 40, 50);
    const Vector3D p{1, 2, 3};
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
    const Matrix4x4 parent = Matrix4x4::RotationZ(90) * Matrix4x4::Translation(0, 0, 5);
    // The origin moves to (10, 0, 0), turns to (0, 10, 0) and is lifted to (0, 10, 5). With the
    // factors swapped it would end at (10, 0, 5).
    expectNear(transformed({0, 0, 0}, local * parent), {0, 10, 5});
}

TEST(Matrix4x4, InverseUndoesAndSingularGivesIdentity)
{
    const Matrix4x4 m = Matrix4x4::Scaling(2, 3, 4) * Matrix4x4::RotationZXY(10, 20, 30) *
                        Matrix4x4::Translation(5, -6, 7);
    // The looser tolerance leaves room for the rounding that builds up over the inverse and the
    // product.
    expectNear(m * m.Inverse(), Matrix4x4(), 1e-4f);

    const Matrix4x4 singular[] = {Matrix4x4::Scaling(0, 1, 1), Matrix4x4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)};
    for (const Matrix4x4& s : singular) EXPECT_EQ(s.Inverse(), Matrix4x4());
}

TEST(Matrix4x4, ProjectionsAreLeftHandedWithDepthZeroToOne)
{
    // The arguments are the vertical angle in radians, near, far and aspect. At depth 101 a 90
    // degree view reaches 101 up and 2 * 101 = 202 sideways, hence the far corner.
    const Matrix4x4 perspective = Matrix4x4::Perspective(90 * 0.017453292f, 1, 101, 2);
    Vector4D nearCentre(0, 0, 1, 1), farCorner(202, 101, 101, 1);
    // Vector4D::TransformCoord works in place and divides by w; without the division the far
    // corner would not come out as 1.
    nearCentre.TransformCoord(perspective);
    farCorner.TransformCoord(perspective);
    EXPECT_NEAR(nearCentre.z, 0.0f, kTolerance);
    EXPECT_NEAR(farCorner.z, 1.0f, kTolerance);
    EXPECT_NEAR(farCorner.x, 1.0f, kTolerance);
    EXPECT_NEAR(farCorner.y, 1.0f, kTolerance);

    const Matrix4x4 ortho = Matrix4x4::Ortho(640, 480, 0, 100);
    // The volume is centred on the view axis, so half of 640 and half of 480 land on the edges, at
    // 1 and -1.
    expectNear(transformed({320, -240, 100}, ortho), {1, -1, 1});

    const Matrix4x4 view = Matrix4x4::LookAt(Vector3D(0, 0, -1000), Vector3D(0, 0, 0), Vector3D(0, 1, 0));
    // The eye sits 1000 in front of the target, so the origin lands at depth +1000. World +x
    // staying +x is what tells this from a right-handed view.
    expectNear(transformed({0, 0, 0}, view), {0, 0, 1000});
    expectNear(transformed({1, 0, 0}, view), {1, 0, 1000});
    const Matrix4x4 view4 = Matrix4x4::LookAt(Vector4D(0, 0, -1000, 1), Vector4D(0, 0, 0, 1), Vector4D(0, 1, 0, 0));
    EXPECT_EQ(view4, view);
}

TEST(Matrix4x4, DegenerateProjectionsGiveIdentity)
{
    // In order: zero angle, zero aspect, near equal to far, zero width, near equal to far again,
    // eye on the target, and a view direction parallel to up. Each would otherwise lead to a
    // division by zero.
    const Matrix4x4 cases[] = {
        Matrix4x4::Perspective(0, 1, 100, 1), Matrix4x4::Perspective(1, 1, 100, 0), Matrix4x4::Perspective(1, 5, 5, 1),
        Matrix4x4::Ortho(0, 480, 0, 1),       Matrix4x4::Ortho(640, 480, 3, 3),
        Matrix4x4::LookAt(Vector3D(1, 1, 1), Vector3D(1, 1, 1), Vector3D(0, 1, 0)),
        Matrix4x4::LookAt(Vector3D(0, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 1, 0)),
    };
    for (const Matrix4x4& m : cases) EXPECT_EQ(m, Matrix4x4());
}

TEST(Matrix4x4, HomographicMapsEachCornerOntoItsDisplacedCorner)
{
    // Corners run row by row, not around the outline, and d holds offsets rather than targets:
    // (100, 0) with (-10, 3) goes to (90, 3).
    const Vector2D q[4] = {{0, 0}, {100, 0}, {0, 50}, {100, 50}};
    const Vector2D d[4] = {{5, 0}, {-10, 3}, {0, 0}, {20, -7}};
    const Matrix4x4 h = Matrix4x4::Homographic2D(q, d);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The displaced corners form no parallelogram, so an affine matrix could not reach all
        // four; the divide by w in TransformCoord is needed.
        expectNear(transformed({q[i].x, q[i].y, 0}, h), {q[i].x + d[i].x, q[i].y + d[i].y, 0}, 1e-3f);
    }
    const Vector2D none[4] = {};
    expectNear(Matrix4x4::Homographic2D(q, none), Matrix4x4(), 1e-6f);
    // All four corners coincide, so no mapping exists and exact identity is the fallback.
    const Vector2D collapsed[4] = {};
    EXPECT_EQ(Matrix4x4::Homographic2D(collapsed, d), Matrix4x4());
}

TEST(Matrix4x4, DissolutionSplitsTranslationScaleAndRotation)
{
    const Matrix4x4 rotation = Matrix4x4::RotationZXY(10, 20, 30);
    // Scaling comes first, so each row of the upper 3x3 is a rotation row times 2, 3 or 4. That is
    // why the lengths of the rows give the scale back.
    const Matrix4x4 m = Matrix4x4::Scaling(2, 3, 4) * rotation * Matrix4x4::Translation(7, 8, 9);
    Vector3D translation, scale;
    Matrix4x4 r;
    m.Dissolution(&translation, &scale, &r);
    expectNear(translation, {7, 8, 9});
    expectNear(scale, {2, 3, 4}, 1e-4f);
    expectNear(r, rotation, 1e-5f);
    m.Dissolution(nullptr, &scale, nullptr);  // outputs are optional

    // The x axis has length zero and therefore no direction; it must come back as zero instead of
    // NaN.
    Matrix4x4 flat = Matrix4x4::Scaling(0, 1, 1);
    flat.Dissolution(nullptr, &scale, &r);
    expectNear(r.GetRight(), {0, 0, 0});
    flat.SetFront({0, 0, -1});
    expectNear(flat.GetFront(), {0, 0, -1});
}

TEST(Vector3D, NormalizeKeepsZeroAndMakesUnitLength)
{
    Vector3D zero;
    EXPECT_EQ(zero.Normalize(), Vector3D());
    Vector3D v(3, 0, 4);
    // Normalize changes v itself, which the length check after it relies on. The length is 5,
    // giving 3 / 5 and 4 / 5.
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
    // The dot product with the normal is -1, so twice the normal is added: (1, -1, 0) becomes (1,
    // 1, 0).
    expectNear(n.Reflect({1, -1, 0}), {1, 1, 0});

    Vector3D h;
    // Arguments are point, tangent, point, tangent and the parameter; at 0 and 1 the curve must
    // pass through its end points whatever the tangents are.
    expectNear(h.Hermite({0, 0, 0}, {1, 0, 0}, {4, 0, 0}, {1, 0, 0}, 0), {0, 0, 0});
    expectNear(h.Hermite({0, 0, 0}, {1, 0, 0}, {4, 0, 0}, {1, 0, 0}, 1), {4, 0, 0});
    expectNear(h.Lerp({0, 0, 0}, {4, 8, 0}, 0.25f), {1, 2, 0});

    Vector3D r(1, 0, 0);
    // The vector methods take degrees and turn the same way as the matrix builders.
    expectNear(r.RotationZ(90), {0, 1, 0});
    Vector3D a(0, 1, 0);
    expectNear(a.RotationAxis(90, {1, 0, 0}), {0, 0, 1});

    // Directions ignore translation; points do not.
    Vector3D direction(1, 0, 0);
    expectNear(direction.TransformNormal(Matrix4x4::Translation(5, 5, 5)), {1, 0, 0});
    const Vector4D p = Vector3D(1, 0, 0).Transform(Matrix4x4::Translation(5, 5, 5));
    EXPECT_EQ(p, Vector4D(6, 5, 5, 1));
}

TEST(Quaternion, AgreesWithTheMatrixBuilders)
{
    Quaternion axis;
    axis.RotationAxis(35, {1, 2, 3});
    expectNear(Matrix4x4(axis), Matrix4x4::RotationAxis(35, {1, 2, 3}));

    Quaternion xyz;
    xyz.RotationXYZ(10, 20, 30);
    // X is applied first here, unlike RotationZXY, which starts with Z.
    expectNear(Matrix4x4(xyz), Matrix4x4::RotationX(10) * Matrix4x4::RotationY(20) * Matrix4x4::RotationZ(30));

    // a.Mul(b) applies a first, like the matrix product.
    Quaternion a, b;
    a.RotationAxis(40, {0, 0, 1});
    b.RotationAxis(70, {1, 0, 0});
    // Mul changes the quaternion it is called on, so a copy keeps a intact for the comparison.
    Quaternion ab = a;
    ab.Mul(b);
    expectNear(Matrix4x4(ab), Matrix4x4(a) * Matrix4x4(b));

    EXPECT_EQ(Quaternion().RotationAxis(90, {0, 0, 0}), Quaternion());
}

TEST(Quaternion, ComponentOperations)
{
    // Components are x, y, z, w. The changing operations below run on copies, so q still holds 1,
    // 2, 3, 4 for the products: 1 + 4 + 9 + 16 = 30.
    Quaternion q(1, 2, 3, 4);
    EXPECT_EQ(Quaternion(q).Add({1, 1, 1, 1}), Quaternion(2, 3, 4, 5));
    EXPECT_EQ(Quaternion(q).Sub({1, 1, 1, 1}), Quaternion(0, 1, 2, 3));
    EXPECT_EQ(Quaternion(q).Conjugate(), Quaternion(-1, -2, -3, 4));
    EXPECT_EQ(q.Dot(q), 30.0f);
    EXPECT_EQ(q.LengthSq(), 30.0f);
    EXPECT_NEAR(Quaternion(q).Normalize().Length(), 1.0f, kTolerance);
    EXPECT_EQ(Quaternion(0, 0, 0, 0).Normalize(), Quaternion(0, 0, 0, 0));
}

TEST(CPlane, BuildersAndLineIntersection)
{
    CPlane plane;
    // The normal is brought to unit length before d is taken: d = -(0, 0, 5) . (0, 0, 1) = -5, so
    // points on the plane satisfy n . p + d = 0.
    plane.FromNormal({0, 0, 5}, {0, 0, 2});
    EXPECT_EQ(plane.Normal(), Vector3D(0, 0, 1));
    EXPECT_EQ(plane.d, -5.0f);

    CPlane fromPoints;
    // The order of the points sets the side the normal faces; swapping the last two would flip it
    // and the sign of d.
    fromPoints.FromPoint({0, 0, 5}, {1, 0, 5}, {0, 1, 5});
    expectNear(fromPoints.Normal(), {0, 0, 1});
    EXPECT_NEAR(fromPoints.d, -5.0f, kTolerance);

    Vector3D hit(9, 9, 9);
    // The hit at z = 5 lies beyond the second point at z = 1, so the line is treated as endless,
    // not as a segment.
    ASSERT_TRUE(Collision::Line_Plane(CLine3D({1, 2, 0}, {1, 2, 1}), plane, hit));
    expectNear(hit, {1, 2, 5});

    Vector3D untouched(9, 9, 9);
    // One line runs parallel to the plane and the next has no length. Both must report no hit and
    // leave the output as it was.
    EXPECT_FALSE(Collision::Line_Plane(CLine3D({0, 0, 0}, {1, 0, 0}), plane, untouched));
    EXPECT_FALSE(Collision::Line_Plane(CLine3D({1, 1, 1}, {1, 1, 1}), plane, untouched));
    EXPECT_EQ(untouched, Vector3D(9, 9, 9));
}
