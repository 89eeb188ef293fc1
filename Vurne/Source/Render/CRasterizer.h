#pragma once
// CRasterizer: draws the quads of one draw into its target. Each quad is two
// triangles (top-left, top-right, bottom-left and top-right, bottom-right,
// bottom-left), clipped in clip space against w > 0 and a guard band,
// divided by w and mapped to target pixels. A pixel is drawn when its centre
// (x + 0.5, y + 0.5) lies inside, with left and top edges inclusive, so the
// two triangles of a quad never overlap or leave a gap. Texture coordinates
// and corner colours are interpolated perspective-correctly.
//
// Rows are split into fixed bands of kBandRows; a band is drawn by one
// thread, in quad order, so the result never depends on the thread count.
//
// Draws into one target are queued and run together, band by band, so a
// band of the target stays in the cache while every queued draw covers it.
// A clear of the whole target queues too, so each band is filled just
// before the draws that cover it, instead of in one pass of its own over
// the whole target. The queue runs (flush) before anything else reads or
// changes pixels:
// binding another target, clears, copies, locks, saving, presenting, mask
// coverage, and the destruction of a texture or mask; FlushAllPendingDraws
// does that for every device.
#include <memory>
#include <vector>

#include "Render/SDrawSettings.h"
#include "Render/SpanPipeline.h"

namespace Vurne {

class CThreadPool;

class CRasterizer {
public:
    static constexpr int kBandRows = 16;

    explicit CRasterizer(CThreadPool* pool) : m_pool(pool) {}
    ~CRasterizer();
    CRasterizer(const CRasterizer&) = delete;
    CRasterizer& operator=(const CRasterizer&) = delete;

    // Queues a draw; offset (target pixels) and scale apply to the mapped
    // positions. sourceCopy holds pixels the settings point into.
    void submit(std::unique_ptr<SDrawSettings> settings, std::vector<uint8_t> sourceCopy, float offsetX,
                float offsetY, float scale);
    // Queues a fill of the whole target (width x height RGBA words).
    void submitFill(uint8_t* target, int width, int height, uint32_t word);
    // Runs every queued draw.
    void flush();

    // Mapped triangles of a draw, for tests of the set-up.
    static void buildTriangles(const SDrawSettings& settings, float offsetX, float offsetY, float scale,
                               std::vector<STriangle>& out);

private:
    struct SPendingDraw {
        std::unique_ptr<SDrawSettings> settings;
        std::vector<uint8_t> sourceCopy;
        std::vector<STriangle> triangles;
        std::unique_ptr<CSpanPipeline> pipeline;  // null for a fill
        uint32_t fillWord = 0;
        int rowBegin, rowEnd;
    };

    void enqueue(SPendingDraw&& draw);

    CThreadPool* m_pool;
    std::vector<SPendingDraw> m_pending;
    double m_pendingArea = 0;
};

// Runs the queued draws of every device (main thread only).
void FlushAllPendingDraws();

}  // namespace Vurne
