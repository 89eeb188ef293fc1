#include "Render/CRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Render/BuiltinFont.h"
#include "Render/CTexture.h"
#include "Render/CThreadPool.h"
#include "Render/EffectLanes.h"
#include "Render/PixelMath.h"
#include "Vurne/IDrawObject.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VURNE_ROW_SPANS_WIDE 1
#include <immintrin.h>
#endif

namespace Vurne {

namespace {

// Clip planes: w above kNearW, and |x|, |y| within kGuard x w (64 target
// sizes around the target), so mapped coordinates stay small and exact.
constexpr float kNearW = 1e-5f;
constexpr float kGuard = 64.0f;
constexpr int kMaxClipVertices = 9;
// A triangle's edge margin per unit of coordinate (see QuickRowColumns4):
// 2^-20, twice the bound, for the rounding of the half pixel subtracted.
constexpr float kEdgeMarginPerUnit = 1.0f / 1048576.0f;
// Columns worked out without clamping lie within this (and NaN does not).
constexpr float kQuickLimit = 4194304.0f;

SVertex Lerp(const SVertex& a, const SVertex& b, float t)
{
    auto mix = [t](float p, float q) { return p + (q - p) * t; };
    SVertex v;
    v.x = mix(a.x, b.x);
    v.y = mix(a.y, b.y);
    v.z = mix(a.z, b.z);
    v.w = mix(a.w, b.w);
    v.s = mix(a.s, b.s);
    v.t = mix(a.t, b.t);
    v.r = mix(a.r, b.r);
    v.g = mix(a.g, b.g);
    v.b = mix(a.b, b.b);
    v.a = mix(a.a, b.a);
    return v;
}

float PlaneDistance(const SVertex& v, int plane)
{
    switch (plane) {
        case 0:
            return v.w - kNearW;
        case 1:
            return kGuard * v.w - v.x;
        case 2:
            return kGuard * v.w + v.x;
        case 3:
            return kGuard * v.w - v.y;
        default:
            return kGuard * v.w + v.y;
    }
}

bool Inside(const SVertex& v)
{
    for (int plane = 0; plane < 5; ++plane) {
        if (!(PlaneDistance(v, plane) >= 0.0f)) return false;
    }
    return true;
}

// Sutherland-Hodgman against the five planes; returns the vertex count.
int ClipPolygon(SVertex* poly, int count)
{
    SVertex buffer[kMaxClipVertices];
    for (int plane = 0; plane < 5 && count > 0; ++plane) {
        int out = 0;
        for (int i = 0; i < count; ++i) {
            const SVertex& a = poly[i];
            const SVertex& b = poly[(i + 1) % count];
            const float da = PlaneDistance(a, plane);
            const float db = PlaneDistance(b, plane);
            if (da >= 0.0f) buffer[out++] = a;
            if ((da >= 0.0f) != (db >= 0.0f)) buffer[out++] = Lerp(a, b, da / (da - db));
            if (out >= kMaxClipVertices - 1) break;
        }
        std::copy(buffer, buffer + out, poly);
        count = out;
    }
    return count;
}

struct SScreenVertex {
    float x, y, q;
    float attr[6];  // s, t, r, g, b, a
};

bool Finite(const SVertex& v)
{
    const float values[10] = {v.x, v.y, v.z, v.w, v.s, v.t, v.r, v.g, v.b, v.a};
    for (float f : values) {
        if (!std::isfinite(f)) return false;
    }
    return true;
}

SPlane MakePlane(const SScreenVertex* v, float f0, float f1, float f2, float det)
{
    const float dx1 = v[1].x - v[0].x, dy1 = v[1].y - v[0].y;
    const float dx2 = v[2].x - v[0].x, dy2 = v[2].y - v[0].y;
    SPlane plane;
    plane.a = f0;
    plane.bx = ((f1 - f0) * dy2 - (f2 - f0) * dy1) / det;
    plane.by = (dx1 * (f2 - f0) - dx2 * (f1 - f0)) / det;
    return plane;
}

int32_t StepOf(float perPixel)
{
    constexpr int32_t kMaxStep = 1 << 23;
    return std::clamp(ToFixed16(perPixel), -kMaxStep, kMaxStep);
}

void SetUpTriangle(SScreenVertex v[3], std::vector<STriangle>& out)
{
    std::sort(v, v + 3, [](const SScreenVertex& a, const SScreenVertex& b) {
        return a.y < b.y || (a.y == b.y && a.x < b.x);
    });
    const float det = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
    if (!(std::fabs(det) > 1e-12f) || !std::isfinite(det)) return;

    STriangle tri;
    for (int i = 0; i < 3; ++i) {
        tri.x[i] = v[i].x;
        tri.y[i] = v[i].y;
    }
    tri.originX = v[0].x;
    tri.originY = v[0].y;
    tri.rowBegin = CeilToInt(v[0].y - 0.5f);
    tri.rowEnd = CeilToInt(v[2].y - 0.5f);
    if (tri.rowBegin >= tri.rowEnd) return;
    tri.perspective = !(v[0].q == v[1].q && v[1].q == v[2].q);

    SPlane planes[6];
    for (int i = 0; i < 6; ++i) {
        float f[3];
        for (int j = 0; j < 3; ++j) f[j] = tri.perspective ? v[j].attr[i] * v[j].q : v[j].attr[i];
        planes[i] = MakePlane(v, f[0], f[1], f[2], det);
    }
    tri.q = MakePlane(v, v[0].q, v[1].q, v[2].q, det);
    tri.s = planes[0];
    tri.t = planes[1];
    tri.flatColour = true;
    for (int c = 0; c < 4; ++c) {
        tri.c[c] = planes[2 + c];
        const float first = v[0].attr[2 + c];
        if (v[1].attr[2 + c] != first || v[2].attr[2 + c] != first) tri.flatColour = false;
        tri.colour[c] = ToByte(first);
        tri.stepC[c] = StepOf(planes[2 + c].bx);
        tri.channelPlanes[0][c] = planes[2 + c].a;
        tri.channelPlanes[1][c] = planes[2 + c].bx;
        tri.channelPlanes[2][c] = planes[2 + c].by;
    }
    tri.stepS = StepOf(tri.s.bx);
    tri.stepT = StepOf(tri.t.bx);
    static const int kEdges[3][2] = {{0, 2}, {0, 1}, {1, 2}};
    float reach = 0.0f;
    for (int e = 0; e < 3; ++e) {
        const int a = kEdges[e][0], b = kEdges[e][1];
        tri.edgeSlope[e] = (tri.x[b] - tri.x[a]) / (tri.y[b] - tri.y[a]);
        reach = std::max(reach, std::fabs(tri.x[a]) + std::fabs(tri.x[b] - tri.x[a]));
    }
    tri.edgeMargin = (reach + 1.0f) * kEdgeMarginPerUnit;
    out.push_back(tri);
}

inline float EdgeX(const STriangle& tri, int a, int b, float yc)
{
    return tri.x[a] + (yc - tri.y[a]) * (tri.x[b] - tri.x[a]) / (tri.y[b] - tri.y[a]);
}

bool g_mergedRows = true;

// Columns [first, end) of a triangle's row y, before clipping to the draw.
void RowColumns(const STriangle& tri, int y, int32_t& first, int32_t& end)
{
    const float yc = static_cast<float>(y) + 0.5f;
    const float xLong = EdgeX(tri, 0, 2, yc);
    const float xShort = yc < tri.y[1] ? EdgeX(tri, 0, 1, yc) : EdgeX(tri, 1, 2, yc);
    first = CeilToInt(std::min(xLong, xShort) - 0.5f);
    end = CeilToInt(std::max(xLong, xShort) - 0.5f);
}

constexpr int kEdgeLanes = 4;

#if defined(__SSE2__)
// EdgeX for four rows at once: the same float operations in the same order,
// so every lane equals the scalar result bit for bit.
inline __m128 EdgeX4(const STriangle& tri, int a, int b, __m128 yc)
{
    const __m128 rise = _mm_mul_ps(_mm_sub_ps(yc, _mm_set1_ps(tri.y[a])), _mm_set1_ps(tri.x[b] - tri.x[a]));
    return _mm_add_ps(_mm_set1_ps(tri.x[a]), _mm_div_ps(rise, _mm_set1_ps(tri.y[b] - tri.y[a])));
}

// CeilToInt for four values, with its clamping and NaN rule.
inline __m128i CeilToInt4(__m128 value)
{
    const __m128 limit = _mm_set1_ps(16777216.0f);
    __m128 clamped = _mm_min_ps(_mm_max_ps(value, _mm_sub_ps(_mm_setzero_ps(), limit)), limit);
    clamped = _mm_and_ps(clamped, _mm_cmpord_ps(value, value));  // NaN: 0
    const __m128i truncated = _mm_cvttps_epi32(clamped);
    const __m128 below = _mm_cmplt_ps(_mm_cvtepi32_ps(truncated), value);
    return _mm_sub_epi32(truncated, _mm_castps_si128(below));
}
#endif

#if defined(__SSE2__)
// RowColumns for the first rows of rows y .. y + kEdgeLanes - 1 without a
// division: each edge's x as its start plus a multiple of its slope. In a
// row of the edge (yc between its ends) both that and EdgeX are within
// 2^-21 x (|xa| + |xb - xa|) of the true x (a few roundings of values no
// larger), so within the triangle's edge margin of each other, rounding of
// the half pixel subtracted included. Where the columns at both ends of the
// margin agree, they are the columns EdgeX gives; false when in one of the
// rows they do not.
inline bool QuickRowColumns4(const STriangle& tri, int y, int rows, int32_t first[kEdgeLanes],
                             int32_t end[kEdgeLanes])
{
    const __m128 yc = _mm_add_ps(
        _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(y), _mm_setr_epi32(0, 1, 2, 3))), _mm_set1_ps(0.5f));
    auto edgeX = [&](int a, int edge) {
        return _mm_add_ps(_mm_set1_ps(tri.x[a]), _mm_mul_ps(_mm_sub_ps(yc, _mm_set1_ps(tri.y[a])),
                                                            _mm_set1_ps(tri.edgeSlope[edge])));
    };
    const __m128 xLong = edgeX(0, 0);
    const __m128 upper = _mm_cmplt_ps(yc, _mm_set1_ps(tri.y[1]));
    const __m128 xShort = _mm_or_ps(_mm_and_ps(upper, edgeX(0, 1)), _mm_andnot_ps(upper, edgeX(1, 2)));
    const __m128 half = _mm_set1_ps(0.5f), margin = _mm_set1_ps(tri.edgeMargin);
    const __m128 low = _mm_sub_ps(_mm_min_ps(xShort, xLong), half);
    const __m128 high = _mm_sub_ps(_mm_max_ps(xShort, xLong), half);
    // Within the guard band no value needs CeilToInt4's clamping; a NaN
    // fails the check.
    auto ceil4 = [](__m128 value) {
        const __m128i truncated = _mm_cvttps_epi32(value);
        return _mm_sub_epi32(truncated, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(truncated), value)));
    };
    const __m128i firstBelow = ceil4(_mm_sub_ps(low, margin));
    const __m128i endBelow = ceil4(_mm_sub_ps(high, margin));
    const __m128 bounded = _mm_and_ps(_mm_cmpgt_ps(low, _mm_set1_ps(-kQuickLimit)),
                                      _mm_cmplt_ps(high, _mm_set1_ps(kQuickLimit)));
    const __m128i agree =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(firstBelow, ceil4(_mm_add_ps(low, margin))),
                                    _mm_cmpeq_epi32(endBelow, ceil4(_mm_add_ps(high, margin)))),
                      _mm_castps_si128(bounded));
    const int used = (1 << rows) - 1;
    if ((_mm_movemask_ps(_mm_castsi128_ps(agree)) & used) != used) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first), firstBelow);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(end), endBelow);
    return true;
}
#endif

// RowColumns for rows y .. y + kEdgeLanes - 1 (of which the first rows are
// needed).
void RowColumns4(const STriangle& tri, int y, int rows, int32_t first[kEdgeLanes], int32_t end[kEdgeLanes])
{
#if defined(__SSE2__)
    if (g_mergedRows) {
        if (QuickRowColumns4(tri, y, rows, first, end)) return;
        const __m128 yc = _mm_add_ps(
            _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(y), _mm_setr_epi32(0, 1, 2, 3))), _mm_set1_ps(0.5f));
        const __m128 xLong = EdgeX4(tri, 0, 2, yc);
        const __m128 upper = _mm_cmplt_ps(yc, _mm_set1_ps(tri.y[1]));
        const __m128 xShort =
            _mm_or_ps(_mm_and_ps(upper, EdgeX4(tri, 0, 1, yc)), _mm_andnot_ps(upper, EdgeX4(tri, 1, 2, yc)));
        // std::min(xLong, xShort) and std::max(xLong, xShort), NaN included.
        const __m128 half = _mm_set1_ps(0.5f);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first),
                         CeilToInt4(_mm_sub_ps(_mm_min_ps(xShort, xLong), half)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(end),
                         CeilToInt4(_mm_sub_ps(_mm_max_ps(xShort, xLong), half)));
        return;
    }
#endif
    for (int k = 0; k < kEdgeLanes; ++k) RowColumns(tri, y + k, first[k], end[k]);
}

void DrawBand(const SDrawSettings& st, const std::vector<STriangle>& triangles, const CSpanPipeline& pipeline,
              int bandY0, int bandY1)
{
    SSpan span;
    for (const STriangle& tri : triangles) {
        const int y0 = std::max(tri.rowBegin, bandY0);
        const int y1 = std::min(tri.rowEnd, bandY1);
        const SSpanInput input{&st, &tri};
        for (int yBlock = y0; yBlock < y1; yBlock += kEdgeLanes) {
            const int rows = std::min(kEdgeLanes, y1 - yBlock);
            int32_t first[kEdgeLanes], end[kEdgeLanes];
            RowColumns4(tri, yBlock, rows, first, end);
            for (int k = 0; k < rows; ++k) {
                const int xs = std::max(first[k], st.clipX0);
                const int xe = std::min(end[k], st.clipX1);
                for (int x = xs; x < xe; x += kSpan) {
                    span.x = x;
                    span.y = yBlock + k;
                    span.count = std::min(kSpan, xe - x);
                    pipeline.run(span, input);
                }
            }
        }
    }
}

