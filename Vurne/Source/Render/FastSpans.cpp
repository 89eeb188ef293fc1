// Fast paths of the span pipeline for the draws of almost every frame: a
// texture mapped one texel per pixel (backgrounds, characters, windows,
// glyphs) and flat colour quads (fades). They work on whole RGBA words, two
// channels per 32-bit multiply, with the same rounding as the stages:
// Div255(s x a + d x (255 - a)) per colour channel and a + Div255(da x (255 - a))
// for alpha, which is the same formula with the source alpha channel read as 255.
#include <algorithm>
#include <cstring>

#include "Render/EffectLanes.h"
#include "Render/PixelMath.h"
#include "Render/SpanPipeline.h"
#include "Render/WideBlend.h"
#include "Vurne/IDrawObject.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vurne {

namespace {

inline uint32_t Load(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Store(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// Straight-alpha "over" of one source word onto one target word.
inline uint32_t BlendWord(uint32_t src, uint32_t dst)
{
    const uint32_t a = src >> 24;
    const uint32_t ia = 255 - a;
    const uint32_t s = src | 0xFF000000u;
    uint32_t rb = (s & 0x00FF00FFu) * a + (dst & 0x00FF00FFu) * ia + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ga = ((s >> 8) & 0x00FF00FFu) * a + ((dst >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
    ga = (ga + ((ga >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ga;
}

#if defined(__SSE2__)
// Texel x colour per channel, Div255 rounded, four words at a time.
void ModulateRow(const uint8_t* src, uint32_t colour, uint8_t* out, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
    const __m128i half = _mm_set1_epi16(128);
    int k = ModulateRowWide(src, colour, out, count);
    for (; k + 4 <= count; k += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k * 4));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), c16), half);
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), c16), half);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k * 4), _mm_packus_epi16(lo, hi));
    }
    for (int i = k * 4; i < count * 4; ++i)
        out[i] = static_cast<uint8_t>(Mul255(src[i], (colour >> (8 * (i & 3))) & 0xFF));
}

// Two pixels in 16-bit lanes: colour = Div255(s x a + d x (255 - a)), with
// the source alpha channel taken as 255, exactly as BlendWord.
inline __m128i BlendHalf(__m128i s8, __m128i d8, __m128i opaqueAlpha)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i s16 = _mm_unpacklo_epi8(_mm_or_si128(s8, opaqueAlpha), zero);
    const __m128i raw = _mm_unpacklo_epi8(s8, zero);
    const __m128i a16 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(raw, 0xFF), 0xFF);
    const __m128i ia16 = _mm_sub_epi16(_mm_set1_epi16(255), a16);
    const __m128i d16 = _mm_unpacklo_epi8(d8, zero);
    __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s16, a16), _mm_mullo_epi16(d16, ia16)),
                              _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// BilinearWord for two pixels A and B (each: the texel pair of the upper
