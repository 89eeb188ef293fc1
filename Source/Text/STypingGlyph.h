#pragma once
// One glyph placed by the text typesetter: the face's 72-byte record, whose
// x and y words carry the placed position, and the face that rendered it.
// The glyph owns both: one reference on the face, and the record, handed
// back to that face exactly once when the glyph goes. Move-only, so that
// no copy can hand a record back twice.
#include <cstdint>

#include "Vurne/IFontFace.h"
#include "Vurne/SGlyphRecord.h"

namespace Vaskel {

struct STypingGlyph {
    Vurne::SGlyphRecord record{};
    Vurne::IFontFace* face = nullptr;

    STypingGlyph() = default;
    // Renders code with face (the face may be null: the glyph is then blank).
    STypingGlyph(Vurne::IFontFace* face, uint16_t code);
    STypingGlyph(STypingGlyph&& other) noexcept;
    STypingGlyph& operator=(STypingGlyph&& other) noexcept;
    STypingGlyph(const STypingGlyph&) = delete;
    STypingGlyph& operator=(const STypingGlyph&) = delete;
    ~STypingGlyph();

    // Left space + width + right space: the glyph's run along a line.
    int32_t advance() const { return record.leftSpace + record.width + record.rightSpace; }
    // The same along a column, where the blanks lie above and below.
    int32_t verticalAdvance() const { return record.leftSpace + record.height + record.rightSpace; }
    uint16_t code() const { return static_cast<uint16_t>(record.code); }

private:
    void release();
};

}  // namespace Vaskel
