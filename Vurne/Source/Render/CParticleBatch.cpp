/*
 * Collects coloured, textured vertices with 16-bit indices and draws them as triangles through a
 * sprite drawer. Begin empties both lists; AddQuad then fills them together, while AddVertices and
 * AddIndices fill one each. The matrix is applied only in DrawWithMatrix, which keeps the lists,
 * so one batch can be drawn several times with different matrices.
 */
#include "Render/CParticleBatch.h"

#include <algorithm>

#include "Render/CRenderContext.h"
#include "Render/CSpriteObject.h"

namespace Vurne {

namespace {

// The first byte lands lowest: 1, 2, 3, 4 give 0x04030201. The last is widened to unsigned before
// the shift, since 128 or more would reach the sign bit of an int.
uint32_t Pack(const uint8_t rgba[4])
{
    return rgba[0] | (rgba[1] << 8) | (rgba[2] << 16) | (static_cast<uint32_t>(rgba[3]) << 24);
}

}  // namespace

// Capacity is kept in vertices, four per quad: 100 quads give 400. The clamp to 1 << 20 quads
// bounds it.
CParticleBatch::CParticleBatch(std::shared_ptr<CRenderContext> context, int capacityInQuads,
                               ITexture* texture)
    : m_context(std::move(context)),
      m_vertexCapacity(capacityInQuads > 0 ? static_cast<size_t>(std::min(capacityInQuads, 1 << 20)) * 4 : 0),
      m_texture(texture),
      m_drawer(new CSpriteObject(m_context, CSpriteObject::ERole::Sprite, texture, 1))
{
    // The batch holds its own reference, given back in the destructor.
    if (m_texture) m_texture->AddRef();
    m_drawer->SetLinearFilter(1);
}

CParticleBatch::~CParticleBatch()
{
    m_drawer->Release();
    SafeRelease(m_texture);
}

void CParticleBatch::Begin(int, int)
{
    m_vertices.clear();
    m_indices.clear();
}

void CParticleBatch::AddQuad(const Matrix4x4& local, const Vector2D& size, const uint8_t rgba[4],
                             const float rect[4])
{
    // A quad that does not fit whole is dropped along with its indices, so no index is left
    // pointing at a missing corner.
    if (m_vertices.size() + 4 > m_vertexCapacity || rgba == nullptr) return;
    const float hw = size.x * 0.5f, hh = size.y * 0.5f;
    // Corners go top left, top right, bottom left, bottom right, with y up; us and vs keep the
    // same order.
    const float cx[4] = {-hw, hw, -hw, hw};
    const float cy[4] = {hh, hh, -hh, -hh};
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    const int32_t* texSize = m_texture ? m_texture->GetSize() : nullptr;
    // rect is left, top, width and height in texels. On a texture 256 wide, left 64 and width 32
    // give u from 0.25 to 0.375. Without a rect or a usable size the quad shows the whole texture.
    if (rect && texSize && texSize[0] > 0 && texSize[1] > 0) {
        u0 = rect[0] / static_cast<float>(texSize[0]);
        v0 = rect[1] / static_cast<float>(texSize[1]);
        u1 = (rect[0] + rect[2]) / static_cast<float>(texSize[0]);
        v1 = (rect[1] + rect[3]) / static_cast<float>(texSize[1]);
    }
    const float us[4] = {u0, u1, u0, u1};
    const float vs[4] = {v0, v0, v1, v1};
    const uint16_t base = static_cast<uint16_t>(m_vertices.size());
    for (int i = 0; i < 4; ++i) {
        Vector3D p(cx[i], cy[i], 0);
        p.TransformCoord(local);
        SParticleVertex v;
        v.position[0] = p.x;
        v.position[1] = p.y;
        v.position[2] = p.z;
        std::copy(rgba, rgba + 4, v.rgba);
        v.uv[0] = us[i];
        v.uv[1] = vs[i];
        m_vertices.push_back(v);
    }
    // The two triangles share the diagonal between corners 1 and 2 and wind the same way: base 4
    // gives 4, 5, 6 and 5, 7, 6.
    const uint16_t quad[6] = {base,
                              static_cast<uint16_t>(base + 1),
                              static_cast<uint16_t>(base + 2),
                              static_cast<uint16_t>(base + 1),
                              static_cast<uint16_t>(base + 3),
                              static_cast<uint16_t>(base + 2)};
    m_indices.insert(m_indices.end(), quad, quad + 6);
}

void CParticleBatch::AddVertices(const SParticleVertex* vertices, int count)
{
    if (vertices == nullptr || count <= 0) return;
    // The inner min keeps the unsigned subtraction from wrapping. With 398 of 400 used, a call
    // with 5 vertices stores the first 2.
    const size_t room = m_vertexCapacity - std::min(m_vertexCapacity, m_vertices.size());
    m_vertices.insert(m_vertices.end(), vertices, vertices + std::min(room, static_cast<size_t>(count)));
}

// Indices are stored unchanged and count from the start of the batch, so vertices added after
// earlier ones need indices that already include that offset.
void CParticleBatch::AddIndices(const uint16_t* indices, int count)
{
    if (indices == nullptr || count <= 0) return;
    m_indices.insert(m_indices.end(), indices, indices + std::min(count, 1 << 22));
}

// Each triangle is handed to the quad renderer as a quad whose last corner
// repeats the third (its second triangle is empty and draws nothing).
// Triangles naming vertices that were dropped or never added are skipped.
void CParticleBatch::DrawWithMatrix(const Matrix4x4& matrix)
{
    m_drawer->BeginInstances();
    // One or two indices left over at the end are ignored: 7 indices make two triangles.
    for (size_t i = 0; i + 2 < m_indices.size(); i += 3) {
        Vector4D corners[4];
        uint32_t colours[4];
        Vector2D uvs[4];
        bool valid = true;
        for (int k = 0; k < 3 && valid; ++k) {
            const uint16_t index = m_indices[i + k];
            if (index >= m_vertices.size()) {
                valid = false;
                break;
            }
            const SParticleVertex& v = m_vertices[index];
            corners[k] = Vector4D(v.position[0], v.position[1], v.position[2], 1.0f);
            corners[k].Transform(matrix);
            colours[k] = Pack(v.rgba);
            uvs[k] = Vector2D(v.uv[0], v.uv[1]);
        }
        if (!valid) continue;
        corners[3] = corners[2];
        colours[3] = colours[2];
        uvs[3] = uvs[2];
        m_drawer->AddInstance(corners, colours, uvs);
    }
    m_drawer->EndInstances();
    m_drawer->Draw(nullptr, nullptr, nullptr);
}

void CParticleBatch::SetBlendMode(int mode)
{
    m_drawer->SetBlendMode(mode >= 0 && mode <= 5 ? mode : 1);
}

void CParticleBatch::SetColorMode(int mode)
{
    // Modes other than 2 and 3 multiply.
    m_drawer->setColourMode(mode == 2   ? EColourMode::AddRgb
                            : mode == 3 ? EColourMode::ReplaceRgb
                                        : EColourMode::Multiply);
}

void CParticleBatch::SetDither(ITexture* pattern, const Vector2D& scale)
{
    m_drawer->SetDither(pattern, scale);
}

}  // namespace Vurne
