/*
 * Copies a 3D sprite's indices and quad settings into the record that GetRecord returns.
 */
#include "Render/CSprite3DObject.h"

#include <algorithm>

namespace Vurne {

void CSprite3DObject::SetIndices(const uint16_t* indices, int count)
{
    if (indices == nullptr || count < 0) return;
    // Only the first 65536 indices are kept; a count of 0 empties the list.
    m_record.indices.assign(indices, indices + std::min(count, 65536));
}

void CSprite3DObject::SetQuad(const Matrix4x4& matrix, const Vector2D& size, uint32_t colour,
                              const float rect[4])
{
    std::copy(matrix.m, matrix.m + 16, m_record.matrix);
    m_record.size[0] = size.x;
    m_record.size[1] = size.y;
    m_record.colour = colour;
    // A null rect keeps the earlier one.
    if (rect) std::copy(rect, rect + 4, m_record.rect);
}

}  // namespace Vurne
