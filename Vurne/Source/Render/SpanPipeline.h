#pragma once
// The per-pixel work of a draw as a short list of stages, built once per
// draw from its settings and run over spans of up to kSpan pixels of one
// row. Every stage is a plain loop over the span's lanes, so the compiler
// vectorises it; the list holds only the stages a draw needs, so a neutral
// effect is absent and costs nothing (and cannot change a bit).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PixelMath.h"
#include "SDrawSettings.h"

namespace Vurne {

constexpr int kSpan = 64;

// A plane over target pixels: value at pixel centre (px, py) =
// a + bx x (px - originX) + by x (py - originY) of the triangle.
struct SPlane {
    float a = 0, bx = 0, by = 0;
};

// One screen-space triangle after clipping and set-up. In perspective
// triangles the attribute planes hold attribute x q (q = 1/w) and q has
// its own plane; in affine ones (all w equal) they hold the attributes.
struct STriangle {
    float x[3], y[3];  // sorted by y, then x
    float originX, originY;
    int rowBegin, rowEnd;
    bool perspective;
    bool flatColour;
    uint8_t colour[4];  // when flat
    SPlane q, s, t, c[4];
    int32_t stepS, stepT;  // affine: 16.16 change per pixel to the right
    int32_t stepC[4];
    float channelPlanes[3][4];  // c[k].a, c[k].bx and c[k].by of channel k in lane k
    // Per edge (0 to 2, 0 to 1, 1 to 2): x change per row, and a bound on
    // how far x from it lies from x worked out exactly (see the rasterizer).
    float edgeSlope[3];
    float edgeMargin;
};

struct SSpan {
    int x = 0, y = 0, count = 0;   // first pixel, row, pixels
    alignas(32) int32_t s[kSpan];  // 16.16 texel coordinates; centres at .5
    alignas(32) int32_t t[kSpan];
    alignas(32) uint16_t r[kSpan];  // source colour 0..255
    alignas(32) uint16_t g[kSpan];
    alignas(32) uint16_t b[kSpan];
    alignas(32) uint16_t a[kSpan];
    alignas(32) uint16_t cov[kSpan];  // coverage 0..255 (opaque blend)
    alignas(32) uint16_t cr[kSpan];   // corner colour 0..255
    alignas(32) uint16_t cg[kSpan];
    alignas(32) uint16_t cb[kSpan];
    alignas(32) uint16_t ca[kSpan];
    alignas(32) float fr[kSpan];  // colour 0..1 for the colour effects
    alignas(32) float fg[kSpan];
    alignas(32) float fb[kSpan];
    alignas(32) float fa[kSpan];
    alignas(32) uint8_t page[kSpan];    // page turn: 0 front, 1 back face, 2 nothing
    alignas(32) uint32_t words[kSpan];  // sampled texels as RGBA words
};

struct SSpanInput {
    const SDrawSettings* settings;
    const STriangle* triangle;
};

using SpanStageFn = void (*)(SSpan& span, const SSpanInput& in);

// Fast paths for the common draws. Each computes exactly what the stage
// list computes for the same span (the tests compare them) and returns false
// when the span does not qualify, so the stages run instead.
enum class EFastPath { None, TexturedCopy, FlatColour, DisplacedCopy, ShadedCopy };
bool FastTexturedSpan(const SSpan& where, const SSpanInput& in);
bool FastFlatColourSpan(const SSpan& where, const SSpanInput& in);
// A point-sampled texture read through a displacement map and nothing else
// (WarpEffects.cpp): DisplacedCopyApplies tells whether a draw's warp
// settings allow it.
bool DisplacedCopyApplies(const SDrawSettings& settings);
bool FastDisplacedSpan(const SSpan& where, const SSpanInput& in);
// A texture mapped one texel per pixel with shading as its only effect
// (ColourEffects.cpp): the shade-mask pass over a copy of the screen.
bool ShadedCopyApplies(const SDrawSettings& settings);
bool FastShadedSpan(const SSpan& where, const SSpanInput& in);
// The texels of an affine span as RGBA words, exactly as the coordinate and
// sampling stages read them (FastSpans.cpp); false for a perspective triangle.
bool AffineTexelWords(const SSpan& where, const SSpanInput& in, uint32_t* words);
// The bilinear sample at each of count 16.16 points (s[k], t[k]) as a word,
// with the draw's address mode, as the sampling stage computes it.
void BilinearWordsAt(const STextureView& view, bool wrap, const int32_t* s, const int32_t* t, int count,
                     uint32_t* words);
// For a draw whose flat colour spans replace pixels (see FastFlatColourSpan):
// writes the pixels skip .. skip + count - 1 of the span of tri that starts
// at column spanX of row y, exactly as that span writes them.
void PutReplacingPixels(const SDrawSettings& settings, const STriangle& tri, int spanX, int y, int skip,
                        int count);
// Straight-alpha "over" of count RGBA words onto the target row.
void BlendWordsOver(const uint8_t* source, uint8_t* target, int count);
// A span's finished words onto the target: copied for an opaque draw,
// blended over otherwise.
void PutSpanWords(const SSpan& where, const SDrawSettings& settings, const uint32_t* words);

// A 16.16 attribute of an affine triangle at the first pixel of a span.
inline float PlaneAt(const SPlane& plane, float dx, float dy)
{
    return plane.a + plane.bx * dx + plane.by * dy;
}

// Where an affine span's first pixel samples the texture, in 16.16 fixed
// point: the same start values as the coordinate stage.
struct SFixedTexel {
    int32_t s;
    int32_t t;
};
inline SFixedTexel SpanTexelStart(const SSpan& where, const STriangle& tri)
{
    const float dx = static_cast<float>(where.x) + 0.5f - tri.originX;
    const float dy = static_cast<float>(where.y) + 0.5f - tri.originY;
    return {ToFixed16(PlaneAt(tri.s, dx, dy)), ToFixed16(PlaneAt(tri.t, dx, dy))};
}

// Texel index i of a texture n texels across, wrapped or clamped to the edge.
inline int TexelAddress(int i, int n, bool wrap)
{
    if (wrap) {
        const int m = i % n;
        return m < 0 ? m + n : m;
    }
    return i < 0 ? 0 : i >= n ? n - 1 : i;
}

class CSpanPipeline {
public:
    // Builds the stage list for a draw with these settings.
    explicit CSpanPipeline(const SDrawSettings& settings);

