#pragma once
// The spans of a draw's triangles in one band of target rows. A pixel is
// drawn when its centre (x + 0.5, y + 0.5) lies inside a triangle, with
// left and top edges inclusive, so the two triangles of a quad never
// overlap or leave a gap. Each row's spans depend on that row alone, so a
// draw gives the same bytes however its rows are grouped into bands.
//
// A draw whose spans replace pixels (see ReplacesPixels) writes each pixel
// once, by the last span of the draw that covers it; one of few triangles
// is drawn row by row from its triangles in lanes (SRowLanes), that row of
// all of them worked out at once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Render/PixelMath.h"
#include "Render/SDrawSettings.h"
#include "Render/SpanPipeline.h"

namespace Vurne {

// Rows of a triangle whose columns are worked out at once, a vector lane each.
constexpr int kEdgeLanes = 4;
// Draws of at most this many triangles are drawn row by row from lanes.
constexpr size_t kMostRowLaneTriangles = 256;

// Eight triangles of a draw side by side, so that one row of each is
// worked out at once (four at a time, or eight where the processor
// can): their edges and rows, a lane each. Lanes past the draw's
// triangles cover no row.
struct alignas(32) SRowLanes {
    float x0[8], y0[8], x1[8], y1[8], x2[8], y2[8];
    float slopeLong[8], slopeUpper[8], slopeLower[8], margin[8];
    int32_t rowBegin[8], rowEnd[8];
};

// The colour planes of eight triangles of a draw side by side, so that
// the first pixels of eight spans of a row are coloured at once: per
// channel the plane's a, bx and by and the 16.16 step, a lane each.
// A channel that is the same all over a triangle (no change across or
// down, as the R and A of most lines) and every channel of a flat
// triangle are in the lane's fixed bytes instead. Lanes past the
// draw's triangles are never coloured.
struct alignas(32) SColourLanes {
    float originX[8], originY[8];
    float planes[3][4][8];  // [a, bx, by][channel][lane]
    int32_t step[4][8];
    uint32_t fixedBytes[8];    // of the fixed channels
    uint32_t changing[8];      // 0xFF in each byte of a changing channel
    int changingChannels = 0;  // a bit per channel changing in some lane
};

// The x of edge a to b of a triangle at row centre yc.
inline float EdgeX(const STriangle& tri, int a, int b, float yc)
{
    return tri.x[a] + (yc - tri.y[a]) * (tri.x[b] - tri.x[a]) / (tri.y[b] - tri.y[a]);
}

// Columns [first, end) of a triangle's row y, before clipping to the draw.
inline void RowColumns(const STriangle& tri, int y, int32_t& first, int32_t& end)
{
    const float yc = static_cast<float>(y) + 0.5f;
    const float xLong = EdgeX(tri, 0, 2, yc);
    const float xShort = yc < tri.y[1] ? EdgeX(tri, 0, 1, yc) : EdgeX(tri, 1, 2, yc);
    first = CeilToInt(std::min(xLong, xShort) - 0.5f);
    end = CeilToInt(std::max(xLong, xShort) - 0.5f);
}

// Whether the rows of a triangle are worked out in vector lanes and draws
// whose spans replace pixels write each pixel once (see CRasterizer::
// setMergedRowsEnabled); read by the threads as they draw.
bool MergedRowsEnabled();
void SetMergedRowsEnabled(bool enabled);

// Draws rows [bandY0, bandY1) of the triangles through the pipeline, span
// by span, in triangle order.
void DrawBand(const SDrawSettings& st, const std::vector<STriangle>& triangles, const CSpanPipeline& pipeline,
              int bandY0, int bandY1);
// True when every span of the draw writes its pixels whatever they held.
bool ReplacesPixels(const SDrawSettings& st, const std::vector<STriangle>& triangles,
                    const CSpanPipeline& pipeline);
// DrawBand for a draw whose spans replace pixels: each pixel written once.
void DrawReplacingBand(const SDrawSettings& st, const std::vector<STriangle>& triangles, int bandY0,
                       int bandY1);
// The one word that every span of a draw whose spans replace pixels
// writes; false when they write more than one.
bool OneReplacingWord(const std::vector<STriangle>& triangles, uint32_t& word);
// DrawReplacingBand for a draw whose spans all write word.
void FillOneWordBand(const SDrawSettings& st, const std::vector<STriangle>& triangles, uint32_t word,
                     int bandY0, int bandY1);

#if defined(__SSE2__)
// The triangles of a draw in lanes, and their colour planes, eight a block.
void BuildRowLanes(const std::vector<STriangle>& triangles, std::vector<SRowLanes>& out);
void BuildColourLanes(const std::vector<STriangle>& triangles, std::vector<SColourLanes>& out);
// DrawReplacingBand row by row from the triangles in lanes; colours empty
// for a draw in one word.
void DrawReplacingRows(const SDrawSettings& st, const std::vector<STriangle>& triangles,
                       const std::vector<SRowLanes>& lanes, const std::vector<SColourLanes>& colours,
                       int bandY0, int bandY1);
// FillOneWordBand row by row from the triangles in lanes.
void FillOneWordRows(const SDrawSettings& st, const std::vector<STriangle>& triangles,
                     const std::vector<SRowLanes>& lanes, uint32_t word, int bandY0, int bandY1);
#endif

}  // namespace Vurne
