#pragma once
// SGlyphRecord: one rendered glyph as a font face hands it out. 72 bytes,
// 18 little-endian words; callers copy it as bytes and queue the copies.
// The words x and y are free for the receiver (the face never reads them);
// the words before x and after code are the face's own: a handle into its
// picture table, not a pointer, so a byte copy can never dangle.
#include <cstddef>
#include <cstdint>

namespace Vurne {

struct SGlyphRecord {
    uint32_t handle[5];  // the face's: picture slot, generation, face serial, unused
    int32_t x;           // free for the receiver: the placed position
    int32_t y;
    int32_t width;  // picture size, pixels
    int32_t height;
    int32_t rightSpace;  // blank after the picture
    int32_t leftSpace;   // blank before the picture; advance = left + width + right
    uint32_t code;       // the character asked for
    uint32_t reserved[6];
};

static_assert(sizeof(SGlyphRecord) == 72);
static_assert(offsetof(SGlyphRecord, x) == 20 && offsetof(SGlyphRecord, width) == 28);
static_assert(offsetof(SGlyphRecord, rightSpace) == 36 && offsetof(SGlyphRecord, code) == 44);

}  // namespace Vurne
