// Per-pixel colour effects of the sprite object. They run after the texel is
// combined with the corner colour, on colours 0..1 in float lanes, in this
// order: colour level, hue, saturation, brightness, glow, nega-posi, sepia,
// monochrome, colour balance, shading. An effect at its neutral value is not
// appended to the stage list, so it cannot change a bit of the plain draw.
//
// The formulas (L is the luma 0.299 R + 0.587 G + 0.114 B):
//   colour level   c = clamp((c - min) / (max - min), 0, 1) ^ power         neutral (0, 1, 1)
//   hue            rotation of RGB about the grey axis by `hue` degrees      neutral 0
//   saturation     c = L + (c - L) x (1 + saturation)                        neutral 0
//   brightness     c = c x (1 + brightness)                                  neutral 0
//   glow           c = c + glow x L                                          neutral 0
//   nega-posi      c = lerp(c, 1 - c, v)                                     neutral 0
//   sepia          c = lerp(c, L x (1.08, 0.88, 0.66), v)                    neutral 0
//   monochrome     c = lerp(c, YCbCr(L, cb, cr) as RGB (BT.601), power)      neutral power 0
//   colour balance c = c x (r, g, b), alpha x a                              neutral (1, 1, 1, 1)
//   shading        q = quantised luma, (floor(L x level) + 0.5) / level;
//                  shaded = lerp(c, c x q, density); c = lerp(c, shaded, power x w),
//                  w = the shade mask's red channel / 255 at the pixel (1 without a mask)
//                                                         neutral: level < 1, density 0 or power 0
// Colours are clamped to 0..1 after every effect, and rounded to bytes once at the end.
// Sine, cosine and power come from PortableMath, never from the C library.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Render/EffectLanes.h"
#include "Render/PixelMath.h"
#include "Render/PortableMath.h"
#include "Render/SpanPipeline.h"
#include "Render/WideBlend.h"
#include "Vurne/IDrawObject.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VURNE_WIDE_SHADE 1
#include <immintrin.h>
#endif

namespace Vurne {

namespace {

constexpr float kLumaR = 0.299f, kLumaG = 0.587f, kLumaB = 0.114f;

inline float Luma(float r, float g, float b)
{
    return r * kLumaR + g * kLumaG + b * kLumaB;
}

inline float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Applies fn(r, g, b) to the colour of every lane, then clamps.
template <class Fn>
inline void ForEachColour(SSpan& span, Fn fn)
{
    for (int k = 0; k < kSpan; ++k) {
        float r = span.fr[k], g = span.fg[k], b = span.fb[k];
        fn(r, g, b);
        span.fr[k] = Clamp01(r);
        span.fg[k] = Clamp01(g);
        span.fb[k] = Clamp01(b);
    }
}

void ToFloat(SSpan& span, const SSpanInput&)
{
    constexpr float kInv = 1.0f / 255.0f;
    for (int k = 0; k < kSpan; ++k) {
        span.fr[k] = static_cast<float>(span.r[k]) * kInv;
        span.fg[k] = static_cast<float>(span.g[k]) * kInv;
        span.fb[k] = static_cast<float>(span.b[k]) * kInv;
        span.fa[k] = static_cast<float>(span.a[k]) * kInv;
    }
}

void FromFloat(SSpan& span, const SSpanInput&)
{
    EffectLanes::ToBytesUnit(span.fr, span.r, kSpan);
    EffectLanes::ToBytesUnit(span.fg, span.g, kSpan);
    EffectLanes::ToBytesUnit(span.fb, span.b, kSpan);
    EffectLanes::ToBytesUnit(span.fa, span.a, kSpan);
}

float LevelOf(const SColourEffects& e, float c)
{
    const float range = e.levelMax - e.levelMin;
    const float scale = range != 0.0f ? 1.0f / range : 0.0f;
    const float v = range != 0.0f ? Clamp01((c - e.levelMin) * scale) : (c >= e.levelMin ? 1.0f : 0.0f);
    return Clamp01(e.levelPower == 1.0f ? v : PortableMath::Pow01(v, e.levelPower));
}

// Colour level comes first after the conversion to floats, so its input is
// one of the 256 byte values: the levels are worked out once per setting into
// a table (per thread, so the draw's threads need no lock), which gives the
// same floats as computing each pixel.
struct SLevelTable {
    bool valid = false;
    float min = 0, max = 0, power = 0;
    float level[256];

