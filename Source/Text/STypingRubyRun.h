#pragma once
// One ruby of the text typesetter: the base run [firstBase, endBase) as
// indices into the typesetter's base glyphs, and the reading's glyphs.
#include <cstdint>
#include <vector>

#include "Text/STypingGlyph.h"

namespace Vaskel {

struct STypingRubyRun {
    int32_t firstBase = 0;
    int32_t endBase = 0;
    std::vector<STypingGlyph> rubyGlyphs;
};

}  // namespace Vaskel
