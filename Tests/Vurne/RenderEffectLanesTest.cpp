// The effect stages' whole-span conversions against their one-lane forms:
// every lane must give the same byte, at the edges of the byte range, out
// of range, and for NaN and infinities.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Render/EffectLanes.h"

using namespace Vurne;

TEST(RenderEffectLanes, UnitFloatsToBytesMatchTheScalarRounding)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<float> values = {
        0.0f,       -0.0f, -1e-30f,         1e-30f,        -0.5f,         1.0f,
        1.0000001f, 2.0f,  -kInf,           kInf,          std::nanf(""), 1e30f,
        -1e30f,     0.5f,  254.5f / 255.0f, 0.5f / 255.0f, 1.5f / 255.0f, 254.49f / 255.0f};
    // Every half step around each byte, and the floats right next to them.
    for (int i = 0; i <= 512; ++i) {
        const float v = static_cast<float>(i) / 510.0f;
        values.push_back(v);
        values.push_back(std::nextafter(v, 0.0f));
        values.push_back(std::nextafter(v, 2.0f));
    }
    while (values.size() % 8 != 0) values.push_back(0.25f);
    std::vector<uint16_t> lanes(values.size(), 0xFFFF);
    EffectLanes::ToBytesUnit(values.data(), lanes.data(), static_cast<int>(values.size()));
    for (size_t k = 0; k < values.size(); ++k) ASSERT_EQ(lanes[k], ToByteUnit(values[k])) << values[k];
}
