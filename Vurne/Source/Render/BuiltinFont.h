#pragma once
// The device's own text face for IRenderDevice::DrawText (debug text): a
// 5 x 7 pixel ASCII face drawn at twice its size in 12 x 16 pixel cells.
#include <cstdint>

namespace Vurne {

class CTexture;

// Draws text with its top-left corner at (x, y), alpha-blended in the colour.
// Bytes outside printable ASCII show as '?' (one per UTF-8 character); '\n'
// starts a new line. Pixels outside the target are skipped.
void DrawBuiltinText(CTexture& target, int x, int y, const uint8_t rgba[4], const char* text);

}  // namespace Vurne
