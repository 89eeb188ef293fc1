// The effects' own sine, arcsine and power against the C library: close
// enough that no 8-bit channel would notice.
#include <gtest/gtest.h>

#include <cmath>

#include "Render/PortableMath.h"

using namespace Vurne;

TEST(RenderPortableMath, CloseToTheLibrary)
{
    // Forty radians is over six full turns each way, so the reduction of large and negative angles
    // is tested too.
    for (float x = -40.0f; x <= 40.0f; x += 0.0137f) {
        ASSERT_NEAR(PortableMath::Sin(x), std::sin(x), 2e-5f) << x;
        ASSERT_NEAR(PortableMath::Cos(x), std::cos(x), 2e-5f) << x;
    }
    for (float x = -1.0f; x <= 1.0f; x += 0.001f)
        ASSERT_NEAR(PortableMath::Asin(x), std::asin(x), 1e-4f) << x;
    const float powers[] = {0.1f, 0.5f, 1.5f, 2.2f, 7.0f};
    for (float p : powers) {
        // Starts above zero, since a zero base is pinned exactly in EdgesAreFinite.
        for (float x = 0.001f; x <= 1.0f; x += 0.001f) {
            ASSERT_NEAR(PortableMath::Pow01(x, p), std::pow(x, p), 2e-5f * std::max(1.0f, std::pow(x, p)))
                << x << "^" << p;
        }
    }
}

TEST(RenderPortableMath, EdgesAreFinite)
{
    // std::sin gives NaN for both of these; here the result must be exactly 0.
    EXPECT_EQ(PortableMath::Sin(NAN), 0.0f);
    EXPECT_EQ(PortableMath::Sin(INFINITY), 0.0f);
    EXPECT_EQ(PortableMath::Pow01(0.0f, 2.0f), 0.0f);
    // A zero base can't simply return 0: exponent 0 still gives 1, as std::pow does.
    EXPECT_EQ(PortableMath::Pow01(0.0f, 0.0f), 1.0f);
    EXPECT_EQ(PortableMath::Pow01(0.5f, INFINITY), 0.0f);
    EXPECT_EQ(PortableMath::Pow01(1.0f, 3.0f), 1.0f);
    // Input beyond 1 gives about pi/2, the value at 1, where std::asin gives NaN.
    EXPECT_NEAR(PortableMath::Asin(2.0f), 1.5707963f, 1e-4f);
}
