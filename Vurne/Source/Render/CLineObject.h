#pragma once
// CLineObject: one-pixel lines drawn by the 2D renderer. Each line becomes
// a quad one pixel wide around the projected segment (its ends extended by
// half a pixel), drawn with the line's blend mode, so a line covers the
// pixels whose centres lie within half a pixel of it.
#include <memory>
#include <vector>

#include "Render/MathTypes.h"
#include "Vurne/ILineObject.h"

namespace Vurne {

class CRenderContext;
class CSpriteObject;

class CLineObject final : public TRefCounted<ILineObject> {
public:
    CLineObject(std::shared_ptr<CRenderContext> context, int vertexCapacity);
    ~CLineObject() override;

    void Begin() override { m_lines.clear(); }
    void AddLine(const Matrix4x4& viewProjection, const Vector4D& start, uint32_t startColour,
                 const Vector4D& end, uint32_t endColour) override;
    void End() override {}
    int Draw() override;
    void SetBlendMode(uint32_t mode) override;

private:
    struct SLine {
        Vector4D from, to;  // clip space
        uint32_t fromColour, toColour;
    };

    std::shared_ptr<CRenderContext> m_context;
    size_t m_capacity;
    std::vector<SLine> m_lines;
    CSpriteObject* m_drawer;
};

}  // namespace Vurne