    const float* For(const SColourEffects& e)
    {
        if (!valid || min != e.levelMin || max != e.levelMax || power != e.levelPower) {
            for (int i = 0; i < 256; ++i) level[i] = LevelOf(e, static_cast<float>(i) * (1.0f / 255.0f));
            valid = true, min = e.levelMin, max = e.levelMax, power = e.levelPower;
        }
        return level;
    }
};

void ColourLevel(SSpan& span, const SSpanInput& in)
{
    const SColourEffects& e = in.settings->colour;
    thread_local SLevelTable table;
    const float* level = table.For(e);
    auto levelOf = [&](uint16_t byte) {
        return byte <= 255 ? level[byte] : LevelOf(e, static_cast<float>(byte) * (1.0f / 255.0f));
    };
    for (int k = 0; k < kSpan; ++k) {
        span.fr[k] = levelOf(span.r[k]);
        span.fg[k] = levelOf(span.g[k]);
        span.fb[k] = levelOf(span.b[k]);
    }
}

void Hue(SSpan& span, const SSpanInput& in)
{
    const float angle = in.settings->colour.hue * 0.017453292f;
    const float c = PortableMath::Cos(angle), s = PortableMath::Sin(angle);
    const float third = (1.0f - c) / 3.0f;
    const float root = std::sqrt(1.0f / 3.0f) * s;
    const float m0 = c + third, m1 = third - root, m2 = third + root;
    ForEachColour(span, [&](float& r, float& g, float& b) {
        const float nr = r * m0 + g * m1 + b * m2;
        const float ng = r * m2 + g * m0 + b * m1;
        const float nb = r * m1 + g * m2 + b * m0;
        r = nr;
        g = ng;
        b = nb;
    });
}

void Saturation(SSpan& span, const SSpanInput& in)
{
    const float factor = 1.0f + in.settings->colour.saturation;
    ForEachColour(span, [&](float& r, float& g, float& b) {
        const float l = Luma(r, g, b);
        r = l + (r - l) * factor;
        g = l + (g - l) * factor;
        b = l + (b - l) * factor;
    });
}

void Brightness(SSpan& span, const SSpanInput& in)
{
    const float factor = 1.0f + in.settings->colour.brightness;
    ForEachColour(span, [&](float& r, float& g, float& b) {
        r *= factor;
        g *= factor;
        b *= factor;
    });
}

void Glow(SSpan& span, const SSpanInput& in)
{
    const float glow = in.settings->colour.glow;
    ForEachColour(span, [&](float& r, float& g, float& b) {
        const float add = glow * Luma(r, g, b);
        r += add;
        g += add;
        b += add;
    });
}

void NegaPosi(SSpan& span, const SSpanInput& in)
{
    const float v = in.settings->colour.negaPosi;
    ForEachColour(span, [&](float& r, float& g, float& b) {
        r += (1.0f - 2.0f * r) * v;
        g += (1.0f - 2.0f * g) * v;
        b += (1.0f - 2.0f * b) * v;
    });
}

void Sepia(SSpan& span, const SSpanInput& in)
{
    const float v = in.settings->colour.sepia;
    ForEachColour(span, [&](float& r, float& g, float& b) {
        const float l = Luma(r, g, b);
        r += (Clamp01(l * 1.08f) - r) * v;
        g += (l * 0.88f - g) * v;
        b += (l * 0.66f - b) * v;
    });
}

void Monochrome(SSpan& span, const SSpanInput& in)
{
    const SColourEffects& e = in.settings->colour;
    const float dr = 1.402f * e.monoCr;
    const float dg = -0.344136f * e.monoCb - 0.714136f * e.monoCr;
    const float db = 1.772f * e.monoCb;
    const float v = e.monoPower;
    ForEachColour(span, [&](float& r, float& g, float& b) {
        const float l = Luma(r, g, b);
        r += (Clamp01(l + dr) - r) * v;
        g += (Clamp01(l + dg) - g) * v;
        b += (Clamp01(l + db) - b) * v;
    });
}

void ColourBalance(SSpan& span, const SSpanInput& in)
{
    const float* f = in.settings->colour.balance;
    ForEachColour(span, [&](float& r, float& g, float& b) {
        r *= f[0];
        g *= f[1];
        b *= f[2];
    });
    for (int k = 0; k < kSpan; ++k) span.fa[k] = Clamp01(span.fa[k] * f[3]);
}

// The weight of each mask byte, power x (red / 255), worked out once per
// power (per thread, like the level table) instead of divided per pixel.
struct SShadeWeightTable {
    bool valid = false;
    float power = 0;
    float weight[256];

    const float* For(float p)
    {
        if (!valid || power != p) {
            for (int i = 0; i < 256; ++i) weight[i] = p * (static_cast<float>(i) / 255.0f);
            valid = true, power = p;
        }
        return weight;
    }
};

#if defined(VURNE_WIDE_SHADE) && defined(__SSE2__)
__attribute__((target("avx2"))) int ShadeWeightsAvx2(const uint8_t* red, int count, float power,
                                                     float* weights);
#endif

// Per lane: the power, weighted by the shade mask's red channel at the pixel.
void ShadingWeights(const SSpan& span, const SDrawSettings& st, float* weights)
{
    const float power = Clamp01(st.colour.shadingPower);
    const STextureView& mask = st.shadeMask;
    if (mask.empty()) {
        std::fill(weights, weights + kSpan, power);
        return;
    }
    thread_local SShadeWeightTable table;
    const float* weightOf = table.For(power);
    const int y = std::clamp(span.y, 0, mask.height - 1);
    const uint8_t* row = mask.pixels + static_cast<size_t>(y) * mask.width * 4;
    if (span.x >= 0 && span.x + span.count <= mask.width) {
        const uint8_t* red = row + static_cast<size_t>(span.x) * 4;
        int k = 0;
#if defined(VURNE_WIDE_SHADE) && defined(__SSE2__)
        if (WideBlendActive()) k = ShadeWeightsAvx2(red, span.count, power, weights);
#endif
        for (; k < span.count; ++k) weights[k] = weightOf[red[k * 4]];
        return;
    }
    for (int k = 0; k < span.count; ++k) {
        const int x = std::clamp(span.x + k, 0, mask.width - 1);
        weights[k] = weightOf[row[static_cast<size_t>(x) * 4]];
    }
}

// The shading of one lane. floor(luma x steps): colours are 0..1, so the
// product is almost always small and not negative, where dropping the
// fraction is the floor; anything else (a huge level, NaN) takes std::floor.
constexpr float kExactIntegers = 8388608.0f;  // 2^23: every float above is whole

inline float FloorOfSmall(float v)
{
    return (v >= 0.0f && v < kExactIntegers) ? static_cast<float>(static_cast<int32_t>(v)) : std::floor(v);
}

inline float ShadeUnit(float c, float shade, float weight)
{
    c += (c * shade - c) * weight;
    return Clamp01(c);
}

inline void ShadeLane(SSpan& span, int k, float steps, float density, float weight)
{
    const float floored = FloorOfSmall(Luma(span.fr[k], span.fg[k], span.fb[k]) * steps);
    const float q = std::min(1.0f, (floored + 0.5f) / steps);
    const float shade = 1.0f + (q - 1.0f) * density;
    span.fr[k] = ShadeUnit(span.fr[k], shade, weight);
    span.fg[k] = ShadeUnit(span.fg[k], shade, weight);
    span.fb[k] = ShadeUnit(span.fb[k], shade, weight);
}

#if defined(__SSE2__)
// a where mask is set, else b.
inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// ShadeUnit on four lanes: the same operations in the same order, and
// std::clamp's selections (NaN passes through).
inline __m128 ShadeUnit4(__m128 c, __m128 shade, __m128 weight)
{
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    c = _mm_add_ps(c, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(c, shade), c), weight));
    const __m128 low = Select(_mm_cmplt_ps(c, zero), zero, c);
    return Select(_mm_cmplt_ps(one, low), one, low);
}

