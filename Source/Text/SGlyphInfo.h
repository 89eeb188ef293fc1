#pragma once
// SGlyphInfo: a font's answer for one glyph: where its picture is, how large
// it is and how much room it takes. The layouts place the picture at
// pen x + leftSpace and advance by leftSpace + width + rightSpace.
#include <cstdint>

namespace Vurne {
class ITexture;
}

namespace Vaskel {

struct SGlyphInfo {
    Vurne::ITexture* texture = nullptr;  // the page; null for a glyph the font cannot show
    int32_t x = 0;                       // top-left of the picture in the page
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t leftSpace = 0;
    int32_t rightSpace = 0;
};

}  // namespace Vaskel