// True when every span of the draw writes its pixels whatever they held:
// the flat colour path with the opaque blend, or with colours whose alpha
// is 255 everywhere.
bool ReplacesPixels(const SDrawSettings& st, const std::vector<STriangle>& triangles,
                    const CSpanPipeline& pipeline)
{
    if (pipeline.fastPath() != EFastPath::FlatColour) return false;
    for (const STriangle& tri : triangles) {
        if (tri.flatColour) {
            if (st.blendMode != kBlendOpaque && tri.colour[3] != 255) return false;
            continue;
        }
        if (tri.perspective) return false;  // drawn by the stages
        const SPlane& alpha = tri.c[3];
        const bool opaqueAlpha =
            alpha.a == 255.0f && alpha.bx == 0.0f && alpha.by == 0.0f && tri.stepC[3] == 0;
        if (st.blendMode != kBlendOpaque && !opaqueAlpha) return false;
    }
    return true;
}

// Columns [from, to) of the span of tri that starts at column spanX of row
// y, drawn as that span draws them: in pieces of kSpan pixels from spanX.
void DrawSpanPart(const SDrawSettings& st, const STriangle& tri, int spanX, int y, int from, int to)
{
    while (from < to) {
        const int pieceX = spanX + (from - spanX) / kSpan * kSpan;
        const int count = std::min(to, pieceX + kSpan) - from;
        PutReplacingPixels(st, tri, pieceX, y, from - pieceX, count);
        from += count;
    }
}

// The pixels of [xs, xe) in row y that no later span wrote (a clear bit in
// row), drawn as the span of tri starting at xs draws them; then every
// column of [xs, xe) is marked written.
void DrawUnwritten(const SDrawSettings& st, const STriangle& tri, int y, int xs, int xe, uint64_t* row)
{
    for (int word = xs >> 6; word <= (xe - 1) >> 6; ++word) {
        const int base = word * 64;
        const int lo = std::max(xs, base) - base, hi = std::min(xe, base + 64) - base;
        const uint64_t range =
            (hi == 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1) & ~((uint64_t{1} << lo) - 1);
        uint64_t unwritten = range & ~row[word];
        row[word] |= range;
        while (unwritten != 0) {
            const int first = __builtin_ctzll(unwritten);
            const uint64_t rest = ~(unwritten >> first);
            const int length = rest == 0 ? 64 - first : __builtin_ctzll(rest);
            unwritten &= length == 64 ? 0 : ~(((uint64_t{1} << length) - 1) << first);
            DrawSpanPart(st, tri, xs, y, base + first, base + first + length);
        }
    }
}

// Marks the columns [xs, xe) of row written.
void MarkWritten(uint64_t* row, int xs, int xe)
{
    for (int word = xs >> 6; word <= (xe - 1) >> 6; ++word) {
        const int base = word * 64;
        const int lo = std::max(xs, base) - base, hi = std::min(xe, base + 64) - base;
        row[word] |= (hi == 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1) & ~((uint64_t{1} << lo) - 1);
    }
}

// Per-thread scratch of DrawReplacingBand. Per row of the band, the columns
// written so far: while they form one interval, just its ends; once a span
// leaves a gap, a bit per column (the ends then bound them), cleared again
// after the draw.
struct SReplacingScratch {
    std::vector<uint64_t> written;  // [row][column / 64]
    size_t wordsPerRow = 0;
    int32_t first[CRasterizer::kBandRows], end[CRasterizer::kBandRows];
    bool scattered[CRasterizer::kBandRows];
};

// DrawBand for a draw whose spans replace pixels: each pixel ends as the
// last span covering it left it, so the triangles are walked last first and
// each pixel is written once, by the first span to reach it, with the value
// that span gives it; every other span's write would be overwritten. The
// bytes are those of DrawBand.
void DrawReplacingBand(const SDrawSettings& st, const std::vector<STriangle>& triangles, int bandY0,
                       int bandY1)
{
    thread_local SReplacingScratch threadScratch;
    SReplacingScratch& scratch = threadScratch;
    const int rows = bandY1 - bandY0;
    const size_t wordsPerRow = static_cast<size_t>(st.clipX1 + 63) / 64;
    if (scratch.wordsPerRow < wordsPerRow) {
        scratch.written.assign(wordsPerRow * CRasterizer::kBandRows, 0);
        scratch.wordsPerRow = wordsPerRow;
    }
    const size_t stride = scratch.wordsPerRow;
    for (int row = 0; row < rows; ++row) {
        scratch.first[row] = scratch.end[row] = 0;
        scratch.scattered[row] = false;
    }
    for (size_t i = triangles.size(); i-- > 0;) {
        const STriangle& tri = triangles[i];
        const int y0 = std::max(tri.rowBegin, bandY0);
        const int y1 = std::min(tri.rowEnd, bandY1);
        for (int yBlock = y0; yBlock < y1; yBlock += kEdgeLanes) {
            const int blockRows = std::min(kEdgeLanes, y1 - yBlock);
            int32_t first[kEdgeLanes], end[kEdgeLanes];
            RowColumns4(tri, yBlock, blockRows, first, end);
            for (int k = 0; k < blockRows; ++k) {
                const int xs = std::max(first[k], st.clipX0), xe = std::min(end[k], st.clipX1);
                if (xs >= xe) continue;
                const int row = yBlock + k - bandY0, y = yBlock + k;
                int32_t& writtenFirst = scratch.first[row];
                int32_t& writtenEnd = scratch.end[row];
                if (!scratch.scattered[row]) {
                    if (writtenFirst >= writtenEnd) {
                        DrawSpanPart(st, tri, xs, y, xs, xe);
                        writtenFirst = xs;
                        writtenEnd = xe;
                        continue;
                    }
                    if (xs <= writtenEnd && xe >= writtenFirst) {
                        // Touching or overlapping: the written columns stay one interval.
                        if (xs < writtenFirst) DrawSpanPart(st, tri, xs, y, xs, writtenFirst);
                        if (xe > writtenEnd) DrawSpanPart(st, tri, xs, y, writtenEnd, xe);
                        writtenFirst = std::min(writtenFirst, xs);
                        writtenEnd = std::max(writtenEnd, xe);
                        continue;
                    }
                    MarkWritten(scratch.written.data() + row * stride, writtenFirst, writtenEnd);
                    scratch.scattered[row] = true;
                }
                DrawUnwritten(st, tri, y, xs, xe, scratch.written.data() + row * stride);
                writtenFirst = std::min(writtenFirst, xs);
                writtenEnd = std::max(writtenEnd, xe);
            }
        }
    }
    for (int row = 0; row < rows; ++row) {
        if (!scratch.scattered[row]) continue;
        uint64_t* bits = scratch.written.data() + row * stride;
        std::fill(bits + (scratch.first[row] >> 6), bits + ((scratch.end[row] - 1) >> 6) + 1, 0);
    }
}

// The word every span of a draw whose spans replace pixels writes, when it
// is one word for all of them: flat triangles of one colour.
bool OneReplacingWord(const std::vector<STriangle>& triangles, uint32_t& word)
{
    auto wordOf = [](const STriangle& tri) {
        return tri.colour[0] | tri.colour[1] << 8 | tri.colour[2] << 16 |
               static_cast<uint32_t>(tri.colour[3]) << 24;
    };
    word = wordOf(triangles.front());
    for (const STriangle& tri : triangles) {
        if (!tri.flatColour || wordOf(tri) != word) return false;
    }
    return true;
}

// DrawReplacingBand for a draw whose spans all write one word: a pixel ends
// as that word whichever span covers it last, so every span is filled as it
// comes, with none of the bookkeeping of which pixels are written already.
// The spans are short (a line's hairlines), so refilling the few pixels that
// several cover costs less than that bookkeeping.
void FillOneWordBand(const SDrawSettings& st, const std::vector<STriangle>& triangles, uint32_t word,
                     int bandY0, int bandY1)
{
    for (const STriangle& tri : triangles) {
        const int y0 = std::max(tri.rowBegin, bandY0);
        const int y1 = std::min(tri.rowEnd, bandY1);
        for (int yBlock = y0; yBlock < y1; yBlock += kEdgeLanes) {
            const int rows = std::min(kEdgeLanes, y1 - yBlock);
            int32_t first[kEdgeLanes], end[kEdgeLanes];
            RowColumns4(tri, yBlock, rows, first, end);
            for (int k = 0; k < rows; ++k) {
                const int xs = std::max(first[k], st.clipX0), xe = std::min(end[k], st.clipX1);
                uint8_t* row = st.target + (static_cast<size_t>(yBlock + k) * st.targetWidth) * 4;
                for (int x = xs; x < xe; ++x) std::memcpy(row + static_cast<size_t>(x) * 4, &word, 4);
            }
        }
    }
}

#if defined(__SSE2__)
using SRowLanes = CRasterizer::SRowLanes;

// Draws of at most this many triangles are drawn row by row from lanes.
constexpr size_t kMostRowLaneTriangles = 256;

// The triangles of a draw in lanes, eight a block.
void BuildRowLanes(const std::vector<STriangle>& triangles, std::vector<SRowLanes>& out)
{
    out.assign((triangles.size() + 7) / 8, SRowLanes{});
    for (size_t i = 0; i < triangles.size(); ++i) {
        const STriangle& tri = triangles[i];
        SRowLanes& block = out[i / 8];
        const size_t lane = i % 8;
        block.x0[lane] = tri.x[0];
        block.y0[lane] = tri.y[0];
        block.x1[lane] = tri.x[1];
        block.y1[lane] = tri.y[1];
        block.x2[lane] = tri.x[2];
        block.y2[lane] = tri.y[2];
        block.slopeLong[lane] = tri.edgeSlope[0];
        block.slopeUpper[lane] = tri.edgeSlope[1];
        block.slopeLower[lane] = tri.edgeSlope[2];
        block.margin[lane] = tri.edgeMargin;
        block.rowBegin[lane] = tri.rowBegin;
        block.rowEnd[lane] = tri.rowEnd;
    }
}

// One row of every triangle of a draw (see DrawReplacingRows): the columns
// [xs, xe) each covers within the clip (xs >= xe: none).
struct SRowSpans {
    std::vector<int32_t> xs, xe;
};

inline __m128i Max4(__m128i a, __m128i b)
{
    const __m128i greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
}

inline __m128i Min4(__m128i a, __m128i b)
{
    const __m128i greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, a));
}

// Row y of the four triangles b * 4 .. b * 4 + 3, half b % 2 of a block of
// lanes l: the columns as
// QuickRowColumns4 works them out, one triangle a lane instead of one row a
// lane; a lane whose columns it cannot vouch for takes RowColumns'. So every
// triangle's columns are those RowColumns gives.
inline void RowSpanBlock(const SDrawSettings& st, const std::vector<STriangle>& triangles, const SRowLanes& l,
                         size_t b, int y, SRowSpans& out)
{
    const size_t h = (b % 2) * 4;
    const __m128 yc = _mm_add_ps(_mm_cvtepi32_ps(_mm_set1_epi32(y)), _mm_set1_ps(0.5f));
    const __m128i row = _mm_set1_epi32(y);
    const __m128 half = _mm_set1_ps(0.5f);
    auto ceil4 = [](__m128 value) {
        const __m128i truncated = _mm_cvttps_epi32(value);
        return _mm_sub_epi32(truncated, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(truncated), value)));
    };
    const __m128i active = _mm_andnot_si128(
        _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(l.rowBegin + h)), row),
        _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(l.rowEnd + h)), row));
    int32_t* xs = out.xs.data() + b * 4;
    int32_t* xe = out.xe.data() + b * 4;
    const int activeLanes = _mm_movemask_ps(_mm_castsi128_ps(active));
    if (activeLanes == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(xs), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(xe), _mm_setzero_si128());
        return;
    }
    const __m128 fromTop = _mm_sub_ps(yc, _mm_load_ps(l.y0 + h));
    const __m128 x0 = _mm_load_ps(l.x0 + h);
    const __m128 xLong = _mm_add_ps(x0, _mm_mul_ps(fromTop, _mm_load_ps(l.slopeLong + h)));
    const __m128 y1 = _mm_load_ps(l.y1 + h);
    const __m128 upper = _mm_cmplt_ps(yc, y1);
    const __m128 xUpper = _mm_add_ps(x0, _mm_mul_ps(fromTop, _mm_load_ps(l.slopeUpper + h)));
    const __m128 xLower =
        _mm_add_ps(_mm_load_ps(l.x1 + h), _mm_mul_ps(_mm_sub_ps(yc, y1), _mm_load_ps(l.slopeLower + h)));
    const __m128 xShort = _mm_or_ps(_mm_and_ps(upper, xUpper), _mm_andnot_ps(upper, xLower));
    const __m128 margin = _mm_load_ps(l.margin + h);
    const __m128 low = _mm_sub_ps(_mm_min_ps(xShort, xLong), half);
    const __m128 high = _mm_sub_ps(_mm_max_ps(xShort, xLong), half);
    __m128i first = ceil4(_mm_sub_ps(low, margin));
    __m128i end = ceil4(_mm_sub_ps(high, margin));
    const __m128 bounded = _mm_and_ps(_mm_cmpgt_ps(low, _mm_set1_ps(-kQuickLimit)),
                                      _mm_cmplt_ps(high, _mm_set1_ps(kQuickLimit)));
    const __m128i agree = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(first, ceil4(_mm_add_ps(low, margin))),
                                                      _mm_cmpeq_epi32(end, ceil4(_mm_add_ps(high, margin)))),
                                        _mm_castps_si128(bounded));
    int doubtful = activeLanes & ~_mm_movemask_ps(_mm_castsi128_ps(agree));
    if (doubtful != 0) {
        alignas(16) int32_t firstLanes[4], endLanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(firstLanes), first);
        _mm_store_si128(reinterpret_cast<__m128i*>(endLanes), end);
        for (; doubtful != 0; doubtful &= doubtful - 1) {
            const int lane = __builtin_ctz(static_cast<unsigned>(doubtful));
            RowColumns(triangles[b * 4 + static_cast<size_t>(lane)], y, firstLanes[lane], endLanes[lane]);
        }
        first = _mm_load_si128(reinterpret_cast<const __m128i*>(firstLanes));
        end = _mm_load_si128(reinterpret_cast<const __m128i*>(endLanes));
    }
    const __m128i clippedFirst = Max4(first, _mm_set1_epi32(st.clipX0));
    // An inactive lane ends where it starts: no columns.
    const __m128i clippedEnd = _mm_or_si128(_mm_and_si128(active, Min4(end, _mm_set1_epi32(st.clipX1))),
                                            _mm_andnot_si128(active, clippedFirst));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(xs), clippedFirst);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(xe), clippedEnd);
}

