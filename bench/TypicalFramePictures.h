#pragma once
// The pictures of the typical frame that the renderer and pixman both compose.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Bench {

// The frame's pictures, as straight-alpha ARGB texels. The characters fade
// out over the outer half of their radius and the glyphs have soft edges, so
// much of what is drawn really blends, as in a real frame.
inline uint32_t BackgroundTexel(int x, int y)
{
    return 0xFF000000u | (x & 255) | ((y & 255) << 8) | 0x400000u;
}

inline auto CharacterTexel(int cw, int ch)
{
    return [cw, ch](int x, int y) {
        const float dx = (x - cw * 0.5f) / (cw * 0.4f), dy = (y - ch * 0.5f) / (ch * 0.5f);
        const float d = std::sqrt(dx * dx + dy * dy);
        const float coverage = std::clamp(2.0f - 2.0f * d, 0.0f, 1.0f);
        const uint32_t a = static_cast<uint32_t>(coverage * 255.0f + 0.5f);
        return (a << 24) | 0x8090A0u | (x & 15);
    };
}

inline uint32_t WindowTexel(int x, int)
{
    return 0xC0201810u | (x & 7);
}

inline uint32_t GlyphTexel(int x, int y)
{
    const int gx = x % 32, gy = y % 32;
    const bool ink = gx > 4 && gx < 26 && gy > 4 && gy < 26 && ((gx + gy) % 5 < 3);
    const bool edge = gx > 3 && gx < 27 && gy > 3 && gy < 27 && ((gx + gy) % 5 < 4);
    const uint32_t a = ink ? 255u : edge ? 96u : 0u;
    return (a << 24) | 0xFFFFFF;
}

inline uint32_t EmblemTexel(int x, int y)
{
    return 0xFF000000u | (x * 255 / 300) | ((y * 255 / 300) << 8);
}

}  // namespace Bench
