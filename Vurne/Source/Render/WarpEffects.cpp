// Per-pixel effects that move the sample point or sample several times,
// applied before the texel is combined with the corner colour. Coordinates
// are texels; centres, radii and the page geometry are texture UVs (0..1);
// powers are texels (pixels when the sprite is drawn one texel per pixel).
// Offsets are added to the 16.16 sample point, so an offset of exactly 0
// leaves it untouched. Each effect is appended only when it is not neutral.
//
//   displacement map  offset = ((R - 128) / 128, (G - 128) / 128) x 16 x A / 255 from the map
//                     texel at the pixel (the map stretched over the target)
//   ripple            offset = radial unit vector x power x sin(2 pi (frequency x d + phase)),
//                     d = distance from the centre in UV                   neutral power 0
//   raster            rows across direction (cos r, sin r), r = rotate degrees:
//                     offset = (cos r, sin r) x power x sin(2 pi (frequency x w + phase)),
//                     w = -u sin r + v cos r                                 neutral power 0
//   lens              inside radius R around the centre: p = c + (p - c) / (1 + power x (1 - (d/R)^2))
//                                                                            neutral power 0 or R <= 0
//   page turn         the page curls over a cylinder of radius `radius` whose axis lies across
//                     the direction d; the fold line moves from the page's edge in direction d
//                     by move x (page extent + radius). Past the fold a pixel shows the front
//                     of the page on the cylinder, or its back (the back colour mixed over the
//                     texel by its alpha, or the back texture), or nothing once rolled away;
//                     before the fold the rolled-over part lies flat on top, back up.
//                                                                            neutral move 0
//   radial blur       8 taps from the pixel towards the centre, spread over `power` texels
//   directional blur  8 taps centred on the pixel along the direction, spread over `power` texels
//                     (both: the taps combine both offsets). Tap i (0..7) lies at
//                     p + first + i x step in 16.16, first = fixed(-d x directional / 2),
//                     step = fixed((r x radial + d x directional) / 7), r and d unit vectors;
//                     each tap is the texel containing it (point taps: eight of them already
//                     filter), the average (sum + 4) / 8 per channel, in integers.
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
#define VURNE_WIDE_WARP 1
#include <immintrin.h>
#endif

namespace Vurne {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.14159265f;
constexpr float kFixedToFloat = 1.0f / 65536.0f;

inline void AddOffset(SSpan& span, int k, float ox, float oy)
{
    span.s[k] += ToFixed16(ox);
    span.t[k] += ToFixed16(oy);
}

// The offset of one map channel byte at one map alpha byte, in 16.16: the
// same float expression for every texel, so it is worked out once for all
// 256 x 256 pairs. A map mostly holds one alpha, so one 1 KiB row is hot.
class CDisplacementOffsets {
public:
    CDisplacementOffsets() : m_offsets(256 * 256)
    {
        for (int alpha = 0; alpha < 256; ++alpha) {
            const float strength = 16.0f / 128.0f * static_cast<float>(alpha) / 255.0f;
            for (int channel = 0; channel < 256; ++channel)
                m_offsets[alpha * 256 + channel] = ToFixed16(static_cast<float>(channel - 128) * strength);
        }
    }
    const int32_t* row(uint8_t alpha) const { return m_offsets.data() + alpha * 256; }

private:
    std::vector<int32_t> m_offsets;
};

const CDisplacementOffsets& DisplacementOffsets()
{
    static const CDisplacementOffsets offsets;
    return offsets;
}

// Map column of each lane: target pixel x scaled to the map width, clamped.
// The quotient is stepped with its remainder instead of divided per pixel;
// a span left of the target (never drawn, but cheap to keep exact) divides.
void DisplacementColumns(const SSpan& span, int mapWidth, int targetWidth, int* columns)
{
    if (span.x < 0) {
        for (int k = 0; k < span.count; ++k)
            columns[k] = std::clamp(
                static_cast<int>(static_cast<int64_t>(span.x + k) * mapWidth / targetWidth), 0, mapWidth - 1);
        return;
    }
    const int64_t first = static_cast<int64_t>(span.x) * mapWidth;
    int64_t quotient = first / targetWidth, remainder = first % targetWidth;
    const int64_t stepQuotient = mapWidth / targetWidth, stepRemainder = mapWidth % targetWidth;
    for (int k = 0; k < span.count; ++k) {
        columns[k] = static_cast<int>(std::min<int64_t>(quotient, mapWidth - 1));
        quotient += stepQuotient;
        remainder += stepRemainder;
        if (remainder >= targetWidth) {
            remainder -= targetWidth;
            ++quotient;
        }
    }
}

void Displacement(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    const STextureView& map = st.displacement;
    const int my = std::clamp(static_cast<int>(static_cast<int64_t>(span.y) * map.height / st.targetHeight),
                              0, map.height - 1);
    const uint8_t* mapRow = map.pixels + static_cast<size_t>(my) * map.width * 4;
    const CDisplacementOffsets& offsets = DisplacementOffsets();
    int columns[kSpan];
    DisplacementColumns(span, map.width, st.targetWidth, columns);
    for (int k = 0; k < span.count; ++k) {
        const uint8_t* texel = mapRow + static_cast<size_t>(columns[k]) * 4;
        const int32_t* row = offsets.row(texel[3]);
        span.s[k] += row[texel[0]];
        span.t[k] += row[texel[1]];
    }
}

// Texel (s, t) clamped to the texture, as the point sampler addresses it.
inline const uint8_t* ClampedTexel(const STextureView& view, int32_t s, int32_t t)
{
    const int ix = std::clamp(s >> 16, 0, view.width - 1);
    const int iy = std::clamp(t >> 16, 0, view.height - 1);
    return view.pixels + (static_cast<size_t>(iy) * view.width + ix) * 4;
}

#if defined(__SSE2__)
// Four-lane forms of the scalar arithmetic below: the same float operations
// in the same order (square roots and divisions round exactly as the scalar
// ones), with selections for the branches, so every lane equals the scalar
// result bit for bit.
inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// PortableMath::Sin.
inline __m128 Sin4(__m128 x)
{
    namespace PM = PortableMath;
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 valid = _mm_cmplt_ps(_mm_andnot_ps(signBit, x), _mm_set1_ps(1.0e6f));
    const __m128 turns = _mm_div_ps(x, _mm_set1_ps(PM::kTwoPi));
    const __m128 half = Select(_mm_cmpge_ps(turns, _mm_setzero_ps()), _mm_set1_ps(0.5f), _mm_set1_ps(-0.5f));
    const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_add_ps(turns, half)));
    x = _mm_sub_ps(x, _mm_mul_ps(whole, _mm_set1_ps(PM::kTwoPi)));
    x = Select(_mm_cmpgt_ps(x, _mm_set1_ps(PM::kHalfPi)), _mm_sub_ps(_mm_set1_ps(PM::kPi), x), x);
    x = Select(_mm_cmplt_ps(x, _mm_set1_ps(-PM::kHalfPi)), _mm_sub_ps(_mm_set1_ps(-PM::kPi), x), x);
    const __m128 x2 = _mm_mul_ps(x, x);
    __m128 p = _mm_add_ps(_mm_set1_ps(1.0f / 362880.0f), _mm_mul_ps(x2, _mm_set1_ps(-1.0f / 39916800.0f)));
    p = _mm_add_ps(_mm_set1_ps(-1.0f / 5040.0f), _mm_mul_ps(x2, p));
    p = _mm_add_ps(_mm_set1_ps(1.0f / 120.0f), _mm_mul_ps(x2, p));
    p = _mm_add_ps(_mm_set1_ps(-1.0f / 6.0f), _mm_mul_ps(x2, p));
    p = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(x2, p));
    return _mm_and_ps(valid, _mm_mul_ps(x, p));
}