// row, the pair below), in 16-bit lanes: across, p x (256 - fx) + p' x fx
// fits 16 bits; down, the 32-bit products come from the low and high halves
// of the 16-bit multiplies. Returns the two words in the low 64 bits.
inline __m128i BilinearPair(const uint8_t* upperA, const uint8_t* lowerA, const uint8_t* upperB,
                            const uint8_t* lowerB, int fxA, int fyA, int fxB, int fyB)
{
    const __m128i zero = _mm_setzero_si128();
    auto load = [](const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    auto across = [&](const uint8_t* p, __m128i weights) {
        const __m128i m = _mm_mullo_epi16(_mm_unpacklo_epi8(load(p), zero), weights);
        return _mm_add_epi16(m, _mm_srli_si128(m, 8));  // low four lanes
    };
    const __m128i wxA =
        _mm_set_epi16(static_cast<short>(fxA), static_cast<short>(fxA), static_cast<short>(fxA),
                      static_cast<short>(fxA), static_cast<short>(256 - fxA), static_cast<short>(256 - fxA),
                      static_cast<short>(256 - fxA), static_cast<short>(256 - fxA));
    const __m128i wxB =
        _mm_set_epi16(static_cast<short>(fxB), static_cast<short>(fxB), static_cast<short>(fxB),
                      static_cast<short>(fxB), static_cast<short>(256 - fxB), static_cast<short>(256 - fxB),
                      static_cast<short>(256 - fxB), static_cast<short>(256 - fxB));
    const __m128i top = _mm_unpacklo_epi64(across(upperA, wxA), across(upperB, wxB));
    const __m128i bottom = _mm_unpacklo_epi64(across(lowerA, wxA), across(lowerB, wxB));
    const __m128i wy0 = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(256 - fyA)),
                                           _mm_set1_epi16(static_cast<short>(256 - fyB)));
    const __m128i wy1 =
        _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(fyA)), _mm_set1_epi16(static_cast<short>(fyB)));
    const __m128i topLo = _mm_mullo_epi16(top, wy0), topHi = _mm_mulhi_epu16(top, wy0);
    const __m128i botLo = _mm_mullo_epi16(bottom, wy1), botHi = _mm_mulhi_epu16(bottom, wy1);
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i sumA = _mm_add_epi32(
        _mm_add_epi32(_mm_unpacklo_epi16(topLo, topHi), _mm_unpacklo_epi16(botLo, botHi)), half);
    const __m128i sumB = _mm_add_epi32(
        _mm_add_epi32(_mm_unpackhi_epi16(topLo, topHi), _mm_unpackhi_epi16(botLo, botHi)), half);
    const __m128i lanes = _mm_packs_epi32(_mm_srli_epi32(sumA, 16), _mm_srli_epi32(sumB, 16));
    return _mm_packus_epi16(lanes, lanes);
}

// Blends count source words over the target; the tail goes word by word.
void BlendRow(const uint8_t* src, uint8_t* dst, int count)
{
    const __m128i opaqueAlpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i zero = _mm_setzero_si128();
    int k = BlendRowWide(src, dst, count);
    for (; k + 4 <= count; k += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k * 4));
        // Four opaque texels replace the target; four clear ones leave it
        // (the blend gives exactly that too, this only skips the work).
        const __m128i alpha = _mm_and_si128(s, opaqueAlpha);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(s, _mm_andnot_si128(opaqueAlpha, ones)), ones)) ==
            0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k * 4), s);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(alpha, zero)) == 0xFFFF) continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k * 4));
        const __m128i lo = BlendHalf(s, d, opaqueAlpha);
        const __m128i hi = BlendHalf(_mm_srli_si128(s, 8), _mm_srli_si128(d, 8), opaqueAlpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k * 4), _mm_packus_epi16(lo, hi));
    }
    for (; k < count; ++k) Store(dst + k * 4, BlendWord(Load(src + k * 4), Load(dst + k * 4)));
}

void BlendConstantRow(uint32_t word, uint8_t* dst, int count)
{
    const __m128i opaqueAlpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i s = _mm_set1_epi32(static_cast<int>(word));
    int k = BlendConstantRowWide(word, dst, count);
    for (; k + 4 <= count; k += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k * 4));
        const __m128i lo = BlendHalf(s, d, opaqueAlpha);
        const __m128i hi = BlendHalf(s, _mm_srli_si128(d, 8), opaqueAlpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k * 4), _mm_packus_epi16(lo, hi));
    }
    for (; k < count; ++k) Store(dst + k * 4, BlendWord(word, Load(dst + k * 4)));
}
#else
void ModulateRow(const uint8_t* src, uint32_t colour, uint8_t* out, int count)
{
    for (int k = 0; k < count * 4; ++k)
        out[k] = static_cast<uint8_t>(Mul255(src[k], (colour >> (8 * (k & 3))) & 0xFF));
}

void BlendRow(const uint8_t* src, uint8_t* dst, int count)
{
    for (int k = 0; k < count; ++k) Store(dst + k * 4, BlendWord(Load(src + k * 4), Load(dst + k * 4)));
}

