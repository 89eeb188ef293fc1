#include "Render/WideBlend.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VURNE_WIDE_BLEND 1
#include <immintrin.h>
#endif

namespace Vurne {

#if defined(VURNE_WIDE_BLEND)

namespace {

bool g_wideEnabled = true;

bool ProcessorHasWideBlend()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#define VURNE_WIDE __attribute__((target("avx2")))

// Four pixels in 16-bit lanes (two per 128-bit half): colour =
// Div255(s x a + d x (255 - a)), the source alpha channel taken as 255, so
// the alpha result is a + Div255(da x (255 - a)).
VURNE_WIDE inline __m256i BlendLanes(__m256i s16, __m256i raw16, __m256i d16)
{
    const __m256i a16 = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(raw16, 0xFF), 0xFF);
    const __m256i ia16 = _mm256_sub_epi16(_mm256_set1_epi16(255), a16);
    const __m256i t =
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(s16, a16), _mm256_mullo_epi16(d16, ia16)),
                         _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

VURNE_WIDE inline __m256i BlendEight(__m256i s, __m256i d)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_or_si256(s, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
    const __m256i lo = BlendLanes(_mm256_unpacklo_epi8(opaque, zero), _mm256_unpacklo_epi8(s, zero),
                                  _mm256_unpacklo_epi8(d, zero));
    const __m256i hi = BlendLanes(_mm256_unpackhi_epi8(opaque, zero), _mm256_unpackhi_epi8(s, zero),
                                  _mm256_unpackhi_epi8(d, zero));
    return _mm256_packus_epi16(lo, hi);
}

VURNE_WIDE int BlendRowAvx2(const uint8_t* src, uint8_t* dst, int count)
{
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i colourBits = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i ones = _mm256_set1_epi32(-1);
    const __m256i zero = _mm256_setzero_si256();
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k * 4));
        // Eight opaque texels replace the target and eight clear ones leave
        // it: the blend gives exactly that too, this only skips the work.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_or_si256(s, colourBits), ones)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k * 4), s);
            continue;
        }
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(s, alphaBits), zero)) == -1) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + k * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k * 4), BlendEight(s, d));
    }
    return k;
}

VURNE_WIDE int BlendConstantRowAvx2(uint32_t word, uint8_t* dst, int count)
{
    const __m256i s = _mm256_set1_epi32(static_cast<int>(word));
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + k * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k * 4), BlendEight(s, d));
    }
    return k;
}

// Texel x colour per channel, Div255 rounded, in 16-bit lanes.
VURNE_WIDE inline __m256i ModulateLanes(__m256i x16, __m256i c16)
{
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x16, c16), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

VURNE_WIDE int ModulateRowAvx2(const uint8_t* src, uint32_t colour, uint8_t* out, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(colour)), zero);
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k * 4));
        const __m256i lo = ModulateLanes(_mm256_unpacklo_epi8(s, zero), c16);
        const __m256i hi = ModulateLanes(_mm256_unpackhi_epi8(s, zero), c16);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k * 4), _mm256_packus_epi16(lo, hi));
    }
    return k;
}

#undef VURNE_WIDE

}  // namespace

bool WideBlendActive()
{
    return g_wideEnabled && ProcessorHasWideBlend();
}

void SetWideBlendEnabled(bool enabled)
{
    g_wideEnabled = enabled;
}

int BlendRowWide(const uint8_t* source, uint8_t* target, int count)
{
    return WideBlendActive() ? BlendRowAvx2(source, target, count) : 0;
}

int BlendConstantRowWide(uint32_t word, uint8_t* target, int count)
{
    return WideBlendActive() ? BlendConstantRowAvx2(word, target, count) : 0;
}

int ModulateRowWide(const uint8_t* source, uint32_t colour, uint8_t* out, int count)
{
    return WideBlendActive() ? ModulateRowAvx2(source, colour, out, count) : 0;
}

#else

bool WideBlendActive()
{
    return false;
}

void SetWideBlendEnabled(bool) {}

int BlendRowWide(const uint8_t*, uint8_t*, int)
{
    return 0;
}

int BlendConstantRowWide(uint32_t, uint8_t*, int)
{
    return 0;
}

int ModulateRowWide(const uint8_t*, uint32_t, uint8_t*, int)
{
    return 0;
}

#endif

}  // namespace Vurne
