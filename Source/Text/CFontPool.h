#pragma once
// CFontPool: the application's fonts by name, one counted reference each.
// The main loop flushes every font once per frame; a soft reset replaces
// the whole pool with an empty one.
#include <string>
#include <unordered_map>

#include "App/CObject.h"

namespace Vurne {
class IFontLoader;
}

namespace Vaskel {

class CFont;
struct SSystemFontSettings;

class CFontPool : public CObject {
public:
    CFontPool() = default;
    ~CFontPool() override;

    // Stores font under name, taking over the caller's reference; a font
    // already stored under that name is cleared and released.
    void addFont(const std::string& name, CFont* font);
    CFont* findFont(const std::string& name) const;
    // Replaces the font of that name with a bitmap font loaded from
    // directory (empty: "media/font/"); the new font stays under the name
    // also when loading fails. 0, or -1 on failure.
    int loadFont(const std::string& name, const std::string& directory, int autoRelease);
    // Replaces the font of that name with a system font made through
    // loader; kept under the name also on failure. 0 or more, negative on failure.
    int loadSystemFont(const SSystemFontSettings& settings, int autoRelease, const std::string& name,
                       Vurne::IFontLoader* loader);
    // Releases the font of that name; false when there is none.
    bool unloadFont(const std::string& name);
    void flushAll();

    const std::unordered_map<std::string, CFont*>& fonts() const { return m_fonts; }

private:
    std::unordered_map<std::string, CFont*> m_fonts;
};

}  // namespace Vaskel
