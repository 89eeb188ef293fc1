#pragma once
// Float-to-integer conversions of the text code that never overflow: values
// from scripts and game files may be anything, NaN included.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace Vaskel {

// Toward zero, saturating at the int32 range; NaN gives 0.
inline int32_t saturatingTruncate(float value)
{
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Layout coordinates stay within this bound, far beyond any texture or
// field: spacing and field sizes are brought inside it and pens saturate at
// it, so that a sum of a few coordinates can never overflow an int.
constexpr int32_t kCoordinateLimit = 1 << 24;

inline int32_t boundedCoordinate(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, -kCoordinateLimit, kCoordinateLimit));
}

// Milliseconds as the tweens take them: negative and NaN times are 0, and
// times beyond the unsigned range saturate.
inline unsigned durationFromMs(float ms)
{
    if (!(ms > 0.0f)) return 0u;
    if (ms >= 4294967040.0f) return 4294967040u;
    return static_cast<unsigned>(ms);
}

}  // namespace Vaskel