// Lanes k..k+3 of the span as float texel coordinates less the centre.
inline void Offsets4(const SSpan& span, int k, float cx, float cy, __m128& dx, __m128& dy)
{
    const __m128 toFloat = _mm_set1_ps(kFixedToFloat);
    const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(span.s + k));
    const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(span.t + k));
    dx = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(s), toFloat), _mm_set1_ps(cx));
    dy = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(t), toFloat), _mm_set1_ps(cy));
}

// Adds the offsets (ox, oy) of the lanes in `apply` to lanes k..k+3.
inline void AddOffsets4(SSpan& span, int k, __m128 apply, __m128 ox, __m128 oy)
{
    const __m128i mask = _mm_castps_si128(apply);
    __m128i* s = reinterpret_cast<__m128i*>(span.s + k);
    __m128i* t = reinterpret_cast<__m128i*>(span.t + k);
    _mm_store_si128(s, _mm_add_epi32(_mm_load_si128(s), _mm_and_si128(mask, EffectLanes::ToFixed16x4(ox))));
    _mm_store_si128(t, _mm_add_epi32(_mm_load_si128(t), _mm_and_si128(mask, EffectLanes::ToFixed16x4(oy))));
}
#endif

#if defined(VURNE_WIDE_WARP)
#define VURNE_WIDE __attribute__((target("avx2")))

VURNE_WIDE inline __m256 Select8(__m256 mask, __m256 a, __m256 b)
{
    return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}

// Sin4 on eight lanes.
VURNE_WIDE inline __m256 Sin8(__m256 x)
{
    namespace PM = PortableMath;
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    const __m256 valid = _mm256_cmp_ps(_mm256_andnot_ps(signBit, x), _mm256_set1_ps(1.0e6f), _CMP_LT_OQ);
    const __m256 turns = _mm256_div_ps(x, _mm256_set1_ps(PM::kTwoPi));
    const __m256 half = Select8(_mm256_cmp_ps(turns, _mm256_setzero_ps(), _CMP_GE_OQ), _mm256_set1_ps(0.5f),
                                _mm256_set1_ps(-0.5f));
    const __m256 whole = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(_mm256_add_ps(turns, half)));
    x = _mm256_sub_ps(x, _mm256_mul_ps(whole, _mm256_set1_ps(PM::kTwoPi)));
    x = Select8(_mm256_cmp_ps(x, _mm256_set1_ps(PM::kHalfPi), _CMP_GT_OQ),
                _mm256_sub_ps(_mm256_set1_ps(PM::kPi), x), x);
    x = Select8(_mm256_cmp_ps(x, _mm256_set1_ps(-PM::kHalfPi), _CMP_LT_OQ),
                _mm256_sub_ps(_mm256_set1_ps(-PM::kPi), x), x);
    const __m256 x2 = _mm256_mul_ps(x, x);
    __m256 p = _mm256_add_ps(_mm256_set1_ps(1.0f / 362880.0f),
                             _mm256_mul_ps(x2, _mm256_set1_ps(-1.0f / 39916800.0f)));
    p = _mm256_add_ps(_mm256_set1_ps(-1.0f / 5040.0f), _mm256_mul_ps(x2, p));
    p = _mm256_add_ps(_mm256_set1_ps(1.0f / 120.0f), _mm256_mul_ps(x2, p));
    p = _mm256_add_ps(_mm256_set1_ps(-1.0f / 6.0f), _mm256_mul_ps(x2, p));
    p = _mm256_add_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(x2, p));
    return _mm256_and_ps(valid, _mm256_mul_ps(x, p));
}

// The four-lane ripple below on the leading multiple of eight lanes;
// returns how many it did.
VURNE_WIDE int RippleAvx2(SSpan& span, const SWarpEffects& w, float tw, float th, float cx, float cy)
{
    const __m256 toFloat = _mm256_set1_ps(kFixedToFloat);
    int k = 0;
    for (; k + 8 <= span.count; k += 8) {
        __m256i* sp = reinterpret_cast<__m256i*>(span.s + k);
        __m256i* tp = reinterpret_cast<__m256i*>(span.t + k);
        const __m256i s = _mm256_load_si256(sp), t = _mm256_load_si256(tp);
        const __m256 dx = _mm256_sub_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(s), toFloat), _mm256_set1_ps(cx));
        const __m256 dy = _mm256_sub_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(t), toFloat), _mm256_set1_ps(cy));
        const __m256 length = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)));
        const __m256i apply = _mm256_castps_si256(_mm256_cmp_ps(length, _mm256_setzero_ps(), _CMP_GT_OQ));
        const __m256 u = _mm256_div_ps(dx, _mm256_set1_ps(tw)), v = _mm256_div_ps(dy, _mm256_set1_ps(th));
        const __m256 d = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(u, u), _mm256_mul_ps(v, v)));
        const __m256 phase =
            _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(w.rippleFrequency), d), _mm256_set1_ps(w.ripplePhase));
        const __m256 amount =
            _mm256_mul_ps(_mm256_set1_ps(w.ripplePower), Sin8(_mm256_mul_ps(_mm256_set1_ps(kTwoPi), phase)));
        const __m256i ox = EffectLanes::ToFixed16x8(_mm256_mul_ps(_mm256_div_ps(dx, length), amount));
        const __m256i oy = EffectLanes::ToFixed16x8(_mm256_mul_ps(_mm256_div_ps(dy, length), amount));
        _mm256_store_si256(sp, _mm256_add_epi32(s, _mm256_and_si256(apply, ox)));
        _mm256_store_si256(tp, _mm256_add_epi32(t, _mm256_and_si256(apply, oy)));
    }
    return k;
}