// ShadeLane on four lanes held in registers.
inline void ShadeFour(__m128& r, __m128& g, __m128& b, float steps, float density, __m128 weight)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 stepsV = _mm_set1_ps(steps);
    const __m128 luma =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(r, _mm_set1_ps(kLumaR)), _mm_mul_ps(g, _mm_set1_ps(kLumaG))),
                   _mm_mul_ps(b, _mm_set1_ps(kLumaB)));
    const __m128 scaled = _mm_mul_ps(luma, stepsV);
    const __m128 small =
        _mm_and_ps(_mm_cmpge_ps(scaled, _mm_setzero_ps()), _mm_cmplt_ps(scaled, _mm_set1_ps(kExactIntegers)));
    __m128 floored;
    if (_mm_movemask_ps(small) == 0xF) {
        floored = _mm_cvtepi32_ps(_mm_cvttps_epi32(scaled));
    } else {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, scaled);
        for (float& lane : lanes) lane = FloorOfSmall(lane);
        floored = _mm_load_ps(lanes);
    }
    __m128 q = _mm_div_ps(_mm_add_ps(floored, _mm_set1_ps(0.5f)), stepsV);
    q = Select(_mm_cmplt_ps(q, one), q, one);
    const __m128 shade = _mm_add_ps(one, _mm_mul_ps(_mm_sub_ps(q, one), _mm_set1_ps(density)));
    r = ShadeUnit4(r, shade, weight);
    g = ShadeUnit4(g, shade, weight);
    b = ShadeUnit4(b, shade, weight);
}

// ShadeLane on lanes k..k+3.
inline void ShadeFourLanes(SSpan& span, int k, float steps, float density, const float* weights)
{
    __m128 r = _mm_load_ps(span.fr + k), g = _mm_load_ps(span.fg + k), b = _mm_load_ps(span.fb + k);
    ShadeFour(r, g, b, steps, density, _mm_load_ps(weights + k));
    _mm_store_ps(span.fr + k, r);
    _mm_store_ps(span.fg + k, g);
    _mm_store_ps(span.fb + k, b);
}

// One channel of four RGBA words as the 0..1 floats of the float lanes.
inline __m128 ChannelOf(__m128i words, int shift)
{
    const __m128i bytes = _mm_and_si128(_mm_srli_epi32(words, shift), _mm_set1_epi32(0xFF));
    return _mm_mul_ps(_mm_cvtepi32_ps(bytes), _mm_set1_ps(1.0f / 255.0f));
}

// A 0..1 float channel rounded to bytes as the float lanes are, in place in the words.
inline __m128i ChannelTo(__m128 channel, int shift)
{
    const __m128 scale = _mm_set1_ps(255.0f);
    const __m128 x = _mm_min_ps(_mm_max_ps(_mm_mul_ps(channel, scale), _mm_setzero_ps()), scale);
    return _mm_slli_epi32(_mm_cvttps_epi32(_mm_add_ps(x, _mm_set1_ps(0.5f))), shift);
}

#if defined(VURNE_WIDE_SHADE)
#define VURNE_WIDE __attribute__((target("avx2")))

// The 256-bit helpers do the four-lane helpers' operations above in the
// same order on eight lanes, so every lane gives the same bits.
VURNE_WIDE inline __m256 Select8(__m256 mask, __m256 a, __m256 b)
{
    return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}

// The shade of floored lumas: ShadeFour's operations after the floor.
VURNE_WIDE inline __m256 ShadeOfFloored8(__m256 floored, __m256 steps, __m256 density)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    __m256 q = _mm256_div_ps(_mm256_add_ps(floored, _mm256_set1_ps(0.5f)), steps);
    q = Select8(_mm256_cmp_ps(q, one, _CMP_LT_OQ), q, one);
    return _mm256_add_ps(one, _mm256_mul_ps(_mm256_sub_ps(q, one), density));
}

// One shaded channel rounded to its byte as ChannelTo does, in a 32-bit
// lane whose saturating packs below finish the clamp: ShadeUnit's clamp
// to 0..1 and ChannelTo's to 0 are left to them. Below 0 (and NaN, whose
// conversion gives the lowest integer) packs to 0, as the clamped value
// would; above 1 the cap at 255 here gives 255. Without kCapped the cap
// is left out, for shading known not to go above 1 (see ShadeConstantsOf).
template <bool kCapped>
VURNE_WIDE inline __m256i ShadedChannelInt8(__m256 c, __m256 shade, __m256 weight)
{
    const __m256 shaded = _mm256_add_ps(c, _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(c, shade), c), weight));
    __m256 x = _mm256_mul_ps(shaded, _mm256_set1_ps(255.0f));
    // min(255, x): NaN stays NaN, the order of the operands chooses so.
    if constexpr (kCapped) x = _mm256_min_ps(_mm256_set1_ps(255.0f), x);
    return _mm256_cvttps_epi32(_mm256_add_ps(x, _mm256_set1_ps(0.5f)));
}

// Channel bytes of eight words as 32-bit lanes (shuffle pattern of one channel).
VURNE_WIDE inline __m256 ChannelShuffled8(__m256i words, __m256i pattern)
{
    return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(words, pattern)),
                         _mm256_set1_ps(1.0f / 255.0f));
}

