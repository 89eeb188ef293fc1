/*
 * Turns a list of control points and a progress tween into a moving point. Points are added first,
 * begin starts the progress, and each update advances it and has evaluate refresh m_point; a seek
 * goes through evaluate too.
 */
#include "Tween/CBezier.h"

#include <cmath>

namespace Vaskel {

template <class T>
void CBezier<T>::addPoint(const T& point)
{
    m_points.push_back(point);
}

template <class T>
bool CBezier<T>::hasWholePieces() const
{
    // The empty test is needed because 0 is also a multiple of four.
    return !m_points.empty() && m_points.size() % 4 == 0;
}

template <class T>
int CBezier<T>::begin(unsigned durationMs, int easing)
{
    if (m_points.empty()) return -1;
    if (!hasWholePieces()) {
        m_point = m_points.back();
        return -1;
    }
    m_progress.start(0.0f, 1.0f, durationMs, easing);
    // Owners reading m_point before the first update already see the start.
    m_point = m_points.front();
    return 0;
}

template <class T>
int CBezier<T>::update()
{
    const int result = m_progress.update();
    if (result == 1) evaluate();
    return result;
}

template <class T>
int CBezier<T>::evaluate()
{
    if (!hasWholePieces()) return 0;
    if (m_progress.m_active == 0) {
        m_point = m_points.back();
        return 1;
    }
    const size_t pieceCount = m_points.size() / 4;
    const float pieceShare = 1.0f / static_cast<float>(pieceCount);
    const float x = m_progress.m_scaledValue;
    const float pieceIndex = x / pieceShare;
    // Progress at or past 1 would index beyond the last piece.
    if (pieceIndex >= static_cast<float>(pieceCount)) {
        m_point = m_points.back();
        return 0;
    }
    // A progress below 0 (an easing that backs away from its start) or not a
    // number stays on the first piece instead of reading before the points.
    const size_t k = pieceIndex > 0.0f ? static_cast<size_t>(pieceIndex) : 0;
    // Position within the piece, 0 to 1. With 8 points and x = 0.75, pieceIndex is 1.5, so k = 1
    // and u = 0.25 * 2 = 0.5.
    float u = std::fmod(x, pieceShare) * static_cast<float>(pieceCount);
    u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    // NaN passes through both comparisons of the clamp unchanged.
    if (std::isnan(u)) u = 0.0f;
    const float g = 1.0f - u;
    const T& p0 = m_points[4 * k];
    const T& p1 = m_points[4 * k + 1];
    const T& p2 = m_points[4 * k + 2];
    const T& p3 = m_points[4 * k + 3];
    m_point = p0 * (g * g * g) + p1 * (3.0f * g * g * u) + p2 * (3.0f * g * u * u) + p3 * (u * u * u);
    return 1;
}

template <class T>
void CBezier<T>::reset()
{
    m_points.clear();
    // m_point keeps its last value.
    m_progress.finish();
}

template <class T>
void CBezier<T>::setTimer(float t)
{
    // Without this test, seeking a path at rest would jump m_point to the last control point.
    if (m_progress.m_active == 0) return;
    m_progress.setTimer(t);
    evaluate();
}

template class CBezier<Vurne::Vector3D>;

}  // namespace Vaskel