#if defined(VURNE_ROW_SPANS_WIDE)

// A field of a block of lanes.
template <typename T>
__attribute__((target("avx2"))) inline __m256 LaneField(const SRowLanes* l, const T (SRowLanes::*field)[8])
{
    return _mm256_load_ps(reinterpret_cast<const float*>(l->*field));
}

// CeilToInt of eight values within the guard band (see QuickRowColumns4).
__attribute__((target("avx2"))) inline __m256i Ceil8(__m256 value)
{
    const __m256i truncated = _mm256_cvttps_epi32(value);
    return _mm256_sub_epi32(
        truncated, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(truncated), value, _CMP_LT_OQ)));
}

// CeilToInt of eight values: CeilToInt4's operations lane for lane.
__attribute__((target("avx2"))) inline __m256i CeilToInt8(__m256 value)
{
    const __m256 limit = _mm256_set1_ps(16777216.0f);
    __m256 clamped = _mm256_min_ps(_mm256_max_ps(value, _mm256_sub_ps(_mm256_setzero_ps(), limit)), limit);
    clamped = _mm256_and_ps(clamped, _mm256_cmp_ps(value, value, _CMP_ORD_Q));  // NaN: 0
    const __m256i truncated = _mm256_cvttps_epi32(clamped);
    const __m256 below = _mm256_cmp_ps(_mm256_cvtepi32_ps(truncated), value, _CMP_LT_OQ);
    return _mm256_sub_epi32(truncated, _mm256_castps_si256(below));
}

// EdgeX of edge a to b of the eight triangles of a block: the same float
// operations in the same order.
__attribute__((target("avx2"))) inline __m256 EdgeX8(__m256 xa, __m256 ya, __m256 xb, __m256 yb, __m256 yc)
{
    return _mm256_add_ps(xa, _mm256_div_ps(_mm256_mul_ps(_mm256_sub_ps(yc, ya), _mm256_sub_ps(xb, xa)),
                                           _mm256_sub_ps(yb, ya)));
}

// RowColumns of the eight triangles of block l at row centre yc, each lane
// equal to the scalar result bit for bit (as RowColumns4 for rows).
__attribute__((target("avx2"))) inline void RowColumns8(const SRowLanes* l, __m256 yc, __m256i& first,
                                                        __m256i& end)
{
    const __m256 x0 = _mm256_load_ps(l->x0), y0 = _mm256_load_ps(l->y0);
    const __m256 x1 = _mm256_load_ps(l->x1), y1 = _mm256_load_ps(l->y1);
    const __m256 x2 = _mm256_load_ps(l->x2), y2 = _mm256_load_ps(l->y2);
    const __m256 xLong = EdgeX8(x0, y0, x2, y2, yc);
    const __m256 upper = _mm256_cmp_ps(yc, y1, _CMP_LT_OQ);
    const __m256 xShort = _mm256_blendv_ps(EdgeX8(x1, y1, x2, y2, yc), EdgeX8(x0, y0, x1, y1, yc), upper);
    // std::min(xLong, xShort) and std::max(xLong, xShort), NaN included.
    const __m256 half = _mm256_set1_ps(0.5f);
    first = CeilToInt8(_mm256_sub_ps(_mm256_min_ps(xShort, xLong), half));
    end = CeilToInt8(_mm256_sub_ps(_mm256_max_ps(xShort, xLong), half));
}

// RowSpanBlock for the eight triangles of block b at once, in 256-bit
// registers: the same operations lane for lane.
__attribute__((target("avx2"))) inline void RowSpanBlockWide(const SDrawSettings& st, const SRowLanes* l,
                                                             size_t b, int y, __m256 yc, SRowSpans& out,
                                                             __m256i& spanFirst, __m256i& spanEnd)
{
    const __m256i row = _mm256_set1_epi32(y);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256i active =
        _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_castps_si256(LaneField(l, &SRowLanes::rowBegin)), row),
                            _mm256_cmpgt_epi32(_mm256_castps_si256(LaneField(l, &SRowLanes::rowEnd)), row));
    int32_t* xs = out.xs.data() + b * 8;
    int32_t* xe = out.xe.data() + b * 8;
    const int activeLanes = _mm256_movemask_ps(_mm256_castsi256_ps(active));
    if (activeLanes == 0) {
        spanFirst = spanEnd = _mm256_setzero_si256();
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(xs), spanFirst);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(xe), spanEnd);
        return;
    }
    const __m256 fromTop = _mm256_sub_ps(yc, LaneField(l, &SRowLanes::y0));
    const __m256 x0 = LaneField(l, &SRowLanes::x0);
    const __m256 xLong = _mm256_add_ps(x0, _mm256_mul_ps(fromTop, LaneField(l, &SRowLanes::slopeLong)));
    const __m256 y1 = LaneField(l, &SRowLanes::y1);
    const __m256 upper = _mm256_cmp_ps(yc, y1, _CMP_LT_OQ);
    const __m256 xUpper = _mm256_add_ps(x0, _mm256_mul_ps(fromTop, LaneField(l, &SRowLanes::slopeUpper)));
    const __m256 xLower =
        _mm256_add_ps(LaneField(l, &SRowLanes::x1),
                      _mm256_mul_ps(_mm256_sub_ps(yc, y1), LaneField(l, &SRowLanes::slopeLower)));
    const __m256 xShort = _mm256_blendv_ps(xLower, xUpper, upper);
    const __m256 margin = LaneField(l, &SRowLanes::margin);
    const __m256 low = _mm256_sub_ps(_mm256_min_ps(xShort, xLong), half);
    const __m256 high = _mm256_sub_ps(_mm256_max_ps(xShort, xLong), half);
    __m256i first = Ceil8(_mm256_sub_ps(low, margin));
    __m256i end = Ceil8(_mm256_sub_ps(high, margin));
    const __m256 bounded = _mm256_and_ps(_mm256_cmp_ps(low, _mm256_set1_ps(-kQuickLimit), _CMP_GT_OQ),
                                         _mm256_cmp_ps(high, _mm256_set1_ps(kQuickLimit), _CMP_LT_OQ));
    const __m256i agree =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi32(first, Ceil8(_mm256_add_ps(low, margin))),
                                          _mm256_cmpeq_epi32(end, Ceil8(_mm256_add_ps(high, margin)))),
                         _mm256_castps_si256(bounded));
    const __m256i doubtful = _mm256_andnot_si256(agree, active);
    if (!_mm256_testz_si256(doubtful, doubtful)) {
        __m256i exactFirst, exactEnd;
        RowColumns8(l, yc, exactFirst, exactEnd);
        first = _mm256_blendv_epi8(first, exactFirst, doubtful);
        end = _mm256_blendv_epi8(end, exactEnd, doubtful);
    }
    const __m256i clippedFirst = _mm256_max_epi32(first, _mm256_set1_epi32(st.clipX0));
    // An inactive lane ends where it starts: no columns.
    const __m256i clippedEnd =
        _mm256_blendv_epi8(clippedFirst, _mm256_min_epi32(end, _mm256_set1_epi32(st.clipX1)), active);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(xs), clippedFirst);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(xe), clippedEnd);
    spanFirst = clippedFirst;
    spanEnd = clippedEnd;
}

// RowSpanBlockWide for every block; returns the blocks done (all of them).
// With chained, it also tells whether each non-empty span of the row's
// triangles, in order, overlaps or touches the non-empty one before it (no
// two empty ones in a row): then together they cover one interval, from the
// least xs to the greatest xe of them, which it sets.
__attribute__((target("avx2"))) size_t RowSpansWide(const SDrawSettings& st,
                                                    const std::vector<STriangle>& triangles,
                                                    const std::vector<SRowLanes>& lanes, int y,
                                                    SRowSpans& out, bool* chained = nullptr,
                                                    int* unionFirst = nullptr, int* unionEnd = nullptr)
{
    const __m256 yc = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_set1_epi32(y)), _mm256_set1_ps(0.5f));
    const __m256i least = _mm256_set1_epi32(INT32_MIN), most = _mm256_set1_epi32(INT32_MAX);
    // The span before a block's first lane: none before the first block.
    __m256i beforeFirst = least, beforeEnd = most;
    __m256i low = most, high = least;
    bool touching = chained != nullptr;
    const size_t count = triangles.size();
    size_t b = 0;
    for (; b < lanes.size(); ++b) {
        __m256i first, end;
        RowSpanBlockWide(st, lanes.data() + b, b, y, yc, out, first, end);
        if (!touching) continue;
        const size_t real = std::min<size_t>(8, count - b * 8);
        const int realLanes = (1 << real) - 1;
        const __m256i previous = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
        const __m256i filled = _mm256_cmpgt_epi32(end, first);
        // An empty span stands for the one before it, so that each span is
        // checked against the last non-empty one; two empty ones in a row
        // fail the check.
        const __m256i standFirst = _mm256_blendv_epi8(
            _mm256_blend_epi32(_mm256_permutevar8x32_epi32(first, previous), beforeFirst, 1), first, filled);
        const __m256i standEnd = _mm256_blendv_epi8(
            _mm256_blend_epi32(_mm256_permutevar8x32_epi32(end, previous), beforeEnd, 1), end, filled);
        const __m256i previousFirst =
            _mm256_blend_epi32(_mm256_permutevar8x32_epi32(standFirst, previous), beforeFirst, 1);
        const __m256i previousEnd =
            _mm256_blend_epi32(_mm256_permutevar8x32_epi32(standEnd, previous), beforeEnd, 1);
        const __m256i apart = _mm256_or_si256(_mm256_cmpgt_epi32(standFirst, previousEnd),
                                              _mm256_cmpgt_epi32(previousFirst, standEnd));
        const int joined = ~_mm256_movemask_ps(_mm256_castsi256_ps(apart)) &
                           _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(standEnd, standFirst)));
        if ((joined & realLanes) != realLanes) {
            touching = false;
            continue;
        }
        const __m256i counted =
            _mm256_and_si256(filled, _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(real)),
                                                        _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
        low = _mm256_min_epi32(low, _mm256_blendv_epi8(most, first, counted));
        high = _mm256_max_epi32(high, _mm256_blendv_epi8(least, end, counted));
        const __m256i last = _mm256_set1_epi32(static_cast<int>(real) - 1);
        beforeFirst = _mm256_permutevar8x32_epi32(standFirst, last);
        beforeEnd = _mm256_permutevar8x32_epi32(standEnd, last);
    }
    if (chained != nullptr) {
        *chained = touching && b == lanes.size();
        if (*chained) {
            alignas(32) int32_t lows[8], highs[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(lows), low);
            _mm256_store_si256(reinterpret_cast<__m256i*>(highs), high);
            *unionFirst = *std::min_element(lows, lows + 8);
            *unionEnd = *std::max_element(highs, highs + 8);
        }
    }
    return b;
}

bool WideRowSpans()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Row y of every triangle in lanes (see RowSpanBlock), eight at a time on
// processors that can.
void RowSpans(const SDrawSettings& st, const std::vector<STriangle>& triangles,
              const std::vector<SRowLanes>& lanes, int y, SRowSpans& out)
{
    size_t b = 0;  // blocks of four triangles done
#if defined(VURNE_ROW_SPANS_WIDE)
    if (WideRowSpans()) b = RowSpansWide(st, triangles, lanes, y, out) * 2;
#endif
    for (; b < lanes.size() * 2; ++b) RowSpanBlock(st, triangles, lanes[b / 2], b, y, out);
}

// Columns [from, to) of the span of tri that starts at column xs of row y,
// written as PutReplacingPixels writes them: in pieces of kSpan pixels
// from xs, each stepping on in 16.16 fixed point from its planes at its
// first pixel.
inline void PutSpanPart(const SDrawSettings& st, const STriangle& tri, int xs, int y, int from, int to)
{
    uint8_t* row = st.target + static_cast<size_t>(y) * st.targetWidth * 4;
    if (tri.flatColour) {
        const uint32_t word = tri.colour[0] | (tri.colour[1] << 8) | (tri.colour[2] << 16) |
                              (static_cast<uint32_t>(tri.colour[3]) << 24);
        for (int x = from; x < to; ++x) std::memcpy(row + static_cast<size_t>(x) * 4, &word, 4);
        return;
    }
    const __m128i step = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tri.stepC));
    const __m128i step2 = _mm_add_epi32(step, step);
    while (from < to) {
        const int pieceX = xs + ((from - xs) & ~(kSpan - 1));  // from >= xs
        const int pieceEnd = std::min(to, pieceX + kSpan);
        __m128i value;
        {
            const float dx = static_cast<float>(pieceX) + 0.5f - tri.originX;
            const float dy = static_cast<float>(y) + 0.5f - tri.originY;
            const __m128 plane =
                _mm_add_ps(_mm_add_ps(_mm_loadu_ps(tri.channelPlanes[0]),
                                      _mm_mul_ps(_mm_loadu_ps(tri.channelPlanes[1]), _mm_set1_ps(dx))),
                           _mm_mul_ps(_mm_loadu_ps(tri.channelPlanes[2]), _mm_set1_ps(dy)));
            value = _mm_add_epi32(EffectLanes::ToFixed16x4(plane), _mm_set1_epi32(32768));
        }
        // Stepped on to from at once (integer steps: the same as one by one).
        const int skip = from - pieceX;
        value = _mm_add_epi32(value, _mm_setr_epi32(tri.stepC[0] * skip, tri.stepC[1] * skip,
                                                    tri.stepC[2] * skip, tri.stepC[3] * skip));
        __m128i next = _mm_add_epi32(value, step);
        uint8_t* dst = row + static_cast<size_t>(from) * 4;
        const int count = pieceEnd - from;
        int k = 0;
        for (; k + 2 <= count; k += 2) {
            const __m128i lanes = _mm_packs_epi32(_mm_srai_epi32(value, 16), _mm_srai_epi32(next, 16));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + k * 4), _mm_packus_epi16(lanes, lanes));
            value = _mm_add_epi32(value, step2);
            next = _mm_add_epi32(next, step2);
        }
        if (k < count) {
            const __m128i lanes = _mm_packs_epi32(_mm_srai_epi32(value, 16), _mm_setzero_si128());
            const uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
            std::memcpy(dst + k * 4, &word, 4);
        }
        from = pieceEnd;
    }
}

