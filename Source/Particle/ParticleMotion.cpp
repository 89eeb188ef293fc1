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

namespace {

// Simpson's rule over [s0, s1] for spinVelocity(a, v, k, b, s), k already
// checked. The samples are taken in passes (times, resist factors,
// exponentials, values) rather than one at a time, so that the arithmetic
// around the exponentials runs on several samples at once. Each sample goes
// through the same operations as spinVelocity and the sum is taken in the
// same order as simpson(), so the result is the same to the bit.
float integrateSpinSamples(float a, float v, float k, float b, float s0, float s1)
{
    constexpr int n = kIntervals + 1;
    const float h = (s1 - s0) / static_cast<float>(kIntervals);
    float s[n];
    float K[n];
    float e[n];
    float f[n];
    s[0] = s0;
    for (int i = 1; i < kIntervals; ++i) s[i] = s0 + h * static_cast<float>(i);
    s[kIntervals] = s1;
    for (int i = 0; i < n; ++i) {
        const float x = k + b * s[i];
        K[i] = std::fabs(x - 1.0f) < kTinyTime ? kNearOne : x;
    }
    for (int i = 0; i < n; ++i) e[i] = (K[i] - 1.0f) * s[i];
    for (int i = 0; i < n; ++i) e[i] = std::exp(e[i]);
    for (int i = 0; i < n; ++i) f[i] = v * K[i] / (1.0f - K[i]) * (1.0f - e[i]) + a * e[i];
    float sum = f[0] + f[kIntervals];
    for (int i = 1; i < kIntervals; ++i) sum += f[i] * (i % 2 ? 4.0f : 2.0f);
    return sum * (h / 3.0f);
}

}  // namespace

float integrateSpin(float v, float k, float b, float a, float s0, float s1)
{
    return integrateSpinSamples(a, v, nearOneResist(k), b, s0, s1);
}

Vector3D velocityAt(const Vector3D& a, const Vector3D& v, const Vector3D& k, const Vector3D& b, float s)
{
    return {spinVelocity(a.x, v.x, k.x, b.x, s), spinVelocity(a.y, v.y, k.y, b.y, s),
            spinVelocity(a.z, v.z, k.z, b.z, s)};
}

// Per component the same sum as simpson<Vector3D> over velocityAt.
Vector3D integrateVelocity(const Vector3D& a, const Vector3D& v, const Vector3D& k, const Vector3D& b,
                           float s0, float s1)
{
    return {integrateSpinSamples(a.x, v.x, nearOneResist(k.x), b.x, s0, s1),
            integrateSpinSamples(a.y, v.y, nearOneResist(k.y), b.y, s0, s1),
            integrateSpinSamples(a.z, v.z, nearOneResist(k.z), b.z, s0, s1)};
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
