#pragma once
// CBezier: a point that runs along cubic Bezier pieces of four control points
// each (points 0-3, 4-7, ...), driven by a 0 -> 1 progress tween over a
// duration. The pieces share the progress equally whatever their lengths, and
// one piece's last point need not meet the next one's first. A point count
// that is not a multiple of four cannot begin: the point then rests on the
// last control point. Instantiated over Vurne::Vector3D.
#include <deque>

#include "Tween/CTweenValue.h"

namespace Vaskel {

template <class T>
class CBezier {
public:
    std::deque<T> m_points;    // control points in insertion order
    CTweenValue1D m_progress;  // 0 -> 1 over the duration
    T m_point{};               // the current point, what owners read

    void addPoint(const T& point);
    // 0 when the path starts; -1 for no points (nothing changes) or a count
    // that is not a multiple of four (the point goes to the last control point).
    virtual int begin(unsigned durationMs, int easing);
    // Advances one frame; re-evaluates when the progress was running.
    virtual int update();
    // Computes m_point from the progress; 1 when it moved along a piece or
    // came to rest at the end, 0 without a usable path.
    int evaluate();
    // Drops the points and finishes the progress.
    void reset();
    // Seeks a running path to t ms.
    void setTimer(float t);

private:
    bool hasWholePieces() const;
};

extern template class CBezier<Vurne::Vector3D>;

}  // namespace Vaskel
