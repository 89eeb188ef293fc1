#pragma once
// CFont: a font of the application's font pool. Glyphs asked for during a
// frame are queued and rendered into the font's page textures by flush,
// once per frame.
#include "App/CObject.h"

namespace Vaskel {

class CFont : public CObject {
public:
    using CObject::CObject;

    // Renders the queued glyphs; bitmap fonts have nothing to do.
    virtual void flush() {}
    // Drops every rasterised glyph (system fonts); bitmap fonts do nothing.
    virtual void clearCache() {}
    virtual void clear() {}
};

}  // namespace Vaskel
