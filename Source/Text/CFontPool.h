#pragma once
// CFontPool: the application's fonts by name, one counted reference each.
// The main loop flushes every font once per frame; a soft reset replaces
// the whole pool with an empty one. A font replaced or unloaded is cleared
// first, so a holder that still references it keeps an empty font.
#include <string>
#include <unordered_map>

#include "App/CObject.h"

namespace Vurne {
class IFontLoader;
class IRenderDevice;
}  // namespace Vurne

namespace Vaskel {

class CFont;
struct SSystemFontSettings;

class CFontPool : public CObject {
public:
    // device loads and makes the fonts' pages, loader makes system faces;
    // the pool holds one reference on each (either may be null).
    CFontPool(Vurne::IRenderDevice* device, Vurne::IFontLoader* loader);
    ~CFontPool() override;

    // Stores font under name, taking over the caller's reference; a font
    // already stored under that name is cleared and released.
    void addFont(const std::string& name, CFont* font);
    CFont* findFont(const std::string& name) const;
    // Replaces the font of that name with a bitmap font loaded from
    // directory (empty: "media/font/"); the new font stays under the name
    // also when loading fails. 0, or -1 on failure.
    int loadFont(const std::string& name, const std::string& directory, int autoRelease);
    // Replaces the font of that name with a system font; kept under the
    // name also on failure. 0, or -1 when the loader made no face at all.
    int loadSystemFont(const SSystemFontSettings& settings, int autoRelease, const std::string& name);
    // Releases the font of that name; false when there is none.
    bool unloadFont(const std::string& name);
    // Drops every auto-release font that nothing but the pool holds.
    void releaseUnusedFonts();
    void flushAll();

    const std::unordered_map<std::string, CFont*>& fonts() const { return m_fonts; }

private:
    Vurne::IRenderDevice* m_device;
    Vurne::IFontLoader* m_loader;
    std::unordered_map<std::string, CFont*> m_fonts;
};

}  // namespace Vaskel
