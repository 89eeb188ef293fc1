#pragma once
// CTimedNouniformSpline: the Hermite spline whose key velocities (value units
// per second) follow the key times. begin() drops the earlier of two keys that
// share a time (for good), gives each key a velocity from its neighbours,
// smooths the velocities three times against the time spent on each side of
// the key, and turns them into the tangents of each piece. A path whose first
// and last keys are equal is smoothed across the join as a closed loop. A
// key's velocityScale multiplies its velocity (0 stops the path there).
// Everything after begin() is the Hermite spline's.
#include <cstddef>

#include "Tween/CHermiteSpline.h"

namespace Vaskel {

template <class T>
class CTimedNouniformSpline : public CHermiteSpline<T> {
public:
    int begin(unsigned durationMs, int easing) override;

    // The velocity at segment i from the piece that starts there, and from
    // the piece that ends there (read with the end tangents as they stand).
    T getStartVelocity(std::size_t i) const;
    T getEndVelocity(std::size_t i) const;

private:
    void removeKeysSharingATime();
    void computeVelocities();
    void smoothVelocities();
    // Seconds between the normalised times of segments i and k.
    float secondsBetween(std::size_t i, std::size_t k) const;
};

extern template class CTimedNouniformSpline<float>;
extern template class CTimedNouniformSpline<Vurne::Vector3D>;

}  // namespace Vaskel
