#pragma once
// The device's own text face for IRenderDevice::DrawText (debug text): a
// 5 x 7 pixel ASCII face drawn at twice its size in 12 x 16 pixel cells.
#include <cstdint>

namespace Vurne {

// Draws text with its top-left corner at (x, y), alpha-blended in the colour,
// into the RGBA pixels of a width x height target: the pixels of rows
// [rowBegin, rowEnd) alone, so that the target can be drawn band by band.
// Bytes outside printable ASCII show as '?' (one per UTF-8 character); '\n'
// starts a new line. Pixels outside the target are skipped. No pixel is
// written twice, so the rows of one call may be drawn in any order.
void DrawBuiltinTextRows(uint8_t* pixels, int width, int height, int x, int y, const uint8_t rgba[4],
                         const char* text, int rowBegin, int rowEnd);
// The rows [y, y + BuiltinTextHeight(text)) hold every pixel of the text.
int BuiltinTextHeight(const char* text);

}  // namespace Vurne
