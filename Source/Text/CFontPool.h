#pragma once
// CFontPool: the application's fonts by name, one counted reference each.
// The main loop flushes every font once per frame; a soft reset replaces
// the whole pool with an empty one.
#include <string>
#include <unordered_map>

#include "App/CObject.h"

namespace Vaskel {

class CFont;

class CFontPool : public CObject {
public:
    CFontPool() = default;
    ~CFontPool() override;

    // Stores font under name, taking over the caller's reference; a font
    // already stored under that name is cleared and released.
    void addFont(const std::string& name, CFont* font);
    CFont* findFont(const std::string& name) const;
    // Releases the font of that name; false when there is none.
    bool unloadFont(const std::string& name);
    void flushAll();

    const std::unordered_map<std::string, CFont*>& fonts() const { return m_fonts; }

private:
    std::unordered_map<std::string, CFont*> m_fonts;
};

}  // namespace Vaskel
