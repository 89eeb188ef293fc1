#include "Text/CFontPool.h"

#include "Text/CBitmapFont.h"
#include "Text/CFont.h"
#include "Text/CSystemFont.h"

namespace Vaskel {

CFontPool::~CFontPool()
{
    for (auto& [name, font] : m_fonts) font->release();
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

CFont* CFontPool::findFont(const std::string& name) const
{
    const auto it = m_fonts.find(name);
    return it == m_fonts.end() ? nullptr : it->second;
}

int CFontPool::loadFont(const std::string& name, const std::string& directory, int autoRelease)
{
    std::string folder = directory.empty() ? std::string("media/font/") : directory;
    if (folder.back() != '/') folder += '/';
    auto* font = new CBitmapFont(autoRelease);
    addFont(name, font);
    return font->load(folder, name) == 0 ? 0 : -1;
}

int CFontPool::loadSystemFont(const SSystemFontSettings& settings, int autoRelease, const std::string& name,
                              Vurne::IFontLoader* loader)
{
    auto* font = new CSystemFont(autoRelease);
    addFont(name, font);
    return font->create(loader, settings);
}

bool CFontPool::unloadFont(const std::string& name)
{
    const auto it = m_fonts.find(name);
    if (it == m_fonts.end()) return false;
    it->second->release();
    m_fonts.erase(it);
    return true;
}

void CFontPool::flushAll()
{
    for (auto& [name, font] : m_fonts) font->flush();
}

}  // namespace Vaskel