// Per-thread scratch of the row-by-row draws.
struct SRowScratch {
    SRowSpans spans;
    // Per triangle of a row (see LaterSpans): the least first and the
    // greatest end column of the spans of the triangles after it.
    std::vector<int32_t> laterFirst, laterEnd;
    std::vector<uint64_t> written;  // a bit per column of one row, clear between rows
};

// Room for the spans of lanes blocks of eight triangles.
SRowScratch& RowScratch(const SDrawSettings& st, size_t lanes)
{
    thread_local SRowScratch scratch;
    const size_t spans = lanes * 8;
    if (scratch.spans.xs.size() < spans) {
        scratch.spans.xs.resize(spans);
        scratch.spans.xe.resize(spans);
        scratch.laterFirst.resize(spans);
        scratch.laterEnd.resize(spans);
    }
    const size_t words = static_cast<size_t>(st.clipX1 + 63) / 64;
    if (scratch.written.size() < words) scratch.written.assign(words, 0);
    return scratch;
}

// Row y of a draw whose spans replace pixels, its spans [spanFirst[i],
// spanEnd[i]) worked out: the triangles walked last first, each pixel
// written once, by the last span covering it, as that span writes it.
void WalkRowLastFirst(const SDrawSettings& st, const STriangle* tris, size_t count, const int32_t* spanFirst,
                      const int32_t* spanEnd, int y, uint64_t* bits)
{
    int writtenFirst = 0, writtenEnd = 0;
    bool scattered = false;
    for (size_t i = count; i-- > 0;) {
        const int xs = spanFirst[i], xe = spanEnd[i];
        if (xs >= xe) continue;
        const STriangle& tri = tris[i];
        if (!scattered) {
            if (writtenFirst >= writtenEnd) {
                PutSpanPart(st, tri, xs, y, xs, xe);
                writtenFirst = xs;
                writtenEnd = xe;
                continue;
            }
            if (xs <= writtenEnd && xe >= writtenFirst) {
                // Touching or overlapping: the written columns stay one interval.
                if (xs < writtenFirst) PutSpanPart(st, tri, xs, y, xs, writtenFirst);
                if (xe > writtenEnd) PutSpanPart(st, tri, xs, y, writtenEnd, xe);
                writtenFirst = std::min(writtenFirst, xs);
                writtenEnd = std::max(writtenEnd, xe);
                continue;
            }
            MarkWritten(bits, writtenFirst, writtenEnd);
            scattered = true;
        }
        for (int word = xs >> 6; word <= (xe - 1) >> 6; ++word) {
            const int base = word * 64;
            const int lo = std::max(xs, base) - base, hi = std::min(xe, base + 64) - base;
            const uint64_t range =
                (hi == 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1) & ~((uint64_t{1} << lo) - 1);
            uint64_t unwritten = range & ~bits[word];
            bits[word] |= range;
            while (unwritten != 0) {
                const int firstBit = __builtin_ctzll(unwritten);
                const uint64_t rest = ~(unwritten >> firstBit);
                const int length = rest == 0 ? 64 - firstBit : __builtin_ctzll(rest);
                unwritten &= length == 64 ? 0 : ~(((uint64_t{1} << length) - 1) << firstBit);
                PutSpanPart(st, tri, xs, y, base + firstBit, base + firstBit + length);
            }
        }
        writtenFirst = std::min(writtenFirst, xs);
        writtenEnd = std::max(writtenEnd, xe);
    }
    if (scattered) std::fill(bits + (writtenFirst >> 6), bits + ((writtenEnd - 1) >> 6) + 1, 0);
}

using SColourLanes = CRasterizer::SColourLanes;

// The byte PutSpanPart writes for a channel whose plane is just a with no
// step: a + 0 dx + 0 dy is a (dx and dy are finite), in 16.16 with a half
// added, its integer part clamped to 0..255.
uint32_t FixedChannelByte(float a)
{
    const int32_t value = ToFixed16(a) + 32768;
    return static_cast<uint32_t>(std::clamp(value >> 16, 0, 255));
}

// The colour planes of a draw's triangles in lanes, eight a block.
void BuildColourLanes(const std::vector<STriangle>& triangles, std::vector<SColourLanes>& out)
{
    out.assign((triangles.size() + 7) / 8, SColourLanes{});
    for (size_t i = 0; i < triangles.size(); ++i) {
        const STriangle& tri = triangles[i];
        SColourLanes& block = out[i / 8];
        const size_t lane = i % 8;
        block.originX[lane] = tri.originX;
        block.originY[lane] = tri.originY;
        if (tri.flatColour) {
            block.fixedBytes[lane] = tri.colour[0] | (tri.colour[1] << 8) | (tri.colour[2] << 16) |
                                     (static_cast<uint32_t>(tri.colour[3]) << 24);
            continue;
        }
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 3; ++k) block.planes[k][c][lane] = tri.channelPlanes[k][c];
            block.step[c][lane] = tri.stepC[c];
            const bool fixed =
                tri.channelPlanes[1][c] == 0.0f && tri.channelPlanes[2][c] == 0.0f && tri.stepC[c] == 0;
            if (fixed) {
                block.fixedBytes[lane] |= FixedChannelByte(tri.channelPlanes[0][c]) << (8 * c);
            } else {
                block.changing[lane] |= uint32_t{0xFF} << (8 * c);
                block.changingChannels |= 1 << c;
            }
        }
    }
}

#if defined(VURNE_ROW_SPANS_WIDE)

// Lane i of v takes lane i + shift; the last shift lanes take fill's.
template <int shift>
__attribute__((target("avx2"))) inline __m256i TakeFromAbove(__m256i v, __m256i fill)
{
    const __m256i index = _mm256_min_epi32(
        _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(shift)),
        _mm256_set1_epi32(7));
    constexpr int kFilled = (0xFF << (8 - shift)) & 0xFF;
    return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, index), fill, kFilled);
}

// The bytes of channel c that PutSpanPart writes at columns first + skip
// and first + skip + 1, added to word0 and word1 (see WordsOfSpans).
template <int c>
__attribute__((target("avx2"))) inline void AddChannel(const SColourLanes& l, __m256 dx, __m256 dy,
                                                       __m256i skip, __m256i& word0, __m256i& word1)
{
    const __m256 plane = _mm256_add_ps(
        _mm256_add_ps(_mm256_load_ps(l.planes[0][c]), _mm256_mul_ps(_mm256_load_ps(l.planes[1][c]), dx)),
        _mm256_mul_ps(_mm256_load_ps(l.planes[2][c]), dy));
    const __m256i step = _mm256_load_si256(reinterpret_cast<const __m256i*>(l.step[c]));
    // Stepped on to first + skip at once: integer steps, the same as one by one.
    const __m256i value =
        _mm256_add_epi32(_mm256_add_epi32(EffectLanes::ToFixed16x8(plane), _mm256_set1_epi32(32768)),
                         _mm256_mullo_epi32(step, skip));
    const __m256i next = _mm256_add_epi32(value, step);
    // PutSpanPart's packs and packus: the integer part clamped to 0..255.
    const __m256i zero = _mm256_setzero_si256(), most = _mm256_set1_epi32(255);
    const __m256i byte0 = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(value, 16), zero), most);
    const __m256i byte1 = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(next, 16), zero), most);
    word0 = _mm256_or_si256(word0, _mm256_slli_epi32(byte0, 8 * c));
    word1 = _mm256_or_si256(word1, _mm256_slli_epi32(byte1, 8 * c));
}

// The words PutSpanPart writes at columns first + skip and first + skip + 1
// of the spans of the eight triangles of block l that start at columns
// first of row y, skip + 1 within the span's first kSpan columns.
__attribute__((target("avx2"))) inline void WordsOfSpans(const SColourLanes& l, __m256i first, __m256i skip,
                                                         int y, __m256i& word0, __m256i& word1)
{
    const __m256 dx = _mm256_sub_ps(_mm256_add_ps(_mm256_cvtepi32_ps(first), _mm256_set1_ps(0.5f)),
                                    _mm256_load_ps(l.originX));
    const __m256 dy = _mm256_sub_ps(_mm256_set1_ps(static_cast<float>(y) + 0.5f), _mm256_load_ps(l.originY));
    __m256i changing0 = _mm256_setzero_si256(), changing1 = _mm256_setzero_si256();
    if (l.changingChannels & 1) AddChannel<0>(l, dx, dy, skip, changing0, changing1);
    if (l.changingChannels & 2) AddChannel<1>(l, dx, dy, skip, changing0, changing1);
    if (l.changingChannels & 4) AddChannel<2>(l, dx, dy, skip, changing0, changing1);
    if (l.changingChannels & 8) AddChannel<3>(l, dx, dy, skip, changing0, changing1);
    const __m256i fixed = _mm256_load_si256(reinterpret_cast<const __m256i*>(l.fixedBytes));
    const __m256i changing = _mm256_load_si256(reinterpret_cast<const __m256i*>(l.changing));
    word0 = _mm256_or_si256(fixed, _mm256_and_si256(changing0, changing));
    word1 = _mm256_or_si256(fixed, _mm256_and_si256(changing1, changing));
}

// Lane i of least and greatest: the least first and the greatest end of
// the non-empty spans of lanes i to 7 of first and end, and of carryFirst
// and carryEnd (those after the block).
__attribute__((target("avx2"))) inline void SpansFrom(__m256i first, __m256i end, __m256i filled,
                                                      __m256i carryFirst, __m256i carryEnd, __m256i& least,
                                                      __m256i& greatest)
{
    const __m256i none = _mm256_set1_epi32(INT32_MAX), noneEnd = _mm256_set1_epi32(INT32_MIN);
    least = _mm256_blendv_epi8(none, first, filled);
    greatest = _mm256_blendv_epi8(noneEnd, end, filled);
    least = _mm256_min_epi32(least, TakeFromAbove<1>(least, none));
    greatest = _mm256_max_epi32(greatest, TakeFromAbove<1>(greatest, noneEnd));
    least = _mm256_min_epi32(least, TakeFromAbove<2>(least, none));
    greatest = _mm256_max_epi32(greatest, TakeFromAbove<2>(greatest, noneEnd));
    least = _mm256_min_epi32(_mm256_min_epi32(least, TakeFromAbove<4>(least, none)), carryFirst);
    greatest = _mm256_max_epi32(_mm256_max_epi32(greatest, TakeFromAbove<4>(greatest, noneEnd)), carryEnd);
}