#undef VURNE_WIDE
#endif

void Ripple(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    const SWarpEffects& w = st.warp;
    const float tw = static_cast<float>(st.texture.width), th = static_cast<float>(st.texture.height);
    const float cx = w.rippleCentre[0] * tw, cy = w.rippleCentre[1] * th;
    int first = 0;
#if defined(VURNE_WIDE_WARP)
    if (WideBlendActive()) first = RippleAvx2(span, w, tw, th, cx, cy);
#endif
#if defined(__SSE2__)
    for (; first + 4 <= span.count; first += 4) {
        __m128 dx, dy;
        Offsets4(span, first, cx, cy, dx, dy);
        const __m128 length = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
        const __m128 apply = _mm_cmpgt_ps(length, _mm_setzero_ps());
        const __m128 u = _mm_div_ps(dx, _mm_set1_ps(tw)), v = _mm_div_ps(dy, _mm_set1_ps(th));
        const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(u, u), _mm_mul_ps(v, v)));
        const __m128 phase =
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(w.rippleFrequency), d), _mm_set1_ps(w.ripplePhase));
        const __m128 amount =
            _mm_mul_ps(_mm_set1_ps(w.ripplePower), Sin4(_mm_mul_ps(_mm_set1_ps(kTwoPi), phase)));
        AddOffsets4(span, first, apply, _mm_mul_ps(_mm_div_ps(dx, length), amount),
                    _mm_mul_ps(_mm_div_ps(dy, length), amount));
    }
#endif
    for (int k = first; k < span.count; ++k) {
        const float dx = static_cast<float>(span.s[k]) * kFixedToFloat - cx;
        const float dy = static_cast<float>(span.t[k]) * kFixedToFloat - cy;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 0.0f)) continue;
        const float d = std::sqrt((dx / tw) * (dx / tw) + (dy / th) * (dy / th));
        const float amount =
            w.ripplePower * PortableMath::Sin(kTwoPi * (w.rippleFrequency * d + w.ripplePhase));
        AddOffset(span, k, dx / length * amount, dy / length * amount);
    }
}

void Raster(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    const SWarpEffects& w = st.warp;
    const float tw = static_cast<float>(st.texture.width), th = static_cast<float>(st.texture.height);
    const float angle = w.rasterRotate * 0.017453292f;
    const float c = PortableMath::Cos(angle), s = PortableMath::Sin(angle);
    for (int k = 0; k < span.count; ++k) {
        const float u = static_cast<float>(span.s[k]) * kFixedToFloat / tw;
        const float v = static_cast<float>(span.t[k]) * kFixedToFloat / th;
        const float across = -u * s + v * c;
        const float amount =
            w.rasterPower * PortableMath::Sin(kTwoPi * (w.rasterFrequency * across + w.rasterPhase));
        AddOffset(span, k, c * amount, s * amount);
    }
}

void Lens(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    const SWarpEffects& w = st.warp;
    const float tw = static_cast<float>(st.texture.width), th = static_cast<float>(st.texture.height);
    const float cx = w.lensCentre[0] * tw, cy = w.lensCentre[1] * th;
    int first = 0;
#if defined(__SSE2__)
    const __m128 one = _mm_set1_ps(1.0f);
    for (; first + 4 <= span.count; first += 4) {
        __m128 dx, dy;
        Offsets4(span, first, cx, cy, dx, dy);
        const __m128 u = _mm_div_ps(dx, _mm_set1_ps(tw)), v = _mm_div_ps(dy, _mm_set1_ps(th));
        const __m128 d = _mm_div_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(u, u), _mm_mul_ps(v, v))),
                                    _mm_set1_ps(w.lensRadius));
        const __m128 apply = _mm_cmplt_ps(d, one);
        if (_mm_movemask_ps(apply) == 0) continue;
        const __m128 bulge =
            _mm_add_ps(one, _mm_mul_ps(_mm_set1_ps(w.lensPower), _mm_sub_ps(one, _mm_mul_ps(d, d))));
        // std::max(0.05f, bulge): 0.05 unless bulge is above it (NaN too).
        const __m128 factor = _mm_div_ps(one, _mm_max_ps(bulge, _mm_set1_ps(0.05f)));
        const __m128 less = _mm_sub_ps(factor, one);
        AddOffsets4(span, first, apply, _mm_mul_ps(dx, less), _mm_mul_ps(dy, less));
    }
#endif
    for (int k = first; k < span.count; ++k) {
        const float dx = static_cast<float>(span.s[k]) * kFixedToFloat - cx;
        const float dy = static_cast<float>(span.t[k]) * kFixedToFloat - cy;
        const float d = std::sqrt((dx / tw) * (dx / tw) + (dy / th) * (dy / th)) / w.lensRadius;
        if (!(d < 1.0f)) continue;
        const float factor = 1.0f / std::max(0.05f, 1.0f + w.lensPower * (1.0f - d * d));
        AddOffset(span, k, dx * (factor - 1.0f), dy * (factor - 1.0f));
    }
}

// Page geometry along the unit direction d, in UV units: a = u d.x + v d.y.
struct SPageGeometry {
    float dx, dy, first, last, fold, radius;
};

SPageGeometry PageGeometry(const SWarpEffects& w)
{
    SPageGeometry g;
    float dx = w.pageDirection[0], dy = w.pageDirection[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.0f) {
        dx /= length;
        dy /= length;
    } else {
        dx = 0.0f;
        dy = 1.0f;
    }
    g.dx = dx;
    g.dy = dy;
    const float corners[4] = {0.0f, dx, dy, dx + dy};
    g.first = *std::min_element(corners, corners + 4);
    g.last = *std::max_element(corners, corners + 4);
    g.radius = std::max(w.pageRadius, 1e-4f);
    g.fold = g.last - std::clamp(w.pageMove, 0.0f, 1.0f) * (g.last - g.first + g.radius);
    return g;
}