VURNE_WIDE inline __m256i ChannelPattern(int channel)
{
    const char z = static_cast<char>(0x80);  // a zero byte
    const auto c = static_cast<char>(channel);
    return _mm256_setr_epi8(c, z, z, z, c + 4, z, z, z, c + 8, z, z, z, c + 12, z, z, z,  //
                            c, z, z, z, c + 4, z, z, z, c + 8, z, z, z, c + 12, z, z, z);
}

// The shading of eight texel words at their weights (see ShadeWordsAvx2).
struct SShadeConstants {
    __m256 steps, density, shadeTable;
    bool allInTable;  // every floored luma is 0..7: see ShadeConstantsOf
    bool belowOne;    // no shaded channel goes above 1: see ShadeConstantsOf
};

VURNE_WIDE inline SShadeConstants ShadeConstantsOf(float steps, float density)
{
    SShadeConstants c;
    c.steps = _mm256_set1_ps(steps);
    c.density = _mm256_set1_ps(density);
    c.shadeTable =
        ShadeOfFloored8(_mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f), c.steps, c.density);
    // A channel byte x (1 / 255) is at most 1 (255 x the rounded reciprocal
    // rounds to 1), so the luma, a sum of three such channels times weights
    // adding up to 1, is at most 1 and a few units in the last place, and
    // not negative: luma x steps for a level of 7 or less lies in 0..7.00001,
    // whose floor the table holds.
    c.allInTable = steps <= 7.0f;
    // At a density of 0 or more every shade, 1 + (q - 1) x density with q
    // at most 1, is at most 1 (or NaN, at an infinite density), and the
    // weights lie in 0..1. Each rounding keeps the order, so c x shade <= c,
    // c x shade - c <= 0, times the weight <= 0, and c plus that <= c <= 1:
    // x 255 it is at most 255, where the cap changes nothing (nor for NaN
    // or below).
    c.belowOne = density >= 0.0f;
    return c;
}

template <bool kCapped>
VURNE_WIDE inline __m256i ShadeEight(__m256i w, __m256 weight, const SShadeConstants& c)
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 r = ChannelShuffled8(w, ChannelPattern(0)), g = ChannelShuffled8(w, ChannelPattern(1)),
                 b = ChannelShuffled8(w, ChannelPattern(2));
    const __m256 luma = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(r, _mm256_set1_ps(kLumaR)), _mm256_mul_ps(g, _mm256_set1_ps(kLumaG))),
        _mm256_mul_ps(b, _mm256_set1_ps(kLumaB)));
    const __m256 scaled = _mm256_mul_ps(luma, c.steps);
    __m256 shade;
    if (c.allInTable ||
        _mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(scaled, zero, _CMP_GE_OQ),
                                         _mm256_cmp_ps(scaled, _mm256_set1_ps(8.0f), _CMP_LT_OQ))) == 0xFF) {
        shade = _mm256_permutevar8x32_ps(c.shadeTable, _mm256_cvttps_epi32(scaled));
    } else {
        const __m256 small = _mm256_and_ps(_mm256_cmp_ps(scaled, zero, _CMP_GE_OQ),
                                           _mm256_cmp_ps(scaled, _mm256_set1_ps(kExactIntegers), _CMP_LT_OQ));
        __m256 floored;
        if (_mm256_movemask_ps(small) == 0xFF) {
            floored = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(scaled));
        } else {
            alignas(32) float lanes[8];
            _mm256_store_ps(lanes, scaled);
            for (float& lane : lanes) lane = FloorOfSmall(lane);
            floored = _mm256_load_ps(lanes);
        }
        shade = ShadeOfFloored8(floored, c.steps, c.density);
    }
    // Per 128-bit half: red and green, blue and alpha to 16 bits, then all
    // to bytes channel by channel, then each pixel's four bytes together.
    const __m256i redGreen = _mm256_packs_epi32(ShadedChannelInt8<kCapped>(r, shade, weight),
                                                ShadedChannelInt8<kCapped>(g, shade, weight));
    const __m256i blueAlpha =
        _mm256_packs_epi32(ShadedChannelInt8<kCapped>(b, shade, weight), _mm256_srli_epi32(w, 24));
    const __m256i planar = _mm256_packus_epi16(redGreen, blueAlpha);
    const __m256i interleave = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                                0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm256_shuffle_epi8(planar, interleave);
}

// The weights of eight mask texels, power x (red / 255), as the weight table works them out.
VURNE_WIDE inline __m256 RedWeights8(__m256i red, float power)
{
    const __m256 unit = _mm256_div_ps(_mm256_cvtepi32_ps(red), _mm256_set1_ps(255.0f));
    return _mm256_mul_ps(_mm256_set1_ps(power), unit);
}

VURNE_WIDE inline __m256 MaskWeights8(const uint8_t* mask, float power)
{
    const __m256i texels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask));
    return RedWeights8(_mm256_and_si256(texels, _mm256_set1_epi32(0xFF)), power);
}

// ShadeWords on the leading multiple of eight words; returns how many it did.
// A floored luma of 0..7 (every pixel at a level of 7 or less) takes its
// shade from a table of those eight, worked out with the same operations;
// the alpha byte, converted to a float and back unchanged, is kept as it is.
VURNE_WIDE int ShadeWordsAvx2(uint32_t* words, int count, float steps, float density, const float* weights)
{
    const SShadeConstants c = ShadeConstantsOf(steps, density);
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(words + k));
        _mm256_store_si256(reinterpret_cast<__m256i*>(words + k),
                           ShadeEight<true>(w, _mm256_load_ps(weights + k), c));
    }
    return k;
}

// How a span's shading weighs its mask texels (see ShadeMaskedSpan).
struct SMaskWeighing {
    float power;
    bool zeroWeightKeeps;
};

