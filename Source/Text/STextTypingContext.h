#pragma once
// The working state of one text typesetter run, shared by the typesetter and
// its typing states. Positions are relative to the typing area until the
// margins are added at the end of the layout.
#include <cstdint>
#include <vector>

#include "Text/STypingGlyph.h"
#include "Text/STypingRubyRun.h"
#include "Vurne/IFontFace.h"

namespace Vaskel {

struct STextTypingContext {
    int32_t penX = 0, penY = 0;
    int32_t areaX = 0, areaY = 0;  // margins
    int32_t areaWidth = 0, areaHeight = 0;
    int32_t maxX = 0, maxY = 0;            // extent of the placed glyphs
    Vurne::IFontFace* textFace = nullptr;  // the four faces hold one reference each
    Vurne::IFontFace* rubyFace = nullptr;
    Vurne::IFontFace* textItalicFace = nullptr;
    Vurne::IFontFace* rubyItalicFace = nullptr;
    uint16_t prevChar = 0;  // previous character of the line, 0 at a line start
    int32_t rowSpace = 0, pitchFull = 0, pitchHalf = 0, rubyOffset = 0;
    float rubyMarginRate = 0.0f;
    int32_t hangCount = 0;  // characters hanging past the current line's end
    int32_t italic = 0;
    std::vector<STypingGlyph> glyphs;
    std::vector<STypingRubyRun> rubyRuns;
    int32_t charset = 10;
    uint32_t fontColor = 0xFFFFFF;  // 0x00BBGGRR
    int32_t shadowOffsetX = 0, shadowOffsetY = 0;
    int32_t textureWidth = 0, textureHeight = 0;  // 0 or less: fit the content
    uint32_t shadowColor = 0;                     // 0x00BBGGRR
    uint32_t shadowAlpha = 0xFF000000;            // opacity in the top byte
    int32_t shadowType = 0;                       // 0 none, 15 outline, else direction bits
    int32_t typingType = 0;                       // 1 word wrap, 2 vertical, else horizontal
};

}  // namespace Vaskel
