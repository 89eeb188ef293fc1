#include "Render/WideBlend.h"

#include "Render/CRasterizer.h"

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

// The first n (1 to 7) of eight 32-bit lanes, for masked loads and stores.
VURNE_WIDE inline __m256i TailMask(int n)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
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
    if (k < count) {
        const __m256i mask = TailMask(count - k);
        const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + k * 4), mask);
        const __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + k * 4), mask);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + k * 4), mask, BlendEight(s, d));
    }
    return count;
}

VURNE_WIDE int BlendConstantRowAvx2(uint32_t word, uint8_t* dst, int count)
{
    const __m256i s = _mm256_set1_epi32(static_cast<int>(word));
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + k * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k * 4), BlendEight(s, d));
    }
    if (k < count) {
        const __m256i mask = TailMask(count - k);
        const __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + k * 4), mask);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + k * 4), mask, BlendEight(s, d));
    }
    return count;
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
    if (k < count) {
        const __m256i mask = TailMask(count - k);
        const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + k * 4), mask);
        const __m256i lo = ModulateLanes(_mm256_unpacklo_epi8(s, zero), c16);
        const __m256i hi = ModulateLanes(_mm256_unpackhi_epi8(s, zero), c16);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out + k * 4), mask, _mm256_packus_epi16(lo, hi));
    }
    return count;
}

// RowPairWords' blend across (FastSpans.cpp) for eight pixels at a time:
// pixel k blends the down-blended columns c and c + 1, c = (ps >> 16) -
// firstColumn and fx = (ps >> 8) & 255 at ps = ps0 + k x step, as
//   (column0 x (256 - fx) + column1 x fx + 32768) >> 16
// per channel, the 32-bit products taken from the low and high halves of
// 16-bit multiplies as the 128-bit code does.
VURNE_WIDE int RowPairAcrossAvx2(const uint16_t* down, int32_t ps0, int32_t step, int firstColumn, int count,
                                 uint32_t* words)
{
    const __m256i half = _mm256_set1_epi32(32768);
    const __m256i byte = _mm256_set1_epi32(255);
    const __m256i laneSteps =
        _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step));
    // Pixel j of each half's weight pair (256 - fx, fx), spread over the
    // four channels of the two columns.
    __m256i pick[4];
    for (int j = 0; j < 4; ++j) {
        const char lo = static_cast<char>(4 * j), hi = static_cast<char>(4 * j + 2);
        const __m128i p = _mm_setr_epi8(lo, static_cast<char>(lo + 1), lo, static_cast<char>(lo + 1), lo,
                                        static_cast<char>(lo + 1), lo, static_cast<char>(lo + 1), hi,
                                        static_cast<char>(hi + 1), hi, static_cast<char>(hi + 1), hi,
                                        static_cast<char>(hi + 1), hi, static_cast<char>(hi + 1));
        pick[j] = _mm256_broadcastsi128_si256(p);
    }
    alignas(32) int32_t column[8];
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i ps = _mm256_add_epi32(_mm256_set1_epi32(ps0 + k * step), laneSteps);
        const __m256i fx = _mm256_and_si256(_mm256_srai_epi32(ps, 8), byte);
        const __m256i weights =
            _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), fx), _mm256_slli_epi32(fx, 16));
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(column),
            _mm256_slli_epi32(_mm256_sub_epi32(_mm256_srai_epi32(ps, 16), _mm256_set1_epi32(firstColumn)),
                              2));
        __m256i sums[4];
        for (int j = 0; j < 4; ++j) {
            // Pixel k + j in the low half, k + 4 + j in the high half.
            const __m256i pair = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(down + column[j]))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + column[j + 4])), 1);
            const __m256i w = _mm256_shuffle_epi8(weights, pick[j]);
            const __m256i lo = _mm256_mullo_epi16(pair, w), hi = _mm256_mulhi_epu16(pair, w);
            const __m256i sum = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_unpacklo_epi16(lo, hi), _mm256_unpackhi_epi16(lo, hi)), half);
            sums[j] = _mm256_srli_epi32(sum, 16);
        }
        const __m256i first = _mm256_packs_epi32(sums[0], sums[1]);   // k, k+1 | k+4, k+5
        const __m256i second = _mm256_packs_epi32(sums[2], sums[3]);  // k+2, k+3 | k+6, k+7
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + k), _mm256_packus_epi16(first, second));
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
    FlushAllPendingDraws();  // the threads read it as they draw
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

int RowPairAcrossWide(const uint16_t* down, int32_t ps0, int32_t step, int firstColumn, int count,
                      uint32_t* words)
{
    return WideBlendActive() ? RowPairAcrossAvx2(down, ps0, step, firstColumn, count, words) : 0;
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

int RowPairAcrossWide(const uint16_t*, int32_t, int32_t, int, int, uint32_t*)
{
    return 0;
}

#endif

}  // namespace Vurne