// Eight texels shaded at the weights of the mask texels beside them.
// Eight mask texels of red 255 weigh power x 1, the power itself, taken
// without the division. Eight of red 0 weigh 0: then each channel comes back
// as it was, c + (c x shade - c) x 0 = c, when the shade is finite (a finite
// density), and c = byte / 255 rounds back to its byte, so the texels are
// kept as they are.
template <bool kCapped>
VURNE_WIDE inline __m256i ShadeMaskedEight(__m256i w, __m256i maskTexels, const SShadeConstants& c,
                                           const SMaskWeighing& weighing)
{
    const __m256i redBits = _mm256_set1_epi32(0xFF);
    const __m256i red = _mm256_and_si256(maskTexels, redBits);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(red, redBits)) == -1)
        return ShadeEight<kCapped>(w, _mm256_set1_ps(weighing.power), c);
    if (weighing.zeroWeightKeeps &&
        _mm256_movemask_epi8(_mm256_cmpeq_epi32(red, _mm256_setzero_si256())) == -1)
        return w;
    return ShadeEight<kCapped>(w, RedWeights8(red, weighing.power), c);
}

// The first n (1 to 7) of eight 32-bit lanes, for masked loads and stores.
VURNE_WIDE inline __m256i FirstLanes(int n)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// The shading of count texels at the weights of the mask texels beside them
// (pixel k's at mask + 4k), put straight onto the target row as
// PutSpanWords puts them, eight at a time, the last few through masked
// loads and stores. The shading keeps each texel's alpha, so the texels tell
// how the words go on: stored when the draw replaces the target or all
// eight are opaque (the blend gives exactly those bytes), left out when all
// eight are clear (so does the blend), else blended over by the word
// blender. The lanes past the end read as opaque black and are never put.
template <bool kCapped>
VURNE_WIDE inline void ShadeMaskedGroup(const uint8_t* texels, const uint8_t* mask, int n,
                                        const SShadeConstants& c, const SMaskWeighing& weighing, bool replace,
                                        uint8_t* target)
{
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i lanes = n == 8 ? _mm256_set1_epi32(-1) : FirstLanes(n);
    __m256i w, maskTexels;
    if (n == 8) {
        w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels));
        maskTexels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask));
    } else {
        w = _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(texels), lanes),
                            _mm256_andnot_si256(lanes, alphaBits));
        maskTexels = _mm256_maskload_epi32(reinterpret_cast<const int*>(mask), lanes);
    }
    const __m256i alphas = _mm256_and_si256(w, alphaBits);
    const bool opaque = _mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, alphaBits)) == -1;
    if (!replace && !opaque && _mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, _mm256_setzero_si256())) == -1)
        return;
    const __m256i shaded = ShadeMaskedEight<kCapped>(w, maskTexels, c, weighing);
    if (!replace && !opaque) {
        alignas(32) uint32_t eight[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(eight), shaded);
        BlendWordsOver(reinterpret_cast<const uint8_t*>(eight), target, n);
    } else if (n == 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), shaded);
    } else {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(target), lanes, shaded);
    }
}

template <bool kCapped>
VURNE_WIDE void ShadeMaskedSpan(const uint8_t* texels, const uint8_t* mask, int count,
                                const SShadeConstants& c, const SMaskWeighing& weighing, bool replace,
                                uint8_t* target)
{
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const size_t at = static_cast<size_t>(k) * 4;
        ShadeMaskedGroup<kCapped>(texels + at, mask + at, 8, c, weighing, replace, target + at);
    }
    if (k < count) {
        const size_t at = static_cast<size_t>(k) * 4;
        ShadeMaskedGroup<kCapped>(texels + at, mask + at, count - k, c, weighing, replace, target + at);
    }
}

// A shading setting as the wide shade-mask spans use it, per thread (the
// draw's threads need no lock), worked out again only when the setting
// changes; settings are told apart by their bits, so a NaN density finds
// its own again. Besides the constants it holds, where the processor looks
// bytes up, the colour bytes of shading at the full power (mask red 255)
// per floored luma 0..7 and channel byte: what ShadeEight gives a channel
// of that byte at that shade and the weight power. Each entry is worked out
// with ChannelShuffled8's conversion and ShadedChannelInt8, then clamped to
// 0..255 as the saturating packs of 32 to 16 bits and of 16 bits to bytes
// clamp, so a look-up gives the same byte as the float lanes.
struct SShadeSetting {
    bool valid = false;
    uint32_t stepsBits = 0, densityBits = 0, powerBits = 0;
    float steps = 0;
    SShadeConstants c;
    SMaskWeighing weighing;
    bool lookUps = false;  // the table and the shades below are filled
    alignas(64) uint8_t colour[8][256];
    // The shades of floored lumas 0..7 (ShadeConstantsOf's) in both halves,
    // loaded whole by the sixteen-texel groups.
    alignas(64) float shades[16];
};

inline uint32_t BitsOf(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

template <bool kCapped>
VURNE_WIDE void FillPowerShadeTable(SShadeSetting& setting)
{
    _mm256_store_ps(setting.shades, setting.c.shadeTable);
    _mm256_store_ps(setting.shades + 8, setting.c.shadeTable);
    const __m256 power = _mm256_set1_ps(setting.weighing.power);
    for (int q = 0; q < 8; ++q) {
        for (int b = 0; b < 256; b += 8) {
            const __m256i bytes =
                _mm256_add_epi32(_mm256_set1_epi32(b), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
            const __m256 unit = _mm256_mul_ps(_mm256_cvtepi32_ps(bytes), _mm256_set1_ps(1.0f / 255.0f));
            const __m256i shaded = ShadedChannelInt8<kCapped>(unit, _mm256_set1_ps(setting.shades[q]), power);
            const __m256i clamped =
                _mm256_min_epi32(_mm256_max_epi32(shaded, _mm256_setzero_si256()), _mm256_set1_epi32(255));
            alignas(32) int32_t lanes[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), clamped);
            for (int k = 0; k < 8; ++k) setting.colour[q][b + k] = static_cast<uint8_t>(lanes[k]);
        }
    }
}

bool ProcessorHasByteLookUps();

VURNE_WIDE const SShadeSetting& ShadeSettingFor(float steps, float density, float power)
{
    thread_local SShadeSetting setting;
    if (setting.valid && setting.stepsBits == BitsOf(steps) && setting.densityBits == BitsOf(density) &&
        setting.powerBits == BitsOf(power))
        return setting;
    setting.valid = true;
    setting.stepsBits = BitsOf(steps), setting.densityBits = BitsOf(density),
    setting.powerBits = BitsOf(power);
    setting.steps = steps;
    setting.c = ShadeConstantsOf(steps, density);
    setting.weighing = SMaskWeighing{power, std::isfinite(density)};
    setting.lookUps = ProcessorHasByteLookUps();
    if (setting.lookUps) {
        if (setting.c.belowOne)
            FillPowerShadeTable<false>(setting);
        else
            FillPowerShadeTable<true>(setting);
    }
    return setting;
}

#define VURNE_WIDE512 __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi")))

bool ProcessorHasByteLookUps()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}

