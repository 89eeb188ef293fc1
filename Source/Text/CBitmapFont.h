#pragma once
// CBitmapFont: a font drawn from prepared glyph pages: a glyph table file
// (NAME.bin) and its numbered page images (NAME0.png, NAME1.png, ...) in
// one folder. It holds only upright glyphs: the italic variant of every
// code, and every code missing from the table, answers blank.
#include <string>

#include "Text/CFont.h"

namespace Vurne {
class IRenderDevice;
}

namespace Vaskel {

class CBitmapFont : public CFont {
public:
    // device loads the pages (one reference held; may be null: no pages load).
    CBitmapFont(int autoRelease, Vurne::IRenderDevice* device);
    ~CBitmapFont() override;

    // Loads directory + name + ".bin" and its pages (directory empty:
    // "media/font/"; a "/" is added when missing). 0, or -1 when the table
    // reads short or a page is missing; the font is then empty.
    int load(const std::string& name, const std::string& directory);

    void clear() override;
    SGlyphInfo getGlyph(uint16_t code, int variant) override;
    void getMaxGlyphSize(int& width, int& height) override;
    void flush() override {}
    void clearCache() override {}

private:
    Vurne::IRenderDevice* m_device;
};

}  // namespace Vaskel
