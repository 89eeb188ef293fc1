#pragma once
// CBitmapFont: a font drawn from prepared glyph pages: a glyph table file
// (name + ".bin") and its numbered page images in one folder.
#include <string>

#include "Text/CFont.h"

namespace Vaskel {

class CBitmapFont : public CFont {
public:
    explicit CBitmapFont(int autoRelease) : m_autoRelease(autoRelease) {}

    // Loads directory + name + ".bin" and its pages: 0, or -1 when the table
    // cannot be read. A failed load leaves an empty font.
    int load(const std::string& directory, const std::string& name);
    int autoRelease() const { return m_autoRelease; }

private:
    int m_autoRelease;
};

}  // namespace Vaskel
