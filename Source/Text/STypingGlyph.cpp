/*
 * Ties a rendered record to the face that made it: construction takes both, moves hand them on,
 * and release gives them back.
 */
#include "Text/STypingGlyph.h"

#include <utility>

namespace Vaskel {

STypingGlyph::STypingGlyph(Vurne::IFontFace* renderingFace, uint16_t code) : face(renderingFace)
{
    record.code = code;
    if (!face) return;
    face->AddRef();
    face->RenderGlyph(record, code, 0);
    record.x = 0;
    record.y = 0;
}

// The source keeps a stale record but a null face, so its own release does nothing.
STypingGlyph::STypingGlyph(STypingGlyph&& other) noexcept
    : record(other.record), face(std::exchange(other.face, nullptr))
{
}

STypingGlyph& STypingGlyph::operator=(STypingGlyph&& other) noexcept
{
    if (this != &other) {
        release();
        record = other.record;
        face = std::exchange(other.face, nullptr);
    }
    return *this;
}

STypingGlyph::~STypingGlyph()
{
    release();
}

void STypingGlyph::release()
{
    if (!face) return;
    // The record goes first, since dropping the reference may destroy the face.
    face->ReleaseGlyph(record);
    face->Release();
    face = nullptr;
}

}  // namespace Vaskel