void BlendConstantRow(uint32_t word, uint8_t* dst, int count)
{
    for (int k = 0; k < count; ++k) Store(dst + k * 4, BlendWord(word, Load(dst + k * 4)));
}
#endif

inline uint8_t* TargetAt(const SDrawSettings& st, int x, int y)
{
    return st.target + (static_cast<size_t>(y) * st.targetWidth + x) * 4;
}

}  // namespace

void BlendWordsOver(const uint8_t* source, uint8_t* target, int count)
{
    BlendRow(source, target, count);
}

void PutSpanWords(const SSpan& where, const SDrawSettings& st, const uint32_t* words)
{
    uint8_t* target = TargetAt(st, where.x, where.y);
    if (st.blendMode == kBlendOpaque)
        std::memcpy(target, words, static_cast<size_t>(where.count) * 4);
    else
        BlendRow(reinterpret_cast<const uint8_t*>(words), target, where.count);
}

namespace {

// Source alpha times the mask's coverage at each pixel (none outside the
// mask, all of it inverted), the colour channels as they are.
void MaskAlpha(const uint8_t* src, const SDrawSettings& st, const SSpan& where, uint8_t* out)
{
    const bool rowInside = where.y < st.maskHeight;
    const uint8_t* row = rowInside ? st.maskCoverage + static_cast<size_t>(where.y) * st.maskWidth : nullptr;
    const int inside = row != nullptr ? std::clamp(st.maskWidth - where.x, 0, where.count) : 0;
    const uint8_t outside = st.maskInverse ? 255 : 0;
    std::memcpy(out, src, static_cast<size_t>(where.count) * 4);
    for (int k = 0; k < where.count; ++k) {
        uint32_t m = k < inside ? row[where.x + k] : outside;
        if (st.maskInverse && k < inside) m = 255 - m;
        out[k * 4 + 3] = static_cast<uint8_t>(Mul255(out[k * 4 + 3], m));
    }
}

// The word to draw for the texels in src: modulated by a flat corner colour
// other than white, its alpha scaled by a mask, then replacing or blended
// over the target.
bool FinishTexturedSpan(const STriangle& tri, const SDrawSettings& st, const SSpan& where, const uint8_t* src)
{
    uint8_t* dst = TargetAt(st, where.x, where.y);
    alignas(16) uint8_t modulated[kSpan * 4];
    alignas(16) uint8_t masked[kSpan * 4];
    const uint32_t colour = tri.colour[0] | (tri.colour[1] << 8) | (tri.colour[2] << 16) |
                            (static_cast<uint32_t>(tri.colour[3]) << 24);
    if (colour != 0xFFFFFFFFu) {
        ModulateRow(src, colour, modulated, where.count);
        src = modulated;
    }
    if (st.maskCoverage != nullptr) {
        MaskAlpha(src, st, where, masked);
        src = masked;
    }
    if (st.blendMode == kBlendOpaque) {
        std::memmove(dst, src, static_cast<size_t>(where.count) * 4);
        return true;
    }
    BlendRow(src, dst, where.count);
    return true;
}

// True when the texels ix .. ix + count - 1 of row iy all lie in clear
// blocks (see CTexture::clearBlocks): blended over the target, modulated or
// masked, texels of alpha 0 leave every byte of it as it was.
bool TexelsClear(const uint8_t* clearBlocks, int width, int ix, int iy, int count)
{
    constexpr int kBlock = kClearBlockTexels;
    const uint8_t* row = clearBlocks + static_cast<size_t>(iy) * ((width + kBlock - 1) / kBlock);
    for (int b = ix / kBlock; b <= (ix + count - 1) / kBlock; ++b) {
        if (row[b] == 0) return false;
    }
    return true;
}

// The upper and the lower texel pair of a bilinear footprint whose top-left
// texel is (ix, iy): straight in the texture when the 2x2 footprint lies
// inside it, else gathered into spare with the draw's address mode, the same
// four texels the sampler stage reads.
struct SFootprint {
    const uint8_t* upper;
    const uint8_t* lower;
};

inline SFootprint Footprint(const STextureView& tex, bool wrap, int ix, int iy, uint32_t spare[4])
{
    const size_t pitch = static_cast<size_t>(tex.width) * 4;
    if (ix >= 0 && ix + 1 < tex.width && iy >= 0 && iy + 1 < tex.height) {
        const uint8_t* p = tex.pixels + static_cast<size_t>(iy) * pitch + static_cast<size_t>(ix) * 4;
        return {p, p + pitch};
    }
    const int x0 = TexelAddress(ix, tex.width, wrap), x1 = TexelAddress(ix + 1, tex.width, wrap);
    const uint8_t* row0 = tex.pixels + static_cast<size_t>(TexelAddress(iy, tex.height, wrap)) * pitch;
    const uint8_t* row1 = tex.pixels + static_cast<size_t>(TexelAddress(iy + 1, tex.height, wrap)) * pitch;
    spare[0] = Load(row0 + static_cast<size_t>(x0) * 4);
    spare[1] = Load(row0 + static_cast<size_t>(x1) * 4);
    spare[2] = Load(row1 + static_cast<size_t>(x0) * 4);
    spare[3] = Load(row1 + static_cast<size_t>(x1) * 4);
    return {reinterpret_cast<const uint8_t*>(spare), reinterpret_cast<const uint8_t*>(spare + 2)};
}

// A scaled or rotated bilinear span, sampled into words, two pixels at a
// time. Pixels whose footprint runs past the texture's edge (clamped, or
// wrapped round as a scrolled texture's do) read the same texels gathered.
void BilinearWords(const SSpan& where, const STriangle& tri, const SDrawSettings& st, int32_t s0, int32_t t0,
                   uint32_t* words)
{
    const STextureView& tex = st.texture;
    const int32_t ps0 = s0 - 32768, pt0 = t0 - 32768;
    uint32_t spareA[4], spareB[4];
    int k = 0;
#if defined(__SSE2__)
    for (; k + 2 <= where.count; k += 2) {
        const int32_t psA = ps0 + k * tri.stepS, ptA = pt0 + k * tri.stepT;
        const int32_t psB = psA + tri.stepS, ptB = ptA + tri.stepT;
        const SFootprint a = Footprint(tex, st.wrap, psA >> 16, ptA >> 16, spareA);
        const SFootprint b = Footprint(tex, st.wrap, psB >> 16, ptB >> 16, spareB);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(words + k),
                         BilinearPair(a.upper, a.lower, b.upper, b.lower, (psA >> 8) & 255, (ptA >> 8) & 255,
                                      (psB >> 8) & 255, (ptB >> 8) & 255));
    }
#endif
    for (; k < where.count; ++k) {
        const int32_t ps = ps0 + k * tri.stepS, pt = pt0 + k * tri.stepT;
        const SFootprint f = Footprint(tex, st.wrap, ps >> 16, pt >> 16, spareA);
        words[k] = BilinearWord(Load(f.upper), Load(f.upper + 4), Load(f.lower), Load(f.lower + 4),
                                (ps >> 8) & 255, (pt >> 8) & 255);
    }
}

