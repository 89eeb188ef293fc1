#pragma once
// A rectangle as position and size.

namespace Vurne {

template <class T>
struct Rect2D {
    T x{};
    T y{};
    T w{};
    T h{};

    constexpr Rect2D() = default;
    constexpr Rect2D(T x_, T y_, T w_, T h_) : x(x_), y(y_), w(w_), h(h_) {}
    constexpr bool operator==(const Rect2D&) const = default;
};

using Rect2DF = Rect2D<float>;

}  // namespace Vurne
