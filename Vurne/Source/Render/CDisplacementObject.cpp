/*
 * Resizes the map's texture in place, ignoring null, non-positive or over-16384 sizes; an
 * unchanged size leaves the pixels untouched.
 */
#include "Render/CDisplacementObject.h"

namespace Vurne {

void CDisplacementObject::SetSize(const int32_t size[2])
{
    constexpr int kMaxSide = 16384;
    if (size == nullptr || size[0] <= 0 || size[1] <= 0 || size[0] > kMaxSide || size[1] > kMaxSide) return;
    if (size[0] == m_texture->width() && size[1] == m_texture->height()) return;
    m_texture->resize(size[0], size[1], 0);
}

}  // namespace Vurne
