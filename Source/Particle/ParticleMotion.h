#pragma once
// The integrals behind particle spin, orbit and motion, and the staged
// (start, middle, end) values shared by the behaviours.
//
// Time s is in frames at 60 per second (s = ms x 0.06). A velocity that
// starts at A relaxes toward V K / (1 - K) under the drag 1 - K, where
// K = k + b s changes linearly with time:
//   f(s) = V K / (1 - K) (1 - e^((K - 1) s)) + A e^((K - 1) s).
// Every integral is Simpson's rule with 10 intervals, so a 10-frame slice is
// sampled once per frame.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"
#include "Vurne/Vector4D.h"

namespace Vaskel::Particle {

// Anything this close to zero counts as zero (single-precision epsilon).
inline constexpr float kTinyTime = 1.1920929e-7f;
// Milliseconds to frames.
inline constexpr float kFramesPerMs = 0.06f;
// A slice of whole frames over which integrals are accumulated.
inline constexpr float kSliceFrames = 10.0f;

// Whether a behaviour restarts its profile every period ms. A period of a
// tiny fraction of a millisecond counts as none: stepping to each of its
// boundaries would never end.
inline bool hasPeriod(float period)
{
    return period > kTinyTime;
}

// K with 1 replaced by 0.99999: at exactly 1 the velocity term is inf x 0.
float nearOneResist(float k);

// The spin integrand f(s) of one axis.
float spinVelocity(float a, float v, float k, float b, float s);
float integrateSpin(float v, float k, float b, float a, float s0, float s1);
// The same per component of vectors.
Vurne::Vector3D velocityAt(const Vurne::Vector3D& a, const Vurne::Vector3D& v, const Vurne::Vector3D& k,
                           const Vurne::Vector3D& b, float s);
Vurne::Vector3D integrateVelocity(const Vurne::Vector3D& a, const Vurne::Vector3D& v,
                                  const Vurne::Vector3D& k, const Vurne::Vector3D& b, float s0, float s1);

// A value that eases from start to middle until timing (normalised time),
// then from middle to end; without a middle from start to end over the
// whole time. A stage of no length (timing <= 0 or >= 1) gives its end
// value, and a tempo outside the easing range eases linearly.
template <class T>
struct SStagedValue {
    T start;
    T middle;
    T end;
    int32_t useMiddle = 0;
    float timing = 1.0f;
    int32_t middleTempo = 0;
    int32_t endTempo = 0;

    // The value at normalised time t (held to 0..1).
    T at(float t) const;
    // From start straight to end, as if there were no middle.
    T direct(float t) const;
    // The value when the stages stop before the end: with a middle it
    // stays at the middle after timing, without one at the start.
    T atWithoutEnd(float t) const;
};

// The attraction at frame s of a staging that lasts d frames.
Vurne::Vector3D attractAt(const SStagedValue<Vurne::Vector3D>& attraction, float d, float s);
Vurne::Vector3D attractStagedAt(const SStagedValue<Vurne::Vector3D>& attraction, float d, float s);
// Its integral over [s0, s1] (Simpson, 10 intervals): start to end only,
// and with the middle stage.
Vurne::Vector3D integrateAttract(const SStagedValue<Vurne::Vector3D>& attraction, float d, float s0,
                                 float s1);
Vurne::Vector3D integrateAttractStaged(const SStagedValue<Vurne::Vector3D>& attraction, float d, float s0,
                                       float s1);

// Accumulates an integral from time 0 in whole slices of 10 frames: the
// slices between sliceCount and s are added to base once, then value =
// base + the integral over the started slice. Results do not depend on how
// time was split into steps. A huge step integrates its many slices in at
// most a bounded number of pieces, so its cost stays bounded.
template <class T, class Integral>
void accumulateSlices(float s, uint32_t& sliceCount, T& base, T& value, const Integral& integral);

}  // namespace Vaskel::Particle

// Template definitions.

namespace Vaskel::Particle {

namespace detail {

// Whole slices integrated one by one before they are taken in larger pieces.
inline constexpr uint32_t kMaxSlicePieces = 1024;
// The slice count stays representable however large s grows.
inline constexpr float kMaxSlices = 4.0e9f;

Vurne::Vector2D ease(const Vurne::Vector2D& from, const Vurne::Vector2D& to, float duration, float time,
                     int tempo);
Vurne::Vector3D ease(const Vurne::Vector3D& from, const Vurne::Vector3D& to, float duration, float time,
                     int tempo);
Vurne::Vector4D ease(const Vurne::Vector4D& from, const Vurne::Vector4D& to, float duration, float time,
                     int tempo);

// One stage over normalised length; no length gives the stage's end.
template <class T>
T stage(const T& from, const T& to, float length, float time, int tempo)
{
    if (!(length > 0.0f)) return to;
    return ease(from, to, length, std::clamp(time, 0.0f, length), tempo);
}

inline float heldTime(float t)
{
    if (!(t > 0.0f)) return 0.0f;
    return t < 1.0f ? t : 1.0f;
}

}  // namespace detail

template <class T>
T SStagedValue<T>::at(float t) const
{
    t = detail::heldTime(t);
    if (!useMiddle) return direct(t);
    if (t <= timing) return detail::stage(start, middle, timing, t, middleTempo);
    return detail::stage(middle, end, 1.0f - timing, t - timing, endTempo);
}

template <class T>
T SStagedValue<T>::direct(float t) const
{
    return detail::stage(start, end, 1.0f, detail::heldTime(t), endTempo);
}

template <class T>
T SStagedValue<T>::atWithoutEnd(float t) const
{
    t = detail::heldTime(t);
    if (!useMiddle) return start;
    if (t <= timing) return detail::stage(start, middle, timing, t, middleTempo);
    return middle;
}

template <class T, class Integral>
void accumulateSlices(float s, uint32_t& sliceCount, T& base, T& value, const Integral& integral)
{
    float whole = std::floor(s / kSliceFrames);
    // NaN or negative time adds no slices; the value shows what s gives.
    if (!(whole >= 0.0f)) whole = 0.0f;
    const auto n = static_cast<uint32_t>(std::min(whole, detail::kMaxSlices));
    if (n > sliceCount) {
        const uint32_t pending = n - sliceCount;
        const uint32_t piece = (pending + detail::kMaxSlicePieces - 1) / detail::kMaxSlicePieces;
        for (uint32_t i = sliceCount; i < n;) {
            const uint32_t next = n - i > piece ? i + piece : n;
            base += integral(kSliceFrames * static_cast<float>(i), kSliceFrames * static_cast<float>(next));
            i = next;
        }
        sliceCount = n;
    }
    value = base + integral(kSliceFrames * static_cast<float>(sliceCount), s);
}

}  // namespace Vaskel::Particle
