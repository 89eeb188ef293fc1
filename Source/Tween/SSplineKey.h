#pragma once
// One key of a spline or timeline as its owner adds it: a value, its time in
// milliseconds (expected to rise from key to key) and a factor on the key's
// velocity that only the timed non-uniform spline reads (1.0 is neutral).

namespace Vaskel {

template <class T>
struct SSplineKey {
    T value{};
    float time = 0.0f;
    float velocityScale = 1.0f;
};

}  // namespace Vaskel
