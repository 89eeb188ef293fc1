/*
 * Moves a value along a smooth curve through timed keys. begin turns the key list into an array of
 * segments with normalised times and tangents, and starts the progress tween. Each update advances
 * that tween, then evaluate finds the piece its scaled value falls in and blends between the two
 * keys. m_segment ties this together: it names the key that ends the current piece, and a negative
 * value stops the path, after which evaluate only returns the last key's value.
 */
#include "Tween/CHermiteSpline.h"

#include "Tween/SplineMath.h"

namespace Vaskel {

using namespace SplineMath;

template <class T>
void CHermiteSpline<T>::addKey(float time, float velocityScale, const T& value)
{
    m_keys.push_back({value, time, velocityScale});
}

template <class T>
int CHermiteSpline<T>::begin(unsigned durationMs, int easing)
{
    startFromFirstKey(durationMs, easing);
    if (m_keys.size() < 2) {
        copyKeyValues();
        return 0;
    }
    // On false the path already rests on its last key, so there is nothing left to prepare.
    if (!prepareSegments()) return 0;
    // Two keys are joined by a straight line in evaluate, which needs no tangents.
    if (m_segments.size() >= 3) computeTangents();
    return 0;
}

template <class T>
void CHermiteSpline<T>::startFromFirstKey(unsigned durationMs, int easing)
{
    m_segment = 1;
    m_progress.start(0.0f, 1.0f, durationMs, easing);
    if (!m_keys.empty()) m_value = m_keys.front().value;
}

template <class T>
void CHermiteSpline<T>::copyKeyValues()
{
    m_segments.assign(m_keys.size(), SSplineSegment<T>{});
    auto segment = m_segments.begin();
    for (const SSplineKey<T>& key : m_keys) (segment++)->value = key.value;
}

template <class T>
bool CHermiteSpline<T>::prepareSegments()
{
    m_firstTime = m_keys.front().time;
    m_lastTime = m_keys.back().time;
    const float pathSpan = span();
    // A negative span is accepted, since keys in falling order still normalise to 0..1. Zero and
    // NaN are not.
    const bool spansTime = pathSpan > 0.0f || pathSpan < 0.0f;
    m_segments.resize(m_keys.size());
    auto segment = m_segments.begin();
    for (const SSplineKey<T>& key : m_keys) {
        segment->value = key.value;
        // Keys at 200, 500 and 1000 become 0, 0.375 and 1.
        segment->time = spansTime ? (key.time - m_firstTime) / pathSpan : 0.0f;
        segment->velocityScale = key.velocityScale;
        ++segment;
    }
    if (spansTime) return true;
    m_value = m_segments.back().value;
    m_segment = -1;
    m_progress.finish();
    return false;
}

// Interior tangents point along the average direction of the two neighbouring
// pieces (zero where the path turns back or a piece has no length), the last
// key continues the direction of the one before, and each tangent is scaled
// by the length of the piece that ends at its key.
template <class T>
void CHermiteSpline<T>::computeTangents()
{
    const size_t n = m_segments.size();
    // Segment 0 is left out because evaluate takes both tangents of a piece from the segment at
    // its end.
    for (size_t j = 1; j + 1 < n; ++j) {
        const T in = m_segments[j].value - m_segments[j - 1].value;
        const T out = m_segments[j + 1].value - m_segments[j].value;
        T tangent{};
        if (length(in) != 0.0f && length(out) != 0.0f) tangent = unit((unit(in) + unit(out)) * 0.5f);
        m_segments[j].startTangent = tangent;
        m_segments[j].endTangent = tangent;
    }
    // Has to come before the scaling loop; otherwise the copied tangent would carry the previous
    // piece's length as well as its own.
    m_segments[n - 1].startTangent = m_segments[n - 2].endTangent;
    m_segments[n - 1].endTangent = m_segments[n - 2].endTangent;
    for (size_t j = 1; j < n; ++j) {
        const float pieceLength = length(m_segments[j].value - m_segments[j - 1].value);
        m_segments[j].startTangent = m_segments[j].startTangent * pieceLength;
        m_segments[j].endTangent = m_segments[j].endTangent * pieceLength;
    }
}

template <class T>
int CHermiteSpline<T>::update()
{
    if (m_segment < 0) return 0;
    const int result = m_progress.update();
    evaluate();
    return result;
}

template <class T>
int CHermiteSpline<T>::setTimer(float t)
{
    m_progress.setTimer(t);
    // Revives a stopped path, as locateSegment and evaluate both give up on a negative segment. If
    // the sought time lies at the end, locateSegment stops it again.
    m_segment = 1;
    locateSegment();
    return evaluate();
}

template <class T>
void CHermiteSpline<T>::reset()
{
    m_keys.clear();
    m_segments.clear();
    m_segment = -1;
    m_progress.finish();
}

template <class T>
void CHermiteSpline<T>::locateSegment()
{
    if (m_segment < 0) return;
    const bool running = m_progress.m_active != 0;
    const int n = static_cast<int>(m_segments.size());
    if (n < 3) {
        if (!running) m_segment = -1;
        return;
    }
    if (!running) {
        m_segment = -1;
        return;
    }
    const float x = m_progress.m_scaledValue;
    m_segment = 1;
    // An easing that undershoots can put the progress before the first key; the first piece then
    // stays current.
    if (x < m_segments[0].time) return;
    for (int j = 1; j < n; ++j) {
        // A key's own time belongs to the piece that begins there: with times 0, 0.375 and 1, a
        // progress of 0.375 picks segment 2. A piece between two keys at the same time never
        // matches.
        if (m_segments[j - 1].time <= x && x < m_segments[j].time) {
            m_segment = j;
            return;
        }
    }
    // Reached when the progress is at or past the last key's time while the tween still runs.
    m_segment = n - 1;
}

template <class T>
int CHermiteSpline<T>::evaluate()
{
    const size_t n = m_segments.size();
    if (m_segment < 0) {
        if (n > 0) m_value = m_segments.back().value;
        return 0;
    }
    locateSegment();
    if (n < 2) return 1;
    // The progress has ended during this call, so the value lands exactly on the last key. This
    // call still returns 1; later ones return 0 above.
    if (m_segment < 0) {
        m_value = m_segments.back().value;
        return 1;
    }
    const float x = m_progress.m_scaledValue;
    if (n == 2) {
        const SSplineSegment<T>& a = m_segments[0];
        const SSplineSegment<T>& b = m_segments[1];
        m_value = lerp(a.value, b.value, pieceFraction(x, a.time, b.time));
        return 1;
    }
    const SSplineSegment<T>& from = m_segments[m_segment - 1];
    const SSplineSegment<T>& to = m_segments[m_segment];
    const float s = pieceFraction(x, from.time, to.time);
    m_value = hermite(from.value, to.startTangent, to.value, to.endTangent, s);
    return 1;
}

// The member templates are defined in this source file, so a further value type needs its own
// instantiation here.
template class CHermiteSpline<float>;
template class CHermiteSpline<Vurne::Vector3D>;

}  // namespace Vaskel
