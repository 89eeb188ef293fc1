#pragma once
// CSystemFont: a font rasterised on demand through the middleware's font
// loader. A glyph asked for gets a cell at once (one row of cells per
// 1024-pixel-wide page, each cell the face's cell width plus 16, the picture
// 8 pixels in from the cell's left and the page's top); its pixels are
// queued and drawn by flush, one lock per run of same-page glyphs. Glyphs of
// both variants are numbered in one sequence.
#include <string>
#include <vector>

#include "Text/CFont.h"
#include "Vurne/SGlyphRecord.h"

namespace Vurne {
class IFontFace;
class IFontLoader;
class IRenderDevice;
}  // namespace Vurne

namespace Vaskel {

struct SSystemFontSettings {
    int size = 24;
    int weight = 400;
    int charset = 0;
    int vertical = 0;
    int noAntialiasing = 0;
    unsigned alphaBias = 0;  // 0 to 255
    std::string face;
};

// One queued rasterisation: the face's record, the glyph's cell and variant.
struct SGlyphRequest {
    Vurne::SGlyphRecord record{};
    SGlyphInfo info;
    int variant = 0;
};

class CSystemFont : public CFont {
public:
    // loader makes the faces, device the pages (one reference held on each;
    // either may be null, which leaves every glyph blank).
    CSystemFont(int autoRelease, Vurne::IFontLoader* loader, Vurne::IRenderDevice* device);
    ~CSystemFont() override;

    // Makes the upright and the italic face: 0, or -1 when the loader made
    // neither (every glyph then answers blank).
    int create(const SSystemFontSettings& settings);

    void clear() override;
    SGlyphInfo getGlyph(uint16_t code, int variant) override;
    void getMaxGlyphSize(int& width, int& height) override;
    void flush() override;
    // Drops every glyph and page and hands the queued records back undrawn.
    void clearCache() override;

    const SSystemFontSettings& settings() const { return m_settings; }
    int pendingCount() const { return static_cast<int>(m_pending.size()); }

private:
    SGlyphInfo requestGlyph(uint16_t code, int variant);
    Vurne::ITexture* makePage();
    Vurne::IFontFace* faceOf(int variant) const { return variant != 0 ? m_italicFace : m_face; }
    void releaseFaces();

    Vurne::IFontLoader* m_loader;
    Vurne::IRenderDevice* m_device;
    Vurne::IFontFace* m_face = nullptr;
    Vurne::IFontFace* m_italicFace = nullptr;
    int m_noAntialiasing = 0;
    SSystemFontSettings m_settings;
    std::vector<SGlyphRequest> m_pending;
};

}  // namespace Vaskel
