/*
 * Holds each mesh stream in its own vector and replaces rendering with counters. A setter
 * overwrites its whole stream and checks nothing against the other streams or the declared counts,
 * so the setters may be called in any order.
 */
#pragma once
// CMeshBuffer: keeps copies of a mesh's streams for tests; 3D rendering is
// off, so deforming and drawing only count.
#include <cstddef>
#include <vector>

#include "Vurne/IMeshBuffer.h"

namespace Vurne {

class CMeshBuffer final : public TRefCounted<IMeshBuffer> {
public:
    // Negative counts become 0. The number is stored as given and does not resize any stream.
    void SetVertexCount(int count) override { m_vertexCount = count > 0 ? count : 0; }
    void SetIndexCount(int count) override { m_indexCount = count > 0 ? count : 0; }
    void SetPositions(const void* records, int count, int stride) override
    {
        copy(m_positions, records, count, stride);
    }
    void SetIndices(const void* indices, int count, int indexBytes) override
    {
        copy(m_indices, indices, count, indexBytes);
    }
    void SetNormals(const float* xyz, int count) override;
    // 24 bytes are six floats per vertex; the 8 used for texture coordinates are two.
    void SetTangents(const float* frames, int count) override { copy(m_tangents, frames, count, 24); }
    void SetTexCoords(const float* uv, int count) override { copy(m_texCoords, uv, count, 8); }
    void SetSkinWeights(const void* records, int count, int stride) override
    {
        copy(m_skin, records, count, stride);
    }
    // Nothing here clears the flag again. It raises GetBaseStreamSize from 60 to 80 bytes.
    void EnableSkinning() override { m_skinned = true; }
    void EnableMorph() override { m_morph = true; }
    int GetMaxInfluences() override { return 4; }
    int GetMaxBones() override { return 256; }
    uint32_t GetBaseStreamSize() override;
    uint32_t GetMorphStreamSize() override { return m_morph ? 32u : 0u; }
    // Points into m_normals, so the next SetNormals can invalidate it.
    const float* GetNormals() override { return m_normals.empty() ? nullptr : m_normals.data(); }
    void Build() override { ++m_builds; }
    void SetMorphSource(const void* records, int count, int stride) override
    {
        copy(m_morphSource, records, count, stride);
    }
    void SetMorphTarget(const void* records, int count, int stride) override
    {
        copy(m_morphTarget, records, count, stride);
    }
    void BeginDeform() override {}
    void Deform(int, int) override { ++m_deforms; }
    void DrawSubset(int, int) override { ++m_draws; }

    int GetVertexCount() override { return m_vertexCount; }
    const std::vector<uint8_t>& GetPositionBytes() override { return m_positions; }
    const std::vector<uint8_t>& GetIndexBytes() override { return m_indices; }
    int GetDrawCount() override { return m_draws; }

private:
    // Empties into first, so null data, a count or stride that is not positive, or a size over the
    // limit leaves the stream empty instead of stale. The caller's data must hold count * stride
    // bytes: 3 records of 24 are 72.
    static void copy(std::vector<uint8_t>& into, const void* data, int count, int stride);

    int m_vertexCount = 0;
    int m_indexCount = 0;
    std::vector<uint8_t> m_positions, m_indices, m_tangents, m_texCoords, m_skin, m_morphSource,
        m_morphTarget;
    std::vector<float> m_normals;
    bool m_skinned = false;
    bool m_morph = false;
    int m_builds = 0, m_deforms = 0, m_draws = 0;
};

}  // namespace Vurne
