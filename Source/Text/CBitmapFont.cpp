#include "Text/CBitmapFont.h"

#include "App/CFile.h"

namespace Vaskel {

// The glyph table reader is not part of the engine yet: a table that opens
// is still not usable, so every load reports failure and the font stays empty.
int CBitmapFont::load(const std::string& directory, const std::string& name)
{
    CFile table;
    if (table.open(directory + name + ".bin", 0, 0, 0) != 0) return -1;
    table.close();
    return -1;
}

}  // namespace Vaskel