#if defined(__SSE2__)
// PortableMath::Asin.
inline __m128 Asin4(__m128 x)
{
    const __m128 signBit = _mm_set1_ps(-0.0f), one = _mm_set1_ps(1.0f);
    const __m128 negative = _mm_cmplt_ps(x, _mm_setzero_ps());
    __m128 a = _mm_andnot_ps(signBit, x);
    a = Select(_mm_cmplt_ps(a, one), a, one);
    __m128 p = _mm_add_ps(_mm_set1_ps(0.0742610f), _mm_mul_ps(a, _mm_set1_ps(-0.0187293f)));
    p = _mm_add_ps(_mm_set1_ps(-0.2121144f), _mm_mul_ps(a, p));
    p = _mm_add_ps(_mm_set1_ps(1.5707288f), _mm_mul_ps(a, p));
    const __m128 r =
        _mm_sub_ps(_mm_set1_ps(PortableMath::kHalfPi), _mm_mul_ps(_mm_sqrt_ps(_mm_sub_ps(one, a)), p));
    return Select(negative, _mm_xor_ps(r, signBit), r);
}

// PageWarp for lanes k..k+3: every branch worked out, then selected.
inline void PageWarpFour(SSpan& span, int k, const SPageGeometry& g, float tw, float th)
{
    const __m128 toFloat = _mm_set1_ps(kFixedToFloat);
    const __m128i* sp = reinterpret_cast<const __m128i*>(span.s + k);
    const __m128i* tp = reinterpret_cast<const __m128i*>(span.t + k);
    const __m128 u = _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_load_si128(sp)), toFloat), _mm_set1_ps(tw));
    const __m128 v = _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_load_si128(tp)), toFloat), _mm_set1_ps(th));
    const __m128 a = _mm_add_ps(_mm_mul_ps(u, _mm_set1_ps(g.dx)), _mm_mul_ps(v, _mm_set1_ps(g.dy)));
    const __m128 fold = _mm_set1_ps(g.fold), radius = _mm_set1_ps(g.radius), last = _mm_set1_ps(g.last);
    const __m128 past = _mm_sub_ps(a, fold);
    const __m128 before = _mm_cmplt_ps(past, _mm_setzero_ps());
    const __m128 curl = _mm_andnot_ps(before, _mm_cmplt_ps(past, radius));
    const __m128 flatBack = _mm_sub_ps(_mm_add_ps(fold, _mm_mul_ps(_mm_set1_ps(kPi), radius)), past);
    const __m128 flatBackShows = _mm_and_ps(before, _mm_cmple_ps(flatBack, last));
    // The curl's arcsine only where a lane lies on the cylinder.
    __m128 back = _mm_setzero_ps(), front = _mm_setzero_ps();
    __m128 backShows = _mm_setzero_ps(), frontShows = _mm_setzero_ps();
    if (_mm_movemask_ps(curl) != 0) {
        const __m128 theta = Asin4(_mm_div_ps(past, radius));
        back = _mm_add_ps(fold, _mm_mul_ps(radius, _mm_sub_ps(_mm_set1_ps(kPi), theta)));
        front = _mm_add_ps(fold, _mm_mul_ps(radius, theta));
        backShows = _mm_and_ps(curl, _mm_cmple_ps(back, last));
        frontShows = _mm_andnot_ps(backShows, _mm_and_ps(curl, _mm_cmple_ps(front, last)));
    }
    const __m128 source =
        Select(flatBackShows, flatBack, Select(backShows, back, Select(frontShows, front, a)));
    // Face 1 where a back shows, 0 before the fold or where the front
    // shows, 2 elsewhere.
    const __m128 faceBack = _mm_or_ps(flatBackShows, backShows);
    const __m128 faceFront = _mm_or_ps(_mm_andnot_ps(flatBackShows, before), frontShows);
    const __m128i face =
        _mm_or_si128(_mm_and_si128(_mm_castps_si128(faceBack), _mm_set1_epi32(1)),
                     _mm_andnot_si128(_mm_castps_si128(_mm_or_ps(faceBack, faceFront)), _mm_set1_epi32(2)));
    const __m128i faces = _mm_packs_epi32(face, face);
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(faces, faces));
    std::memcpy(span.page + k, &bytes, 4);
    const __m128 moved = _mm_sub_ps(source, a);
    AddOffsets4(span, k, _mm_cmpneq_ps(source, a),
                _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(g.dx), moved), _mm_set1_ps(tw)),
                _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(g.dy), moved), _mm_set1_ps(th)));
}
#endif

void PageWarp(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    const float tw = static_cast<float>(st.texture.width), th = static_cast<float>(st.texture.height);
    const SPageGeometry g = PageGeometry(st.warp);
    int first = 0;
#if defined(__SSE2__)
    for (; first + 4 <= span.count; first += 4) PageWarpFour(span, first, g, tw, th);
#endif
    for (int k = first; k < span.count; ++k) {
        const float u = static_cast<float>(span.s[k]) * kFixedToFloat / tw;
        const float v = static_cast<float>(span.t[k]) * kFixedToFloat / th;
        const float a = u * g.dx + v * g.dy;
        const float past = a - g.fold;
        float source = a;
        uint8_t face = 0;
        if (past < 0.0f) {
            const float flatBack = g.fold + kPi * g.radius - past;
            if (flatBack <= g.last) {
                source = flatBack;
                face = 1;
            }
        } else if (past < g.radius) {
            const float theta = PortableMath::Asin(past / g.radius);
            const float back = g.fold + g.radius * (kPi - theta);
            const float front = g.fold + g.radius * theta;
            if (back <= g.last) {
                source = back;
                face = 1;
            } else if (front <= g.last) {
                source = front;
            } else {
                face = 2;
            }
        } else {
            face = 2;
        }
        span.page[k] = face;
        if (source != a) AddOffset(span, k, g.dx * (source - a) * tw, g.dy * (source - a) * th);
    }
}