// The pixels of the eight triangles of block b whose spans [first, end)
// row y are given with, for each, the least first and greatest end of the
// non-empty spans after it, which together cover that one interval: a
// triangle owns the columns of its span left and right of it. Most
// triangles of a thick line's row own one or two columns on one side:
// those are coloured at once and written as two words without a branch.
// A triangle owning one column writes the column next to it too, on the
// side of the interval, whose owner comes later and writes it again: the
// blocks are drawn first to last, the lanes of a block in order.
__attribute__((target("avx2"), always_inline)) inline void DrawOwnedBlock(
    const SDrawSettings& st, const STriangle* tris, const SColourLanes& colours, size_t b, __m256i first,
    __m256i end, __m256i afterFirst, __m256i afterEnd, int y)
{
    uint32_t* const row = reinterpret_cast<uint32_t*>(st.target) + static_cast<size_t>(y) * st.targetWidth;
    const __m256i noneEnd = _mm256_set1_epi32(INT32_MIN), zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi32(1), two = _mm256_set1_epi32(2);
    // Owned: [first, min(end, after first)) and [max(first, after end), end).
    const __m256i leftEnd = _mm256_min_epi32(end, afterFirst);
    const __m256i leftCount = _mm256_sub_epi32(leftEnd, first);
    const __m256i rightFirst = _mm256_max_epi32(first, afterEnd);
    const __m256i rightCount = _mm256_sub_epi32(end, rightFirst);
    const __m256i hasLeft = _mm256_cmpgt_epi32(leftCount, zero);
    const __m256i last = _mm256_cmpeq_epi32(afterEnd, noneEnd);  // no span after it
    const __m256i hasRight = _mm256_andnot_si256(last, _mm256_cmpgt_epi32(rightCount, zero));
    const __m256i owns = _mm256_or_si256(hasLeft, hasRight);
    // The one part of a lane that has one.
    const __m256i start = _mm256_blendv_epi8(first, rightFirst, hasRight);
    const __m256i count = _mm256_blendv_epi8(leftCount, rightCount, hasRight);
    const __m256i skip = _mm256_sub_epi32(start, first);
    const __m256i other = _mm256_and_si256(
        owns, _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(hasLeft, hasRight), last),
                              _mm256_or_si256(_mm256_cmpgt_epi32(count, two),
                                              _mm256_cmpgt_epi32(skip, _mm256_set1_epi32(kSpan - 2)))));
    const int otherLanes = _mm256_movemask_ps(_mm256_castsi256_ps(other));
    const __m256i few = _mm256_andnot_si256(other, owns);
    if (!_mm256_testz_si256(few, few)) {
        __m256i word0, word1;
        WordsOfSpans(colours, first, skip, y, word0, word1);
        // A left part of one column ends where the interval after it
        // begins, a right part begins where it ends (the spans chain): the
        // column written besides is inside it.
        const __m256i rightSingle = _mm256_andnot_si256(_mm256_cmpgt_epi32(count, one), hasRight);
        const __m256i from = _mm256_add_epi32(start, rightSingle);  // all ones: minus one
        const __m256i second = _mm256_blendv_epi8(word1, word0, rightSingle);
        const __m256i low = _mm256_unpacklo_epi32(word0, second), high = _mm256_unpackhi_epi32(word0, second);
        alignas(32) uint64_t pairs[8];
        alignas(32) int32_t columns[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(pairs), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_store_si256(reinterpret_cast<__m256i*>(pairs + 4), _mm256_permute2x128_si256(low, high, 0x31));
        _mm256_store_si256(reinterpret_cast<__m256i*>(columns), from);
        for (int lanes = _mm256_movemask_ps(_mm256_castsi256_ps(few)); lanes != 0; lanes &= lanes - 1) {
            const int lane = __builtin_ctz(static_cast<unsigned>(lanes));
            std::memcpy(row + columns[lane], &pairs[lane], 8);
        }
    }
    if (otherLanes != 0) {
        alignas(32) int32_t firsts[8], ends[8], leftEnds[8], rightFirsts[8], rights[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(firsts), first);
        _mm256_store_si256(reinterpret_cast<__m256i*>(ends), end);
        _mm256_store_si256(reinterpret_cast<__m256i*>(leftEnds), leftEnd);
        _mm256_store_si256(reinterpret_cast<__m256i*>(rightFirsts), rightFirst);
        _mm256_store_si256(reinterpret_cast<__m256i*>(rights), hasRight);
        for (int lanes = otherLanes; lanes != 0; lanes &= lanes - 1) {
            const int lane = __builtin_ctz(static_cast<unsigned>(lanes));
            const STriangle& tri = tris[b * 8 + static_cast<size_t>(lane)];
            const int xs = firsts[lane];
            if (leftEnds[lane] > xs) PutSpanPart(st, tri, xs, y, xs, leftEnds[lane]);
            if (rights[lane] != 0) PutSpanPart(st, tri, xs, y, rightFirsts[lane], ends[lane]);
        }
    }
}

// The pixels of row y that each triangle owns (see DrawOwnedBlock), given
// its span and the interval the spans after it cover.
__attribute__((target("avx2"), noinline)) void DrawOwnedParts(const SDrawSettings& st, const STriangle* tris,
                                                              const SColourLanes* colours, size_t blocks,
                                                              const int32_t* spanFirst,
                                                              const int32_t* spanEnd,
                                                              const int32_t* laterFirst,
                                                              const int32_t* laterEnd, int y)
{
    for (size_t b = 0; b < blocks; ++b) {
        const size_t at = b * 8;
        DrawOwnedBlock(st, tris, colours[b], b,
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(spanFirst + at)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(spanEnd + at)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(laterFirst + at)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(laterEnd + at)), y);
    }
}

// For each triangle of a row, the least first and the greatest end column
// of the non-empty spans after it (INT32_MAX and INT32_MIN: none), eight
// triangles a step from the last. False when some non-empty span neither
// overlaps nor touches those after it: then the spans after a triangle do
// not always cover one interval.
__attribute__((target("avx2"))) bool LaterSpans(const int32_t* spanFirst, const int32_t* spanEnd,
                                                size_t blocks, int32_t* laterFirst, int32_t* laterEnd)
{
    const __m256i none = _mm256_set1_epi32(INT32_MAX);
    __m256i carryFirst = none, carryEnd = _mm256_set1_epi32(INT32_MIN), apart = _mm256_setzero_si256();
    for (size_t b = blocks; b-- > 0;) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(spanFirst + b * 8));
        const __m256i end = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(spanEnd + b * 8));
        const __m256i filled = _mm256_cmpgt_epi32(end, first);
        __m256i least, greatest;
        SpansFrom(first, end, filled, carryFirst, carryEnd, least, greatest);
        const __m256i afterFirst = TakeFromAbove<1>(least, carryFirst);
        const __m256i afterEnd = TakeFromAbove<1>(greatest, carryEnd);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(laterFirst + b * 8), afterFirst);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(laterEnd + b * 8), afterEnd);
        const __m256i separate =
            _mm256_or_si256(_mm256_cmpgt_epi32(first, afterEnd), _mm256_cmpgt_epi32(afterFirst, end));
        const __m256i followed = _mm256_cmpgt_epi32(none, afterFirst);
        apart = _mm256_or_si256(apart, _mm256_and_si256(_mm256_and_si256(filled, followed), separate));
        carryFirst = _mm256_permutevar8x32_epi32(least, _mm256_setzero_si256());
        carryEnd = _mm256_permutevar8x32_epi32(greatest, _mm256_setzero_si256());
    }
    return _mm256_testz_si256(apart, apart) != 0;
}

// DrawReplacingRows with the owners of each row's columns worked out eight
// triangles at a time: when the non-empty spans after each triangle cover
// one interval (LaterSpans), a triangle owns the columns of its span
// outside it (DrawOwnedBlock); a row whose spans do not chain so is walked
// last first.
__attribute__((target("avx2"))) void DrawReplacingRowsWide(const SDrawSettings& st,
                                                           const std::vector<STriangle>& triangles,
                                                           const std::vector<SRowLanes>& lanes,
                                                           const std::vector<SColourLanes>& colours,
                                                           int bandY0, int bandY1)
{
    const size_t blocks = lanes.size();  // and colours.size()
    SRowScratch& scratch = RowScratch(st, blocks);
    // Raw pointers: the target's bytes written below may alias anything.
    const int32_t* const spanFirst = scratch.spans.xs.data();
    const int32_t* const spanEnd = scratch.spans.xe.data();
    int32_t* const laterFirst = scratch.laterFirst.data();
    int32_t* const laterEnd = scratch.laterEnd.data();
    const STriangle* const tris = triangles.data();
    const SColourLanes* const colourBlocks = colours.data();
    for (int y = bandY0; y < bandY1; ++y) {
        RowSpans(st, triangles, lanes, y, scratch.spans);
        if (!LaterSpans(spanFirst, spanEnd, blocks, laterFirst, laterEnd)) {
            WalkRowLastFirst(st, tris, triangles.size(), spanFirst, spanEnd, y, scratch.written.data());
            continue;
        }
        DrawOwnedParts(st, tris, colourBlocks, blocks, spanFirst, spanEnd, laterFirst, laterEnd, y);
    }
}
#endif

// DrawReplacingBand row by row: each row of every triangle worked out at
// once (RowSpans), then each pixel written once, by the last span covering
// it, as that span writes it.
void DrawReplacingRows(const SDrawSettings& st, const std::vector<STriangle>& triangles,
                       const std::vector<SRowLanes>& lanes, const std::vector<SColourLanes>& colours,
                       int bandY0, int bandY1)
{
#if defined(VURNE_ROW_SPANS_WIDE)
    if (WideRowSpans() && !colours.empty()) {
        DrawReplacingRowsWide(st, triangles, lanes, colours, bandY0, bandY1);
        return;
    }
#endif
    SRowScratch& scratch = RowScratch(st, lanes.size());
    for (int y = bandY0; y < bandY1; ++y) {
        RowSpans(st, triangles, lanes, y, scratch.spans);
        WalkRowLastFirst(st, triangles.data(), triangles.size(), scratch.spans.xs.data(),
                         scratch.spans.xe.data(), y, scratch.written.data());
    }
}

// FillOneWordBand row by row: each row of every triangle worked out at once
// (RowSpans), then the spans that overlap or touch filled together, once.
// Every span writes the same word, so a pixel ends as that word when any
// span covers it, as there.
void FillOneWordRows(const SDrawSettings& st, const std::vector<STriangle>& triangles,
                     const std::vector<SRowLanes>& lanes, uint32_t word, int bandY0, int bandY1)
{
    SRowScratch& scratch = RowScratch(st, lanes.size());
    // Raw pointers: the target's bytes written below may alias anything.
    const int32_t* const spanFirst = scratch.spans.xs.data();
    const int32_t* const spanEnd = scratch.spans.xe.data();
    const size_t count = triangles.size();
    uint8_t* const target = st.target;
    const size_t rowWords = static_cast<size_t>(st.targetWidth);
    auto fill = [&](int y, int from, int to) {
        uint8_t* row = target + static_cast<size_t>(y) * rowWords * 4;
        for (int x = from; x < to; ++x) std::memcpy(row + static_cast<size_t>(x) * 4, &word, 4);
    };
    for (int y = bandY0; y < bandY1; ++y) {
        int first = 0, end = 0;
#if defined(VURNE_ROW_SPANS_WIDE)
        if (WideRowSpans()) {
            bool chained = false;
            RowSpansWide(st, triangles, lanes, y, scratch.spans, &chained, &first, &end);
            if (chained) {
                fill(y, first, end);
                continue;
            }
            first = end = 0;
        } else
#endif
            RowSpans(st, triangles, lanes, y, scratch.spans);
        for (size_t i = 0; i < count; ++i) {
            const int xs = spanFirst[i], xe = spanEnd[i];
            if (xs >= xe) continue;
            if (xs <= end && xe >= first) {
                first = std::min(first, xs);
                end = std::max(end, xe);
                continue;
            }
            fill(y, first, end);
            first = xs;
            end = xe;
        }
        fill(y, first, end);
    }
}
#endif

// Rows [y0, y1) of the target set to one RGBA word.
void FillRows(const SDrawSettings& st, uint32_t word, int y0, int y1)
{
    const size_t rowBytes = static_cast<size_t>(st.targetWidth) * 4;
    uint8_t* first = st.target + static_cast<size_t>(y0) * rowBytes;
    const size_t bytes = rowBytes * static_cast<size_t>(y1 - y0);
    uint8_t pattern[4];
    std::memcpy(pattern, &word, 4);
    if (pattern[0] == pattern[1] && pattern[1] == pattern[2] && pattern[2] == pattern[3]) {
        std::memset(first, pattern[0], bytes);
        return;
    }
    for (size_t i = 0; i < bytes; i += 4) std::memcpy(first + i, pattern, 4);
}

// Rows [y0, y1) of a queued copy: the target's first columns copied into
// the same rows of the destination.
void CopyRowsTo(const SDrawSettings& st, uint8_t* to, int toWidth, int columns, int y0, int y1)
{
    for (int y = y0; y < y1; ++y) {
        std::memcpy(to + static_cast<size_t>(y) * toWidth * 4,
                    st.target + static_cast<size_t>(y) * st.targetWidth * 4,
                    static_cast<size_t>(columns) * 4);
    }
}

// True when one of the draw's textures has these pixels.
bool ReadsPixels(const SDrawSettings& st, const uint8_t* pixels)
{
    for (const STextureView* view :
         {&st.texture, &st.rule, &st.dither, &st.displacement, &st.shadeMask, &st.pageBack}) {
        if (view->pixels == pixels) return true;
    }
    return false;
}

// True when a draw reads the texture with these pixels, of which a copy
// writes rows [0, copiedRows), only at rows of the band of the target row it
// draws (or at rows the copy leaves alone): it is then drawn band by band
// after the copy. So it is when the texture is the picture drawn, nothing
// moves its sample points, and every affine triangle's texel row is the same
// all along each target row (no change of t across a row: the coordinate
// stage's t at the row's start is its t everywhere), one row read by point
// sampling, two by bilinear.
bool ReadsOwnBandRows(const SDrawSettings& st, const std::vector<STriangle>& triangles, const uint8_t* pixels,
                      int copiedRows)
{
    for (const STextureView* view : {&st.rule, &st.dither, &st.displacement, &st.shadeMask, &st.pageBack}) {
        if (view->pixels == pixels) return false;
    }
    if (st.texture.pixels != pixels) return true;
    const SWarpEffects neutralWarp;
    if (std::memcmp(&st.warp, &neutralWarp, sizeof(SWarpEffects)) != 0) return false;
    const int height = st.texture.height;
    auto sameBand = [&](int row, int y) {
        return row >= copiedRows || row / CRasterizer::kBandRows == y / CRasterizer::kBandRows;
    };
    for (const STriangle& tri : triangles) {
        if (tri.perspective || tri.stepT != 0 || tri.t.bx != 0.0f) return false;
        const int y0 = std::max(tri.rowBegin, st.clipY0), y1 = std::min(tri.rowEnd, st.clipY1);
        for (int y = y0; y < y1; ++y) {
            // With no change across the row, the start of any span of it.
            const int32_t t = ToFixed16(PlaneAt(tri.t, 0.0f, static_cast<float>(y) + 0.5f - tri.originY));
            if (st.linearFilter) {
                const int first = (t - 32768) >> 16;
                if (!sameBand(TexelAddress(first, height, st.wrap), y) ||
                    !sameBand(TexelAddress(first + 1, height, st.wrap), y))
                    return false;
            } else if (!sameBand(TexelAddress(t >> 16, height, st.wrap), y)) {
                return false;
            }
        }
    }
    return true;
}

// Columns [begin, end) that a draw's rows may reach: the triangles' extent
// with a pixel to spare each side (an edge's x may round past its ends),
// within the clip.
void DrawnColumns(const SDrawSettings& st, const std::vector<STriangle>& triangles, int& begin, int& end)
{
    float xMin = triangles.front().x[0], xMax = xMin;
    for (const STriangle& tri : triangles) {
        xMin = std::min({xMin, tri.x[0], tri.x[1], tri.x[2]});
        xMax = std::max({xMax, tri.x[0], tri.x[1], tri.x[2]});
    }
    begin = std::max(CeilToInt(xMin - 0.5f) - 1, st.clipX0);
    end = std::min(CeilToInt(xMax - 0.5f) + 1, st.clipX1);
}