    void run(SSpan& span, const SSpanInput& in) const
    {
        if (m_fast == EFastPath::TexturedCopy && FastTexturedSpan(span, in)) return;
        if (m_fast == EFastPath::FlatColour && FastFlatColourSpan(span, in)) return;
        if (m_fast == EFastPath::DisplacedCopy && FastDisplacedSpan(span, in)) return;
        if (m_fast == EFastPath::ShadedCopy && FastShadedSpan(span, in)) return;
        for (SpanStageFn stage : m_stages) stage(span, in);
    }
    size_t stageCount() const { return m_stages.size(); }
    EFastPath fastPath() const { return m_fast; }
    // Tests: turn the fast paths off to compare them with the stages.
    static void setFastPathsEnabled(bool enabled);

private:
    std::vector<SpanStageFn> m_stages;
    EFastPath m_fast = EFastPath::None;
};

// Effect stages, appended by CSpanPipeline when their parameters are not
// neutral (ColourEffects.cpp, WarpEffects.cpp).
void AppendWarpStages(const SDrawSettings& settings, std::vector<SpanStageFn>& stages);
// Appends the sampler: the plain one, or the blur when a blur is on, and
// the page shading after it; true when that differs from the plain sampler.
bool AppendBlurSampler(const SDrawSettings& settings, std::vector<SpanStageFn>& stages);
void AppendColourStages(const SDrawSettings& settings, std::vector<SpanStageFn>& stages);
// The page turn's shading stage, and what it does to the lanes done on the
// sampled words instead (WarpEffects.cpp).
bool IsPageShade(SpanStageFn stage);
void PageShadeWords(const SSpan& span, const SDrawSettings& settings, uint32_t* words);
// A blur sampler followed only by the given alpha or replacing blend becomes
// one stage that puts the blurred words on the target; false when the
// stages are not so.
bool FuseBlurWithBlend(std::vector<SpanStageFn>& stages, SpanStageFn alphaBlend, SpanStageFn replaceBlend);

// Point or bilinear sample of the draw's texture at every lane's (s, t).
void SampleTexture(SSpan& span, const SSpanInput& in);

// Texel fetch helpers shared with the effects: texel (ix, iy) with the
// draw's address mode, and the point or bilinear sample at 16.16 (s, t).
void SampleTexel(const STextureView& view, bool wrap, bool linear, int32_t s, int32_t t, uint16_t out[4]);

}  // namespace Vurne
