/*
 * Fills one constant array of curve pointers per value type at build time and evaluates vector
 * curves picked at run time. An integer sequence supplies the curve numbers, and the three vector
 * functions share one template that sanitizes the easing before indexing.
 */
#include "Tween/EasingTables.h"

#include <utility>

#include "Tween/EasingCurves.h"

namespace Vaskel {
namespace {

template <class T, int... I>
constexpr EasingTable<T> makeTable(std::integer_sequence<int, I...>)
{
    // The pack expands in sequence order, so entry 0 is ease<T, 0>, entry 1 is ease<T, 1>, and so
    // on up to kEasingCount - 1.
    return {&Easing::ease<T, I>...};
}

template <class T>
constexpr EasingTable<T> makeTable()
{
    return makeTable<T>(std::make_integer_sequence<int, kEasingCount>{});
}

template <class T>
T dispatch(const EasingTable<T>& table, const T& start, const T& end, float duration, const float& time,
           int easing)
{
    // std::array's operator[] does no bounds check, so the easing has to be sanitized first.
    return table[sanitizeEasing(easing)](start, end, duration, time);
}

}  // namespace

// constinit rejects run-time initialization, so static constructors elsewhere already find the
// tables filled.
constinit const EasingTable<float> easingTable1D = makeTable<float>();
constinit const EasingTable<Vurne::Vector2D> easingTable2D = makeTable<Vurne::Vector2D>();
constinit const EasingTable<Vurne::Vector3D> easingTable3D = makeTable<Vurne::Vector3D>();
constinit const EasingTable<Vurne::Vector4D> easingTable4D = makeTable<Vurne::Vector4D>();

Vurne::Vector2D easeVector2D(const Vurne::Vector2D& start, const Vurne::Vector2D& end, float duration,
                             const float& time, const int& easing)
{
    return dispatch(easingTable2D, start, end, duration, time, easing);
}

Vurne::Vector3D easeVector3D(const Vurne::Vector3D& start, const Vurne::Vector3D& end, float duration,
                             const float& time, const int& easing)
{
    return dispatch(easingTable3D, start, end, duration, time, easing);
}

Vurne::Vector4D easeVector4D(const Vurne::Vector4D& start, const Vurne::Vector4D& end, float duration,
                             const float& time, const int& easing)
{
    return dispatch(easingTable4D, start, end, duration, time, easing);
}

}  // namespace Vaskel