// True when the draw's settings leave every pixel it covers alpha 255
// whatever the target held, or replace it outright: no mask, transition or
// dither, no effect, and either the opaque blend or an alpha blend of opaque
// corners and an opaque texture.
bool WritesOpaquePixels(const SDrawSettings& st)
{
    if (st.maskCoverage != nullptr || !st.rule.empty() || !st.dither.empty()) return false;
    if (!st.displacement.empty() || !st.shadeMask.empty() || !st.pageBack.empty()) return false;
    const SColourEffects neutralColour;
    const SWarpEffects neutralWarp;
    if (std::memcmp(&st.colour, &neutralColour, sizeof(SColourEffects)) != 0 ||
        std::memcmp(&st.warp, &neutralWarp, sizeof(SWarpEffects)) != 0)
        return false;
    if (st.blendMode == kBlendOpaque) return true;
    if (st.blendMode != kBlendAlpha || st.missingTexture) return false;
    if (!st.texture.empty() && !st.textureOpaque) return false;
    for (const SQuad& quad : st.quads) {
        for (const SVertex& v : quad.v) {
            if (v.a != 255.0f) return false;
        }
    }
    return true;
}

// The pixels [x0, x1) x [y0, y1) (in cover) that a draw of one quad sets
// whatever they held: its two triangles the two halves of an upright
// rectangle, split along a diagonal. A pixel is drawn when its centre lies
// inside, left and top edges included; the upright edges' x is exact, so
// the rows run from ceil(X0 - 0.5) to ceil(X1 - 0.5), as the spans do.
bool OpaqueCover(const SDrawSettings& st, const std::vector<STriangle>& triangles, int cover[4])
{
    if (st.quads.size() != 1 || triangles.size() != 2 || !WritesOpaquePixels(st)) return false;
    const float x0 = std::min(triangles[0].x[0], triangles[1].x[0]);
    const float y0 = std::min(triangles[0].y[0], triangles[1].y[0]);
    float x1 = x0, y1 = y0;
    for (const STriangle& tri : triangles) {
        for (int i = 0; i < 3; ++i) {
            x1 = std::max(x1, tri.x[i]);
            y1 = std::max(y1, tri.y[i]);
        }
    }
    // Corner k of the rectangle: bit 0 right, bit 1 bottom.
    auto cornerOf = [&](float x, float y) {
        if ((x != x0 && x != x1) || (y != y0 && y != y1)) return -1;
        return (x == x1 ? 1 : 0) | (y == y1 ? 2 : 0);
    };
    int corners[2] = {0, 0};  // bit per corner, each triangle
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 3; ++i) {
            const int corner = cornerOf(triangles[t].x[i], triangles[t].y[i]);
            if (corner < 0) return false;
            corners[t] |= 1 << corner;
        }
    }
    // Two halves: each holds three corners, and the corner only one holds
    // is opposite the corner only the other holds.
    const int onlyFirst = corners[0] & ~corners[1], onlySecond = corners[1] & ~corners[0];
    const bool halves = (onlyFirst == 1 && onlySecond == 8) || (onlyFirst == 8 && onlySecond == 1) ||
                        (onlyFirst == 2 && onlySecond == 4) || (onlyFirst == 4 && onlySecond == 2);
    if (!halves || !(x0 < x1) || !(y0 < y1)) return false;
    cover[0] = std::max(CeilToInt(x0 - 0.5f), st.clipX0);
    cover[1] = std::max(CeilToInt(y0 - 0.5f), st.clipY0);
    cover[2] = std::min(CeilToInt(x1 - 0.5f), st.clipX1);
    cover[3] = std::min(CeilToInt(y1 - 0.5f), st.clipY1);
    return cover[0] < cover[2] && cover[1] < cover[3];
}

bool g_skipCoveredDraws = true;
int64_t g_coveredDrawsSkipped = 0;
bool g_queueCopies = true;
int64_t g_copiesQueued = 0;
bool g_sealQueues = true;
int64_t g_partsJoined = 0;
bool g_startEarly = true;
int64_t g_stepsAppended = 0;
bool g_queueText = true;

}  // namespace

void CRasterizer::setCoveredDrawsSkipped(bool skipped)
{
    g_skipCoveredDraws = skipped;
}

int64_t CRasterizer::coveredDrawsSkipped()
{
    return g_coveredDrawsSkipped;
}

void CRasterizer::setCopiesQueued(bool queued)
{
    g_queueCopies = queued;
}

int64_t CRasterizer::copiesQueued()
{
    return g_copiesQueued;
}

void CRasterizer::setTextQueued(bool queued)
{
    g_queueText = queued;
}

void CRasterizer::setQueuesSealed(bool sealed)
{
    g_sealQueues = sealed;
}

void CRasterizer::setQueuesStartedEarly(bool early)
{
    g_startEarly = early;
}

int64_t CRasterizer::partsJoined()
{
    return g_partsJoined;
}

int64_t CRasterizer::stepsAppended()
{
    return g_stepsAppended;
}

// True when every pixel draw writes lies in cover's rectangle: at once
// when its bounds do; for bounds a pixel wider (see DrawnColumns), row by
// row from its spans, for draws small enough that this costs little.
bool CRasterizer::holds(const SPendingDraw& cover, const SPendingDraw& draw)
{
    if (cover.coverY0 > draw.rowBegin || cover.coverY1 < draw.rowEnd) return false;
    if (cover.coverX0 <= draw.columnBegin && cover.coverX1 >= draw.columnEnd) return true;
    if (cover.coverX0 > draw.columnBegin + 1 || cover.coverX1 < draw.columnEnd - 1 || !draw.pipeline)
        return false;
    constexpr size_t kMostRows = 4096;
    if (draw.triangles.size() * static_cast<size_t>(draw.rowEnd - draw.rowBegin) > kMostRows) return false;
    const SDrawSettings& st = *draw.settings;
    for (const STriangle& tri : draw.triangles) {
        const int y0 = std::max(tri.rowBegin, draw.rowBegin), y1 = std::min(tri.rowEnd, draw.rowEnd);
        for (int y = y0; y < y1; ++y) {
            int32_t first, end;
            RowColumns(tri, y, first, end);
            const int xs = std::max(first, st.clipX0), xe = std::min(end, st.clipX1);
            if (xs < xe && (xs < cover.coverX0 || xe > cover.coverX1)) return false;
        }
    }
    return true;
}

std::vector<char> CRasterizer::coveredDraws(const std::vector<SPendingDraw>& draws)
{
    std::vector<char> covered(draws.size(), 0);
    if (!g_skipCoveredDraws) return covered;
    std::vector<size_t> covers;
    for (size_t i = 0; i < draws.size(); ++i) {
        if (draws[i].coverX0 < draws[i].coverX1) covers.push_back(i);
    }
    // A copy reads what the draws before it made: a draw after it covers
    // none of them, and the copy itself is never left out.
    std::vector<size_t> nextCopy(draws.size() + 1, draws.size());
    for (size_t i = draws.size(); i-- > 0;) nextCopy[i] = draws[i].copyTo ? i : nextCopy[i + 1];
    for (size_t i = 0; i < draws.size(); ++i) {
        if (draws[i].copyTo) continue;
        for (size_t j : covers) {
            if (j <= i || j > nextCopy[i] || !holds(draws[j], draws[i])) continue;
            covered[i] = 1;
            ++g_coveredDrawsSkipped;
            break;
        }
    }
    return covered;
}

namespace {

// The triangles of quads [first, end) of a draw, appended to out.
void AppendTriangles(const SDrawSettings& st, size_t first, size_t end, float offsetX, float offsetY,
                     float scale, std::vector<STriangle>& out)
{
    const float width = static_cast<float>(st.targetWidth);
    const float height = static_cast<float>(st.targetHeight);
    static const int kCorners[2][3] = {{0, 1, 2}, {1, 3, 2}};
    for (size_t index = first; index < end; ++index) {
        const SQuad& quad = st.quads[index];
        if (!std::all_of(quad.v, quad.v + 4, Finite)) continue;
        for (const auto& corners : kCorners) {
            SVertex poly[kMaxClipVertices];
            for (int i = 0; i < 3; ++i) poly[i] = quad.v[corners[i]];
            int count = 3;
            if (!(Inside(poly[0]) && Inside(poly[1]) && Inside(poly[2]))) count = ClipPolygon(poly, count);
            if (count < 3) continue;
            SScreenVertex screen[kMaxClipVertices];
            for (int i = 0; i < count; ++i) {
                const SVertex& c = poly[i];
                const float q = 1.0f / c.w;
                SScreenVertex& s = screen[i];
                s.x = (c.x * q * 0.5f + 0.5f) * width * scale + offsetX;
                s.y = (0.5f - c.y * q * 0.5f) * height * scale + offsetY;
                s.q = q;
                s.attr[0] = c.s;
                s.attr[1] = c.t;
                s.attr[2] = c.r;
                s.attr[3] = c.g;
                s.attr[4] = c.b;
                s.attr[5] = c.a;
            }
            for (int i = 1; i + 1 < count; ++i) {
                SScreenVertex fan[3] = {screen[0], screen[i], screen[i + 1]};
                SetUpTriangle(fan, out);
            }
        }
    }
}

}  // namespace

void CRasterizer::buildTriangles(const SDrawSettings& st, float offsetX, float offsetY, float scale,
                                 std::vector<STriangle>& out)
{
    out.clear();
    AppendTriangles(st, 0, st.quads.size(), offsetX, offsetY, scale, out);
}

// A draw of many quads (particles, lines of text) is set up by the render
// threads, a run of quads each, and the runs joined in quad order: the
// triangles are the ones buildTriangles makes, in the same order.
void CRasterizer::setUpTriangles(const SDrawSettings& st, float offsetX, float offsetY, float scale,
                                 std::vector<STriangle>& out)
{
    constexpr size_t kQuadsPerRun = 64;
    const size_t quads = st.quads.size();
    // While the workers draw the queues started, the main thread sets up alone.
    if (m_pool == nullptr || m_pool->threadCount() <= 1 || quads < 2 * kQuadsPerRun || m_pool->started()) {
        buildTriangles(st, offsetX, offsetY, scale, out);
        return;
    }
    const int runs = static_cast<int>((quads + kQuadsPerRun - 1) / kQuadsPerRun);
    if (m_triangleRuns.size() < static_cast<size_t>(runs)) m_triangleRuns.resize(static_cast<size_t>(runs));
    m_pool->run(runs, [&](int run) {
        std::vector<STriangle>& part = m_triangleRuns[static_cast<size_t>(run)];
        part.clear();
        const size_t first = static_cast<size_t>(run) * kQuadsPerRun;
        AppendTriangles(st, first, std::min(quads, first + kQuadsPerRun), offsetX, offsetY, scale, part);
    });
    out.clear();
    for (int run = 0; run < runs; ++run) {
        const std::vector<STriangle>& part = m_triangleRuns[static_cast<size_t>(run)];
        out.insert(out.end(), part.begin(), part.end());
    }
}

namespace {

// Rasterizers with queued draws; touched on the main thread only.
std::vector<CRasterizer*>& PendingRasterizers()
{
    static std::vector<CRasterizer*> list;
    return list;
}

}  // namespace

void CRasterizer::setMergedRowsEnabled(bool enabled)
{
    FlushAllPendingDraws();  // the threads read it as they draw
    g_mergedRows = enabled;
}

void FlushAllPendingDraws()
{
    // Flushing removes the rasterizer from the list.
    while (!PendingRasterizers().empty()) PendingRasterizers().back()->flush();
}

CRasterizer::~CRasterizer()
{
    flush();
}

void CRasterizer::submit(CTexture& target, std::unique_ptr<SDrawSettings> settings,
                         std::vector<uint8_t> sourceCopy, float offsetX, float offsetY, float scale)
{
    const SDrawSettings& st = *settings;
    if (st.target == nullptr || st.clipX0 >= st.clipX1 || st.clipY0 >= st.clipY1) return;
    SPendingDraw draw;
    draw.offsetX = offsetX;
    draw.offsetY = offsetY;
    draw.scale = scale;
    if (!m_spareTriangles.empty()) {
        draw.triangles.swap(m_spareTriangles.back());
        m_spareTriangles.pop_back();
    }
    setUpTriangles(st, offsetX, offsetY, scale, draw.triangles);
    if (draw.triangles.empty()) {
        m_spareTriangles.push_back(std::move(draw.triangles));
        return;
    }
    draw.rowBegin = st.clipY1;
    draw.rowEnd = st.clipY0;
    for (const STriangle& tri : draw.triangles) {
        draw.rowBegin = std::min(draw.rowBegin, tri.rowBegin);
        draw.rowEnd = std::max(draw.rowEnd, tri.rowEnd);
        const float xMin = std::min({tri.x[0], tri.x[1], tri.x[2]});
        const float xMax = std::max({tri.x[0], tri.x[1], tri.x[2]});
        m_pendingArea += static_cast<double>(xMax - xMin) * (tri.y[2] - tri.y[0]) * 0.5;
    }
    draw.rowBegin = std::max(draw.rowBegin, st.clipY0);
    draw.rowEnd = std::min(draw.rowEnd, st.clipY1);
    if (draw.rowBegin >= draw.rowEnd) return;
    DrawnColumns(st, draw.triangles, draw.columnBegin, draw.columnEnd);
    int cover[4] = {0, 0, 0, 0};
    if (OpaqueCover(st, draw.triangles, cover)) {
        draw.coverX0 = cover[0];
        draw.coverY0 = cover[1];
        draw.coverX1 = cover[2];
        draw.coverY1 = cover[3];
    }
    draw.pipeline = std::make_unique<CSpanPipeline>(st);
    draw.replacesPixels = g_mergedRows && ReplacesPixels(st, draw.triangles, *draw.pipeline);
    draw.oneWord = draw.replacesPixels && OneReplacingWord(draw.triangles, draw.word);
#if defined(__SSE2__)
    if (draw.replacesPixels && draw.triangles.size() <= kMostRowLaneTriangles) {
        if (!m_spareRowLanes.empty()) {
            draw.rowLanes.swap(m_spareRowLanes.back());
            m_spareRowLanes.pop_back();
        }
        BuildRowLanes(draw.triangles, draw.rowLanes);
        if (!draw.oneWord) {
            if (!m_spareColourLanes.empty()) {
                draw.colourLanes.swap(m_spareColourLanes.back());
                m_spareColourLanes.pop_back();
            }
            BuildColourLanes(draw.triangles, draw.colourLanes);
        }
    }
#endif
    draw.settings = std::move(settings);
    draw.sourceCopy = std::move(sourceCopy);
    enqueue(target, std::move(draw));
}

