#pragma once
// IFontFace: one font at one pixel size, orientation and variant, made by
// the font loader. It renders glyph pictures into a table of its own and
// hands out records that name them; DrawGlyph writes a picture into locked
// RGBA8 pixels. Horizontal faces give every picture the full cell height
// with the baseline at a fixed row; vertical faces give every picture the
// full cell width and measure blanks along the column.
#include <cstdint>

#include "Vurne/IInterface.h"
#include "Vurne/SGlyphRecord.h"

namespace Vurne {

class IFontFace : public IInterface {
public:
    // The cell: every glyph picture of this face fits in width x height.
    virtual void GetCellSize(int& width, int& height) = 0;
    // Renders code and fills out (noAA non-zero: 1-bit coverage). 0, or
    // negative when no picture could be made (out then holds a blank).
    virtual int RenderGlyph(SGlyphRecord& out, uint16_t code, int noAA) = 0;
    // Writes the picture of record with its top-left corner at (x, y) into
    // pixels (pitchBytes per row, heightRows rows), source-over in colour
    // (red in the low byte), clipped to the pixels; zero coverage is left alone.
    virtual void DrawGlyph(const SGlyphRecord& record, void* pixels, int x, int y, int pitchBytes,
                           int heightRows, uint32_t colour) = 0;
    // Hands a record back; an unknown or already released record is ignored.
    virtual void ReleaseGlyph(SGlyphRecord& record) = 0;
};

}  // namespace Vurne
