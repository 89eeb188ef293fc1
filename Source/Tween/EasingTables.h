#pragma once
// The four curve tables: entry i is the curve of EasingType i over the table's
// value type, a constant array of 161 function pointers fixed at build time.
// Callers index them with an easing that is already within 0..160 (the tween
// records sanitize it when they store it); the dispatchers below check it.
#include <array>

#include "Tween/EasingType.h"
#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"
#include "Vurne/Vector4D.h"

namespace Vaskel {

template <class T>
using EasingCurve = T (*)(const T& start, const T& end, const float& duration, const float& time);

template <class T>
using EasingTable = std::array<EasingCurve<T>, kEasingCount>;

extern const EasingTable<float> easingTable1D;
extern const EasingTable<Vurne::Vector2D> easingTable2D;
extern const EasingTable<Vurne::Vector3D> easingTable3D;
extern const EasingTable<Vurne::Vector4D> easingTable4D;

// The table of a value type, for code written over T.
template <class T>
const EasingTable<T>& easingTableOf();
template <>
inline const EasingTable<float>& easingTableOf<float>()
{
    return easingTable1D;
}
template <>
inline const EasingTable<Vurne::Vector2D>& easingTableOf<Vurne::Vector2D>()
{
    return easingTable2D;
}
template <>
inline const EasingTable<Vurne::Vector3D>& easingTableOf<Vurne::Vector3D>()
{
    return easingTable3D;
}
template <>
inline const EasingTable<Vurne::Vector4D>& easingTableOf<Vurne::Vector4D>()
{
    return easingTable4D;
}

// Vector curves chosen at run time (particle behaviours). An easing outside
// 0..160 uses the linear curve rather than reading past the table.
Vurne::Vector2D easeVector2D(const Vurne::Vector2D& start, const Vurne::Vector2D& end, float duration,
                             const float& time, const int& easing);
Vurne::Vector3D easeVector3D(const Vurne::Vector3D& start, const Vurne::Vector3D& end, float duration,
                             const float& time, const int& easing);
Vurne::Vector4D easeVector4D(const Vurne::Vector4D& start, const Vurne::Vector4D& end, float duration,
                             const float& time, const int& easing);

}  // namespace Vaskel
