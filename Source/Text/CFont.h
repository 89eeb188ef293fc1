#pragma once
// CFont: a font of the application's font pool. It answers, for a UTF-16
// code and a variant (1: the italic one), where the glyph's picture is in
// one of its page textures. The font holds one reference on every page,
// and every glyph entry holds one more on its page, so a page lives while
// anything still names it. Glyphs asked for during a frame may be queued
// and drawn into their pages by flush, once per frame.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "App/CObject.h"
#include "Text/SGlyphInfo.h"

namespace Vaskel {

class CFont : public CObject {
public:
    explicit CFont(int autoRelease) : m_autoRelease(autoRelease) {}
    ~CFont() override;

    virtual void clear() = 0;
    virtual SGlyphInfo getGlyph(uint16_t code, int variant) = 0;
    virtual void getMaxGlyphSize(int& width, int& height) = 0;
    virtual void flush() = 0;
    virtual void clearCache() = 0;

    // Set for fonts the pool may drop once nothing else holds them.
    int autoRelease() const { return m_autoRelease; }
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    Vurne::ITexture* page(int index) const { return m_pages[static_cast<size_t>(index)]; }

    // The map key: the code, with bit 31 for the second variant.
    static uint32_t glyphKey(uint16_t code, int variant) { return code | (variant != 0 ? 0x80000000u : 0u); }

protected:
    // Drops every glyph entry and every page, with their references.
    void releaseGlyphsAndPages();
    // Stores info under key, with one more reference on its page.
    void storeGlyph(uint32_t key, const SGlyphInfo& info);
    // Appends a page; the font takes over the caller's reference.
    void appendPage(Vurne::ITexture* page) { m_pages.push_back(page); }
    const SGlyphInfo* findGlyph(uint32_t key) const;
    int glyphCount() const { return static_cast<int>(m_glyphs.size()); }
    // The answer for a glyph the font cannot show: no page, the largest size.
    SGlyphInfo blankGlyph() const;

    int m_maxGlyphWidth = 0;
    int m_maxGlyphHeight = 0;

private:
    int m_autoRelease;
    std::vector<Vurne::ITexture*> m_pages;
    std::unordered_map<uint32_t, SGlyphInfo> m_glyphs;
};

}  // namespace Vaskel
