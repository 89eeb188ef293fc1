#include "Render/CMeshBuffer.h"

namespace Vurne {

namespace {

constexpr int64_t kMaxStreamBytes = int64_t{1} << 28;

}  // namespace

void CMeshBuffer::copy(std::vector<uint8_t>& into, const void* data, int count, int stride)
{
    into.clear();
    if (data == nullptr || count <= 0 || stride <= 0) return;
    const int64_t bytes = static_cast<int64_t>(count) * stride;
    if (bytes > kMaxStreamBytes) return;
    const uint8_t* from = static_cast<const uint8_t*>(data);
    into.assign(from, from + bytes);
}

void CMeshBuffer::SetNormals(const float* xyz, int count)
{
    m_normals.clear();
    if (xyz == nullptr || count <= 0 || static_cast<int64_t>(count) * 12 > kMaxStreamBytes) return;
    m_normals.assign(xyz, xyz + static_cast<size_t>(count) * 3);
}

// Position, normal, tangent frame, UV and, when skinned, four weights and
// four bone bytes per vertex.
uint32_t CMeshBuffer::GetBaseStreamSize()
{
    return 16u + 12u + 24u + 8u + (m_skinned ? 20u : 0u);
}

}  // namespace Vurne
