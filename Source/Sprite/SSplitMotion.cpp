#include "Sprite/SSplitMotion.h"

#include <cmath>

namespace Vaskel {

namespace {

// x(t) = x0 + v t + a t^2 / 2 without drag; with drag k the velocity tends
// to a / k: x(t) = x0 + V t + (u - V)(1 - e^-kt) / k with V = a / k.
Vurne::Vector3D displaced(const Vurne::Vector3D& start, const Vurne::Vector3D& u, const Vurne::Vector3D& a,
                          float k, float t)
{
    if (k > 0.0f) {
        const Vurne::Vector3D terminal = a * (1.0f / k);
        const float fraction = (1.0f - std::exp(-k * t)) / k;
        return start + terminal * t + (u - terminal) * fraction;
    }
    return start + u * t + a * (t * t * 0.5f);
}

Vurne::Vector3D speed(const Vurne::Vector3D& u, const Vurne::Vector3D& a, float k, float t)
{
    if (k > 0.0f) {
        const Vurne::Vector3D terminal = a * (1.0f / k);
        return terminal + (u - terminal) * std::exp(-k * t);
    }
    return u + a * t;
}

}  // namespace

Vurne::Vector3D SSplitMotion::positionAt(float t) const
{
    return displaced(position, velocity, acceleration, drag, t);
}

Vurne::Vector3D SSplitMotion::velocityAt(float t) const
{
    return speed(velocity, acceleration, drag, t);
}

Vurne::Vector3D SSplitMotion::rotationAt(float t) const
{
    return displaced(rotation, angularVelocity, angularAcceleration, angularDrag, t);
}

Vurne::Vector3D SSplitMotion::angularVelocityAt(float t) const
{
    return speed(angularVelocity, angularAcceleration, angularDrag, t);
}

}  // namespace Vaskel
