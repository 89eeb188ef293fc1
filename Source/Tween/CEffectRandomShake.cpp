/*
 * Runs a shake whose swings aim at random points instead of alternating sides. start sets up the
 * time, amplitude and swing tweens of the base class and draws the first target; update advances
 * them, begins the settle swing when it is due and a new random one when the current swing has run
 * out. setTimer maps a time to a swing index and changes the target only if that index differs.
 * Targets come from m_random in sequence, so its state is stored after the base record.
 */
#include "Tween/CEffectRandomShake.h"

#include <cmath>
#include <cstdint>

#include "App/SStateRecord.h"
#include "App/StateValues.h"

namespace Vaskel {

using Vurne::Vector3D;

// Takes three draws per target; a different number or order would change every target that
// follows. It reads the amplitude tween's current value, so that tween must be started or advanced
// first.
Vector3D CEffectRandomShake::drawTarget()
{
    Vector3D target = m_amplitudeTween.m_scaledValue;
    target.x *= m_random.GetFloat(-1.0f, 1.0f);
    target.y *= m_random.GetFloat(-1.0f, 1.0f);
    target.z *= m_random.GetFloat(-1.0f, 1.0f);
    return target;
}

int CEffectRandomShake::start(const Vector3D& from, const Vector3D& to, unsigned periodMs, int mode,
                              unsigned durationMs, int easing, int swingEasing)
{
    m_timeTween.start(0.0f, 1.0f, durationMs, 0);
    m_amplitudeTween.start(from, to, durationMs, easing);
    const Vector3D target = drawTarget();
    // The guard avoids a modulo by zero. A duration of 1000 with a period of 300 leaves 100.
    if (periodMs != 0) m_halfPeriod = durationMs % periodMs;
    m_swingTween.start(m_swingTween.m_scaledValue, target, periodMs, swingEasing);
    m_mode = mode;
    m_period = periodMs;
    m_swingEasing = swingEasing;
    m_settling = 0;
    return 0;
}

void CEffectRandomShake::startNextSwing()
{
    Vector3D target = drawTarget();
    // Near the end the swing covers only the remainder's share of a period; a
    // period of 0 has no remainder, so the last target is zero (not 0 / 0).
    if (static_cast<float>(m_period) + static_cast<float>(m_halfPeriod) >= remaining()) {
        // With period 300 and remainder 100, this applies from 400 ms before the end and the share
        // is 100 / 300, a third.
        const float share =
            m_period != 0 ? static_cast<float>(m_halfPeriod) / static_cast<float>(m_period) : 0.0f;
        target = target * share;
    }
    m_swingTween.start(m_swingTween.m_scaledValue, target, toWholeMilliseconds(m_swingTween.m_duration),
                       m_swingEasing);
}

void CEffectRandomShake::update()
{
    m_timeTween.update();
    m_amplitudeTween.update();
    m_swingTween.update();
    // The tweens have advanced by now, so remaining() already counts this frame.
    if (m_settling == 0 && static_cast<float>(m_halfPeriod) >= remaining()) startSettling();
    if (m_swingTween.m_active != 0) return;
    startNextSwing();
}

// For duration 1000, period 300 and remainder 100, the index is 0 below 400, 1 from 400, 2 from
// 700 and 3 from 900.
int64_t CEffectRandomShake::swingIndex(float time) const
{
    const float duration = m_timeTween.m_duration;
    const float period = static_cast<float>(m_period);
    const float remainder = static_cast<float>(m_halfPeriod);
    if (remainder > 0.0f) {
        if (time <= remainder) return 0;
        if (time >= duration - remainder) return wholeSwingCount((duration - 2.0f * remainder) / period) + 1;
        return wholeSwingCount((time - remainder) / period);
    }
    return wholeSwingCount(time / period);
}

void CEffectRandomShake::setTimer(float t)
{
    const float duration = m_timeTween.m_duration;
    const float period = static_cast<float>(m_period);
    const float remainder = static_cast<float>(m_halfPeriod);
    if (period == 0.0f || duration == 0.0f) return;

    // Must be taken before the time tween moves, because it comes from the timer's old value.
    const int64_t oldIndex = swingIndex(m_timeTween.m_timer);
    const int64_t newIndex = swingIndex(t);
    float swingTime;
    if (remainder > 0.0f) {
        if (t <= remainder)
            swingTime = t;
        else if (t >= duration - remainder)
            swingTime = t - (duration - remainder);
        else
            swingTime = std::fmod(t - remainder, period);
    } else {
        swingTime = std::fmod(t, period);
    }

    m_timeTween.setTimer(t);
    m_amplitudeTween.setTimer(t);
    if (newIndex != oldIndex) {
        if (remainder >= remaining())
            startSettling();
        else
            startNextSwing();
    }
    m_swingTween.setTimer(swingTime);
}

// The generator's state follows in a record of its own, so that a loaded
// shake goes on drawing the targets the saved one would have drawn.
int CEffectRandomShake::save(CFile& file)
{
    if (!CEffectShake::save(file)) return 0;
    const uint32_t start = SStateRecord::begin(file);
    SStateRecord::putCheckWord(file);
    const int result = saveRandomState(file, m_random);
    SStateRecord::end(file, start);
    return result;
}

int CEffectRandomShake::load(CFile& file)
{
    if (!CEffectShake::load(file)) return 0;
    const uint32_t endPosition = SStateRecord::open(file);
    // The chain stops at the first failure, so the generator is read only after a valid check
    // word.
    const bool complete =
        endPosition != 0 && SStateRecord::expectCheckWord(file) && loadRandomState(file, m_random) == 1;
    return SStateRecord::close(file, endPosition, !complete);
}

}  // namespace Vaskel