// A bilinear span along one texel row pair (no rotation) that moves at most
// one texel per pixel (magnified or one to one), as a picture stretched over
// the screen. The bilinear sum is exact before its one rounding, so it can
// blend down first: each texel column the span touches is blended between
// its two rows once, as 16-bit channels, and each pixel then blends two
// neighbouring columns across:
//   (column0 x (256 - fx) + column1 x fx + 32768) >> 16,
// the same value BilinearWord gives for the same four texels.
void RowPairWords(const SSpan& where, const STriangle& tri, const SDrawSettings& st, int32_t s0, int32_t t0,
                  uint32_t* words)
{
    const STextureView& tex = st.texture;
    const int32_t ps0 = s0 - 32768, pt0 = t0 - 32768;
    const int firstColumn = ps0 >> 16;
    const int columns = ((ps0 + (where.count - 1) * tri.stepS) >> 16) - firstColumn + 2;
    const size_t pitch = static_cast<size_t>(tex.width) * 4;
    const uint8_t* row0 =
        tex.pixels + static_cast<size_t>(TexelAddress(pt0 >> 16, tex.height, st.wrap)) * pitch;
    const uint8_t* row1 =
        tex.pixels + static_cast<size_t>(TexelAddress((pt0 >> 16) + 1, tex.height, st.wrap)) * pitch;
    const uint32_t fy = static_cast<uint32_t>(pt0 >> 8) & 255;
    alignas(16) uint16_t down[kSpan + 2][4];
#if defined(__SSE2__)
    {
        // row0 x (256 - fy) + row1 x fy is at most 255 x 256: 16 bits hold it.
        const __m128i zero = _mm_setzero_si128();
        const __m128i w0 = _mm_set1_epi16(static_cast<short>(256 - fy)),
                      w1 = _mm_set1_epi16(static_cast<short>(fy));
        // The column addresses stepped: wrapped, the next is one on, back
        // to 0 past the last; clamped, the column itself held to the edges.
        int address = TexelAddress(firstColumn, tex.width, st.wrap);
        for (int c = 0; c < columns; ++c) {
            const size_t x = static_cast<size_t>(address) * 4;
            const __m128i upper =
                _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(Load(row0 + x))), zero);
            const __m128i lower =
                _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(Load(row1 + x))), zero);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(down[c]),
                             _mm_add_epi16(_mm_mullo_epi16(upper, w0), _mm_mullo_epi16(lower, w1)));
            if (st.wrap)
                address = address + 1 == tex.width ? 0 : address + 1;
            else
                address = std::clamp(firstColumn + c + 1, 0, tex.width - 1);
        }
    }
