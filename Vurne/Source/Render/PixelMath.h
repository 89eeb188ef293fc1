#pragma once
// Integer colour arithmetic shared by every pixel stage. Channels are
// 0..255 in 16-bit lanes; a product of two channels fits 16 bits, and the
// one rounding used everywhere is round-to-nearest of x / 255.
#include <cmath>
#include <cstdint>

namespace Vurne {

// round(x / 255) for 0 <= x <= 255 x 255 (exact, no division).
inline uint16_t Div255(uint32_t x)
{
    const uint32_t t = x + 128u;
    return static_cast<uint16_t>((t + (t >> 8)) >> 8);
}

inline uint16_t Mul255(uint32_t a, uint32_t b)
{
    return Div255(a * b);
}

// Bilinear blend of four RGBA words (p00 p10 on the upper row) with 8-bit
// weights fx, fy: per channel top = p00 (256 - fx) + p10 fx, bottom likewise,
// result = (top (256 - fy) + bottom fy + 32768) >> 16; computed two channels
// per multiply (16-bit fields across, 32-bit fields down), with the same result.
inline uint64_t SpreadPair(uint32_t pair)
{
    return (pair & 0xFFFFu) | (static_cast<uint64_t>(pair >> 16) << 32);
}

inline uint32_t BilinearWord(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, int fx, int fy)
{
    const uint32_t wx0 = 256u - static_cast<uint32_t>(fx), wx1 = static_cast<uint32_t>(fx);
    const uint64_t wy0 = 256u - static_cast<uint32_t>(fy), wy1 = static_cast<uint32_t>(fy);
    const uint32_t topRB = (t00 & 0x00FF00FFu) * wx0 + (t10 & 0x00FF00FFu) * wx1;
    const uint32_t topGA = ((t00 >> 8) & 0x00FF00FFu) * wx0 + ((t10 >> 8) & 0x00FF00FFu) * wx1;
    const uint32_t bottomRB = (t01 & 0x00FF00FFu) * wx0 + (t11 & 0x00FF00FFu) * wx1;
    const uint32_t bottomGA = ((t01 >> 8) & 0x00FF00FFu) * wx0 + ((t11 >> 8) & 0x00FF00FFu) * wx1;
    constexpr uint64_t kHalf = 0x0000800000008000ull;
    const uint64_t rb = SpreadPair(topRB) * wy0 + SpreadPair(bottomRB) * wy1 + kHalf;
    const uint64_t ga = SpreadPair(topGA) * wy0 + SpreadPair(bottomGA) * wy1 + kHalf;
    return static_cast<uint32_t>((rb >> 16) & 0xFF) | (static_cast<uint32_t>((ga >> 16) & 0xFF) << 8) |
           (static_cast<uint32_t>((rb >> 48) & 0xFF) << 16) |
           (static_cast<uint32_t>((ga >> 48) & 0xFF) << 24);
}

// Float to int without undefined behaviour: NaN gives 0, values beyond the
// range are clamped first.
inline int32_t ClampToInt(float value, float limit)
{
    if (!(value > -limit)) return value != value ? 0 : static_cast<int32_t>(-limit);
    if (value > limit) return static_cast<int32_t>(limit);
    return static_cast<int32_t>(value);
}

// floor and ceil of a float as an int, clamped to +-limit first (the same
// values as std::floor and std::ceil, without a library call).
inline int32_t FloorToInt(float value, float limit)
{
    const int32_t i = ClampToInt(value, limit);
    return (static_cast<float>(i) > value) ? i - 1 : i;
}

inline int32_t CeilToInt(float value)
{
    const int32_t i = ClampToInt(value, 16777216.0f);
    return (static_cast<float>(i) < value) ? i + 1 : i;
}

// A float as 16.16 fixed point, rounded to nearest, within +-2^30.
inline int32_t ToFixed16(float value)
{
    return FloorToInt(value * 65536.0f + 0.5f, 1073741824.0f);
}

inline uint8_t ToByte(float value0to255)
{
    if (!(value0to255 > 0.0f)) return 0;
    if (value0to255 >= 255.0f) return 255;
    return static_cast<uint8_t>(static_cast<int>(value0to255 + 0.5f));
}

// A 0..1 float as a byte, rounded to nearest.
inline uint8_t ToByteUnit(float value0to1)
{
    return ToByte(value0to1 * 255.0f);
}

}  // namespace Vurne