// Every byte of 64 looked up in a table of 256.
VURNE_WIDE512 inline __m512i LookUpBytes(__m512i bytes, const uint8_t* table)
{
    const __m512i low =
        _mm512_permutex2var_epi8(_mm512_load_si512(table), bytes, _mm512_load_si512(table + 64));
    const __m512i high =
        _mm512_permutex2var_epi8(_mm512_load_si512(table + 128), bytes, _mm512_load_si512(table + 192));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), low, high);
}

// Every lane of sixteen. The sixteen-lane helpers use the zero-masked forms
// of the operations over all lanes: the plain ones start from an undefined
// register, which this compiler warns of.
constexpr __mmask16 kAllSixteen = 0xFFFF;

// One channel of sixteen words as ChannelShuffled8 converts it.
VURNE_WIDE512 inline __m512 ChannelOf16(__m512i words, unsigned shift)
{
    const __m512i bytes =
        _mm512_and_si512(_mm512_maskz_srli_epi32(kAllSixteen, words, shift), _mm512_set1_epi32(0xFF));
    return _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(kAllSixteen, bytes), _mm512_set1_ps(1.0f / 255.0f));
}

// ShadedChannelInt8 on sixteen lanes, its result clamped to 0..255 as the
// saturating packs of 32 to 16 bits and of 16 bits to bytes clamp it.
template <bool kCapped>
VURNE_WIDE512 inline __m512i ShadedChannelByte16(__m512 c, __m512 shade, __m512 weight)
{
    const __m512 shaded = _mm512_add_ps(c, _mm512_mul_ps(_mm512_sub_ps(_mm512_mul_ps(c, shade), c), weight));
    __m512 x = _mm512_mul_ps(shaded, _mm512_set1_ps(255.0f));
    if constexpr (kCapped) x = _mm512_maskz_min_ps(kAllSixteen, _mm512_set1_ps(255.0f), x);
    const __m512i rounded = _mm512_maskz_cvttps_epi32(kAllSixteen, _mm512_add_ps(x, _mm512_set1_ps(0.5f)));
    const __m512i low = _mm512_maskz_max_epi32(kAllSixteen, rounded, _mm512_setzero_si512());
    return _mm512_maskz_min_epi32(kAllSixteen, low, _mm512_set1_epi32(255));
}

// Sixteen texels shaded as ShadeMaskedGroup shades them, and stored on the
// target, when the words are stored (the draw replaces the target or all
// sixteen are opaque) and ShadeEight would take every shade from its table
// (each floored luma 0..7). Sixteen mask texels of red 0 keep the texels
// (see ShadeMaskedEight); of red 255, the colour bytes come from the power
// table: a floored luma q picks the table row whose bytes ShadeEight gives
// at the shade of q. Other masks weigh each texel as RedWeights8 does and
// take ShadeEight's operations, lane for lane. The luma is ShadeEight's,
// operation for operation, and the alpha byte stays as the packs leave it.
// False, with nothing done, otherwise.
template <bool kCapped>
VURNE_WIDE512 inline bool ShadeSixteen(const uint8_t* texels, const uint8_t* mask, const SShadeSetting& s,
                                       bool replace, uint8_t* target)
{
    const SMaskWeighing& weighing = s.weighing;
    const __m512i byteBits = _mm512_set1_epi32(0xFF);
    const __m512i w = _mm512_loadu_si512(texels);
    if (!replace && _mm512_cmpneq_epi32_mask(_mm512_maskz_srli_epi32(kAllSixteen, w, 24), byteBits) != 0)
        return false;
    const __m512i red = _mm512_and_si512(_mm512_loadu_si512(mask), byteBits);
    if (weighing.zeroWeightKeeps && _mm512_cmpneq_epi32_mask(red, _mm512_setzero_si512()) == 0) {
        _mm512_storeu_si512(target, w);
        return true;
    }
    const __m512 r = ChannelOf16(w, 0), g = ChannelOf16(w, 8), b = ChannelOf16(w, 16);
    const __m512 luma = _mm512_add_ps(
        _mm512_add_ps(_mm512_mul_ps(r, _mm512_set1_ps(kLumaR)), _mm512_mul_ps(g, _mm512_set1_ps(kLumaG))),
        _mm512_mul_ps(b, _mm512_set1_ps(kLumaB)));
    const __m512 scaled = _mm512_mul_ps(luma, _mm512_set1_ps(s.steps));
    if (!s.c.allInTable && (_mm512_cmp_ps_mask(scaled, _mm512_setzero_ps(), _CMP_GE_OQ) &
                            _mm512_cmp_ps_mask(scaled, _mm512_set1_ps(8.0f), _CMP_LT_OQ)) != kAllSixteen)
        return false;
    const __m512i floored = _mm512_maskz_cvttps_epi32(kAllSixteen, scaled);
    constexpr __mmask64 kAlphaBytes = 0x8888888888888888ull;
    if (_mm512_cmpneq_epi32_mask(red, byteBits) == 0) {
        alignas(64) int32_t rows[16];
        _mm512_store_si512(rows, floored);
        __m512i shaded = w;
        // Each floored luma of the sixteen in turn, usually one or two.
        for (__mmask16 left = kAllSixteen; left != 0;) {
            const int row = rows[__builtin_ctz(left)];
            const __mmask16 same = _mm512_mask_cmpeq_epi32_mask(left, floored, _mm512_set1_epi32(row));
            shaded = _mm512_mask_mov_epi32(shaded, same, LookUpBytes(w, s.colour[row]));
            left = static_cast<__mmask16>(left & ~same);
        }
        _mm512_storeu_si512(target, _mm512_mask_blend_epi8(kAlphaBytes, shaded, w));
        return true;
    }
    const __m512 shade = _mm512_maskz_permutexvar_ps(kAllSixteen, floored, _mm512_load_ps(s.shades));
    const __m512 unit = _mm512_div_ps(_mm512_maskz_cvtepi32_ps(kAllSixteen, red), _mm512_set1_ps(255.0f));
    const __m512 weight = _mm512_mul_ps(_mm512_set1_ps(weighing.power), unit);
    const __m512i colour = _mm512_or_si512(
        _mm512_or_si512(
            ShadedChannelByte16<kCapped>(r, shade, weight),
            _mm512_maskz_slli_epi32(kAllSixteen, ShadedChannelByte16<kCapped>(g, shade, weight), 8)),
        _mm512_maskz_slli_epi32(kAllSixteen, ShadedChannelByte16<kCapped>(b, shade, weight), 16));
    _mm512_storeu_si512(target, _mm512_mask_blend_epi8(kAlphaBytes, colour, w));
    return true;
}

