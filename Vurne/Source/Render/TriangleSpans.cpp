// The spans of a draw's triangles in a band of rows (see TriangleSpans.h).
//
// This file, section by section:
//   Columns of rows       a triangle's columns, several rows at once
//   Band by band          DrawBand, and the draws whose spans replace pixels
//   Row by row (SSE2)     every triangle's columns of one row at once, lanes
//   Owners (AVX2)         which triangle writes each column, eight at once
//   Row-by-row draws      DrawReplacingRows, FillOneWordRows
#include "Render/TriangleSpans.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Render/EffectLanes.h"
#include "Render/PixelMath.h"
#include "Render/RasterBands.h"
#include "Vurne/IDrawObject.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VURNE_ROW_SPANS_WIDE 1
#include <immintrin.h>
#endif

namespace Vurne {

// ---------------------------------------------------------------------------
// Columns of rows: a triangle's columns, several rows at once

namespace {

// Columns worked out without clamping lie within this (and NaN does not).
constexpr float kQuickLimit = 4194304.0f;

bool g_mergedRows = true;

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

}  // namespace

// ---------------------------------------------------------------------------
// Band by band: every span of every triangle in turn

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

namespace {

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
    int32_t first[kBandRows], end[kBandRows];
    bool scattered[kBandRows];
};

}  // namespace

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
        scratch.written.assign(wordsPerRow * kBandRows, 0);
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

// ---------------------------------------------------------------------------
// Row by row (SSE2): one row of every triangle of a draw at once, from
// the triangles in lanes

#if defined(__SSE2__)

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

namespace {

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

// The byte PutSpanPart writes for a channel whose plane is just a with no
// step: a + 0 dx + 0 dy is a (dx and dy are finite), in 16.16 with a half
// added, its integer part clamped to 0..255.
uint32_t FixedChannelByte(float a)
{
    const int32_t value = ToFixed16(a) + 32768;
    return static_cast<uint32_t>(std::clamp(value >> 16, 0, 255));
}

}  // namespace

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

// ---------------------------------------------------------------------------
// Owners (AVX2): the columns of a row that each triangle writes, eight
// triangles at once

namespace {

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

}  // namespace

// ---------------------------------------------------------------------------
// Row-by-row draws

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

// ---------------------------------------------------------------------------
// Test switch (see CRasterizer::setMergedRowsEnabled)

bool MergedRowsEnabled()
{
    return g_mergedRows;
}

void SetMergedRowsEnabled(bool enabled)
{
    g_mergedRows = enabled;
}

}  // namespace Vurne
