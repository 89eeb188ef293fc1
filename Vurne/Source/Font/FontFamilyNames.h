#pragma once
// The family names a face answers to: its naming-table entries 1 (family)
// and 16 (typographic family) in every language and encoding, as UTF-8,
// plus FreeType's own family name. A Japanese font thus answers to both its
// Latin and its Japanese name.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

namespace Vurne {

std::vector<std::string> ReadFamilyNames(FT_Face face);
// Family names compare without regard to ASCII letter case.
bool IsSameFamilyName(const std::string& a, const std::string& b);

}  // namespace Vurne
