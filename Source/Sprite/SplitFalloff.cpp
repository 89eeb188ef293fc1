/*
 * Measures the offset between two points in half sizes of the sprite, splits it along and across
 * the direction, and turns both parts into one Gaussian weight.
 */
#include "Sprite/SplitFalloff.h"

#include <algorithm>
#include <cmath>

namespace Vaskel {

SSplitFalloff splitFalloff(const Vurne::Vector3D& groupCentre, const Vurne::Vector3D& centre,
                           const Vurne::Vector3D& direction, const Vurne::Vector2D& edge, int aspect,
                           int invert, float w, float h)
{
    Vurne::Vector3D d = groupCentre - centre;
    if (aspect) {
        d.x /= w;
        d.y /= h;
    } else {
        d *= 1.0f / std::min(w, h);
    }
    d *= 2.0f;
    Vurne::Vector3D side;
    side.Cross(direction, Vurne::Vector3D(0.0f, 0.0f, 1.0f));
    const float front = std::fabs(direction.Dot(d));
    const float across = std::fabs(side.Dot(d));
    // With edge (1, 1), front 1 and across 0 give exp(-1), about 0.37.
    float e = std::exp(-(front * front * edge.x + across * across * edge.y));
    if (invert) e = 1.0f - e;
    return {d, e};
}

}  // namespace Vaskel
