#pragma once
// CSystemFont: a font rasterised on demand from a face of the system's fonts
// through the middleware's font loader.
#include <string>

#include "Text/CFont.h"

namespace Vurne {
class IFontLoader;
}

namespace Vaskel {

struct SSystemFontSettings {
    int size = 24;
    int weight = 400;
    int charset = 0;
    int vertical = 0;
    int noAntialiasing = 0;
    unsigned alphaBias = 0;  // 0 to 255
    std::string face;
};

class CSystemFont : public CFont {
public:
    explicit CSystemFont(int autoRelease) : m_autoRelease(autoRelease) {}

    // Makes the face through loader: 0 or more, negative on failure.
    int create(Vurne::IFontLoader* loader, const SSystemFontSettings& settings);
    int autoRelease() const { return m_autoRelease; }
    const SSystemFontSettings& settings() const { return m_settings; }

private:
    int m_autoRelease;
    SSystemFontSettings m_settings;
};

}  // namespace Vaskel
