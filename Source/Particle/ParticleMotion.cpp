#include "Particle/ParticleMotion.h"

#include "Tween/EasingTables.h"

namespace Vaskel::Particle {

namespace {

using Vurne::Vector3D;

constexpr float kNearOne = 0.99999f;
constexpr int kIntervals = 10;

template <class T, class F>
T simpson(float s0, float s1, const F& f)
{
    const float h = (s1 - s0) / static_cast<float>(kIntervals);
    T sum = f(s0) + f(s1);
    for (int i = 1; i < kIntervals; ++i) sum += f(s0 + h * static_cast<float>(i)) * (i % 2 ? 4.0f : 2.0f);
    return sum * (h / 3.0f);
}

}  // namespace

namespace detail {

Vurne::Vector2D ease(const Vurne::Vector2D& from, const Vurne::Vector2D& to, float duration, float time,
                     int tempo)
{
    return easeVector2D(from, to, duration, time, tempo);
}

Vurne::Vector3D ease(const Vurne::Vector3D& from, const Vurne::Vector3D& to, float duration, float time,
                     int tempo)
{
    return easeVector3D(from, to, duration, time, tempo);
}

Vurne::Vector4D ease(const Vurne::Vector4D& from, const Vurne::Vector4D& to, float duration, float time,
                     int tempo)
{
    return easeVector4D(from, to, duration, time, tempo);
}

}  // namespace detail

float nearOneResist(float k)
{
    return std::fabs(k - 1.0f) < kTinyTime ? kNearOne : k;
}

float spinVelocity(float a, float v, float k, float b, float s)
{
    // K is checked at every evaluation: b moves it through 1 over time.
    const float K = nearOneResist(k + b * s);
    const float e = std::exp((K - 1.0f) * s);
    return v * K / (1.0f - K) * (1.0f - e) + a * e;
}

float integrateSpin(float v, float k, float b, float a, float s0, float s1)
{
    k = nearOneResist(k);
    return simpson<float>(s0, s1, [&](float s) { return spinVelocity(a, v, k, b, s); });
}

Vector3D velocityAt(const Vector3D& a, const Vector3D& v, const Vector3D& k, const Vector3D& b, float s)
{
    return {spinVelocity(a.x, v.x, k.x, b.x, s), spinVelocity(a.y, v.y, k.y, b.y, s),
            spinVelocity(a.z, v.z, k.z, b.z, s)};
}

Vector3D integrateVelocity(const Vector3D& a, const Vector3D& v, const Vector3D& k, const Vector3D& b,
                           float s0, float s1)
{
    const Vector3D near(nearOneResist(k.x), nearOneResist(k.y), nearOneResist(k.z));
    return simpson<Vector3D>(s0, s1, [&](float s) { return velocityAt(a, v, near, b, s); });
}

Vector3D attractAt(const SStagedValue<Vector3D>& attraction, float d, float s)
{
    return attraction.direct(s / d);
}

Vector3D attractStagedAt(const SStagedValue<Vector3D>& attraction, float d, float s)
{
    return attraction.at(s / d);
}

Vector3D integrateAttract(const SStagedValue<Vector3D>& attraction, float d, float s0, float s1)
{
    return simpson<Vector3D>(s0, s1, [&](float s) { return attractAt(attraction, d, s); });
}

Vector3D integrateAttractStaged(const SStagedValue<Vector3D>& attraction, float d, float s0, float s1)
{
    return simpson<Vector3D>(s0, s1, [&](float s) { return attractStagedAt(attraction, d, s); });
}

}  // namespace Vaskel::Particle
