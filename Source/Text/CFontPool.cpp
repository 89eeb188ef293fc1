/*
 * Maps names to fonts and owns one reference on each. Both load functions enter the new font under
 * its name before filling it, so a replaced font has dropped its pages by the time the new one
 * loads.
 */
#include "Text/CFontPool.h"

#include "Text/CBitmapFont.h"
#include "Text/CFont.h"
#include "Text/CSystemFont.h"
#include "Vurne/IFontLoader.h"
#include "Vurne/IRenderDevice.h"

namespace Vaskel {

CFontPool::CFontPool(Vurne::IRenderDevice* device, Vurne::IFontLoader* loader)
    : m_device(device), m_loader(loader)
{
    if (m_device) m_device->AddRef();
    if (m_loader) m_loader->AddRef();
}

CFontPool::~CFontPool()
{
    for (auto& [name, font] : m_fonts) font->release();
    if (m_loader) m_loader->Release();
    if (m_device) m_device->Release();
}

void CFontPool::addFont(const std::string& name, CFont* font)
{
    auto [it, inserted] = m_fonts.emplace(name, font);
    if (inserted) return;
    CFont* previous = it->second;
    it->second = font;
    previous->clear();
    previous->release();
}

// The pointer is lent without a new reference; a caller that keeps it must take its own, or
// releaseUnusedFonts may count the font as unused.
CFont* CFontPool::findFont(const std::string& name) const
{
    const auto it = m_fonts.find(name);
    return it == m_fonts.end() ? nullptr : it->second;
}

int CFontPool::loadFont(const std::string& name, const std::string& directory, int autoRelease)
{
    auto* font = new CBitmapFont(autoRelease, m_device);
    addFont(name, font);
    return font->load(name, directory);
}

int CFontPool::loadSystemFont(const SSystemFontSettings& settings, int autoRelease, const std::string& name)
{
    auto* font = new CSystemFont(autoRelease, m_loader, m_device);
    addFont(name, font);
    return font->create(settings);
}

bool CFontPool::unloadFont(const std::string& name)
{
    const auto it = m_fonts.find(name);
    if (it == m_fonts.end()) return false;
    it->second->release();
    m_fonts.erase(it);
    return true;
}

void CFontPool::releaseUnusedFonts()
{
    for (auto it = m_fonts.begin(); it != m_fonts.end();) {
        CFont* font = it->second;
        // One reference is the pool's own, so a count of 1 means no other holder. Fonts with
        // autoRelease 0 stay whatever their count.
        if (font->autoRelease() != 0 && font->getRefCount() <= 1) {
            font->release();
            // erase already gives the next position, so only the other branch advances.
            it = m_fonts.erase(it);
        } else {
            ++it;
        }
    }
}

void CFontPool::flushAll()
{
    for (auto& [name, font] : m_fonts) font->flush();
}

}  // namespace Vaskel