#else
    for (int c = 0; c < columns; ++c) {
        const size_t x = static_cast<size_t>(TexelAddress(firstColumn + c, tex.width, st.wrap)) * 4;
        for (int ch = 0; ch < 4; ++ch)
            down[c][ch] = static_cast<uint16_t>(row0[x + ch] * (256 - fy) + row1[x + ch] * fy);
    }
#endif
    int k = RowPairAcrossWide(down[0], ps0, tri.stepS, firstColumn, where.count, words);
#if defined(__SSE2__)
    // Per pixel, columns c and c + 1 are one 128-bit load; the 32-bit
    // products come from the low and high halves of 16-bit multiplies.
    const __m128i half = _mm_set1_epi32(32768);
    auto across = [&](int32_t ps) {
        const int c = (ps >> 16) - firstColumn;
        const short fx = static_cast<short>((ps >> 8) & 255);
        const __m128i weights =
            _mm_set_epi16(fx, fx, fx, fx, static_cast<short>(256 - fx), static_cast<short>(256 - fx),
                          static_cast<short>(256 - fx), static_cast<short>(256 - fx));
        const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down[c]));
        const __m128i lo = _mm_mullo_epi16(pair, weights), hi = _mm_mulhi_epu16(pair, weights);
        const __m128i sum =
            _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi)), half);
        return _mm_srli_epi32(sum, 16);
    };
    for (; k + 2 <= where.count; k += 2) {
        const int32_t ps = ps0 + k * tri.stepS;
        const __m128i lanes = _mm_packs_epi32(across(ps), across(ps + tri.stepS));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(words + k), _mm_packus_epi16(lanes, lanes));
    }
#endif
    for (; k < where.count; ++k) {
        const int32_t ps = ps0 + k * tri.stepS;
        const int c = (ps >> 16) - firstColumn;
        const uint32_t fx = static_cast<uint32_t>(ps >> 8) & 255;
        uint32_t word = 0;
        for (int ch = 0; ch < 4; ++ch) {
            const uint32_t v = (down[c][ch] * (256 - fx) + down[c + 1][ch] * fx + 32768) >> 16;
            word |= v << (8 * ch);
        }
        words[k] = word;
    }
}