// ShadeMaskedSpan with sixteen texels at a time where ShadeSixteen takes
// them, eight at a time elsewhere.
template <bool kCapped>
VURNE_WIDE512 void ShadeMaskedSpanSixteens(const uint8_t* texels, const uint8_t* mask, int count,
                                           const SShadeSetting& s, bool replace, uint8_t* target)
{
    int k = 0;
    for (; k + 16 <= count; k += 16) {
        const size_t at = static_cast<size_t>(k) * 4;
        if (ShadeSixteen<kCapped>(texels + at, mask + at, s, replace, target + at)) continue;
        ShadeMaskedGroup<kCapped>(texels + at, mask + at, 8, s.c, s.weighing, replace, target + at);
        ShadeMaskedGroup<kCapped>(texels + at + 32, mask + at + 32, 8, s.c, s.weighing, replace,
                                  target + at + 32);
    }
    ShadeMaskedSpan<kCapped>(texels + static_cast<size_t>(k) * 4, mask + static_cast<size_t>(k) * 4,
                             count - k, s.c, s.weighing, replace, target + static_cast<size_t>(k) * 4);
}

#undef VURNE_WIDE512

VURNE_WIDE void ShadeMaskedSpanAvx2(const uint8_t* texels, const uint8_t* mask, int count, float steps,
                                    float density, float power, bool replace, uint8_t* target)
{
    const SShadeSetting& s = ShadeSettingFor(steps, density, power);
    const bool sixteens = count >= 16 && s.lookUps;
    if (s.c.belowOne) {
        if (sixteens)
            ShadeMaskedSpanSixteens<false>(texels, mask, count, s, replace, target);
        else
            ShadeMaskedSpan<false>(texels, mask, count, s.c, s.weighing, replace, target);
    } else {
        if (sixteens)
            ShadeMaskedSpanSixteens<true>(texels, mask, count, s, replace, target);
        else
            ShadeMaskedSpan<true>(texels, mask, count, s.c, s.weighing, replace, target);
    }
}

// The weights of the mask's red bytes at the leading multiple of eight
// pixels (red of pixel k at red[k x 4]); returns how many it did.
VURNE_WIDE int ShadeWeightsAvx2(const uint8_t* red, int count, float power, float* weights)
{
    int k = 0;
    for (; k + 8 <= count; k += 8)
        _mm256_storeu_ps(weights + k, MaskWeights8(red + static_cast<size_t>(k) * 4, power));
    return k;
}

#undef VURNE_WIDE
#endif

// The float conversion, the shading and the conversion back of count
// texel words (a multiple of four), in place; eight at a time where the
// processor has the 256-bit instructions.
void ShadeWords(uint32_t* words, int count, float steps, float density, const float* weights)
{
    int k = 0;
#if defined(VURNE_WIDE_SHADE)
    if (WideBlendActive()) k = ShadeWordsAvx2(words, count, steps, density, weights);
#endif
    for (; k < count; k += 4) {
        const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(words + k));
        __m128 r = ChannelOf(w, 0), g = ChannelOf(w, 8), b = ChannelOf(w, 16);
        const __m128 a = ChannelOf(w, 24);
        ShadeFour(r, g, b, steps, density, _mm_load_ps(weights + k));
        const __m128i out = _mm_or_si128(_mm_or_si128(ChannelTo(r, 0), ChannelTo(g, 8)),
                                         _mm_or_si128(ChannelTo(b, 16), ChannelTo(a, 24)));
        _mm_store_si128(reinterpret_cast<__m128i*>(words + k), out);
    }
}
#endif

void Shading(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    const float steps = static_cast<float>(st.colour.shadingLevel);
    const float density = st.colour.shadingDensity;
    alignas(16) float weights[kSpan];
    ShadingWeights(span, st, weights);
    int k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= span.count; k += 4) ShadeFourLanes(span, k, steps, density, weights);
#endif
    for (; k < span.count; ++k) ShadeLane(span, k, steps, density, weights[k]);
}

#if defined(VURNE_WIDE_SHADE)
// The mask's row below the span, the same columns, asked into the cache: a
// band draws a triangle's part of each row in turn, so that row is read
// next, and its first lines would otherwise each wait for memory.
inline void PrefetchNextRow(const uint8_t* maskAt, const STextureView& mask, int y, int count)
{
    if (y + 1 >= mask.height) return;
    const char* below = reinterpret_cast<const char*>(maskAt) + static_cast<size_t>(mask.width) * 4;
    for (int at = 0; at < count * 4; at += 64) _mm_prefetch(below + at, _MM_HINT_T0);
}
#endif