void PageShade(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    const float* back = st.warp.pageBackColour;
    const STextureView& backTexture = st.pageBack;
    for (int k = 0; k < span.count; ++k) {
        if (span.page[k] == 2) {
            span.r[k] = span.g[k] = span.b[k] = span.a[k] = 0;
        } else if (span.page[k] == 1) {
            if (!backTexture.empty()) {
                const int64_t bx =
                    (static_cast<int64_t>(span.s[k]) * backTexture.width / st.texture.width) >> 16;
                const int64_t by =
                    (static_cast<int64_t>(span.t[k]) * backTexture.height / st.texture.height) >> 16;
                const int x = static_cast<int>(std::clamp<int64_t>(bx, 0, backTexture.width - 1));
                const int y = static_cast<int>(std::clamp<int64_t>(by, 0, backTexture.height - 1));
                const uint8_t* p = backTexture.pixels + (static_cast<size_t>(y) * backTexture.width + x) * 4;
                span.r[k] = p[0];
                span.g[k] = p[1];
                span.b[k] = p[2];
                span.a[k] = p[3];
            } else {
                const float mix = std::clamp(back[3], 0.0f, 1.0f);
                uint16_t* lanes[3] = {span.r, span.g, span.b};
                for (int c = 0; c < 3; ++c) {
                    const float texel = static_cast<float>(lanes[c][k]);
                    lanes[c][k] = ToByte(texel + (std::clamp(back[c], 0.0f, 1.0f) * 255.0f - texel) * mix);
                }
            }
        }
    }
}

// Sum of the eight point taps of one pixel, red/blue and green/alpha in
// 16-bit fields (8 x 255 fits), the tap line wholly inside the texture.
inline void SumTapsInside(const STextureView& view, int32_t s, int32_t t, int32_t ds, int32_t dt,
                          uint32_t& rb, uint32_t& ga)
{
    const size_t pitch = static_cast<size_t>(view.width) * 4;
    for (int tap = 0; tap < 8; ++tap) {
        const int32_t ts = s + tap * ds, tt = t + tap * dt;
        uint32_t word;
        std::memcpy(&word,
                    view.pixels + static_cast<size_t>(tt >> 16) * pitch + static_cast<size_t>(ts >> 16) * 4,
                    4);
        rb += word & 0x00FF00FFu;
        ga += (word >> 8) & 0x00FF00FFu;
    }
}

// The same with the draw's address mode applied to every tap (positions in
// 64 bits and clamped, so a huge power cannot overflow).
inline void SumTapsAddressed(const STextureView& view, bool wrap, int64_t s, int64_t t, int64_t ds,
                             int64_t dt, uint32_t& rb, uint32_t& ga)
{
    constexpr int64_t kLimit = int64_t{1} << 30;
    for (int tap = 0; tap < 8; ++tap) {
        uint16_t texel[4];
        SampleTexel(view, wrap, false, static_cast<int32_t>(std::clamp(s + tap * ds, -kLimit, kLimit)),
                    static_cast<int32_t>(std::clamp(t + tap * dt, -kLimit, kLimit)), texel);
        rb += texel[0] | (static_cast<uint32_t>(texel[2]) << 16);
        ga += texel[1] | (static_cast<uint32_t>(texel[3]) << 16);
    }
}

inline bool TexelInside(const STextureView& view, int64_t s, int64_t t)
{
    return s >= 0 && t >= 0 && (s >> 16) < view.width && (t >> 16) < view.height;
}

// A pixel's word from its tap sums, (sum + 4) / 8 per channel (the 4 is
// where the sums start): red and blue from rb, green and alpha from ga.
inline uint32_t BlurWord(uint32_t rb, uint32_t ga)
{
    return ((rb >> 3) & 0x00FF00FFu) | (((ga >> 3) & 0x00FF00FFu) << 8);
}

// The tap line's settings, the same for every pixel of a draw.
struct SBlurLine {
    float cx, cy;            // radial centre, texels
    float radialPower;       // texels
    float dirX, dirY;        // directional unit vector x power
    int32_t firstS, firstT;  // first tap's offset, 16.16
};

SBlurLine BlurLineOf(const SDrawSettings& st)
{
    const SWarpEffects& w = st.warp;
    const float tw = static_cast<float>(st.texture.width), th = static_cast<float>(st.texture.height);
    float ddx = w.directionalDirection[0], ddy = w.directionalDirection[1];
    const float dlen = std::sqrt(ddx * ddx + ddy * ddy);
    const float directional = dlen > 0.0f ? w.directionalPower : 0.0f;
    if (dlen > 0.0f) {
        ddx /= dlen;
        ddy /= dlen;
    }
    SBlurLine line;
    line.cx = w.radialCentre[0] * tw;
    line.cy = w.radialCentre[1] * th;
    line.radialPower = w.radialPower;
    line.firstS = ToFixed16(-ddx * directional * 0.5f);
    line.firstT = ToFixed16(-ddy * directional * 0.5f);
    line.dirX = ddx * directional;
    line.dirY = ddy * directional;
    return line;
}

// The step of every lane's tap line, float lanes four at a time.
void BlurSteps(const SSpan& span, const SBlurLine& line, int32_t* stepS, int32_t* stepT)
{
    int first = 0;
#if defined(__SSE2__)
    for (; first + 4 <= span.count; first += 4) {
        __m128 rx, ry;
        Offsets4(span, first, line.cx, line.cy, rx, ry);  // p - c: negated below, exactly
        const __m128 signBit = _mm_set1_ps(-0.0f);
        rx = _mm_xor_ps(rx, signBit);
        ry = _mm_xor_ps(ry, signBit);
        const __m128 rlen = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(rx, rx), _mm_mul_ps(ry, ry)));
        const __m128 scale =
            _mm_and_ps(_mm_cmpgt_ps(rlen, _mm_setzero_ps()), _mm_div_ps(_mm_set1_ps(line.radialPower), rlen));
        const __m128 seven = _mm_set1_ps(7.0f);
        _mm_store_si128(reinterpret_cast<__m128i*>(stepS + first),
                        EffectLanes::ToFixed16x4(
                            _mm_div_ps(_mm_add_ps(_mm_mul_ps(rx, scale), _mm_set1_ps(line.dirX)), seven)));
        _mm_store_si128(reinterpret_cast<__m128i*>(stepT + first),
                        EffectLanes::ToFixed16x4(
                            _mm_div_ps(_mm_add_ps(_mm_mul_ps(ry, scale), _mm_set1_ps(line.dirY)), seven)));
    }
#endif
    for (int k = first; k < span.count; ++k) {
        const float rx = line.cx - static_cast<float>(span.s[k]) * kFixedToFloat;
        const float ry = line.cy - static_cast<float>(span.t[k]) * kFixedToFloat;
        const float rlen = std::sqrt(rx * rx + ry * ry);
        const float scale = rlen > 0.0f ? line.radialPower / rlen : 0.0f;
        stepS[k] = ToFixed16((rx * scale + line.dirX) / 7.0f);
        stepT[k] = ToFixed16((ry * scale + line.dirY) / 7.0f);
    }
}

