#include "Tween/CTweenValue.h"

#include "App/SStateRecord.h"
#include "Tween/EasingTables.h"
#include "Tween/TweenFrameTime.h"
#include "Tween/TweenStateFields.h"

namespace Vaskel {

namespace {

// One frame at 60 per second, in milliseconds: the frame step counts frames.
constexpr float kMsPerFrame = 16.666666f;

}  // namespace

template <class T>
void CTweenValue<T>::start(const T& from, const T& to, const unsigned& durationMs, const int& easing)
{
    // Copies first: the arguments may be this record's own fields.
    const T fromValue = from;
    const T toValue = to;
    const unsigned duration = durationMs;
    const int easingType = easing;

    m_value = fromValue;
    m_scaledValue = fromValue * m_scale;
    m_start = fromValue;
    m_end = toValue;
    m_clock = 0;
    m_timer = 0.0f;
    m_duration = static_cast<float>(duration);
    m_easing = sanitizeEasing(easingType);
    if (duration == 0) {
        m_active = 0;
        holdValue(toValue);
        m_start = toValue;
        return;
    }
    // Equal ends leave the running state as it was: a running record holds
    // the constant value for the new duration, an idle one stays idle.
    if (!(fromValue == toValue)) m_active = 1;
}

template <class T>
int CTweenValue<T>::update()
{
    if (m_active == 0) return 0;
    // A record updated twice at one clock reading advances once.
    const uint32_t now = TweenFrameTime::readClock();
    if (now != m_clock) {
        float step = TweenFrameTime::frameStep() * kMsPerFrame * m_rate;
        const float elapsed = TweenFrameTime::elapsedMs();
        // Never backwards, and never more than the frame's real time; a NaN
        // rate freezes the record like a rate of 0.
        if (!(step > 0.0f))
            step = 0.0f;
        else if (step > elapsed)
            step = elapsed > 0.0f ? elapsed : 0.0f;
        m_timer += step;
        m_clock = TweenFrameTime::readClock();
    }
    evaluateCurve();
    if (m_timer >= m_duration) {
        holdValue(m_end);
        m_active = 0;
        m_timer = m_duration;
    }
    return 1;
}

template <class T>
void CTweenValue<T>::setTimer(float t)
{
    m_timer = t < 0.0f ? 0.0f : (t < m_duration ? t : m_duration);
    if (m_duration > 0.0f) m_active = 1;
    if (m_active != 0) evaluateCurve();
}

template <class T>
void CTweenValue<T>::evaluate()
{
    if (m_active != 0) evaluateCurve();
}

template <class T>
int CTweenValue<T>::finish()
{
    if (m_active == 0) return 0;
    holdValue(m_end);
    m_active = 0;
    return 1;
}

template <class T>
void CTweenValue<T>::evaluateCurve()
{
    // Owners may store an easing directly; an unknown one reads as linear
    // rather than past the table.
    m_value = easingTableOf<T>()[sanitizeEasing(m_easing)](m_start, m_end, m_duration, m_timer);
    m_scaledValue = m_value * m_scale;
}

template <class T>
void CTweenValue<T>::holdValue(const T& value)
{
    m_value = value;
    m_scaledValue = value * m_scale;
}

// Every field but the clock, in declaration order; writing stops at the first
// field that is not written in full.
template <class T>
template <class U>
int CTweenValue<T>::save(CFile& file) const requires(!std::is_same_v<U, Vurne::Vector2D>)
{
    using TweenStateFields::put;
    const uint32_t start = SStateRecord::begin(file);
    const bool complete = put(file, m_duration) && put(file, m_timer) && put(file, m_start) &&
                          put(file, m_end) && put(file, m_scaledValue) && put(file, m_value) &&
                          put(file, m_easing) && put(file, m_active) && put(file, m_scale) &&
                          put(file, m_rate);
    SStateRecord::end(file, start);
    return complete ? 1 : 0;
}

// Reads what save wrote; the clock is left alone. An easing that names no
// curve (a damaged save) is stored as linear, like start() does.
template <class T>
template <class U>
int CTweenValue<T>::load(CFile& file) requires(!std::is_same_v<U, Vurne::Vector2D>)
{
    using TweenStateFields::get;
    const uint32_t endPosition = SStateRecord::open(file);
    const bool complete = endPosition != 0 && get(file, m_duration) && get(file, m_timer) &&
                          get(file, m_start) && get(file, m_end) && get(file, m_scaledValue) &&
                          get(file, m_value) && get(file, m_easing) && get(file, m_active) &&
                          get(file, m_scale) && get(file, m_rate);
    m_easing = sanitizeEasing(m_easing);
    return SStateRecord::close(file, endPosition, !complete);
}

template class CTweenValue<float>;
template class CTweenValue<Vurne::Vector2D>;
template class CTweenValue<Vurne::Vector3D>;
template int CTweenValue<float>::save<float>(CFile&) const;
template int CTweenValue<float>::load<float>(CFile&);
template int CTweenValue<Vurne::Vector3D>::save<Vurne::Vector3D>(CFile&) const;
template int CTweenValue<Vurne::Vector3D>::load<Vurne::Vector3D>(CFile&);

}  // namespace Vaskel
