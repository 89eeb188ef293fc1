#pragma once
// One prepared segment of a spline, built from a key by begin(). The curve
// piece that ends at this segment's value runs from the previous segment with
// startTangent and arrives with endTangent; time is the key's time normalised
// to 0..1 over the path. Segment 0's tangents are never used by the curve.

namespace Vaskel {

template <class T>
struct SSplineSegment {
    T value{};
    T startTangent{};
    T endTangent{};
    float time = 0.0f;
    float velocityScale = 1.0f;
};

}  // namespace Vaskel
