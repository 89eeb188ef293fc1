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
#include <vector>

#include "Render/SDrawSettings.h"
#include "Render/SpanPipeline.h"

namespace Vurne {

class CThreadPool;

class CRasterizer {
public:
    static constexpr int kBandRows = 16;

    explicit CRasterizer(CThreadPool* pool) : m_pool(pool) {}
    // offset (target pixels) and scale apply to the mapped positions.
    void draw(const SDrawSettings& settings, float offsetX, float offsetY, float scale);

    // Mapped triangles of a draw, for tests of the set-up.
    static void buildTriangles(const SDrawSettings& settings, float offsetX, float offsetY, float scale,
                               std::vector<STriangle>& out);

private:
    CThreadPool* m_pool;
};

}  // namespace Vurne
