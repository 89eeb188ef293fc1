#pragma once
// Whole-span lane conversions of the effect stages, four or eight lanes per
// instruction where SSE2 is there. Each gives exactly the bytes of its
// scalar form in PixelMath.h for every input, NaN and infinities included.
#include <cstdint>

#include "Render/PixelMath.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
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

// ToFixed16 on four lanes: the same rounding, clamping and NaN rule.
inline __m128i ToFixed16x4(__m128 value)
{
    const __m128 limit = _mm_set1_ps(1073741824.0f);
    const __m128 y = _mm_add_ps(_mm_mul_ps(value, _mm_set1_ps(65536.0f)), _mm_set1_ps(0.5f));
    const __m128 clamped = _mm_min_ps(_mm_max_ps(y, _mm_sub_ps(_mm_setzero_ps(), limit)), limit);
    const __m128i truncated =
        _mm_and_si128(_mm_cvttps_epi32(clamped), _mm_castps_si128(_mm_cmpord_ps(y, y)));  // NaN: 0
    const __m128 above = _mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), y);
    return _mm_add_epi32(truncated, _mm_castps_si128(above));  // above: all ones, minus one
}
#endif

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
// ToFixed16x4 on eight lanes, for callers that chose AVX2 at run time.
__attribute__((target("avx2"))) inline __m256i ToFixed16x8(__m256 value)
{
    const __m256 limit = _mm256_set1_ps(1073741824.0f);
    const __m256 y = _mm256_add_ps(_mm256_mul_ps(value, _mm256_set1_ps(65536.0f)), _mm256_set1_ps(0.5f));
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(y, _mm256_sub_ps(_mm256_setzero_ps(), limit)), limit);
    const __m256i truncated =
        _mm256_and_si256(_mm256_cvttps_epi32(clamped), _mm256_castps_si256(_mm256_cmp_ps(y, y, _CMP_ORD_Q)));
    const __m256 above = _mm256_cmp_ps(_mm256_cvtepi32_ps(truncated), y, _CMP_GT_OQ);
    return _mm256_add_epi32(truncated, _mm256_castps_si256(above));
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