// The word of lane k, one tap at a time. The taps lie on a segment: both
// ends inside the texture means all inside, and no address mode applies.
uint32_t BlurLaneWord(const SSpan& span, int k, const SBlurLine& line, const STextureView& view, bool wrap,
                      int32_t stepS, int32_t stepT)
{
    const int64_t s0 = static_cast<int64_t>(span.s[k]) + line.firstS,
                  t0 = static_cast<int64_t>(span.t[k]) + line.firstT;
    uint32_t rb = 0x00040004u, ga = 0x00040004u;  // + 4: the average of 8 rounds to nearest
    if (TexelInside(view, s0, t0) &&
        TexelInside(view, s0 + 7 * static_cast<int64_t>(stepS), t0 + 7 * static_cast<int64_t>(stepT))) {
        SumTapsInside(view, static_cast<int32_t>(s0), static_cast<int32_t>(t0), stepS, stepT, rb, ga);
    } else {
        SumTapsAddressed(view, wrap, s0, t0, stepS, stepT, rb, ga);
    }
    return BlurWord(rb, ga);
}

#if defined(VURNE_WIDE_WARP)
// Offsets this small keep every 32-bit sum below exact: positions within
// 2^29, steps within 2^26 and the first tap's offset within 2^28 put the tap
// line's ends within 2^30.
constexpr int32_t kBlurPositionLimit = 1 << 29;
constexpr int32_t kBlurStepLimit = 1 << 26;
constexpr int32_t kBlurFirstLimit = 1 << 28;

// Lanes of v outside [-limit, limit].
__attribute__((target("avx2"))) inline __m256i Beyond(__m256i v, int32_t limit)
{
    const __m256i high = _mm256_set1_epi32(limit), low = _mm256_set1_epi32(-limit);
    return _mm256_or_si256(_mm256_cmpgt_epi32(v, high), _mm256_cmpgt_epi32(low, v));
}

// Lanes whose 16.16 point (s, t) lies outside the texture, as TexelInside.
__attribute__((target("avx2"))) inline __m256i Outside(__m256i s, __m256i t, __m256i lastColumn,
                                                       __m256i lastRow)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i negative = _mm256_or_si256(_mm256_cmpgt_epi32(zero, s), _mm256_cmpgt_epi32(zero, t));
    const __m256i past = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_srai_epi32(s, 16), lastColumn),
                                         _mm256_cmpgt_epi32(_mm256_srai_epi32(t, 16), lastRow));
    return _mm256_or_si256(negative, past);
}

// The words of lanes k..k+7 when all their tap lines lie inside the texture
// and their positions are small (see above): each tap of all eight pixels
// gathered at once. False, and nothing stored, otherwise. The sums are of
// integers, so their order changes nothing.
__attribute__((target("avx2"))) bool BlurEightInside(const SSpan& span, int k, const SBlurLine& line,
                                                     const STextureView& view, const int32_t* stepS,
                                                     const int32_t* stepT, uint32_t* words)
{
    const __m256i s = _mm256_load_si256(reinterpret_cast<const __m256i*>(span.s + k));
    const __m256i t = _mm256_load_si256(reinterpret_cast<const __m256i*>(span.t + k));
    const __m256i ds = _mm256_load_si256(reinterpret_cast<const __m256i*>(stepS + k));
    const __m256i dt = _mm256_load_si256(reinterpret_cast<const __m256i*>(stepT + k));
    const __m256i large =
        _mm256_or_si256(_mm256_or_si256(Beyond(s, kBlurPositionLimit), Beyond(t, kBlurPositionLimit)),
                        _mm256_or_si256(Beyond(ds, kBlurStepLimit), Beyond(dt, kBlurStepLimit)));
    if (!_mm256_testz_si256(large, large)) return false;
    __m256i ts = _mm256_add_epi32(s, _mm256_set1_epi32(line.firstS));
    __m256i tt = _mm256_add_epi32(t, _mm256_set1_epi32(line.firstT));
    const __m256i lastS = _mm256_add_epi32(ts, _mm256_sub_epi32(_mm256_slli_epi32(ds, 3), ds));
    const __m256i lastT = _mm256_add_epi32(tt, _mm256_sub_epi32(_mm256_slli_epi32(dt, 3), dt));
    const __m256i lastColumn = _mm256_set1_epi32(view.width - 1),
                  lastRow = _mm256_set1_epi32(view.height - 1);
    const __m256i outside =
        _mm256_or_si256(Outside(ts, tt, lastColumn, lastRow), Outside(lastS, lastT, lastColumn, lastRow));
    if (!_mm256_testz_si256(outside, outside)) return false;
    const __m256i fields = _mm256_set1_epi32(0x00FF00FF);
    const __m256i pitch = _mm256_set1_epi32(view.width);
    __m256i rb = _mm256_set1_epi32(0x00040004), ga = _mm256_set1_epi32(0x00040004);
    const auto* pixels = reinterpret_cast<const int*>(view.pixels);
    for (int tap = 0; tap < 8; ++tap) {
        const __m256i index =
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(tt, 16), pitch), _mm256_srai_epi32(ts, 16));
        const __m256i word = _mm256_i32gather_epi32(pixels, index, 4);
        rb = _mm256_add_epi32(rb, _mm256_and_si256(word, fields));
        ga = _mm256_add_epi32(ga, _mm256_and_si256(_mm256_srli_epi32(word, 8), fields));
        ts = _mm256_add_epi32(ts, ds);
        tt = _mm256_add_epi32(tt, dt);
    }
    const __m256i red = _mm256_and_si256(_mm256_srli_epi32(rb, 3), fields);
    const __m256i green = _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(ga, 3), fields), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + k), _mm256_or_si256(red, green));
    return true;
}
#endif

// The blurred texel of every lane of the span as an RGBA word.
void BlurWords(const SSpan& span, const SDrawSettings& st, uint32_t* words)
{
    const STextureView& view = st.texture;
    const SBlurLine line = BlurLineOf(st);
    alignas(32) int32_t stepS[kSpan], stepT[kSpan];
    BlurSteps(span, line, stepS, stepT);
    int k = 0;
#if defined(VURNE_WIDE_WARP)
    const bool smallFirst =
        std::abs(line.firstS) <= kBlurFirstLimit && std::abs(line.firstT) <= kBlurFirstLimit;
    if (WideBlendActive() && smallFirst) {
        for (; k + 8 <= span.count; k += 8) {
            if (BlurEightInside(span, k, line, view, stepS, stepT, words)) continue;
            for (int j = k; j < k + 8; ++j)
                words[j] = BlurLaneWord(span, j, line, view, st.wrap, stepS[j], stepT[j]);
        }
    }
#endif
    for (; k < span.count; ++k) words[k] = BlurLaneWord(span, k, line, view, st.wrap, stepS[k], stepT[k]);
}

