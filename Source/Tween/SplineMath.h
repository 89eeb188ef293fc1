#pragma once
// The few operations the splines need over their two value types. The float
// forms use the absolute value where the vector forms use the length, and the
// sign where they use the unit vector.
#include <cmath>

#include "Vurne/Vector3D.h"

namespace Vaskel::SplineMath {

inline float length(float x)
{
    return std::fabs(x);
}
inline float length(const Vurne::Vector3D& v)
{
    return v.Length();
}

// The sign: 1, -1, or 0 for 0.
inline float unit(float x)
{
    return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}
// v / |v|, or the zero vector for a (near) zero vector.
inline Vurne::Vector3D unit(const Vurne::Vector3D& v)
{
    const float lengthSq = v.LengthSq();
    if (lengthSq < 0.00001f) return {};
    return v / std::sqrt(lengthSq);
}

// The cubic Hermite curve from p0 (tangent t0) to p1 (tangent t1) at s.
inline float hermite(float p0, float t0, float p1, float t1, float s)
{
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2.0f * s3 - 3.0f * s2 + 1.0f) * p0 + (s3 - 2.0f * s2 + s) * t0 + (-2.0f * s3 + 3.0f * s2) * p1 +
           (s3 - s2) * t1;
}
inline Vurne::Vector3D hermite(const Vurne::Vector3D& p0, const Vurne::Vector3D& t0,
                               const Vurne::Vector3D& p1, const Vurne::Vector3D& t1, float s)
{
    Vurne::Vector3D result;
    return result.Hermite(p0, t0, p1, t1, s);
}

inline float lerp(float a, float b, float s)
{
    return a + (b - a) * s;
}
inline Vurne::Vector3D lerp(const Vurne::Vector3D& a, const Vurne::Vector3D& b, float s)
{
    Vurne::Vector3D result;
    return result.Lerp(a, b, s);
}

// Where x lies between the normalised times t0 and t1 (0 at t0, 1 at t1). A
// piece of no length (keys sharing a time) counts as already at its end
// rather than dividing by zero.
inline float pieceFraction(float x, float t0, float t1)
{
    const float width = t1 - t0;
    return width != 0.0f ? (x - t0) / width : 1.0f;
}

}  // namespace Vaskel::SplineMath
