#include "Tween/CTimedNouniformSpline.h"

#include <iterator>

#include "Tween/SplineMath.h"

namespace Vaskel {

using namespace SplineMath;

namespace {

constexpr int kSmoothingPasses = 3;

}  // namespace

template <class T>
int CTimedNouniformSpline<T>::begin(unsigned durationMs, int easing)
{
    this->startFromFirstKey(durationMs, easing);
    if (this->m_keys.size() < 2) {
        this->copyKeyValues();
        return 0;
    }
    removeKeysSharingATime();
    if (!this->prepareSegments()) return 0;
    if (this->m_segments.size() <= 2) return 0;  // two keys: a straight line

    auto& segments = this->m_segments;
    const bool closed = segments.front().value == segments.back().value;
    if (closed) {
        // Wrap the path around the join: the key before the last one goes in
        // front, the key after the first one at the back, at matching times.
        const size_t n = segments.size();
        SSplineSegment<T> before = segments[n - 2];
        before.time = segments[0].time - (segments[n - 1].time - segments[n - 2].time);
        SSplineSegment<T> after = segments[1];
        after.time = segments[n - 1].time + (segments[1].time - segments[0].time);
        segments.insert(segments.begin(), before);
        segments.push_back(after);
    }
    computeVelocities();
    smoothVelocities();
    if (closed) {
        segments.erase(segments.begin());
        segments.pop_back();
    }

    this->startFromFirstKey(durationMs, easing);
    this->m_value = segments.front().value;
    return 0;
}

template <class T>
void CTimedNouniformSpline<T>::removeKeysSharingATime()
{
    auto& keys = this->m_keys;
    for (auto key = std::next(keys.begin()); key != keys.end(); ++key) {
        const auto earlier = std::prev(key);
        if (key->time == earlier->time) keys.erase(earlier);
    }
}

template <class T>
float CTimedNouniformSpline<T>::secondsBetween(size_t i, size_t k) const
{
    return (this->m_segments[k].time - this->m_segments[i].time) * this->span() * 0.001f;
}

template <class T>
T CTimedNouniformSpline<T>::getStartVelocity(size_t i) const
{
    const auto& s = this->m_segments;
    return ((s[i + 1].value - s[i].value) * 3.0f / secondsBetween(i, i + 1) - s[i + 1].endTangent) * 0.5f *
           s[i].velocityScale;
}

template <class T>
T CTimedNouniformSpline<T>::getEndVelocity(size_t i) const
{
    const auto& s = this->m_segments;
    return ((s[i].value - s[i - 1].value) * 3.0f / secondsBetween(i - 1, i) - s[i - 1].endTangent) * 0.5f *
           s[i].velocityScale;
}

// First guess: each interior key's direction halfway between the directions
// to its neighbours; the ends take the velocity that their one piece asks for.
template <class T>
void CTimedNouniformSpline<T>::computeVelocities()
{
    auto& s = this->m_segments;
    const size_t n = s.size();
    for (size_t j = 1; j + 1 < n; ++j)
        s[j].endTangent = unit(unit(s[j + 1].value - s[j].value) - unit(s[j - 1].value - s[j].value));
    s[0].endTangent = getStartVelocity(0);
    s[n - 1].endTangent = getEndVelocity(n - 1);
}

// Each pass weighs the two one-sided velocities of a key by the time spent on
// the other side, and damps the result where the key's two pieces are
// travelled at different speeds. A result is stored one key behind the key
// being computed, so the velocity functions see the previous pass's values on
// their right and this pass's on their left.
template <class T>
void CTimedNouniformSpline<T>::smoothVelocities()
{
    auto& s = this->m_segments;
    const size_t n = s.size();
    for (int pass = 0; pass < kSmoothingPasses; ++pass) {
        T previous = getStartVelocity(0);
        for (size_t j = 1; j + 1 < n; ++j) {
            const float dtNext = secondsBetween(j, j + 1);
            const float dtPrev = secondsBetween(j - 1, j);
            T velocity = (getEndVelocity(j) * dtNext + getStartVelocity(j) * dtPrev) / (dtPrev + dtNext);
            const float r0 = length(s[j - 1].value - s[j].value) / dtNext;
            const float r1 = length(s[j + 1].value - s[j].value) / dtPrev;
            if (r0 > 0.00001f && r1 > 0.00001f)
                velocity = velocity * (4.0f * r0 * r1 / ((r0 + r1) * (r0 + r1)));
            s[j - 1].endTangent = previous;
            previous = velocity;
        }
        s[n - 1].endTangent = getEndVelocity(n - 1);
        s[n - 2].endTangent = previous;
    }
    // Velocities in units per second become tangents of each piece's 0..1 parameter.
    for (size_t j = 1; j < n; ++j) s[j].startTangent = s[j - 1].endTangent;
    for (size_t j = 1; j < n; ++j) {
        const float pieceSeconds = secondsBetween(j - 1, j);
        s[j].startTangent = s[j].startTangent * pieceSeconds;
        s[j].endTangent = s[j].endTangent * pieceSeconds;
    }
}

template class CTimedNouniformSpline<float>;
template class CTimedNouniformSpline<Vurne::Vector3D>;

}  // namespace Vaskel
