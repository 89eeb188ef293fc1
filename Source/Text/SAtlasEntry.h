#pragma once
// SAtlasEntry: one distinct glyph picture of a text's atlas: the page and
// rectangle it is copied from, and the rectangle it is copied to.
#include <cstdint>

#include "Text/CTexturePageRef.h"

namespace Vaskel {

struct SAtlasEntry {
    CTexturePageRef texture;  // the font page; empty for a glyph without picture
    int32_t source[4] = {0, 0, 0, 0};
    int32_t destination[4] = {0, 0, 0, 0};
};

}  // namespace Vaskel
