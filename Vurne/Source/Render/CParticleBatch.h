#pragma once
// CParticleBatch: particle quads and trail strips as a vertex and index
// list. DrawWithMatrix turns every indexed triangle into clip space with the
// matrix and draws it with the 2D renderer; Draw (3D passes) only counts.
#include <memory>
#include <vector>

#include "Render/MathTypes.h"
#include "Vurne/IParticleBatch.h"

namespace Vurne {

class CRenderContext;
class CSpriteObject;

class CParticleBatch final : public TRefCounted<IParticleBatch> {
public:
    CParticleBatch(std::shared_ptr<CRenderContext> context, int capacityInQuads, ITexture* texture);
    ~CParticleBatch() override;

    void Begin(int, int) override;
    void AddQuad(const Matrix4x4& local, const Vector2D& size, const uint8_t rgba[4],
                 const float rect[4]) override;
    void AddVertices(const SParticleVertex* vertices, int count) override;
    void AddIndices(const uint16_t* indices, int count) override;
    uint32_t GetVertexCount() override { return static_cast<uint32_t>(m_vertices.size()); }
    void End() override {}
    void DrawWithMatrix(const Matrix4x4& matrix) override;
    void Draw() override { ++m_draws; }
    void SetBlendMode(int mode) override;
    void SetColorMode(int mode) override;
    void SetCullMode(int mode) override { m_cullMode = mode; }
    void SetDither(ITexture* pattern, const Vector2D& scale) override;

private:
    std::shared_ptr<CRenderContext> m_context;
    size_t m_vertexCapacity;
    ITexture* m_texture;
    std::vector<SParticleVertex> m_vertices;
    std::vector<uint16_t> m_indices;
    CSpriteObject* m_drawer;
    int m_cullMode = 0;
    int m_draws = 0;
};

}  // namespace Vurne
