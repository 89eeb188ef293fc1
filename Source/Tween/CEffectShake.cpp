/*
 * Swings an offset to and fro by chaining short tweens. The time tween measures the whole shake,
 * the amplitude tween gives the current extremes, and the swing tween carries the offset from one
 * side to the other. update restarts the swing tween each time it runs out, flipping m_sign, until
 * the time left fits the settle swing; from then on it only advances the tweens. setTimer rebuilds
 * sign, swing and settling state from a time alone. The two conversion functions at the top keep
 * extreme floats from reaching an undefined integer cast.
 */
#include "Tween/CEffectShake.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "App/SStateRecord.h"
#include "Tween/TweenStateFields.h"

namespace Vaskel {

using Vurne::Vector3D;

namespace {

// Also holds for negative counts: -3 % 2 is -1, which is not 0, so the sign is -1.
float parityToSign(int64_t parity)
{
    return parity % 2 == 0 ? 1.0f : -1.0f;
}

}  // namespace

int64_t wholeSwingCount(float swings)
{
    constexpr float kLimit = 4611686018427387904.0f;  // 2^62
    // NaN would fail both comparisons below and reach the cast, whose result is then undefined.
    if (std::isnan(swings)) return 0;
    if (swings >= kLimit) return INT64_C(4611686018427387904);
    if (swings <= -kLimit) return -INT64_C(4611686018427387904);
    return static_cast<int64_t>(swings);
}

unsigned toWholeMilliseconds(float ms)
{
    // Written as a negated comparison so that NaN ends here together with zero and negative times.
    if (!(ms > 0.0f)) return 0;
    // As a float this limit rounds up to 2^32, so anything below it still fits an unsigned.
    if (ms >= 4294967295.0f) return std::numeric_limits<unsigned>::max();
    return static_cast<unsigned>(ms);
}

float CEffectShake::firstSwingShare() const
{
    if (m_period == 0) return 0.0f;
    // The 2.0 makes the product a double, so doubling a large m_halfPeriod cannot wrap.
    return static_cast<float>(2.0 * m_halfPeriod) / static_cast<float>(m_period);
}

void CEffectShake::startSettling()
{
    m_settling = 1;
    // Starting from the swing's present value keeps the offset from jumping when settling begins.
    m_swingTween.start(m_swingTween.m_scaledValue, Vector3D(), toWholeMilliseconds(remaining()),
                       m_swingEasing);
}

int CEffectShake::start(const Vector3D& from, const Vector3D& to, unsigned periodMs, int mode,
                        unsigned durationMs, int easing, int swingEasing)
{
    m_timeTween.start(0.0f, 1.0f, durationMs, 0);
    m_amplitudeTween.start(from, to, durationMs, easing);
    if (periodMs != 0) {
        const unsigned leftOver = durationMs % periodMs;
        // For duration 1000 and period 300, 100 is left over and the first swing lasts 50. With
        // duration 900 nothing is left over, so it lasts 150. An odd remainder is rounded down.
        m_halfPeriod = (leftOver != 0 ? leftOver : periodMs) / 2;
        // The first swing goes towards -A, scaled to its share of a full swing,
        // with the amplitude as it will stand when that swing ends.
        m_amplitudeTween.setTimer(static_cast<float>(m_halfPeriod));
        const float share = static_cast<float>(2.0 * m_halfPeriod) / static_cast<float>(periodMs);
        const Vector3D target = -m_amplitudeTween.m_scaledValue * m_sign * share;
        m_swingTween.start(Vector3D(), target, m_halfPeriod, swingEasing);
        // The amplitude was moved ahead only to read its later value; it has to run from the
        // beginning again.
        m_amplitudeTween.setTimer(0.0f);
    } else {
        const Vector3D amplitude = m_amplitudeTween.m_scaledValue;
        m_swingTween.start(amplitude, -amplitude, 0, swingEasing);
    }
    m_mode = mode;
    m_swingEasing = swingEasing;
    m_period = periodMs;
    m_settling = 0;
    return 0;
}

void CEffectShake::update()
{
    m_timeTween.update();
    m_amplitudeTween.update();
    m_swingTween.update();
    // Once settling, no further swing may start, or the offset would leave its way back to zero.
    if (m_settling == 1) return;
    if (static_cast<float>(m_halfPeriod) >= remaining()) {
        startSettling();
        return;
    }
    if (m_swingTween.m_active != 0) return;
    // After a first swing to -A with sign 1, the sign becomes -1 and the next swing runs from -A
    // to +A.
    m_sign = -m_sign;
    const Vector3D amplitude = m_amplitudeTween.m_scaledValue;
    const Vector3D& swing = m_swingTween.m_scaledValue;
    // With duration 1000, period 300 and first swing 50, swings end at about 50, 350, 650 and 950.
    // At 650 there are 350 ms left, equal to 300 + 50, so the swing to 950 is the reduced one and
    // settling fills the final 50.
    if (static_cast<float>(m_period) + static_cast<float>(m_halfPeriod) >= remaining()) {
        // The last full swing before the settle swing: only the first swing's share.
        m_swingTween.start(swing, -amplitude * m_sign * firstSwingShare(), m_period, m_swingEasing);
    } else {
        m_swingTween.start(amplitude * m_sign, -amplitude * m_sign, m_period, m_swingEasing);
    }
}

const Vector3D* CEffectShake::getOffset() const
{
    return m_mode != 0 ? &m_swingTween.m_scaledValue : &m_swingTween.m_end;
}

void CEffectShake::setTimer(float t)
{
    const float duration = m_timeTween.m_duration;
    const float period = static_cast<float>(m_period);
    const float half = static_cast<float>(m_halfPeriod);
    // Both values are used as divisors or lengths below, so a shake without them is left
    // untouched.
    if (period == 0.0f || duration == 0.0f) return;
    m_timeTween.setTimer(t);
    m_amplitudeTween.setTimer(t);

    int64_t parity = 0;
    float swingTime = 0.0f;
    if (half > 0.0f) {
        const int64_t wholePeriods = wholeSwingCount(duration - 2.0f * half) / m_period;
        if (t <= half) {
            swingTime = t;
        } else if (t >= duration - half) {
            parity = wholePeriods + 1;
            swingTime = t - (duration - half);
        } else {
            // With period 300 and half 50, a seek to 400 gives parity 1 and a swing time of 50.
            parity = wholeSwingCount((t - half) / period);
            swingTime = std::fmod(t - half, period);
        }
    } else {
        parity = wholeSwingCount(t / period);
    }
    m_sign = parityToSign(parity);
    // Puts the existing swing at the sought time first, because the settle and last-swing branches
    // start from its value.
    m_swingTween.setTimer(swingTime);

    if (half >= remaining()) {
        startSettling();
        m_swingTween.setTimer(swingTime);
        return;
    }
    // Lets update start swings again after a seek back out of the settle swing.
    m_settling = 0;
    if (period + half >= remaining()) {
        const Vector3D target = -m_amplitudeTween.m_scaledValue * m_sign * firstSwingShare();
        m_swingTween.start(m_swingTween.m_scaledValue, target, m_period, m_swingEasing);
        m_swingTween.setTimer(swingTime);
    } else {
        // In the middle the swing restarts from rest towards this time's side.
        m_amplitudeTween.setTimer(half);
        const Vector3D target = -m_amplitudeTween.m_scaledValue * m_sign * firstSwingShare();
        m_swingTween.start(Vector3D(), target, m_halfPeriod, m_swingEasing);
        // Undoes the look at the first swing's end, so the amplitude matches the sought time
        // again.
        m_amplitudeTween.setTimer(t);
    }
}

// All three need the same rate, since update compares the time left with the moment a swing runs
// out.
void CEffectShake::setRate(float rate)
{
    m_timeTween.m_rate = rate;
    m_amplitudeTween.m_rate = rate;
    m_swingTween.m_rate = rate;
}

// The three tweens as nested records, each after a check word, then the
// swing state. m_kind is the owner's to save.
int CEffectShake::save(CFile& file)
{
    using TweenStateFields::put;
    const uint32_t start = SStateRecord::begin(file);
    const auto nested = [&file](const auto& tween) {
        SStateRecord::putCheckWord(file);
        return tween.save(file) == 1;
    };
    // The order of these fields is the record's layout and must match load. The first failure
    // skips the rest, but the record is still ended below.
    const bool complete = nested(m_timeTween) && nested(m_amplitudeTween) && nested(m_swingTween) &&
                          put(file, m_mode) && put(file, m_swingEasing) && put(file, m_sign) &&
                          put(file, m_settling) && put(file, m_period) && put(file, m_halfPeriod);
    SStateRecord::end(file, start);
    return complete ? 1 : 0;
}

int CEffectShake::load(CFile& file)
{
    using TweenStateFields::get;
    const uint32_t endPosition = SStateRecord::open(file);
    const auto nested = [&file](auto& tween) {
        return SStateRecord::expectCheckWord(file) && tween.load(file) == 1;
    };
    // Fields read before a failure keep their new values, so the caller has to go by the result.
    const bool complete = endPosition != 0 && nested(m_timeTween) && nested(m_amplitudeTween) &&
                          nested(m_swingTween) && get(file, m_mode) && get(file, m_swingEasing) &&
                          get(file, m_sign) && get(file, m_settling) && get(file, m_period) &&
                          get(file, m_halfPeriod);
    return SStateRecord::close(file, endPosition, !complete);
}

}  // namespace Vaskel
