/*
 * Turns the settings of one draw into an ordered list of span stages, and holds the sampling,
 * coverage and blending stages. A span arrives with little more than its position; the stages fill
 * its lanes in turn with texel coordinates, colour and coverage, and the last one blends them onto
 * the target. The constructor picks the stages, may name a fast path that run tries first, and
 * finally fuses sampling with a plain blend when nothing lies between them. Stages hand data on
 * through the SSpan, so their order matters.
 */
#include "Render/SpanPipeline.h"

#include <algorithm>
#include <cstring>

#include "Render/CRasterizer.h"
#include "Render/PixelMath.h"
#include "Vurne/IDrawObject.h"

namespace Vurne {

namespace {

// ---- interpolation -------------------------------------------------------

void CoordsAffine(SSpan& span, const SSpanInput& in)
{
    // Samples are taken at pixel centres, hence the half. All kSpan lanes are filled whatever
    // span.count is; the blends do not write the surplus ones. The plane is evaluated once, then
    // stepped: from 10.5 texels (688128) with a step of half a texel (32768), lane 3 gets 786432,
    // which is 12.0.
    const STriangle& tri = *in.triangle;
    const float dx = static_cast<float>(span.x) + 0.5f - tri.originX;
    const float dy = static_cast<float>(span.y) + 0.5f - tri.originY;
    const int32_t s0 = ToFixed16(PlaneAt(tri.s, dx, dy));
    const int32_t t0 = ToFixed16(PlaneAt(tri.t, dx, dy));
    for (int k = 0; k < kSpan; ++k) {
        span.s[k] = s0 + k * tri.stepS;
        span.t[k] = t0 + k * tri.stepT;
    }
}

// The planes hold attribute times q, so each pixel needs its own division and cannot be stepped as
// in CoordsAffine. Only the first span.count lanes are written.
void CoordsPerspective(SSpan& span, const SSpanInput& in)
{
    const STriangle& tri = *in.triangle;
    const float dy = static_cast<float>(span.y) + 0.5f - tri.originY;
    for (int k = 0; k < span.count; ++k) {
        const float dx = static_cast<float>(span.x + k) + 0.5f - tri.originX;
        const float q = PlaneAt(tri.q, dx, dy);
        // A q that is zero, negative or tiny gives a factor of 0, so the pixel samples at (0, 0)
        // instead of dividing by it.
        const float inv = q > 1e-20f ? 1.0f / q : 0.0f;
        span.s[k] = ToFixed16(PlaneAt(tri.s, dx, dy) * inv);
        span.t[k] = ToFixed16(PlaneAt(tri.t, dx, dy) * inv);
    }
}

void Coords(SSpan& span, const SSpanInput& in)
{
    if (in.triangle->perspective)
        CoordsPerspective(span, in);
    else
        CoordsAffine(span, in);
}

void CornerColour(SSpan& span, const SSpanInput& in)
{
    const STriangle& tri = *in.triangle;
    uint16_t* lanes[4] = {span.cr, span.cg, span.cb, span.ca};
    if (tri.flatColour) {
        for (int c = 0; c < 4; ++c) std::fill(lanes[c], lanes[c] + kSpan, tri.colour[c]);
        return;
    }
    const float dy = static_cast<float>(span.y) + 0.5f - tri.originY;
    if (!tri.perspective) {
        const float dx = static_cast<float>(span.x) + 0.5f - tri.originX;
        for (int c = 0; c < 4; ++c) {
            // The 32768 is one half in 16.16, so the shift below rounds to nearest: 127.6 becomes
            // 128.1 and is cut to 128.
            const int32_t start = ToFixed16(PlaneAt(tri.c[c], dx, dy)) + 32768;
            const int32_t step = tri.stepC[c];
            uint16_t* lane = lanes[c];
            for (int k = 0; k < kSpan; ++k) {
                const int32_t v = (start + k * step) >> 16;
                // Lanes past span.count may run on beyond the triangle, where the plane can leave
                // 0 to 255.
                lane[k] = static_cast<uint16_t>(std::clamp(v, 0, 255));
            }
        }
        return;
    }
    for (int k = 0; k < span.count; ++k) {
        const float dx = static_cast<float>(span.x + k) + 0.5f - tri.originX;
        const float q = PlaneAt(tri.q, dx, dy);
        const float inv = q > 1e-20f ? 1.0f / q : 0.0f;
        for (int c = 0; c < 4; ++c) lanes[c][k] = ToByte(PlaneAt(tri.c[c], dx, dy) * inv);
    }
}

// ---- sampling --------------------------------------------------------------

inline int Address(int i, int n, bool wrap)
{
    return TexelAddress(i, n, wrap);
}

inline const uint8_t* TexelAt(const STextureView& view, int ix, int iy)
{
    return view.pixels + (static_cast<size_t>(iy) * view.width + ix) * 4;
}

// kWrap is a template argument so that the address mode is settled outside the loop. The shift by
// 16 floors below zero too: -0.25 gives texel -1, which Address turns into the last texel when
// wrapping and texel 0 when clamping.
template <bool kWrap>
void SamplePointT(SSpan& span, const STextureView& view)
{
    for (int k = 0; k < span.count; ++k) {
        const int ix = Address(span.s[k] >> 16, view.width, kWrap);
        const int iy = Address(span.t[k] >> 16, view.height, kWrap);
        const uint8_t* p = TexelAt(view, ix, iy);
        span.r[k] = p[0];
        span.g[k] = p[1];
        span.b[k] = p[2];
        span.a[k] = p[3];
    }
}

// Bilinear weights are the top 8 bits of the 16-bit fraction; at a texel
// centre the weight is 0 and the texel comes back unchanged (BilinearWord).
inline uint32_t LoadWord(const uint8_t* p)
{
    // memcpy needs no alignment; on a little-endian machine red lands in the lowest byte, the
    // order in which BilinearTexel and WordsToLanes take the word apart.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void BilinearTexel(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11,
                          int fx, int fy, uint16_t* r, uint16_t* g, uint16_t* b, uint16_t* a, int k)
{
    const uint32_t word = BilinearWord(LoadWord(p00), LoadWord(p10), LoadWord(p01), LoadWord(p11), fx, fy);
    r[k] = static_cast<uint16_t>(word & 0xFF);
    g[k] = static_cast<uint16_t>((word >> 8) & 0xFF);
    b[k] = static_cast<uint16_t>((word >> 16) & 0xFF);
    a[k] = static_cast<uint16_t>(word >> 24);
}

template <bool kWrap>
void SampleBilinearT(SSpan& span, const STextureView& view)
{
    const int w = view.width, h = view.height;
    const size_t pitch = static_cast<size_t>(w) * 4;
    for (int k = 0; k < span.count; ++k) {
        // Texel centres lie at .5, so half a texel is taken off to find the left and upper
        // neighbours. At s = 3.0 (196608) this leaves 163840: x0 is 2 and fx is 128, an even mix
        // of texels 2 and 3.
        const int32_t ps = span.s[k] - 32768;
        const int32_t pt = span.t[k] - 32768;
        const int fx = (ps >> 8) & 255;
        const int fy = (pt >> 8) & 255;
        int x0 = ps >> 16, y0 = pt >> 16;
        int x1 = x0 + 1, y1 = y0 + 1;
        // Only a sample that reaches over an edge pays for Address. Each index is mapped by
        // itself, so x0 = w - 1 pairs with texel 0 when wrapping and with itself when clamping.
        if (x0 < 0 || x1 >= w || y0 < 0 || y1 >= h) {
            x1 = Address(x1, w, kWrap);
            y1 = Address(y1, h, kWrap);
            x0 = Address(x0, w, kWrap);
            y0 = Address(y0, h, kWrap);
        }
        const uint8_t* row0 = view.pixels + y0 * pitch;
        const uint8_t* row1 = view.pixels + y1 * pitch;
        BilinearTexel(row0 + x0 * 4, row0 + x1 * 4, row1 + x0 * 4, row1 + x1 * 4, fx, fy, span.r, span.g,
                      span.b, span.a, k);
    }
}

// ---- sampling on whole words ---------------------------------------------------
// The sampling stage's texels as words, two bilinear samples per vector
// step; then either split into the lanes for the stages that follow, or,
// when the blend is all that follows, put on the target as they are.

void SampleLaneWords(SSpan& span, const SDrawSettings& st)
{
    const STextureView& view = st.texture;
    if (st.linearFilter) {
        BilinearWordsAt(view, st.wrap, span.s, span.t, span.count, span.words);
        return;
    }
    for (int k = 0; k < span.count; ++k) {
        const int ix = Address(span.s[k] >> 16, view.width, st.wrap);
        const int iy = Address(span.t[k] >> 16, view.height, st.wrap);
        span.words[k] = LoadWord(TexelAt(view, ix, iy));
    }
}

// Without a warp before the sampler, an affine span's coordinates are
// stepped, and the textured fast path's samplers read its texels.
void SampleAffineWords(SSpan& span, const SSpanInput& in)
{
    // AffineTexelWords works from the triangle's planes and refuses a perspective one. The s and t
    // lanes are then the fallback, so Coords has to stay in the list before this stage.
    if (!AffineTexelWords(span, in, span.words)) SampleLaneWords(span, *in.settings);
}

void WordsToLanes(SSpan& span)
{
    for (int k = 0; k < kSpan; ++k) {
        const uint32_t word = span.words[k];
        span.r[k] = static_cast<uint16_t>(word & 0xFF);
        span.g[k] = static_cast<uint16_t>((word >> 8) & 0xFF);
        span.b[k] = static_cast<uint16_t>((word >> 16) & 0xFF);
        span.a[k] = static_cast<uint16_t>(word >> 24);
    }
}

void SampleAffineToLanes(SSpan& span, const SSpanInput& in)
{
    SampleAffineWords(span, in);
    WordsToLanes(span);
}

void SampleWarpedToLanes(SSpan& span, const SSpanInput& in)
{
    // A warp has changed s and t, so the triangle's planes no longer tell where to sample; the
    // lanes have to be read.
    SampleLaneWords(span, *in.settings);
    WordsToLanes(span);
}

void SampleAffineAndPut(SSpan& span, const SSpanInput& in)
{
    SampleAffineWords(span, in);
    PutSpanWords(span, *in.settings, span.words);
}

void SampleWarpedAndPut(SSpan& span, const SSpanInput& in)
{
    SampleLaneWords(span, *in.settings);
    PutSpanWords(span, *in.settings, span.words);
}

// The page turn: its shading on the sampled words, then put on the target.
void SamplePageAndPut(SSpan& span, const SSpanInput& in)
{
    SampleLaneWords(span, *in.settings);
    PageShadeWords(span, *in.settings, span.words);
    PutSpanWords(span, *in.settings, span.words);
}

}  // namespace

// SampleOnWords looks for this function by its address in the stage list, so it is also the mark
// of a plain sampler there.
void SampleTexture(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    if (st.linearFilter) {
        if (st.wrap)
            SampleBilinearT<true>(span, st.texture);
        else
            SampleBilinearT<false>(span, st.texture);
    } else {
        if (st.wrap)
            SamplePointT<true>(span, st.texture);
        else
            SamplePointT<false>(span, st.texture);
    }
}

namespace {

// ---- colour -----------------------------------------------------------------

// A sprite without pixels samples (0, 0, 0, 0), as an unbound texture does.
void TransparentTexels(SSpan& span, const SSpanInput&)
{
    std::fill(span.r, span.r + kSpan, uint16_t{0});
    std::fill(span.g, span.g + kSpan, uint16_t{0});
    std::fill(span.b, span.b + kSpan, uint16_t{0});
    std::fill(span.a, span.a + kSpan, uint16_t{0});
}

void Untextured(SSpan& span, const SSpanInput&)
{
    std::copy(span.cr, span.cr + kSpan, span.r);
    std::copy(span.cg, span.cg + kSpan, span.g);
    std::copy(span.cb, span.cb + kSpan, span.b);
    std::copy(span.ca, span.ca + kSpan, span.a);
}

// Needs CornerColour before it. A factor of 255 stands for one, which is why the constructor
// leaves both out when all corners are white.
void Modulate(SSpan& span, const SSpanInput&)
{
    for (int k = 0; k < kSpan; ++k) {
        span.r[k] = Mul255(span.r[k], span.cr[k]);
        span.g[k] = Mul255(span.g[k], span.cg[k]);
        span.b[k] = Mul255(span.b[k], span.cb[k]);
        span.a[k] = Mul255(span.a[k], span.ca[k]);
    }
}

// The texel's alpha in the corner colour: the shape of a glyph as its shadow.
void AlphaOnly(SSpan& span, const SSpanInput&)
{
    for (int k = 0; k < kSpan; ++k) {
        span.a[k] = Mul255(span.a[k], span.ca[k]);
        span.r[k] = span.cr[k];
        span.g[k] = span.cg[k];
        span.b[k] = span.cb[k];
    }
}

// Sums can reach 510 and are cut, so 200 + 100 gives 255. Alpha stays a product, so added colour
// does not make clear texels visible.
void AddRgb(SSpan& span, const SSpanInput&)
{
    for (int k = 0; k < kSpan; ++k) {
        span.a[k] = Mul255(span.a[k], span.ca[k]);
        span.r[k] = static_cast<uint16_t>(std::min(255, span.r[k] + span.cr[k]));
        span.g[k] = static_cast<uint16_t>(std::min(255, span.g[k] + span.cg[k]));
        span.b[k] = static_cast<uint16_t>(std::min(255, span.b[k] + span.cb[k]));
    }
}

// ---- coverage ------------------------------------------------------------------

void CoverageStart(SSpan& span, const SSpanInput&)
{
    std::fill(span.cov, span.cov + kSpan, uint16_t{255});
}

void CoverageMask(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    // Pixels below or to the right of the mask have coverage 0, which maskInverse turns into 255:
    // beyond a small mask the draw is hidden, or with the inverse shown in full.
    const bool rowInside = span.y < st.maskHeight;
    const uint8_t* row = rowInside ? st.maskCoverage + static_cast<size_t>(span.y) * st.maskWidth : nullptr;
    for (int k = 0; k < span.count; ++k) {
        const int x = span.x + k;
        uint16_t m = (row != nullptr && x < st.maskWidth) ? row[x] : 0;
        if (st.maskInverse) m = static_cast<uint16_t>(255 - m);
        span.cov[k] = Mul255(span.cov[k], m);
    }
}

// Rule-image transition. The rule's red channel m (0..1) at the pixel's
// texture coordinate (or at its target position when untextured) gives
// coverage = smoothstep(0, 1, (current x (1 + v) - m) / v), v = max(vague, 1/255).
void CoverageTransition(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    const STextureView& rule = st.rule;
    // The lower bound on vague avoids a division by zero. Stretching the level by 1 + vague lets
    // the transition finish at both ends: current 0 covers nothing, and current 1 covers even
    // pixels where m is 1.
    const float vague = std::max(st.transitionVague, 1.0f / 255.0f);
    const float level = st.transitionCurrent * (1.0f + vague);
    const bool textured = !st.texture.empty();
    for (int k = 0; k < span.count; ++k) {
        int ix, iy;
        // The rule is stretched over the texture, so it follows the sprite: with a texture 100
        // texels wide and a rule 200 wide, s = 50 reads column 100. The products need 64 bits.
        // Where the texture repeats, the rule does not; coordinates outside are clamped to its
        // edge.
        if (textured) {
            // Texel coordinates of the sprite's texture scaled to the rule.
            const int64_t sx = static_cast<int64_t>(span.s[k]) * rule.width / st.texture.width;
            const int64_t sy = static_cast<int64_t>(span.t[k]) * rule.height / st.texture.height;
            ix = static_cast<int>(std::clamp<int64_t>(sx >> 16, 0, rule.width - 1));
            iy = static_cast<int>(std::clamp<int64_t>(sy >> 16, 0, rule.height - 1));
        } else {
            // Without a texture no stage fills s and t, so the rule is stretched over the target:
            // at x = 639 of 640 a rule 320 wide gives column 319.
            ix = std::clamp(static_cast<int>(static_cast<int64_t>(span.x + k) * rule.width / st.targetWidth),
                            0, rule.width - 1);
            iy = std::clamp(static_cast<int>(static_cast<int64_t>(span.y) * rule.height / st.targetHeight), 0,
                            rule.height - 1);
        }
        const float m = static_cast<float>(TexelAt(rule, ix, iy)[0]) / 255.0f;
        float c = (level - m) / vague;
        c = std::clamp(c, 0.0f, 1.0f);
        // With current and vague both 0.5 the level is 0.75: a rule value up to 0.25 is fully
        // covered, one from 0.75 not at all, and 0.5 gives c = 0.5, which this curve leaves at
        // 0.5.
        c = c * c * (3.0f - 2.0f * c);
        span.cov[k] = Mul255(span.cov[k], ToByte(c * 255.0f));
    }
}

// Coverage into the source alpha (every blend mode but opaque).
void CoverageToAlpha(SSpan& span, const SSpanInput&)
{
    for (int k = 0; k < kSpan; ++k) span.a[k] = Mul255(span.a[k], span.cov[k]);
}

// Ordered dither: a pixel whose alpha is below the pattern's red channel at
// (x / scale.x, y / scale.y), the pattern repeated, is not drawn.
void Dither(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    const STextureView& pattern = st.dither;
    const float sx = st.ditherScale[0] > 0 ? st.ditherScale[0] : 1.0f;
    const float sy = st.ditherScale[1] > 0 ? st.ditherScale[1] : 1.0f;
    const int py = Address(FloorToInt(static_cast<float>(span.y) / sy, 1e9f), pattern.height, true);
    const bool opaque = st.blendMode == kBlendOpaque;
    for (int k = 0; k < span.count; ++k) {
        const int px = Address(FloorToInt(static_cast<float>(span.x + k) / sx, 1e9f), pattern.width, true);
        // An opaque draw has no CoverageToAlpha stage, so coverage is multiplied in here for the
        // comparison alone; in other modes span.a already holds it.
        const uint16_t alpha = opaque ? Mul255(span.a[k], span.cov[k]) : span.a[k];
        if (alpha < TexelAt(pattern, px, py)[0]) {
            // BlendOpaque weighs by cov and the other blends by alpha, so both are cleared to
            // leave the target pixel as it was.
            span.a[k] = 0;
            span.cov[k] = 0;
        }
    }
}

// ---- blending ----------------------------------------------------------------------
// The target keeps straight alpha; every mode but opaque accumulates alpha
// as a + da x (1 - a).

template <class ColourRule>
inline void BlendLoop(SSpan& span, const SSpanInput& in, ColourRule rule)
{
    const SDrawSettings& st = *in.settings;
    // The span must lie inside the target row, as nothing here checks it. The rule gets source
    // channel, source alpha, 255 minus that alpha and target channel, and must return 0 to 255,
    // since the cast would cut off anything larger.
    uint8_t* d = st.target + (static_cast<size_t>(span.y) * st.targetWidth + span.x) * 4;
    for (int k = 0; k < span.count; ++k) {
        const uint16_t a = span.a[k];
        const uint16_t ia = static_cast<uint16_t>(255 - a);
        uint8_t* p = d + k * 4;
        p[0] = static_cast<uint8_t>(rule(span.r[k], a, ia, p[0]));
        p[1] = static_cast<uint8_t>(rule(span.g[k], a, ia, p[1]));
        p[2] = static_cast<uint8_t>(rule(span.b[k], a, ia, p[2]));
        // This cannot pass 255, as the target's part is at most 255 - a. With a = 128 over a
        // target alpha of 128 it gives about 192.
        p[3] = static_cast<uint8_t>(a + Div255(p[3] * ia));
    }
}

// The alpha blend packs the lanes into words and uses the word blender of
// the fast paths (same arithmetic as the other modes' BlendLoop).
void BlendAlpha(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    alignas(32) uint32_t words[kSpan];
    for (int k = 0; k < kSpan; ++k) {
        // Each lane must be within 0 to 255, or its upper bits would spill into the next channel.
        // All kSpan words are packed, but only span.count are blended.
        words[k] = span.r[k] | (static_cast<uint32_t>(span.g[k]) << 8) |
                   (static_cast<uint32_t>(span.b[k]) << 16) | (static_cast<uint32_t>(span.a[k]) << 24);
    }
    BlendWordsOver(reinterpret_cast<const uint8_t*>(words),
                   st.target + (static_cast<size_t>(span.y) * st.targetWidth + span.x) * 4, span.count);
}

void BlendAdd(SSpan& span, const SSpanInput& in)
{
    BlendLoop(span, in, [](uint32_t s, uint32_t a, uint32_t, uint32_t d) {
        return std::min<uint32_t>(255, d + Mul255(s, a));
    });
}

void BlendSubtract(SSpan& span, const SSpanInput& in)
{
    BlendLoop(span, in, [](uint32_t s, uint32_t a, uint32_t, uint32_t d) {
        const uint32_t sa = Mul255(s, a);
        // The values are unsigned, so a difference below zero would wrap to a huge number; the
        // test stops it at 0.
        return d > sa ? d - sa : 0u;
    });
}

// dst x src, with the source weighted by its alpha: dst x lerp(1, src, a).
void BlendMultiply(SSpan& span, const SSpanInput& in)
{
    // Mul255(s, a) + ia runs from 255 to s: alpha 0 keeps the target, while black at alpha 128
    // gives 127 and about halves it.
    BlendLoop(span, in,
              [](uint32_t s, uint32_t a, uint32_t ia, uint32_t d) { return Mul255(d, Mul255(s, a) + ia); });
}

// src + dst x (1 - src), with the source weighted by its alpha.
void BlendScreen(SSpan& span, const SSpanInput& in)
{
    BlendLoop(span, in, [](uint32_t s, uint32_t a, uint32_t, uint32_t d) {
        const uint32_t sa = Mul255(s, a);
        return sa + Mul255(d, 255 - sa);
    });
}

// Opaque: the source replaces the target, all four channels; partial
// coverage (mask, transition) blends the replacement in.
void BlendOpaque(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    uint8_t* d = st.target + (static_cast<size_t>(span.y) * st.targetWidth + span.x) * 4;
    for (int k = 0; k < span.count; ++k) {
        // Coverage is applied here and not through CoverageToAlpha, since scaling alpha as well
        // would count it twice. At c = 255 the source is stored, at c = 0 the target stays.
        const uint32_t c = span.cov[k];
        const uint32_t ic = 255 - c;
        uint8_t* p = d + k * 4;
        p[0] = static_cast<uint8_t>(Div255(span.r[k] * c + p[0] * ic));
        p[1] = static_cast<uint8_t>(Div255(span.g[k] * c + p[1] * ic));
        p[2] = static_cast<uint8_t>(Div255(span.b[k] * c + p[2] * ic));
        p[3] = static_cast<uint8_t>(Div255(span.a[k] * c + p[3] * ic));
    }
}

// Chosen when a draw has no coverage stages; cov has not been set then, so it must not be read
// here.
void BlendReplace(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    uint8_t* d = st.target + (static_cast<size_t>(span.y) * st.targetWidth + span.x) * 4;
    for (int k = 0; k < span.count; ++k) {
        uint8_t* p = d + k * 4;
        p[0] = static_cast<uint8_t>(span.r[k]);
        p[1] = static_cast<uint8_t>(span.g[k]);
        p[2] = static_cast<uint8_t>(span.b[k]);
        p[3] = static_cast<uint8_t>(span.a[k]);
    }
}

bool AllCornersWhite(const SDrawSettings& st)
{
    for (const SQuad& quad : st.quads) {
        for (const SVertex& v : quad.v) {
            if (v.r != 255 || v.g != 255 || v.b != 255 || v.a != 255) return false;
        }
    }
    return true;
}

// Read while a pipeline is built; one that exists already keeps its stages and fast path when this
// changes.
bool g_fastPathsEnabled = true;

// The sampling stage on whole words: it and a plain blend after it become
// one stage that puts the sampled words on the target; otherwise the words
// are split into the lanes. Unwarped, the coordinates are stepped along
// the span (the first stage computes them) and the fast samplers apply.
void SampleOnWords(std::vector<SpanStageFn>& stages)
{
    // Expects the blend to be in the list already. Coords, SampleTexture, BlendAlpha becomes
    // Coords, SampleAffineAndPut; with CornerColour and Modulate before the blend, only the
    // sampler is exchanged, for SampleAffineToLanes. A list without SampleTexture is left alone.
    const auto sampler = std::find(stages.begin(), stages.end(), &SampleTexture);
    if (sampler == stages.end()) return;
    // Coords is at index 0, so an unwarped sampler is at index 1; further on, a warp stage stands
    // between them.
    const bool warped = sampler - stages.begin() > 1;
    const auto next = sampler + 1;
    const auto plainBlend = [](SpanStageFn stage) { return stage == &BlendAlpha || stage == &BlendReplace; };
    // The length is tested before next[1] is read, so that element exists.
    if (warped && next + 2 == stages.end() && IsPageShade(*next) && plainBlend(next[1])) {
        *sampler = SamplePageAndPut;
        stages.erase(next, stages.end());
        return;
    }
    // The blend is taken over only when it directly follows the sampler; a colour or coverage
    // stage between them needs the lanes.
    if (next + 1 == stages.end() && plainBlend(*next)) {
        *sampler = warped ? SampleWarpedAndPut : SampleAffineAndPut;
        stages.erase(next);
        return;
    }
    *sampler = warped ? SampleWarpedToLanes : SampleAffineToLanes;
}

}  // namespace

void CSpanPipeline::setFastPathsEnabled(bool enabled)
{
    FlushAllPendingDraws();  // the threads read it as they draw
    g_fastPathsEnabled = enabled;
}

// Samples one point with the same half-texel shift and weights as SampleTexture. The view must not
// be empty, since Address needs a size of at least 1.
void SampleTexel(const STextureView& view, bool wrap, bool linear, int32_t s, int32_t t, uint16_t out[4])
{
    if (linear) {
        const int32_t ps = s - 32768, pt = t - 32768;
        const int x0 = Address(ps >> 16, view.width, wrap), x1 = Address((ps >> 16) + 1, view.width, wrap);
        const int y0 = Address(pt >> 16, view.height, wrap), y1 = Address((pt >> 16) + 1, view.height, wrap);
        BilinearTexel(TexelAt(view, x0, y0), TexelAt(view, x1, y0), TexelAt(view, x0, y1),
                      TexelAt(view, x1, y1), (ps >> 8) & 255, (pt >> 8) & 255, &out[0], &out[1], &out[2],
                      &out[3], 0);
        return;
    }
    const uint8_t* p = TexelAt(view, Address(s >> 16, view.width, wrap), Address(t >> 16, view.height, wrap));
    for (int c = 0; c < 4; ++c) out[c] = p[c];
}

CSpanPipeline::CSpanPipeline(const SDrawSettings& st)
{
    const bool textured = !st.texture.empty();
    if (textured) m_stages.push_back(Coords);
    const bool white = AllCornersWhite(st);
    bool effects = false;
    if (textured) {
        AppendWarpStages(st, m_stages);
        // The call stands first because it pushes the sampler. A plain unwarped draw then has
        // exactly two stages, Coords and the sampler; a longer list means a warp or more.
        effects = AppendBlurSampler(st, m_stages) || m_stages.size() != 2;
        if (st.colourMode == EColourMode::ReplaceRgb) {
            m_stages.push_back(CornerColour);
            m_stages.push_back(AlphaOnly);
        } else if (st.colourMode == EColourMode::AddRgb) {
            m_stages.push_back(CornerColour);
            m_stages.push_back(AddRgb);
        } else if (!white) {
            m_stages.push_back(CornerColour);
            m_stages.push_back(Modulate);
        }
    } else if (st.missingTexture) {
        m_stages.push_back(TransparentTexels);
    } else {
        m_stages.push_back(CornerColour);
        m_stages.push_back(Untextured);
    }
    const size_t beforeColour = m_stages.size();
    AppendColourStages(st, m_stages);
    effects = effects || m_stages.size() != beforeColour;

    const bool opaque = st.blendMode == kBlendOpaque;
    const bool masked = st.maskCoverage != nullptr;
    const bool transition = !st.rule.empty();
    const bool dither = !st.dither.empty();
    const bool coverage = masked || transition || dither;
    if (coverage) m_stages.push_back(CoverageStart);
    if (masked) m_stages.push_back(CoverageMask);
    if (transition) m_stages.push_back(CoverageTransition);
    // Mask and transition must reach alpha before Dither, which compares the finished value. With
    // dither alone cov is still 255, so there is nothing to fold in.
    if ((masked || transition) && !opaque) m_stages.push_back(CoverageToAlpha);
    if (dither) m_stages.push_back(Dither);

    // A fast path replaces the whole list for a span, so an effect or coverage stage rules these
    // two out. Corner colours that are not white do not.
    if (g_fastPathsEnabled && !effects && !coverage &&
        (st.blendMode == kBlendOpaque || st.blendMode == kBlendAlpha)) {
        if (textured && st.colourMode == EColourMode::Multiply) m_fast = EFastPath::TexturedCopy;
        if (!textured && !st.missingTexture) m_fast = EFastPath::FlatColour;
    }
    // A masked sprite blended over the target: the textured fast path scales
    // the alpha by the mask's coverage, as the mask stages do.
    const bool maskOnly = masked && !transition && !dither;
    if (g_fastPathsEnabled && !effects && maskOnly && st.blendMode == kBlendAlpha && textured &&
        st.colourMode == EColourMode::Multiply)
        m_fast = EFastPath::TexturedCopy;
    // A displacement map or shading alone: the effect's own one-pass path.
    if (g_fastPathsEnabled && textured && white && st.colourMode == EColourMode::Multiply && !coverage &&
        (st.blendMode == kBlendOpaque || st.blendMode == kBlendAlpha)) {
        // effects is not tested here, because the displacement or shading is itself an effect and
        // would rule its own path out.
        if (m_stages.size() == beforeColour && DisplacedCopyApplies(st)) m_fast = EFastPath::DisplacedCopy;
        if (ShadedCopyApplies(st)) m_fast = EFastPath::ShadedCopy;
    }

    switch (st.blendMode) {
        case kBlendOpaque:
            // Dither alone also counts as coverage here, because a dropped pixel is marked by cov
            // = 0, which BlendReplace would ignore.
            m_stages.push_back(coverage ? BlendOpaque : BlendReplace);
            break;
        case kBlendAdd:
            m_stages.push_back(BlendAdd);
            break;
        case kBlendSubtract:
            m_stages.push_back(BlendSubtract);
            break;
        case kBlendMultiply:
            m_stages.push_back(BlendMultiply);
            break;
        case kBlendScreen:
            m_stages.push_back(BlendScreen);
            break;
        // A mode not listed blends like alpha, but the fast paths above test for kBlendAlpha
        // itself and do not take it.
        default:
            m_stages.push_back(BlendAlpha);
            break;
    }
    if (g_fastPathsEnabled) {
        // Both calls look at what follows the sampler, so they come after the blend is pushed. The
        // list is needed even when m_fast is set, because run falls back to it when a fast path
        // declines a span. The blends are passed by address, being local to this file.
        SampleOnWords(m_stages);
        FuseBlurWithBlend(m_stages, &BlendAlpha, &BlendReplace);
    }
}

}  // namespace Vurne
