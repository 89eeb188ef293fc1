// CRasterizer: the queue of draws into a target, and what it works out
// about them when they are queued and sealed (see CRasterizer.h). The
// pixels are made elsewhere:
//   TriangleSetUp.cpp   quads to clipped, mapped triangles
//   TriangleSpans.cpp   the spans of a draw's triangles in a band of rows
//   CJobPlanner.cpp     sealed queues as one job of the render threads
//
// This file, section by section:
//   Test switches             the reference paths the tests compare against
//   Triangle set-up           buildTriangles, and setUpTriangles on the threads
//   What the queue works out  columns, opaque covers, draws left out, parts
//   Descriptions of queues    the skip of a queue that repeats the last
//   Queueing                  submit*, enqueue, seal, flush, recycle
//   Rows outside the queue    runRows
#include "Render/CRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Render/BuiltinFont.h"
#include "Render/CTexture.h"
#include "Render/CThreadPool.h"
#include "Render/PixelMath.h"
#include "Render/RasterBands.h"
#include "Render/TriangleSetUp.h"
#include "Render/TriangleSpans.h"
#include "Vurne/IDrawObject.h"

namespace Vurne {

// ---------------------------------------------------------------------------
// Test switches

namespace {

bool g_skipCoveredDraws = true;
int64_t g_coveredDrawsSkipped = 0;
bool g_queueCopies = true;
int64_t g_copiesQueued = 0;
bool g_sealQueues = true;
bool g_queueText = true;

}  // namespace

void CRasterizer::setMergedRowsEnabled(bool enabled)
{
    FlushAllPendingDraws();  // the threads read it as they draw
    SetMergedRowsEnabled(enabled);
}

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
    CJobPlanner::setStartedEarly(early);
}

int64_t CRasterizer::partsJoined()
{
    return CJobPlanner::partsJoined();
}

int64_t CRasterizer::stepsAppended()
{
    return CJobPlanner::stepsAppended();
}

// ---------------------------------------------------------------------------
// Triangle set-up of a submitted draw (see TriangleSetUp.h)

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

// ---------------------------------------------------------------------------
// What the queue works out about its draws: the columns, the pixels
// set whatever they held, the draws left out, the parts

namespace {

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
    auto sameBand = [&](int row, int y) { return row >= copiedRows || row / kBandRows == y / kBandRows; };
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

}  // namespace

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

// ---------------------------------------------------------------------------
// Descriptions of queues: the skip of a queue that repeats the last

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

// ---------------------------------------------------------------------------
// Queueing, sealing and flushing

namespace {

// Rasterizers with queued draws; touched on the main thread only.
std::vector<CRasterizer*>& PendingRasterizers()
{
    static std::vector<CRasterizer*> list;
    return list;
}

}  // namespace

void FlushAllPendingDraws()
{
    // Flushing removes the rasterizer from the list.
    while (!PendingRasterizers().empty()) PendingRasterizers().back()->flush();
}

CRasterizer::CRasterizer(CThreadPool* pool)
    : m_pool(pool), m_job(pool, [this](std::vector<SPendingDraw>& draws) { recycle(draws); })
{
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
    draw.replacesPixels = MergedRowsEnabled() && ReplacesPixels(st, draw.triangles, *draw.pipeline);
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
            m_job.start(m_sealed);
        } else {
            flush();
        }
    }
    // At most one rasterizer has queued draws, so flushing is one call.
    if (!PendingRasterizers().empty() && PendingRasterizers().front() != this) FlushAllPendingDraws();
    if (m_pending.empty()) {
        if (m_sealed.empty() && !m_job.hasStarted()) PendingRasterizers().push_back(this);
        m_target = &target;
        m_targetGenerationBefore = target.generation();
    }
    target.markQueuedWrite();
    m_pending.push_back(std::move(draw));
}

void CRasterizer::flush()
{
    seal();
    auto& list = PendingRasterizers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    m_job.run(m_sealed);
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
    const bool targetSealed =
        std::any_of(m_sealed.begin(), m_sealed.end(), drawsTarget) || m_job.startedDrawsInto(pixels);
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

// ---------------------------------------------------------------------------
// Rows outside the queue, and the height of bands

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

}  // namespace Vurne