// Bilinear words of a span: along a row pair when the span allows it, else
// texel footprint by footprint.
void AnyBilinearWords(const SSpan& where, const STriangle& tri, const SDrawSettings& st, int32_t s0,
                      int32_t t0, uint32_t* words)
{
    if (tri.stepT == 0 && tri.stepS > 0 && tri.stepS <= 65536)
        RowPairWords(where, tri, st, s0, t0, words);
    else
        BilinearWords(where, tri, st, s0, t0, words);
}

bool AnyBilinearSpan(const SSpan& where, const STriangle& tri, const SDrawSettings& st, int32_t s0,
                     int32_t t0)
{
    alignas(16) uint32_t words[kSpan];
    AnyBilinearWords(where, tri, st, s0, t0, words);
    return FinishTexturedSpan(tri, st, where, reinterpret_cast<const uint8_t*>(words));
}

}  // namespace

bool AffineTexelWords(const SSpan& where, const SSpanInput& in, uint32_t* words)
{
    const STriangle& tri = *in.triangle;
    const SDrawSettings& st = *in.settings;
    if (tri.perspective) return false;
    const STextureView& tex = st.texture;
    const SFixedTexel start = SpanTexelStart(where, tri);
    if (st.linearFilter) {
        AnyBilinearWords(where, tri, st, start.s, start.t, words);
        return true;
    }
    const int ix = start.s >> 16, iy = start.t >> 16;
    if (tri.stepS == 65536 && tri.stepT == 0 && ix >= 0 && iy >= 0 && iy < tex.height &&
        ix + where.count <= tex.width) {
        std::memcpy(words, tex.pixels + (static_cast<size_t>(iy) * tex.width + ix) * 4,
                    static_cast<size_t>(where.count) * 4);
        return true;
    }
    for (int k = 0; k < where.count; ++k) {
        const int x = TexelAddress((start.s + k * tri.stepS) >> 16, tex.width, st.wrap);
        const int y = TexelAddress((start.t + k * tri.stepT) >> 16, tex.height, st.wrap);
        words[k] = Load(tex.pixels + (static_cast<size_t>(y) * tex.width + x) * 4);
    }
    return true;
}

void BilinearWordsAt(const STextureView& tex, bool wrap, const int32_t* s, const int32_t* t, int count,
                     uint32_t* words)
{
    uint32_t spareA[4], spareB[4];
    int k = 0;
#if defined(__SSE2__)
    for (; k + 2 <= count; k += 2) {
        const int32_t psA = s[k] - 32768, ptA = t[k] - 32768;
        const int32_t psB = s[k + 1] - 32768, ptB = t[k + 1] - 32768;
        const SFootprint a = Footprint(tex, wrap, psA >> 16, ptA >> 16, spareA);
        const SFootprint b = Footprint(tex, wrap, psB >> 16, ptB >> 16, spareB);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(words + k),
                         BilinearPair(a.upper, a.lower, b.upper, b.lower, (psA >> 8) & 255, (ptA >> 8) & 255,
                                      (psB >> 8) & 255, (ptB >> 8) & 255));
    }
#endif
    for (; k < count; ++k) {
        const int32_t ps = s[k] - 32768, pt = t[k] - 32768;
        const SFootprint f = Footprint(tex, wrap, ps >> 16, pt >> 16, spareA);
        words[k] = BilinearWord(Load(f.upper), Load(f.upper + 4), Load(f.lower), Load(f.lower + 4),
                                (ps >> 8) & 255, (pt >> 8) & 255);
    }
}