// The blur as the sampler: its words into the colour lanes.
void BlurSampler(SSpan& span, const SSpanInput& in)
{
    BlurWords(span, *in.settings, span.words);
    for (int k = 0; k < span.count; ++k) {
        const uint32_t word = span.words[k];
        span.r[k] = static_cast<uint16_t>(word & 0xFF);
        span.g[k] = static_cast<uint16_t>((word >> 8) & 0xFF);
        span.b[k] = static_cast<uint16_t>((word >> 16) & 0xFF);
        span.a[k] = static_cast<uint16_t>(word >> 24);
    }
}

// The blur with only a plain blend after it: its words put on the target.
void BlurAndPut(SSpan& span, const SSpanInput& in)
{
    BlurWords(span, *in.settings, span.words);
    PutSpanWords(span, *in.settings, span.words);
}

}  // namespace

bool DisplacedCopyApplies(const SDrawSettings& st)
{
    const SWarpEffects& w = st.warp;
    return !st.displacement.empty() && !st.texture.empty() && !st.linearFilter && !st.wrap &&
           w.ripplePower == 0.0f && w.rasterPower == 0.0f && !(w.lensPower != 0.0f && w.lensRadius > 0.0f) &&
           w.pageMove == 0.0f && w.radialPower == 0.0f && w.directionalPower == 0.0f;
}

namespace {

#if defined(VURNE_WIDE_WARP)
#define VURNE_WIDE __attribute__((target("avx2")))

// The offsets table's entry for eight channel bytes at their strengths:
// the same float expression, worked out in the lanes.
VURNE_WIDE inline __m256i MapOffsets8(__m256i channel, __m256 strength)
{
    return EffectLanes::ToFixed16x8(
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(channel, _mm256_set1_epi32(128))), strength));
}

// The 16.16 sample points of eight pixels moved by their map texels m.
// Where all eight map alphas are 255 the strength is 16 / 128 exactly and
// the table's entry is (channel - 128) x 2^13 (the float expression is exact
// there), so the offsets are two shifts; other alphas take the float
// expression in the lanes. sBase and tBase hold the pixels' undisplaced
// points less 128 x 2^13.
VURNE_WIDE inline void DisplacedPoints8(__m256i m, __m256i sBase, __m256i tBase, __m256i& s, __m256i& t)
{
    const __m256i alphaOpaque =
        _mm256_cmpeq_epi8(_mm256_or_si256(m, _mm256_set1_epi32(0x00FFFFFF)), _mm256_set1_epi32(-1));
    if (_mm256_movemask_epi8(alphaOpaque) == -1) {
        s = _mm256_add_epi32(sBase, _mm256_slli_epi32(_mm256_and_si256(m, _mm256_set1_epi32(0xFF)), 13));
        t = _mm256_add_epi32(tBase, _mm256_slli_epi32(_mm256_and_si256(m, _mm256_set1_epi32(0xFF00)), 5));
        return;
    }
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i middle = _mm256_set1_epi32(128 << 13);
    const __m256 strength = _mm256_div_ps(
        _mm256_mul_ps(_mm256_set1_ps(16.0f / 128.0f), _mm256_cvtepi32_ps(_mm256_srli_epi32(m, 24))),
        _mm256_set1_ps(255.0f));
    s = _mm256_add_epi32(_mm256_add_epi32(sBase, middle), MapOffsets8(_mm256_and_si256(m, byte), strength));
    t = _mm256_add_epi32(_mm256_add_epi32(tBase, middle),
                         MapOffsets8(_mm256_and_si256(_mm256_srli_epi32(m, 8), byte), strength));
}

// DisplacedWordsPerPixel on the leading multiple of eight pixels; returns
// how many it did. The undisplaced points step by eight pixels at a time,
// wrapping as the scalar sums do.
VURNE_WIDE int DisplacedWordsPerPixelAvx2(const uint8_t* map, const STextureView& view, int32_t s0,
                                          int32_t t0, int32_t stepS, int32_t stepT, int count,
                                          uint32_t* words)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i pitch = _mm256_set1_epi32(view.width);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lastColumn = _mm256_set1_epi32(view.width - 1),
                  lastRow = _mm256_set1_epi32(view.height - 1);
    const __m256i middle = _mm256_set1_epi32(128 << 13);
    __m256i sBase = _mm256_sub_epi32(
        _mm256_add_epi32(_mm256_set1_epi32(s0), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(stepS))), middle);
    __m256i tBase = _mm256_sub_epi32(
        _mm256_add_epi32(_mm256_set1_epi32(t0), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(stepT))), middle);
    const __m256i eightS = _mm256_set1_epi32(static_cast<int32_t>(8u * static_cast<uint32_t>(stepS)));
    const __m256i eightT = _mm256_set1_epi32(static_cast<int32_t>(8u * static_cast<uint32_t>(stepT)));
    const __m256i base = _mm256_set1_epi64x(static_cast<int64_t>(reinterpret_cast<uintptr_t>(view.pixels)));
    alignas(32) uintptr_t at[8];
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i m =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(map + static_cast<size_t>(k) * 4));
        __m256i s, t;
        DisplacedPoints8(m, sBase, tBase, s, t);
        sBase = _mm256_add_epi32(sBase, eightS);
        tBase = _mm256_add_epi32(tBase, eightT);
        // The texel clamped to the texture, as ClampedTexel.
        const __m256i column = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(s, 16), zero), lastColumn);
        const __m256i row = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(t, 16), zero), lastRow);
        // Each texel's address, widened to 64 bits in the lanes: the
        // indices are never negative, so reading them back needs no sign
        // extension per pixel.
        const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(row, pitch), column);
        const __m256i low = _mm256_cvtepu32_epi64(_mm256_castsi256_si128(index));
        const __m256i high = _mm256_cvtepu32_epi64(_mm256_extracti128_si256(index, 1));
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_add_epi64(base, _mm256_slli_epi64(low, 2)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(at + 4),
                           _mm256_add_epi64(base, _mm256_slli_epi64(high, 2)));
        for (int j = 0; j < 8; ++j) std::memcpy(&words[k + j], reinterpret_cast<const uint8_t*>(at[j]), 4);
    }
    return k;
}

