#pragma once
// Vertical forms of punctuation and brackets for top-to-bottom columns:
// first the font's own 'vert' substitution, else the compatibility forms
// U+FE10..U+FE19 and U+FE30..U+FE48 when the font has them.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

struct hb_font_t;

namespace Vurne {

// Shapes single characters top to bottom with the font's 'vert' feature.
class CVerticalShaper {
public:
    explicit CVerticalShaper(FT_Face face);
    ~CVerticalShaper();
    CVerticalShaper(const CVerticalShaper&) = delete;
    CVerticalShaper& operator=(const CVerticalShaper&) = delete;

    // The glyph index of the font's vertical alternate of code, or 0 when
    // the font substitutes nothing for it.
    FT_UInt alternate(uint16_t code);

private:
    bool ready();

    FT_Face m_face;
    hb_font_t* m_font = nullptr;
    bool m_unavailable = false;
};
// The compatibility vertical form of code, or 0 when there is none.
uint16_t CompatibilityVerticalForm(uint16_t code);

}  // namespace Vurne