bool FastTexturedSpan(const SSpan& where, const SSpanInput& in)
{
    const STriangle& tri = *in.triangle;
    const SDrawSettings& st = *in.settings;
    if (tri.perspective || !tri.flatColour) return false;
    if (tri.stepS != 65536 || tri.stepT != 0) {
        if (!st.linearFilter) return false;
        const SFixedTexel start = SpanTexelStart(where, tri);
        return AnyBilinearSpan(where, tri, st, start.s, start.t);
    }
    auto [s0, t0] = SpanTexelStart(where, tri);
    if (st.linearFilter) {
        // Bilinear with both weights 0 returns the first texel unchanged.
        s0 -= 32768;
        t0 -= 32768;
        if (((s0 >> 8) & 255) != 0 || ((t0 >> 8) & 255) != 0)
            return AnyBilinearSpan(where, tri, st, s0 + 32768, t0 + 32768);
    }
    const int ix = s0 >> 16;
    const int iy = t0 >> 16;
    const STextureView& tex = st.texture;
    if (ix < 0 || iy < 0 || iy >= tex.height || ix + where.count > tex.width) return false;
    if (st.textureClearBlocks != nullptr && st.blendMode == kBlendAlpha &&
        TexelsClear(st.textureClearBlocks, tex.width, ix, iy, where.count))
        return true;

    return FinishTexturedSpan(tri, st, where, tex.pixels + (static_cast<size_t>(iy) * tex.width + ix) * 4);
}

namespace {

// Corner colours interpolated along an affine span, as words: the same start
// and steps as the corner colour stage.
bool GradientSpan(const SSpan& where, const STriangle& tri, const SDrawSettings& st)
{
    if (tri.perspective) return false;
    const float dx = static_cast<float>(where.x) + 0.5f - tri.originX;
    const float dy = static_cast<float>(where.y) + 0.5f - tri.originY;
    alignas(16) uint32_t words[kSpan];
    uint32_t allAlpha = 0xFF000000u;
#if defined(__SSE2__)
    // The four channels in the lanes of one register: the planes at the
    // first pixel with the same float operations, then the same integer
    // steps; saturating packs clamp to 0..255 as std::clamp does.
    {
        const __m128 a = _mm_setr_ps(tri.c[0].a, tri.c[1].a, tri.c[2].a, tri.c[3].a);
        const __m128 bx = _mm_setr_ps(tri.c[0].bx, tri.c[1].bx, tri.c[2].bx, tri.c[3].bx);
        const __m128 by = _mm_setr_ps(tri.c[0].by, tri.c[1].by, tri.c[2].by, tri.c[3].by);
        const __m128 plane =
            _mm_add_ps(_mm_add_ps(a, _mm_mul_ps(bx, _mm_set1_ps(dx))), _mm_mul_ps(by, _mm_set1_ps(dy)));
        __m128i value = _mm_add_epi32(EffectLanes::ToFixed16x4(plane), _mm_set1_epi32(32768));
        const __m128i step = _mm_setr_epi32(tri.stepC[0], tri.stepC[1], tri.stepC[2], tri.stepC[3]);
        __m128i alpha = _mm_set1_epi32(-1);
        for (int k = 0; k < where.count; ++k) {
            const __m128i lanes = _mm_packs_epi32(_mm_srai_epi32(value, 16), _mm_setzero_si128());
            const __m128i word = _mm_packus_epi16(lanes, lanes);
            words[k] = static_cast<uint32_t>(_mm_cvtsi128_si32(word));
            alpha = _mm_and_si128(alpha, word);
            value = _mm_add_epi32(value, step);
        }
        allAlpha &= static_cast<uint32_t>(_mm_cvtsi128_si32(alpha));
    }
#else
    int32_t start[4];
    for (int c = 0; c < 4; ++c) start[c] = ToFixed16(PlaneAt(tri.c[c], dx, dy)) + 32768;
    for (int k = 0; k < where.count; ++k) {
        uint32_t word = 0;
        for (int c = 0; c < 4; ++c) {
            const int32_t v = (start[c] + k * tri.stepC[c]) >> 16;
            word |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << (8 * c);
        }
        words[k] = word;
        allAlpha &= word;
    }
#endif
    uint8_t* dst = TargetAt(st, where.x, where.y);
    if (st.blendMode == kBlendOpaque || allAlpha == 0xFF000000u) {
        // A line's spans are a few pixels long: word stores beat a call.
        if (where.count <= 8)
            for (int k = 0; k < where.count; ++k) Store(dst + k * 4, words[k]);
        else
            std::memcpy(dst, words, static_cast<size_t>(where.count) * 4);
    } else
        BlendRow(reinterpret_cast<const uint8_t*>(words), dst, where.count);
    return true;
}

}  // namespace

