#pragma once
// Whole-span lane conversions of the effect stages, four or eight lanes per
// instruction where SSE2 is there. Each gives exactly the bytes of its
// scalar form in PixelMath.h for every input, NaN and infinities included.
#include <cstdint>

#include "Render/PixelMath.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vurne::EffectLanes {

#if defined(__SSE2__)
// ToByteUnit on eight lanes: max(x, 0) turns NaN and negatives into 0 as the
// scalar test does, min(x, 255) caps, and x + 0.5 truncates to the same byte.
inline __m128i ToBytesUnit8(const float* lanes)
{
    const __m128 scale = _mm_set1_ps(255.0f), zero = _mm_setzero_ps(), half = _mm_set1_ps(0.5f);
    const auto four = [&](const float* p) {
        const __m128 x = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(p), scale), zero), scale);
        return _mm_cvttps_epi32(_mm_add_ps(x, half));
    };
    return _mm_packs_epi32(four(lanes), four(lanes + 4));
}
#endif

// to[k] = ToByteUnit(from[k]) for count lanes, count a multiple of 8.
inline void ToBytesUnit(const float* from, uint16_t* to, int count)
{
#if defined(__SSE2__)
    for (int k = 0; k < count; k += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), ToBytesUnit8(from + k));
#else
    for (int k = 0; k < count; ++k) to[k] = ToByteUnit(from[k]);
#endif
}

}  // namespace Vurne::EffectLanes
