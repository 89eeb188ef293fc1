/*
 * Builds a group's vector in three steps: a direction from the falloff offset, a magnitude for
 * each component, then addends and mask. The number of draws depends on which ranges are open, so
 * changing one range shifts the later values taken from the same random sequence.
 */
#include "Sprite/SSplitVectorGenerator.h"

#include <algorithm>
#include <cmath>

#include "Sprite/SplitFalloff.h"

namespace Vaskel {

Vurne::Vector3D SSplitVectorGenerator::generate(const Vurne::Vector3D& groupCentre, float w, float h,
                                                Vurne::CRandom& random) const
{
    const SSplitFalloff f = splitFalloff(groupCentre, centre, direction, edge, aspect, invert, w, h);
    Vurne::Vector3D out = f.offset;
    out.Normalize();  // a group at the reference keeps the zero vector
    // Uses the offset's length before normalising: 0.6 gives sqrt(1 - 0.36) = 0.8, and from length
    // 1 on z is 0.
    out.z = std::sqrt(std::max(0.0f, 1.0f - f.offset.Dot(f.offset)));
    float* components[3] = {&out.x, &out.y, &out.z};
    for (float* c : components) {
        float base = min;
        // Drawn anew for each component, so a random base can also turn the vector, not just
        // lengthen it.
        if (randomMin < randomMax) base += random.GetFloat(randomMin, randomMax);
        *c *= f.value * (max - min) + base;
    }
    // An empty range adds its bound; a reversed one adds nothing.
    const float lows[3] = {addMin.x, addMin.y, addMin.z};
    const float highs[3] = {addMax.x, addMax.y, addMax.z};
    for (int i = 0; i < 3; ++i) {
        if (lows[i] < highs[i])
            *components[i] += random.GetFloat(lows[i], highs[i]);
        else if (lows[i] == highs[i])
            *components[i] += lows[i];
    }
    return Vurne::Vector3D(out.x * mask.x, out.y * mask.y, out.z * mask.z);
}

}  // namespace Vaskel
