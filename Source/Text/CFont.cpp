/*
 * Keeps the glyph map and page list shared by the font classes, with the reference counting on the
 * page textures.
 */
#include "Text/CFont.h"

#include "Vurne/ITexture.h"

namespace Vaskel {

CFont::~CFont()
{
    releaseGlyphsAndPages();
}

void CFont::releaseGlyphsAndPages()
{
    for (auto& [key, info] : m_glyphs)
        if (info.texture) info.texture->Release();
    m_glyphs.clear();
    for (Vurne::ITexture* page : m_pages)
        if (page) page->Release();
    m_pages.clear();
}

void CFont::storeGlyph(uint32_t key, const SGlyphInfo& info)
{
    // Taken before the replaced entry's reference is dropped, so storing the same page again
    // cannot free it in between.
    if (info.texture) info.texture->AddRef();
    auto [it, inserted] = m_glyphs.try_emplace(key, info);
    if (inserted) return;
    if (it->second.texture) it->second.texture->Release();
    it->second = info;
}

const SGlyphInfo* CFont::findGlyph(uint32_t key) const
{
    const auto it = m_glyphs.find(key);
    return it == m_glyphs.end() ? nullptr : &it->second;
}

SGlyphInfo CFont::blankGlyph() const
{
    SGlyphInfo blank;
    blank.width = m_maxGlyphWidth;
    blank.height = m_maxGlyphHeight;
    return blank;
}

}  // namespace Vaskel