void CRasterizer::submitFill(CTexture& target, uint32_t word)
{
    const int width = target.width(), height = target.height();
    if (width <= 0 || height <= 0) return;
    SPendingDraw draw;
    draw.settings = std::make_unique<SDrawSettings>();
    draw.settings->target = target.queuedTargetPixels();
    draw.settings->targetWidth = width;
    draw.settings->targetHeight = height;
    draw.fillWord = word;
    draw.rowBegin = 0;
    draw.rowEnd = height;
    draw.columnEnd = width;
    draw.coverX1 = width;
    draw.coverY1 = height;
    m_pendingArea += static_cast<double>(width) * height;
    enqueue(target, std::move(draw));
}

void CRasterizer::submitText(CTexture& target, int x, int y, const uint8_t rgba[4], const char* text)
{
    const int width = target.width(), height = target.height();
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + BuiltinTextHeight(text), height);
    if (width <= 0 || top >= bottom || *text == 0) return;
    if (!g_queueText) {
        FlushAllPendingDraws();
        DrawBuiltinTextRows(target.pixels(), width, height, x, y, rgba, text, 0, height);
        return;
    }
    SPendingDraw draw;
    draw.settings = std::make_unique<SDrawSettings>();
    draw.settings->target = target.queuedTargetPixels();
    draw.settings->targetWidth = width;
    draw.settings->targetHeight = height;
    draw.text = text;
    draw.textX = x;
    draw.textY = y;
    std::copy(rgba, rgba + 4, draw.textColour);
    draw.rowBegin = static_cast<int>(top);
    draw.rowEnd = static_cast<int>(bottom);
    draw.columnEnd = width;
    m_pendingArea += static_cast<double>(width) * static_cast<double>(bottom - top);
    enqueue(target, std::move(draw));
}

bool CRasterizer::submitCopy(CTexture& source, CTexture& destination)
{
    if (!g_queueCopies || m_pending.empty() || m_target != &source || &source == &destination) return false;
    const uint8_t* pixels = std::as_const(destination).pixels();
    for (const SPendingDraw& draw : m_pending) {
        if (draw.pipeline && ReadsPixels(*draw.settings, pixels)) return false;
    }
    const int width = std::min(source.width(), destination.width());
    const int height = std::min(source.height(), destination.height());
    if (width <= 0 || height <= 0) return true;
    SPendingDraw copy;
    copy.settings = std::make_unique<SDrawSettings>();
    copy.settings->target = source.queuedTargetPixels();
    copy.settings->targetWidth = source.width();
    copy.settings->targetHeight = source.height();
    copy.copyTo = destination.queuedTargetPixels();
    copy.copyWidth = destination.width();
    copy.rowBegin = 0;
    copy.rowEnd = height;
    copy.columnEnd = width;
    m_pendingArea += static_cast<double>(width) * height;
    destination.markQueuedWrite();
    m_pending.push_back(std::move(copy));
    ++g_copiesQueued;
    return true;
}

void CRasterizer::enqueue(CTexture& target, SPendingDraw&& draw)
{
    // Queued draws all go to one target; one for another seals them.
    if (!m_pending.empty() && m_target != &target) {
        if (g_sealQueues) {
            seal();
            startSealed();
        } else {
            flush();
        }
    }
    // At most one rasterizer has queued draws, so flushing is one call.
    if (!PendingRasterizers().empty() && PendingRasterizers().front() != this) FlushAllPendingDraws();
    if (m_pending.empty()) {
        if (m_sealed.empty() && m_started.empty()) PendingRasterizers().push_back(this);
        m_target = &target;
        m_targetGenerationBefore = target.generation();
    }
    target.markQueuedWrite();
    m_pending.push_back(std::move(draw));
}

namespace {

// Appends values to a queue's description, bit for bit: equal bits give
// equal pixels, and a float whose bits differ at all counts as changed.
class CDescription {
public:
    explicit CDescription(std::vector<uint64_t>& words) : m_words(words) {}
    void add(uint64_t word) { m_words.push_back(word); }
    void addFloat(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        add(bits);
    }
    // Plain records of 4-byte fields (floats, ints): no padding in them.
    template <typename T>
    void addRecord(const T& record)
    {
        static_assert(sizeof(T) % 4 == 0 && alignof(T) == 4);
        const size_t at = m_words.size();
        m_words.resize(at + (sizeof(T) + 7) / 8, 0);
        std::memcpy(&m_words[at], &record, sizeof(T));
    }
    template <typename T>
    void addRecords(const std::vector<T>& records)
    {
        add(records.size());
        static_assert(sizeof(T) % 4 == 0 && alignof(T) == 4);
        const size_t bytes = records.size() * sizeof(T);
        const size_t at = m_words.size();
        m_words.resize(at + (bytes + 7) / 8, 0);
        if (bytes > 0) std::memcpy(&m_words[at], records.data(), bytes);
    }
    // A texture's pixels by their generation; false for pixels without one.
    bool addView(const STextureView& view)
    {
        if (view.empty()) {
            add(0);
            return true;
        }
        add(view.generation);
        add(static_cast<uint64_t>(static_cast<uint32_t>(view.width)) << 32 |
            static_cast<uint32_t>(view.height));
        return view.generation != 0;
    }

private:
    std::vector<uint64_t>& m_words;
};

uint64_t Pair(int a, int b)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32 | static_cast<uint32_t>(b);
}

}  // namespace

// Every field of the settings that can change a pixel is described below; a
// field added to SDrawSettings must join them, or a change made only to it
// would leave a target's old picture in place.
static_assert(sizeof(void*) != 8 || sizeof(SDrawSettings) == 464,
              "describe the new field of SDrawSettings, then update this size");

namespace {

void DescribeFill(CDescription& out, int width, int height, uint32_t word)
{
    out.add(Pair(width, height));
    out.add(word);
}

// False when the draw's pixels depend on more than its description.
bool DescribeDraw(CDescription& out, const SDrawSettings& st, float offsetX, float offsetY, float scale)
{
    out.add(Pair(st.targetWidth, st.targetHeight));
    out.add(Pair(st.clipX0, st.clipY0));
    out.add(Pair(st.clipX1, st.clipY1));
    out.add(Pair(st.blendMode, static_cast<int>(st.colourMode)));
    out.add(static_cast<uint64_t>(st.missingTexture) | static_cast<uint64_t>(st.linearFilter) << 1 |
            static_cast<uint64_t>(st.wrap) << 2 | static_cast<uint64_t>(st.maskInverse) << 3 |
            static_cast<uint64_t>(st.maskCoverage != nullptr) << 4);
    for (const STextureView* view :
         {&st.texture, &st.rule, &st.dither, &st.displacement, &st.shadeMask, &st.pageBack}) {
        if (!out.addView(*view)) return false;
    }
    if (st.maskCoverage != nullptr) {
        if (st.maskGeneration == 0) return false;
        out.add(st.maskGeneration);
        out.add(Pair(st.maskWidth, st.maskHeight));
    }
    out.addFloat(st.transitionCurrent);
    out.addFloat(st.transitionVague);
    out.addFloat(st.ditherScale[0]);
    out.addFloat(st.ditherScale[1]);
    out.addRecord(st.colour);
    out.addRecord(st.warp);
    out.addFloat(offsetX);
    out.addFloat(offsetY);
    out.addFloat(scale);
    out.addRecords(st.quads);
    return true;
}

}  // namespace

std::vector<uint64_t> CRasterizer::describe(const std::vector<SPendingDraw>& draws)
{
    std::vector<uint64_t> words;
    if (draws.empty() || draws.front().pipeline) return words;
    CDescription out(words);
    for (const SPendingDraw& draw : draws) {
        const SDrawSettings& st = *draw.settings;
        if (draw.copyTo) return {};  // it writes another texture
        if (!draw.text.empty()) return {};
        if (!draw.pipeline) {
            DescribeFill(out, st.targetWidth, st.targetHeight, draw.fillWord);
        } else if (!draw.sourceCopy.empty() ||
                   !DescribeDraw(out, st, draw.offsetX, draw.offsetY, draw.scale)) {
            return {};
        }
    }
    return words;
}

bool CRasterizer::repeatsFillAndDraw(const CTexture& target, uint32_t word, const SDrawSettings& settings,
                                     float offsetX, float offsetY, float scale)
{
    std::vector<uint64_t> words;
    CDescription out(words);
    DescribeFill(out, target.width(), target.height(), word);
    if (!DescribeDraw(out, settings, offsetX, offsetY, scale)) return false;
    return target.holdsResultOf(words, target.generation());
}

void CRasterizer::runRows(int count, size_t rowBytes, const std::function<void(int, int)>& rows)
{
    if (count <= 0) return;
    constexpr size_t kThreadedBytes = 256 * 1024;
    const int threads = m_pool != nullptr ? m_pool->threadCount() : 1;
    if (threads <= 1 || rowBytes * static_cast<size_t>(count) < kThreadedBytes) {
        rows(0, count);
        return;
    }
    const int bandRows = BandRowsFor(count, threads);
    const int bandCount = (count + bandRows - 1) / bandRows;
    m_pool->run(bandCount, [&](int band) { rows(band * bandRows, std::min(count, (band + 1) * bandRows)); });
}

int CRasterizer::BandRowsFor(int rows, int threads)
{
    const int wanted = threads * kBandsPerThread;
    const int bandRows = (rows + wanted - 1) / wanted;
    const int lanes = (bandRows + kEdgeLanes - 1) / kEdgeLanes * kEdgeLanes;
    return std::clamp(lanes, kMinBandRows, kBandRows);
}

// The bands' work, estimated as the pixels each draw may write in them
// times the draw's stages (a fill or a fast path counts one), summed over
// the step's parts, decides the order: the heaviest bands are handed out
// first, so that no thread is left with a heavy band at the end while the
// others wait. Bands never overlap, so their order changes no pixel.
void CRasterizer::orderBands(SStepPlan& step)
{
    m_bandWork.assign(static_cast<size_t>(step.bandCount), 0.0);
    const int bandRows = step.bandRows;
    for (size_t part : step.parts) {
        const SPartPlan& plan = m_plans[part];
        const std::vector<SPendingDraw>& draws = plan.queue->draws;
        for (size_t i = plan.begin; i < plan.end; ++i) {
            const SPendingDraw& draw = draws[i];
            if (plan.queue->covered[i]) continue;
            const double columns =
                draw.pipeline ? draw.columnEnd - draw.columnBegin : draw.settings->targetWidth;
            double cost = 1.0;
            if (draw.pipeline && draw.pipeline->fastPath() == EFastPath::None)
                cost += static_cast<double>(draw.pipeline->stageCount());
            const int first = draw.rowBegin / bandRows - step.firstBand,
                      last = (draw.rowEnd - 1) / bandRows - step.firstBand;
            for (int band = first; band <= last; ++band) {
                const int y0 = (step.firstBand + band) * bandRows;
                const int rows = std::min(y0 + bandRows, draw.rowEnd) - std::max(y0, draw.rowBegin);
                m_bandWork[static_cast<size_t>(band)] += static_cast<double>(rows) * columns * cost;
            }
        }
    }
    std::vector<int>& order = step.bandOrder;
    order.resize(static_cast<size_t>(step.bandCount));
    for (int band = 0; band < step.bandCount; ++band) order[static_cast<size_t>(band)] = band;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return m_bandWork[static_cast<size_t>(a)] > m_bandWork[static_cast<size_t>(b)];
    });
}

void CRasterizer::flush()
{
    seal();
    auto& list = PendingRasterizers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    runSealed();
}

void CRasterizer::seal()
{
    if (m_pending.empty()) return;
    SSealedQueue queue;
    queue.draws.swap(m_pending);
    queue.area = m_pendingArea;
    m_pendingArea = 0;
    CTexture& target = *m_target;
    m_target = nullptr;
    std::vector<uint64_t> description = describe(queue.draws);
    // A repeat is dropped only when the target's pixels are all made: the
    // generation it takes back then stands for pixels that are there.
    const uint8_t* pixels = target.queuedTargetPixels();
    auto drawsTarget = [&](const SSealedQueue& sealed) {
        return sealed.draws.front().settings->target == pixels;
    };
    const bool targetSealed = std::any_of(m_sealed.begin(), m_sealed.end(), drawsTarget) ||
                              std::any_of(m_started.begin(), m_started.end(), drawsTarget);
    if (!targetSealed && target.holdsResultOf(description, m_targetGenerationBefore)) {
        target.restoreGeneration(m_targetGenerationBefore);
        recycle(queue.draws);
        return;
    }
    queue.covered = coveredDraws(queue.draws);
    queue.partEnds = partEnds(queue.draws);
    // The pixels this description stands for are made before anything reads them.
    target.setDrawnQueue(std::move(description), target.generation());
    m_sealed.push_back(std::move(queue));
}

void CRasterizer::recycle(std::vector<SPendingDraw>& draws)
{
    for (SPendingDraw& draw : draws) {
        if (draw.triangles.capacity() > 0) m_spareTriangles.push_back(std::move(draw.triangles));
        if (draw.rowLanes.capacity() > 0) m_spareRowLanes.push_back(std::move(draw.rowLanes));
        if (draw.colourLanes.capacity() > 0) m_spareColourLanes.push_back(std::move(draw.colourLanes));
    }
    draws.clear();
    if (m_pending.empty() && m_pending.capacity() < draws.capacity()) m_pending.swap(draws);
}

