/*
 * Searches a plain list of key and texture pairs from the front; bind keeps one entry per key, so
 * lookup and removal stop at the first match.
 */
#include "Render/CTextureNames.h"

#include <algorithm>

namespace Vurne {

void CTextureNames::bind(const std::string& name, CTexture* texture)
{
    for (auto& entry : m_entries) {
        if (entry.first == name) {
            entry.second = texture;
            return;
        }
    }
    m_entries.emplace_back(name, texture);
}

void CTextureNames::unbindIfCurrent(const std::string& name, CTexture* texture)
{
    // After A, then B, is bound under one key, A's removal matches nothing and B stays.
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const auto& entry) { return entry.first == name && entry.second == texture; });
    if (it != m_entries.end()) m_entries.erase(it);
}

CTexture* CTextureNames::find(const std::string& name) const
{
    for (const auto& entry : m_entries) {
        if (entry.first == name) return entry.second;
    }
    return nullptr;
}

}  // namespace Vurne
