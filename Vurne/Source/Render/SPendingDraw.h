#pragma once
// SPendingDraw: a draw queued into a target (see CRasterizer), with what the
// queue worked out about it when it was queued: its triangles, the rows and
// columns it may write and the pixels it sets whatever they held. A fill, a
// copy of the target and debug text are queued as draws too.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Render/SDrawSettings.h"
#include "Render/SpanPipeline.h"
#include "Render/TriangleSpans.h"

namespace Vurne {

struct SPendingDraw {
    std::unique_ptr<SDrawSettings> settings;
    std::vector<uint8_t> sourceCopy;
    float offsetX = 0, offsetY = 0, scale = 1;
    std::vector<STriangle> triangles;
    // Of a draw whose spans replace pixels and whose triangles are few:
    // the triangles in lanes, drawn row by row (see DrawReplacingRows).
    std::vector<SRowLanes> rowLanes;
    std::vector<SColourLanes> colourLanes;    // with rowLanes, of a draw not in one word
    std::unique_ptr<CSpanPipeline> pipeline;  // null for a fill or a copy
    uint32_t fillWord = 0;
    uint8_t* copyTo = nullptr;  // a copy: the destination's pixels, copyWidth texels a row
    int copyWidth = 0;
    // Debug text (when not empty), drawn at textX, textY in textColour.
    std::string text;
    int textX = 0, textY = 0;
    uint8_t textColour[4] = {0, 0, 0, 0};
    int rowBegin = 0, rowEnd = 0;
    int columnBegin = 0, columnEnd = 0;  // with rowBegin, rowEnd: every pixel the draw may write
    bool replacesPixels = false;
    // Of a draw whose spans all replace pixels with this one word.
    bool oneWord = false;
    uint32_t word = 0;
    // Pixels the draw sets whatever they held, a rectangle (see
    // OpaqueCover); empty for most draws.
    int coverX0 = 0, coverY0 = 0, coverX1 = 0, coverY1 = 0;
};

}  // namespace Vurne
