#include "Text/CSystemFont.h"

#include "Vurne/IFontLoader.h"

namespace Vaskel {

// The font loader only registers font files so far; it cannot make a face,
// so creation fails and the font stays empty.
int CSystemFont::create(Vurne::IFontLoader* loader, const SSystemFontSettings& settings)
{
    m_settings = settings;
    if (!loader) return -1;
    return -1;
}

}  // namespace Vaskel