void PutReplacingPixels(const SDrawSettings& st, const STriangle& tri, int spanX, int y, int skip, int count)
{
    uint8_t* dst = TargetAt(st, spanX + skip, y);
    if (tri.flatColour) {
        const uint32_t word = tri.colour[0] | (tri.colour[1] << 8) | (tri.colour[2] << 16) |
                              (static_cast<uint32_t>(tri.colour[3]) << 24);
        for (int k = 0; k < count; ++k) Store(dst + k * 4, word);
        return;
    }
    // GradientSpan's start at the span's first pixel, stepped on to skip:
    // integer steps, so stepping at once gives what stepping one by one does.
    const float dx = static_cast<float>(spanX) + 0.5f - tri.originX;
    const float dy = static_cast<float>(y) + 0.5f - tri.originY;
#if defined(__SSE2__)
    const __m128 a = _mm_loadu_ps(tri.channelPlanes[0]);
    const __m128 bx = _mm_loadu_ps(tri.channelPlanes[1]);
    const __m128 by = _mm_loadu_ps(tri.channelPlanes[2]);
    const __m128 plane =
        _mm_add_ps(_mm_add_ps(a, _mm_mul_ps(bx, _mm_set1_ps(dx))), _mm_mul_ps(by, _mm_set1_ps(dy)));
    const __m128i step = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tri.stepC));
    __m128i value = _mm_add_epi32(EffectLanes::ToFixed16x4(plane), _mm_set1_epi32(32768));
    if (skip != 0)
        value = _mm_add_epi32(value, _mm_setr_epi32(tri.stepC[0] * skip, tri.stepC[1] * skip,
                                                    tri.stepC[2] * skip, tri.stepC[3] * skip));
    for (int k = 0; k < count; ++k) {
        const __m128i lanes = _mm_packs_epi32(_mm_srai_epi32(value, 16), _mm_setzero_si128());
        Store(dst + k * 4, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes))));
        value = _mm_add_epi32(value, step);
    }
#else
    int32_t start[4];
    for (int c = 0; c < 4; ++c) start[c] = ToFixed16(PlaneAt(tri.c[c], dx, dy)) + 32768;
    for (int k = skip; k < skip + count; ++k) {
        uint32_t word = 0;
        for (int c = 0; c < 4; ++c) {
            const int32_t v = (start[c] + k * tri.stepC[c]) >> 16;
            word |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << (8 * c);
        }
        Store(dst + (k - skip) * 4, word);
    }
#endif
}

bool FastFlatColourSpan(const SSpan& where, const SSpanInput& in)
{
    const STriangle& tri = *in.triangle;
    const SDrawSettings& st = *in.settings;
    if (!tri.flatColour) return GradientSpan(where, tri, st);
    const uint32_t word = tri.colour[0] | (tri.colour[1] << 8) | (tri.colour[2] << 16) |
                          (static_cast<uint32_t>(tri.colour[3]) << 24);
    uint8_t* dst = TargetAt(st, where.x, where.y);
    const uint32_t a = word >> 24;
    if (st.blendMode == kBlendOpaque || a == 255) {
        for (int k = 0; k < where.count; ++k) Store(dst + k * 4, word);
        return true;
    }
    if (a == 0) return true;
    BlendConstantRow(word, dst, where.count);
    return true;
}

}  // namespace Vurne