std::vector<size_t> CRasterizer::partEnds(const std::vector<SPendingDraw>& draws)
{
    std::vector<size_t> ends;
    for (size_t i = 0; i < draws.size(); ++i) {
        if (!draws[i].copyTo) continue;
        for (size_t j = i + 1; j < draws.size(); ++j) {
            const SPendingDraw& draw = draws[j];
            if (draw.pipeline &&
                !ReadsOwnBandRows(*draw.settings, draw.triangles, draws[i].copyTo, draws[i].rowEnd)) {
                ends.push_back(i + 1);
                break;
            }
        }
    }
    ends.push_back(draws.size());
    return ends;
}

void CRasterizer::planPart(const SSealedQueue& queue, size_t begin, size_t end, SPartPlan& plan)
{
    const std::vector<SPendingDraw>& draws = queue.draws;
    int rowBegin = draws[begin].rowBegin, rowEnd = draws[begin].rowEnd;
    for (size_t i = begin; i < end; ++i) {
        rowBegin = std::min(rowBegin, draws[i].rowBegin);
        rowEnd = std::max(rowEnd, draws[i].rowEnd);
    }
    constexpr double kThreadedArea = 16384.0;
    const bool threaded = m_pool != nullptr && m_pool->threadCount() > 1 && queue.area >= kThreadedArea;
    // Every row is drawn alone (the spans of a row never depend on the rows
    // around it), so how the rows are grouped into bands changes no pixel,
    // except after a queued copy: the draws that read it were found to read
    // rows of their own band of kBandRows (see ReadsOwnBandRows), so a part
    // holding a copy keeps those bands.
    const bool holdsCopy = std::any_of(draws.begin() + static_cast<std::ptrdiff_t>(begin),
                                       draws.begin() + static_cast<std::ptrdiff_t>(end),
                                       [](const SPendingDraw& draw) { return draw.copyTo != nullptr; });
    plan.queue = &queue;
    plan.begin = begin;
    plan.end = end;
    plan.bandRows =
        threaded && !holdsCopy ? BandRowsFor(rowEnd - rowBegin, m_pool->threadCount()) : kBandRows;
    plan.firstBand = rowBegin / plan.bandRows;
    plan.bandCount = (rowEnd - 1) / plan.bandRows - plan.firstBand + 1;
    plan.threaded = threaded && plan.bandCount > 1;
    plan.written.assign(1, draws[begin].settings->target);
    plan.read.clear();
    for (size_t i = begin; i < end; ++i) {
        const SDrawSettings& st = *draws[i].settings;
        if (draws[i].copyTo) plan.written.push_back(draws[i].copyTo);
        if (!draws[i].pipeline) continue;
        for (const STextureView* view :
             {&st.texture, &st.rule, &st.dither, &st.displacement, &st.shadeMask, &st.pageBack}) {
            if (view->pixels != nullptr) plan.read.push_back(view->pixels);
        }
    }
}

namespace {

bool Meet(const std::vector<const uint8_t*>& a, const std::vector<const uint8_t*>& b)
{
    return std::find_first_of(a.begin(), a.end(), b.begin(), b.end()) != a.end();
}

}  // namespace

bool CRasterizer::mustPrecede(const SPartPlan& earlier, const SPartPlan& later)
{
    return Meet(later.written, earlier.written) || Meet(later.written, earlier.read) ||
           Meet(later.read, earlier.written);
}

bool CRasterizer::onlyWriteTheSame(const SPartPlan& earlier, const SPartPlan& later)
{
    return !Meet(later.written, earlier.read) && !Meet(later.read, earlier.written);
}

void CRasterizer::runBand(const SPartPlan& plan, int band)
{
    if (band < plan.firstBand || band >= plan.firstBand + plan.bandCount) return;
    const std::vector<SPendingDraw>& draws = plan.queue->draws;
    const std::vector<char>& covered = plan.queue->covered;
    const int y0 = band * plan.bandRows, y1 = y0 + plan.bandRows;
    for (size_t i = plan.begin; i < plan.end; ++i) {
        const SPendingDraw& draw = draws[i];
        const int from = std::max(y0, draw.rowBegin), to = std::min(y1, draw.rowEnd);
        if (from >= to || covered[i]) continue;
        if (draw.copyTo)
            CopyRowsTo(*draw.settings, draw.copyTo, draw.copyWidth, draw.columnEnd, from, to);
        else if (!draw.text.empty())
            DrawBuiltinTextRows(draw.settings->target, draw.settings->targetWidth,
                                draw.settings->targetHeight, draw.textX, draw.textY, draw.textColour,
                                draw.text.c_str(), from, to);
        else if (!draw.pipeline)
            FillRows(*draw.settings, draw.fillWord, from, to);
#if defined(__SSE2__)
        else if (draw.oneWord && !draw.rowLanes.empty())
            FillOneWordRows(*draw.settings, draw.triangles, draw.rowLanes, draw.word, from, to);
        else if (draw.replacesPixels && !draw.rowLanes.empty())
            DrawReplacingRows(*draw.settings, draw.triangles, draw.rowLanes, draw.colourLanes, from, to);
#endif
        else if (draw.oneWord)
            FillOneWordBand(*draw.settings, draw.triangles, draw.word, from, to);
        else if (draw.replacesPixels)
            DrawReplacingBand(*draw.settings, draw.triangles, from, to);
        else
            DrawBand(*draw.settings, draw.triangles, *draw.pipeline, from, to);
    }
}

// A part joins the step of an earlier part shared out in bands of the same
// rows when the two meet only in pixels both write (their target, most
// often: a queue for it split off by a draw into another target), and it
// waits for nothing that step does not wait for. Each band then runs the
// earlier part's draws, then the later's: every pixel is made by the same
// draws in the same order as in two steps, and the later part reads nothing
// the earlier writes, so which band is done first changes nothing. The
// step's threads go on from band to band instead of waiting for the whole
// of the earlier part, and each band is drawn while it is in the cache.
// Parts that need not wait for each other stay steps of their own and share
// the threads.
size_t CRasterizer::planSteps(size_t firstPart, size_t parts, size_t firstStep)
{
    size_t steps = firstStep;
    std::vector<char> waited;
    for (size_t part = firstPart; part < parts; ++part) {
        const SPartPlan& plan = m_plans[part];
        // Per step so far: the part must wait for it, and whether only in pixels both write.
        waited.assign(steps, 0);
        int joined = -1;
        for (size_t step = 0; step < steps; ++step) {
            bool meets = false, sameWrites = true;
            for (size_t earlier : m_steps[step].parts) {
                if (!mustPrecede(m_plans[earlier], plan)) continue;
                meets = true;
                sameWrites = sameWrites && onlyWriteTheSame(m_plans[earlier], plan);
            }
            waited[step] = meets;
            if (meets) joined = sameWrites ? static_cast<int>(step) : -1;
        }
        // Steps the workers were handed already take no more parts.
        if (joined >= 0 && static_cast<size_t>(joined) < firstStep) joined = -1;
        if (joined >= 0) {
            const SStepPlan& step = m_steps[static_cast<size_t>(joined)];
            bool fits = plan.threaded && step.threaded && plan.bandRows == step.bandRows;
            for (size_t other = 0; fits && other < steps; ++other) {
                if (waited[other] && static_cast<int>(other) != joined)
                    fits = std::find(step.after.begin(), step.after.end(), static_cast<int>(other)) !=
                           step.after.end();
            }
            if (!fits) joined = -1;
        }
        if (joined >= 0) {
            SStepPlan& step = m_steps[static_cast<size_t>(joined)];
            step.parts.push_back(part);
            ++g_partsJoined;
            const int end = std::max(step.firstBand + step.bandCount, plan.firstBand + plan.bandCount);
            step.firstBand = std::min(step.firstBand, plan.firstBand);
            step.bandCount = end - step.firstBand;
            continue;
        }
        SStepPlan& step = m_steps[steps];
        step.parts.assign(1, part);
        step.after.clear();
        for (size_t earlier = 0; earlier < steps; ++earlier) {
            if (waited[earlier]) step.after.push_back(static_cast<int>(earlier));
        }
        step.bandRows = plan.bandRows;
        step.firstBand = plan.firstBand;
        step.bandCount = plan.bandCount;
        step.threaded = plan.threaded;
        ++steps;
    }
    for (size_t step = firstStep; step < steps; ++step) {
        if (m_steps[step].threaded)
            orderBands(m_steps[step]);
        else
            m_steps[step].bandOrder.clear();
    }
    return steps;
}

void CRasterizer::runStepTask(const SStepPlan& step, int index) const
{
    if (step.threaded) {
        const int band = step.firstBand + step.bandOrder[static_cast<size_t>(index)];
        for (size_t part : step.parts) runBand(m_plans[part], band);
        return;
    }
    // One part, its bands top down.
    for (size_t part : step.parts) {
        const SPartPlan& plan = m_plans[part];
        for (int band = plan.firstBand; band < plan.firstBand + plan.bandCount; ++band) runBand(plan, band);
    }
}

// The parts of the sealed queues make the steps of one job (see planSteps):
// a step's bands are its tasks when it is shared out, else one task draws
// them all. The queues from first on are planned after the parts and steps
// of the job so far; false, and nothing planned, when the plans' storage
// has no room for them and may not grow (the workers read it).
bool CRasterizer::planJob(const std::deque<SSealedQueue>& queues, size_t first, bool mayGrow,
                          std::vector<int>& tasks, std::vector<std::vector<int>>& after)
{
    size_t parts = m_jobParts;
    for (size_t queue = first; queue < queues.size(); ++queue) parts += queues[queue].partEnds.size();
    // A part makes at most one step.
    if (m_plans.size() < parts) {
        if (!mayGrow) return false;
        m_plans.resize(std::max(parts, kJobRoom));
        m_steps.resize(m_plans.size());
    }
    size_t part = m_jobParts;
    for (size_t queue = first; queue < queues.size(); ++queue) {
        size_t begin = 0;
        for (size_t end : queues[queue].partEnds) {
            planPart(queues[queue], begin, end, m_plans[part++]);
            begin = end;
        }
    }
    const size_t firstStep = m_jobSteps;
    const size_t steps = planSteps(m_jobParts, parts, firstStep);
    m_jobParts = parts;
    m_jobSteps = steps;
    tasks.clear();
    after.clear();
    for (size_t step = firstStep; step < steps; ++step) {
        tasks.push_back(m_steps[step].threaded ? m_steps[step].bandCount : 1);
        after.push_back(m_steps[step].after);
    }
    return true;
}

void CRasterizer::endJob()
{
    for (size_t i = 0; i < m_jobParts; ++i) m_plans[i].queue = nullptr;
    m_jobParts = 0;
    m_jobSteps = 0;
}

void CRasterizer::runSealed()
{
    appendSealed();
    finishStarted();
    if (m_sealed.empty()) return;
    std::vector<int> tasks;
    std::vector<std::vector<int>> after;
    planJob(m_sealed, 0, true, tasks, after);
    auto runTask = [this](int step, int index) { runStepTask(m_steps[static_cast<size_t>(step)], index); };
    const bool shared = std::any_of(tasks.begin(), tasks.end(), [](int count) { return count > 1; });
    if (shared) {
        m_pool->runSteps(tasks, after, runTask);
    } else {
        for (size_t step = 0; step < tasks.size(); ++step) runTask(static_cast<int>(step), 0);
    }
    endJob();
    for (SSealedQueue& queue : m_sealed) recycle(queue.draws);
    m_sealed.clear();
}

// Worth the wake-ups when a part is shared out in bands (see planPart).
// While the workers draw, the queues sealed since join their job.
void CRasterizer::startSealed()
{
    if (!g_startEarly || m_pool == nullptr || m_pool->threadCount() <= 1 || m_sealed.empty()) return;
    if (!m_started.empty()) {
        if (appendSealed() || !m_pool->startedDone()) return;
        finishStarted();
    }
    std::vector<int> tasks;
    std::vector<std::vector<int>> after;
    planJob(m_sealed, 0, true, tasks, after);
    if (std::none_of(tasks.begin(), tasks.end(), [](int count) { return count > 1; })) {
        endJob();
        return;
    }
    // The queues stay where they are in memory: the plans point to them.
    m_started.swap(m_sealed);
    m_pool->start(
        tasks, after, [this](int step, int index) { runStepTask(m_steps[static_cast<size_t>(step)], index); },
        m_steps.size());
}

// The sealed queues move to the started ones, where they stay in memory
// while the workers draw them, and their steps join the workers' job. They
// stay sealed (false) when the plans' storage has no room for them.
bool CRasterizer::appendSealed()
{
    if (m_started.empty() || m_sealed.empty()) return true;
    // A job asked of the pool meanwhile finished the workers' job.
    if (!m_pool->started()) {
        finishStarted();
        return false;
    }
    size_t parts = m_jobParts;
    for (const SSealedQueue& queue : m_sealed) parts += queue.partEnds.size();
    if (parts > m_plans.size()) return false;
    const size_t first = m_started.size();
    for (SSealedQueue& queue : m_sealed) m_started.push_back(std::move(queue));
    m_sealed.clear();
    std::vector<int> tasks;
    std::vector<std::vector<int>> after;
    planJob(m_started, first, false, tasks, after);
    const size_t firstStep = m_jobSteps - tasks.size();
    if (m_pool->extend(tasks, after)) {
        g_stepsAppended += static_cast<int64_t>(tasks.size());
        return true;
    }
    // No room in the pool's job after all: the steps run here, in order,
    // after the job.
    m_pool->finish();
    for (size_t step = 0; step < tasks.size(); ++step) {
        for (int index = 0; index < tasks[step]; ++index) runStepTask(m_steps[firstStep + step], index);
    }
    return true;
}

void CRasterizer::finishStarted()
{
    if (m_started.empty()) return;
    m_pool->finish();
    endJob();
    for (SSealedQueue& queue : m_started) recycle(queue.draws);
    m_started.clear();
}

}  // namespace Vurne