#undef VURNE_WIDE
#endif

// The words of a span read through a map row that holds one texel per
// target pixel, each texel clamped to the texture's edges.
void DisplacedWordsPerPixel(const uint8_t* map, const STextureView& view, int32_t s0, int32_t t0,
                            int32_t stepS, int32_t stepT, int count, uint32_t* words)
{
    const int32_t* offsets = DisplacementOffsets().row(0);
    int first = 0;
#if defined(VURNE_WIDE_WARP)
    if (WideBlendActive()) first = DisplacedWordsPerPixelAvx2(map, view, s0, t0, stepS, stepT, count, words);
#endif
    map += static_cast<size_t>(first) * 4;
    for (int k = first; k < count; ++k, map += 4) {
        const int32_t* row = offsets + (static_cast<size_t>(map[3]) << 8);
        const int32_t s = s0 + k * stepS + row[map[0]];
        const int32_t t = t0 + k * stepT + row[map[1]];
        std::memcpy(&words[k], ClampedTexel(view, s, t), 4);
    }
}

// The same for any map size and texels anywhere: map columns stepped, the
// texel clamped to the texture's edges.
void DisplacedWordsClamped(const SSpan& where, const uint8_t* mapRow, int mapWidth, int targetWidth,
                           const STextureView& view, int32_t s0, int32_t t0, int32_t stepS, int32_t stepT,
                           uint32_t* words)
{
    const CDisplacementOffsets& offsets = DisplacementOffsets();
    int columns[kSpan];
    DisplacementColumns(where, mapWidth, targetWidth, columns);
    for (int k = 0; k < where.count; ++k) {
        const uint8_t* texel = mapRow + static_cast<size_t>(columns[k]) * 4;
        const int32_t* row = offsets.row(texel[3]);
        const int32_t s = s0 + k * stepS + row[texel[0]];
        const int32_t t = t0 + k * stepT + row[texel[1]];
        std::memcpy(&words[k], ClampedTexel(view, s, t), 4);
    }
}

}  // namespace

// The coordinate, displacement and point-sampling stages in one pass that
// keeps each texel as its word, then the word blender or a copy, as the
// blend stages do with the same bytes.
bool FastDisplacedSpan(const SSpan& where, const SSpanInput& in)
{
    const STriangle& tri = *in.triangle;
    if (tri.perspective) return false;
    const SDrawSettings& st = *in.settings;
    const STextureView& map = st.displacement;
    const STextureView& view = st.texture;
    const auto [s0, t0] = SpanTexelStart(where, tri);
    const int my = std::clamp(static_cast<int>(static_cast<int64_t>(where.y) * map.height / st.targetHeight),
                              0, map.height - 1);
    const uint8_t* mapRow = map.pixels + static_cast<size_t>(my) * map.width * 4;
    alignas(32) uint32_t words[kSpan];
    const bool mapPerPixel =
        map.width == st.targetWidth && where.x >= 0 && where.x + where.count <= map.width;
    if (mapPerPixel)
        DisplacedWordsPerPixel(mapRow + static_cast<size_t>(where.x) * 4, view, s0, t0, tri.stepS, tri.stepT,
                               where.count, words);
    else
        DisplacedWordsClamped(where, mapRow, map.width, st.targetWidth, view, s0, t0, tri.stepS, tri.stepT,
                              words);
    PutSpanWords(where, st, words);
    return true;
}

void AppendWarpStages(const SDrawSettings& st, std::vector<SpanStageFn>& stages)
{
    const SWarpEffects& w = st.warp;
    if (!st.displacement.empty()) stages.push_back(Displacement);
    if (w.ripplePower != 0.0f) stages.push_back(Ripple);
    if (w.rasterPower != 0.0f) stages.push_back(Raster);
    if (w.lensPower != 0.0f && w.lensRadius > 0.0f) stages.push_back(Lens);
    if (w.pageMove != 0.0f) stages.push_back(PageWarp);
}

bool AppendBlurSampler(const SDrawSettings& st, std::vector<SpanStageFn>& stages)
{
    const SWarpEffects& w = st.warp;
    const bool blur = w.radialPower != 0.0f || w.directionalPower != 0.0f;
    stages.push_back(blur ? BlurSampler : SampleTexture);
    if (w.pageMove != 0.0f) stages.push_back(PageShade);
    return blur || w.pageMove != 0.0f;
}

bool IsPageShade(SpanStageFn stage)
{
    return stage == &PageShade;
}

// PageShade on sampled words: the same bytes for each face.
void PageShadeWords(const SSpan& span, const SDrawSettings& st, uint32_t* words)
{
    const float* back = st.warp.pageBackColour;
    const STextureView& backTexture = st.pageBack;
    const float mix = std::clamp(back[3], 0.0f, 1.0f);
    float backByte[3];
    for (int c = 0; c < 3; ++c) backByte[c] = std::clamp(back[c], 0.0f, 1.0f) * 255.0f;
    for (int k = 0; k < span.count; ++k) {
        if (span.page[k] == 0) continue;
        if (span.page[k] == 2) {
            words[k] = 0;
            continue;
        }
        if (!backTexture.empty()) {
            const int64_t bx = (static_cast<int64_t>(span.s[k]) * backTexture.width / st.texture.width) >> 16;
            const int64_t by =
                (static_cast<int64_t>(span.t[k]) * backTexture.height / st.texture.height) >> 16;
            const int x = static_cast<int>(std::clamp<int64_t>(bx, 0, backTexture.width - 1));
            const int y = static_cast<int>(std::clamp<int64_t>(by, 0, backTexture.height - 1));
            std::memcpy(&words[k], backTexture.pixels + (static_cast<size_t>(y) * backTexture.width + x) * 4,
                        4);
            continue;
        }
        uint32_t word = words[k] & 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const float texel = static_cast<float>((words[k] >> (8 * c)) & 0xFF);
            word |= static_cast<uint32_t>(ToByte(texel + (backByte[c] - texel) * mix)) << (8 * c);
        }
        words[k] = word;
    }
}

bool FuseBlurWithBlend(std::vector<SpanStageFn>& stages, SpanStageFn alphaBlend, SpanStageFn replaceBlend)
{
    const auto blur = std::find(stages.begin(), stages.end(), &BlurSampler);
    if (blur == stages.end() || blur + 2 != stages.end() ||
        (blur[1] != alphaBlend && blur[1] != replaceBlend))
        return false;
    *blur = BlurAndPut;
    stages.pop_back();
    return true;
}

}  // namespace Vurne
