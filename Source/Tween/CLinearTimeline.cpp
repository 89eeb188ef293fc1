/*
 * Plays keys back as straight lines between neighbours. begin reuses the base's preparation
 * without computing tangents, and update advances the progress and interpolates within the piece
 * it falls in. The current segment is remembered between updates, so the search resumes where it
 * last matched.
 */
#include "Tween/CLinearTimeline.h"

#include <algorithm>

#include "Tween/SplineMath.h"

namespace Vaskel {

using namespace SplineMath;

template <class T>
int CLinearTimeline<T>::begin(unsigned durationMs, int easing)
{
    this->startFromFirstKey(durationMs, easing);
    if (this->m_keys.size() < 2) {
        this->copyKeyValues();
        return 0;
    }
    // The result can be ignored: when the keys span no time, the path has already been stopped on
    // its last key.
    this->prepareSegments();
    return 0;
}

template <class T>
int CLinearTimeline<T>::update()
{
    if (this->m_segment < 0) return 0;
    this->m_progress.update();
    const bool running = this->m_progress.m_active != 0;
    const float x = this->m_progress.m_scaledValue;
    const auto& segments = this->m_segments;
    const int n = static_cast<int>(segments.size());
    if (n == 2) {
        if (!running) return stopOnLastKey();
        this->m_value =
            lerp(segments[0].value, segments[1].value, pieceFraction(x, segments[0].time, segments[1].time));
        return 1;
    }
    if (n < 2) {
        if (!running) this->m_segment = -1;
        return 1;
    }
    // The lower bound of 1 keeps i - 1 a valid index.
    for (int i = std::max(this->m_segment, 1); i < n; ++i) {
        if (segments[i - 1].time <= x && x < segments[i].time) {
            this->m_value = lerp(segments[i - 1].value, segments[i].value,
                                 pieceFraction(x, segments[i - 1].time, segments[i].time));
            this->m_segment = i;
            return 1;
        }
    }
    // At the end the progress reaches the last key's time, which no half-open piece contains, so
    // the search falls through to here.
    return stopOnLastKey();
}

template <class T>
int CLinearTimeline<T>::stopOnLastKey()
{
    this->m_value = this->m_segments.back().value;
    this->m_segment = -1;
    return 1;
}

template class CLinearTimeline<float>;
template class CLinearTimeline<Vurne::Vector3D>;

}  // namespace Vaskel
