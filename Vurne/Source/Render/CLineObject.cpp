/*
 * Gathers line segments in clip space and draws them as thin quads through a sprite drawer that
 * the object owns. AddLine projects and filters each segment. Draw cuts it where w gets too small,
 * maps it to target pixels, widens it there, and maps the corners back to the -1 to 1 range. Draw
 * leaves the list as it was, so the same lines come out again until Begin clears them.
 */
#include "Render/CLineObject.h"

#include <cmath>

#include "Render/CRenderContext.h"
#include "Render/CSpriteObject.h"

namespace Vurne {

namespace {

// Draw divides by w, so an end at or below this value must be cut back first.
constexpr float kNearW = 1e-5f;

bool Finite(const Vector4D& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// Blends each 8-bit channel on its own. The added 0.5 rounds to nearest: 0 and 255 at t 0.5 give
// 128.
uint32_t LerpColour(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFF);
        const float cb = static_cast<float>((b >> shift) & 0xFF);
        const uint32_t c = static_cast<uint32_t>(ca + (cb - ca) * t + 0.5f);
        out |= (c > 255 ? 255 : c) << shift;
    }
    return out;
}

}  // namespace

// A line takes two vertices, so a capacity of 7 holds 3 lines. The drawer is built from m_context,
// declared before it, because the parameter has been moved from by then.
CLineObject::CLineObject(std::shared_ptr<CRenderContext> context, int vertexCapacity)
    : m_context(std::move(context)),
      m_capacity(vertexCapacity > 0 ? static_cast<size_t>(vertexCapacity) / 2 : 0),
      m_drawer(new CSpriteObject(m_context, CSpriteObject::ERole::Colour, nullptr, 1))
{
}

CLineObject::~CLineObject()
{
    m_drawer->Release();
}

void CLineObject::SetBlendMode(uint32_t mode)
{
    m_drawer->SetBlendMode(mode > 5 ? 1 : static_cast<int>(mode));
}

void CLineObject::AddLine(const Matrix4x4& viewProjection, const Vector4D& start, uint32_t startColour,
                          const Vector4D& end, uint32_t endColour)
{
    if (m_lines.size() >= m_capacity) return;
    if (!Finite(start) || !Finite(end)) return;
    SLine line{start, end, startColour, endColour};
    line.from.Transform(viewProjection);
    line.to.Transform(viewProjection);
    // Finite input can still overflow in the transform, so the results are tested too.
    if (!Finite(line.from) || !Finite(line.to)) return;
    m_lines.push_back(line);
}

int CLineObject::Draw()
{
    CTexture* target = m_context->target();
    const float width = static_cast<float>(target->width());
    const float height = static_cast<float>(target->height());
    if (width <= 0 || height <= 0) return 0;
    m_drawer->BeginInstances();
    // Works on a copy, so clipping never alters the stored line.
    for (SLine line : m_lines) {
        // Clip against the near plane, then work in target pixels.
        const bool fromIn = line.from.w > kNearW, toIn = line.to.w > kNearW;
        if (!fromIn && !toIn) continue;
        if (fromIn != toIn) {
            // Exactly one end lies above kNearW, so the divisor cannot be zero. With w going from
            // 3 to -1, t is about 0.75.
            const float t = (line.from.w - kNearW) / (line.from.w - line.to.w);
            const Vector4D cut = line.from + (line.to - line.from) * t;
            const uint32_t cutColour = LerpColour(line.fromColour, line.toColour, t);
            if (fromIn) {
                line.to = cut;
                line.toColour = cutColour;
            } else {
                line.from = cut;
                line.fromColour = cutColour;
            }
        }
        const float x0 = (line.from.x / line.from.w * 0.5f + 0.5f) * width;
        const float y0 = (0.5f - line.from.y / line.from.w * 0.5f) * height;
        const float x1 = (line.to.x / line.to.w * 0.5f + 0.5f) * width;
        const float y1 = (0.5f - line.to.y / line.to.w * 0.5f) * height;
        const float dx = x1 - x0, dy = y1 - y0;
        const float length = std::sqrt(dx * dx + dy * dy);
        // The negated test also rejects NaN. A segment of zero length has no direction and draws
        // nothing.
        if (!(length > 0.0f) || !std::isfinite(length)) continue;
        const float ux = dx / length * 0.5f, uy = dy / length * 0.5f;  // half a pixel along
        const float nx = -uy, ny = ux;                                 // half a pixel across
        // Corners run from, to, from, to, and the colours below follow that order. A line from
        // (10, 5) to (20, 5) spans x 9.5 to 20.5 and y 4.5 to 5.5.
        const float px[4] = {x0 - ux + nx, x1 + ux + nx, x0 - ux - nx, x1 + ux - nx};
        const float py[4] = {y0 - uy + ny, y1 + uy + ny, y0 - uy - ny, y1 + uy - ny};
        Vector4D corners[4];
        for (int i = 0; i < 4; ++i)
            corners[i] = Vector4D(px[i] / width * 2.0f - 1.0f, 1.0f - py[i] / height * 2.0f, 0, 1);
        const uint32_t colours[4] = {line.fromColour, line.toColour, line.fromColour, line.toColour};
        m_drawer->AddColorInstance(corners, colours);
    }
    m_drawer->EndInstances();
    return m_drawer->Draw(nullptr, nullptr, nullptr);
}

}  // namespace Vurne
