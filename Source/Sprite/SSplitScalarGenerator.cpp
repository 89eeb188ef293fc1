/*
 * Maps the group's falloff from 0..1 onto min..max, adds up to two random draws and applies the
 * mask last, so a zero mask also cancels the draws.
 */
#include "Sprite/SSplitScalarGenerator.h"

#include "Sprite/SplitFalloff.h"

namespace Vaskel {

float SSplitScalarGenerator::generate(const Vurne::Vector3D& groupCentre, float w, float h,
                                      Vurne::CRandom& random) const
{
    const SSplitFalloff f = splitFalloff(groupCentre, centre, direction, edge, aspect, invert, w, h);
    float value = f.value * (max - min) + min;
    if (randomMin < randomMax) value += random.GetFloat(randomMin, randomMax);
    if (addMin < addMax) value += random.GetFloat(addMin, addMax);
    return value * mask;
}

}  // namespace Vaskel
