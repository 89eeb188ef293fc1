#pragma once
// Triangle set-up: the quads of a draw made into screen-space triangles.
// Each quad is two triangles (top-left, top-right, bottom-left and
// top-right, bottom-right, bottom-left), clipped in clip space against
// w > 0 and a guard band, divided by w and mapped to target pixels, with
// the planes of their texture coordinates and corner colours (see
// STriangle).
#include <cstddef>
#include <vector>

#include "Render/SDrawSettings.h"
#include "Render/SpanPipeline.h"

namespace Vurne {

// The triangles of quads [first, end) of a draw, appended to out: target
// positions mapped to offset (target pixels) + position x scale.
void AppendTriangles(const SDrawSettings& st, size_t first, size_t end, float offsetX, float offsetY,
                     float scale, std::vector<STriangle>& out);

}  // namespace Vurne
