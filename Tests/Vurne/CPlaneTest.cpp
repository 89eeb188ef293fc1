// Planes from a normal or three points, and where a line meets them.
#include <gtest/gtest.h>

#include "MathExpect.h"
#include "Vurne/Math.h"

using namespace Vurne;
using namespace MathExpect;

// Checks that both builders give the same plane, z = 5, as a unit normal n and a d with n·p + d =
// 0, here (0, 0, 1) and -5. It then intersects lines with that plane.
TEST(CPlane, BuildersAndLineIntersection)
{
    CPlane plane;
    plane.FromNormal({0, 0, 5}, {0, 0, 2});
    EXPECT_EQ(plane.Normal(), Vector3D(0, 0, 1));
    EXPECT_EQ(plane.d, -5.0f);

    CPlane fromPoints;
    // The order of the points sets the side: (1, 0, 0) x (0, 1, 0) points to +z, and swapping the
    // last two would flip it.
    fromPoints.FromPoint({0, 0, 5}, {1, 0, 5}, {0, 1, 5});
    expectNear(fromPoints.Normal(), {0, 0, 1});
    EXPECT_NEAR(fromPoints.d, -5.0f, kTolerance);

    Vector3D hit(9, 9, 9);
    // The line goes on beyond its two points: they lie at z = 0 and 1, the hit at z = 5.
    ASSERT_TRUE(Collision::Line_Plane(CLine3D({1, 2, 0}, {1, 2, 1}), plane, hit));
    expectNear(hit, {1, 2, 5});

    Vector3D untouched(9, 9, 9);
    // A parallel line and one of zero length have no single hit, and the output must stay as it
    // was.
    EXPECT_FALSE(Collision::Line_Plane(CLine3D({0, 0, 0}, {1, 0, 0}), plane, untouched));
    EXPECT_FALSE(Collision::Line_Plane(CLine3D({1, 1, 1}, {1, 1, 1}), plane, untouched));
    EXPECT_EQ(untouched, Vector3D(9, 9, 9));
}
