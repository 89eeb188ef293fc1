#include "Text/CFontPool.h"

#include "Text/CFont.h"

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