// The texels of a span mapped one texel per pixel, inside the texture, as
// the coordinate and sampling stages read them; null when the span is not so.
const uint8_t* OneToOneTexels(const SSpan& where, const STriangle& tri, const SDrawSettings& st)
{
    if (tri.perspective || tri.stepS != 65536 || tri.stepT != 0) return nullptr;
    auto [s0, t0] = SpanTexelStart(where, tri);
    if (st.linearFilter) {
        // Bilinear with both weights 0 returns the first texel unchanged.
        s0 -= 32768;
        t0 -= 32768;
        if (((s0 >> 8) & 255) != 0 || ((t0 >> 8) & 255) != 0) return nullptr;
    }
    const int ix = s0 >> 16, iy = t0 >> 16;
    const STextureView& tex = st.texture;
    if (ix < 0 || iy < 0 || iy >= tex.height || ix + where.count > tex.width) return nullptr;
    return tex.pixels + (static_cast<size_t>(iy) * tex.width + ix) * 4;
}

}  // namespace

bool ShadedCopyApplies(const SDrawSettings& st)
{
    const SColourEffects& e = st.colour;
    const SWarpEffects& w = st.warp;
    const bool shading = e.shadingLevel >= 1 && e.shadingDensity != 0.0f && e.shadingPower > 0.0f;
    const bool otherColour = e.levelMin != 0.0f || e.levelMax != 1.0f || e.levelPower != 1.0f ||
                             e.hue != 0.0f || e.saturation != 0.0f || e.brightness != 0.0f ||
                             e.glow != 0.0f || e.negaPosi != 0.0f || e.sepia != 0.0f || e.monoPower != 0.0f ||
                             e.balance[0] != 1.0f || e.balance[1] != 1.0f || e.balance[2] != 1.0f ||
                             e.balance[3] != 1.0f;
    const bool warp = !st.displacement.empty() || w.ripplePower != 0.0f || w.rasterPower != 0.0f ||
                      (w.lensPower != 0.0f && w.lensRadius > 0.0f) || w.pageMove != 0.0f ||
                      w.radialPower != 0.0f || w.directionalPower != 0.0f;
    return shading && !otherColour && !warp && !st.texture.empty();
}

// The coordinate, sampling, float conversion, shading and byte conversion
// stages for a span mapped one texel per pixel, on whole words, then the
// word blender or a copy, as the blend stages do with the same bytes.
bool FastShadedSpan(const SSpan& where, const SSpanInput& in)
{
#if defined(__SSE2__)
    const SDrawSettings& st = *in.settings;
    const uint8_t* texels = OneToOneTexels(where, *in.triangle, st);
    if (texels == nullptr) return false;
    const float steps = static_cast<float>(st.colour.shadingLevel), density = st.colour.shadingDensity;
#if defined(VURNE_WIDE_SHADE)
    // A span inside the mask: the texels and the mask read, shaded and put
    // on the target in one pass.
    const STextureView& mask = st.shadeMask;
    if (WideBlendActive() && !mask.empty() && where.x >= 0 && where.x + where.count <= mask.width) {
        const int y = std::clamp(where.y, 0, mask.height - 1);
        const uint8_t* maskAt = mask.pixels + (static_cast<size_t>(y) * mask.width + where.x) * 4;
        uint8_t* target = st.target + (static_cast<size_t>(where.y) * st.targetWidth + where.x) * 4;
        PrefetchNextRow(maskAt, mask, y, where.count);
        ShadeMaskedSpanAvx2(texels, maskAt, where.count, steps, density, Clamp01(st.colour.shadingPower),
                            st.blendMode == kBlendOpaque, target);
        return true;
    }
#endif
    // Whole groups of four: the lanes past the span are zeroed and dropped.
    alignas(32) uint32_t words[kSpan];
    alignas(32) float weights[kSpan];
    const int lanes = (where.count + 3) & ~3;
    std::memcpy(words, texels, static_cast<size_t>(where.count) * 4);
    ShadingWeights(where, st, weights);
    for (int k = where.count; k < lanes; ++k) {
        words[k] = 0;
        weights[k] = 0.0f;
    }
    ShadeWords(words, lanes, steps, density, weights);
    PutSpanWords(where, st, words);
    return true;
#else
    (void)where;
    (void)in;
    return false;
#endif
}

void AppendColourStages(const SDrawSettings& st, std::vector<SpanStageFn>& stages)
{
    const SColourEffects& e = st.colour;
    std::vector<SpanStageFn> effects;
    // Colour level reads the bytes that ToFloat converted: it stays the first effect.
    if (e.levelMin != 0.0f || e.levelMax != 1.0f || e.levelPower != 1.0f) effects.push_back(ColourLevel);
    if (e.hue != 0.0f) effects.push_back(Hue);
    if (e.saturation != 0.0f) effects.push_back(Saturation);
    if (e.brightness != 0.0f) effects.push_back(Brightness);
    if (e.glow != 0.0f) effects.push_back(Glow);
    if (e.negaPosi != 0.0f) effects.push_back(NegaPosi);
    if (e.sepia != 0.0f) effects.push_back(Sepia);
    if (e.monoPower != 0.0f) effects.push_back(Monochrome);
    if (e.balance[0] != 1.0f || e.balance[1] != 1.0f || e.balance[2] != 1.0f || e.balance[3] != 1.0f)
        effects.push_back(ColourBalance);
    if (e.shadingLevel >= 1 && e.shadingDensity != 0.0f && e.shadingPower > 0.0f) effects.push_back(Shading);
    if (effects.empty()) return;
    stages.push_back(ToFloat);
    stages.insert(stages.end(), effects.begin(), effects.end());
    stages.push_back(FromFloat);
}

}  // namespace Vurne
