#pragma once
// CLinearTimeline: a value that moves in straight lines from key to key over
// a duration, driven by the progress like the Hermite spline it derives from.
// Its search only moves forward: a progress that falls back below the current
// piece (an overshooting easing) ends the timeline on its last key. A seek
// uses the base's Hermite evaluation (with zero tangents, an eased step within
// the piece) until the next update draws the straight line again.
#include "Tween/CHermiteSpline.h"

namespace Vaskel {

template <class T>
class CLinearTimeline : public CHermiteSpline<T> {
public:
    int begin(unsigned durationMs, int easing) override;
    int update() override;

private:
    int stopOnLastKey();
};

extern template class CLinearTimeline<float>;
extern template class CLinearTimeline<Vurne::Vector3D>;

}  // namespace Vaskel
