#pragma once
// CTweenValue: one value moving from a start value to an end value over a
// duration in milliseconds along an easing curve, advanced once per frame by
// its owner with the application's frame timing. A plain value record: no
// heap memory, no back pointer, copied field by field. Owners embed it by
// value, read m_scaledValue (m_value times m_scale) and may change m_start,
// m_end, m_duration, m_easing or m_scale of a running record directly, then
// call evaluate(). The operation start() and the field m_start differ.
//
// Invariants: m_easing names a curve (0..160); while m_active is 0 the record
// never changes by itself; m_scaledValue == m_value * m_scale after start,
// update, setTimer, evaluate and finish.
//
// CTweenValue1D (float) and CTweenValue3D (Vector3D) save and load themselves
// as one state record; CTweenValue2D (Vector2D) is never saved.
#include <cstdint>
#include <type_traits>

#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

class CFile;

template <class T>
class CTweenValue {
public:
    float m_duration = 0.0f;  // ms, from an unsigned count
    float m_timer = 0.0f;     // ms, within 0..m_duration
    uint32_t m_clock = 0;     // middleware clock at the last advance; 0 after start
    T m_start{};
    T m_end{};
    T m_scaledValue{};  // m_value * m_scale: what owners read
    T m_value{};
    int m_easing = 0;  // EasingType
    int m_active = 0;  // running when non-zero
    float m_scale = 1.0f;
    float m_rate = 1.0f;  // time scale of each frame step

    // Begins a tween from `from` to `to`. Safe when `from` or `to` is one of
    // this record's own fields (owners pass m_value to continue a tween).
    void start(const T& from, const T& to, const unsigned& durationMs, const int& easing);
    // Advances by one frame and re-evaluates; 1 when the record was running.
    int update();
    // Seeks to t ms (clamped to 0..m_duration) and re-evaluates; a non-zero
    // duration makes the record running.
    void setTimer(float t);
    void resetTimer() { setTimer(0.0f); }
    // Re-evaluates at the current timer while running.
    void evaluate();
    // Jumps to the end; 1 when the record was running.
    int finish();

    // One state record of every field but m_clock; 1 on success. A failed load
    // keeps the fields read so far and leaves the file after the record.
    // Two-dimensional values are never stored. These are member templates so
    // that instantiating the whole class for Vector2D does not instantiate
    // them (clang 14 does so for constrained ordinary members).
    template <class U = T>
    int save(CFile& file) const requires(!std::is_same_v<U, Vurne::Vector2D>);
    template <class U = T>
    int load(CFile& file) requires(!std::is_same_v<U, Vurne::Vector2D>);

private:
    void evaluateCurve();
    void holdValue(const T& value);
};

using CTweenValue1D = CTweenValue<float>;
using CTweenValue2D = CTweenValue<Vurne::Vector2D>;
using CTweenValue3D = CTweenValue<Vurne::Vector3D>;

extern template class CTweenValue<float>;
extern template class CTweenValue<Vurne::Vector2D>;
extern template class CTweenValue<Vurne::Vector3D>;

}  // namespace Vaskel
