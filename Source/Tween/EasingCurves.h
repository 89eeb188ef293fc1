#pragma once
// The easing curves: pure single-precision functions of (start, end, duration,
// time) that move a value from start (time 0) to end (time = duration). They
// keep no state and clamp nothing: a time outside 0..duration extrapolates
// along the curve's formula. The one guard is the duration: a zero-length
// curve is already at its end and gives the end value, never a NaN.
//
// Every curve is one instantiation of Easing::ease<T, index>, with its family,
// mode, exponent and constants fixed at compile time. T is float or one of the
// middleware vectors; a vector curve computes its scalar weight once from the
// duration and time, exactly as the float curve does, and applies it with the
// vector operators, so each component equals the float curve to the last bit.
#include <cmath>

#include "Tween/EasingType.h"

namespace Vaskel {
namespace Easing {

enum class Family { Power, Back, Elastic, Bounce, Sine };
enum class Mode { In, Out, InOut, OutIn };

struct SCurveShape {
    Family family;
    Mode mode;
    int exponent;
};

// The shape of curve 1..160: five families of 32; within a family eight In/Out
// pairs, then eight InOut/OutIn pairs, by rising exponent (2..9 for Power, Back
// and Elastic; 1..8 for Bounce and Sine).
constexpr SCurveShape curveShape(int index)
{
    const int family = (index - 1) / 32;
    const int position = (index - 1) % 32;
    const bool halves = position >= 16;
    const int level = (halves ? position - 16 : position) / 2;
    const bool second = position % 2 == 1;
    const Family f = static_cast<Family>(family);
    const int lowestExponent = (f == Family::Bounce || f == Family::Sine) ? 1 : 2;
    const Mode mode = halves ? (second ? Mode::OutIn : Mode::InOut) : (second ? Mode::Out : Mode::In);
    return {f, mode, level + lowestExponent};
}

// y^N as a chain of single-precision multiplications.
template <int N>
inline float power(float y)
{
    float result = y;
    for (int i = 1; i < N; ++i) result *= y;
    return result;
}

// Back weight y^(n-1) * (K*y - k). Each k puts the lowest point of the In
// weight at -0.1; K is k + 1 rounded to single precision.
struct SBackConstants {
    float k;
    float K;
};
inline constexpr SBackConstants kBackConstants[10] = {
    {0.0f, 0.0f},
    {0.0f, 0.0f},
    {0.86332494f, 1.8633249f},
    {1.7015402f, 2.7015402f},
    {2.5544622f, 3.5544622f},
    {3.4124408f, 4.412441f},
    {4.2727423f, 5.2727423f},
    {5.134301f, 6.134301f},
    {5.996616f, 6.996616f},
    {6.859421f, 7.859421f},
};

template <int N>
inline float backWeight(float y)
{
    constexpr SBackConstants c = kBackConstants[N];
    return power<N - 1>(y) * (c.K * y - c.k);
}

// Decaying sine: 1 at y = 1, about -0.000488 at y = 0. 20.94395 is 2*pi over
// the period 0.3; 0.075 is a quarter of that period.
inline float elasticWeight(float y)
{
    const float a = y - 1.0f;
    return -(std::pow(2.0f, 10.0f * a) * std::sin((a - 0.075f) * 20.94395f));
}

// Four parabolic arcs of rising height; thresholds at 1, 2 and 2.5 over 2.75.
inline float bounceProfile(float y)
{
    if (y < 0.36363637f) return 7.5625f * y * y;
    if (y < 0.72727275f) {
        const float q = y - 0.54545456f;
        return 7.5625f * q * q + 0.75f;
    }
    if (y < 0.90909094f) {
        const float q = y - 0.8181818f;
        return 7.5625f * q * q + 0.9375f;
    }
    const float q = y - 0.95454544f;
    return 7.5625f * q * q + 0.984375f;
}

// value = s + (e - s) * w
template <class T>
inline T direct(const T& s, const T& e, float w)
{
    return s + (e - s) * w;
}

// value = e + (s - e) * w
template <class T>
inline T mirrored(const T& s, const T& e, float w)
{
    return e + (s - e) * w;
}

// An In or Out curve. The time fractions are x = t/d and u = (d - t)/d, the
// latter formed as written rather than as 1 - x.
template <class T, Family F, Mode M, int N>
inline T evaluateBase(const T& s, const T& e, const float& d, const float& t)
{
    static_assert(M == Mode::In || M == Mode::Out);
    if (d == 0.0f) return e;
    constexpr bool in = M == Mode::In;
    if constexpr (F == Family::Sine) {
        const float angle = (t * 1.5707964f) / d;
        if constexpr (N == 1) {
            return direct(s, e, in ? 1.0f - std::cos(angle) : std::sin(angle));
        } else {
            return direct(s, e, in ? power<N>(std::sin(angle)) : 1.0f - power<N>(std::cos(angle)));
        }
    } else if constexpr (F == Family::Bounce) {
        if constexpr (in)
            return mirrored(s, e, bounceProfile(power<N>((d - t) / d)));
        else
            return direct(s, e, bounceProfile(power<N>(t / d)));
    } else {
        if constexpr (in) {
            const float x = t / d;
            if constexpr (F == Family::Power) return direct(s, e, power<N>(x));
            if constexpr (F == Family::Back) return direct(s, e, backWeight<N>(x));
            if constexpr (F == Family::Elastic) return direct(s, e, elasticWeight(power<N>(x)));
        } else {
            const float u = (d - t) / d;
            if constexpr (F == Family::Power) return mirrored(s, e, power<N>(u));
            if constexpr (F == Family::Back) return mirrored(s, e, backWeight<N>(u));
            if constexpr (F == Family::Elastic) return mirrored(s, e, elasticWeight(power<N>(u)));
        }
    }
}

// InOut and OutIn: the first half (t < d/2) runs one base curve from s to the
// midpoint, the second half the other base curve from the midpoint to e.
template <class T, Family F, Mode M, int N>
inline T evaluateHalves(const T& s, const T& e, const float& d, const float& t)
{
    static_assert(M == Mode::InOut || M == Mode::OutIn);
    if (d == 0.0f) return e;
    constexpr Mode first = M == Mode::InOut ? Mode::In : Mode::Out;
    constexpr Mode second = M == Mode::InOut ? Mode::Out : Mode::In;
    const float half = d * 0.5f;
    const T middle = (e + s) / 2.0f;
    if (t < half) return evaluateBase<T, F, first, N>(s, middle, half, t);
    const float restDuration = d - half;
    const float restTime = t - half;
    return evaluateBase<T, F, second, N>(middle, e, restDuration, restTime);
}

// The curve of EasingType I (0..160) over T.
template <class T, int I>
inline T ease(const T& s, const T& e, const float& d, const float& t)
{
    static_assert(I >= 0 && I < kEasingCount);
    if constexpr (I == 0) {
        if (d == 0.0f) return e;
        return direct(s, e, t / d);
    } else {
        constexpr SCurveShape shape = curveShape(I);
        if constexpr (shape.mode == Mode::In || shape.mode == Mode::Out)
            return evaluateBase<T, shape.family, shape.mode, shape.exponent>(s, e, d, t);
        else
            return evaluateHalves<T, shape.family, shape.mode, shape.exponent>(s, e, d, t);
    }
}

}  // namespace Easing
}  // namespace Vaskel
