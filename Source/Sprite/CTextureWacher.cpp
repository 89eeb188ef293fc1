#include "Sprite/CTextureWacher.h"

namespace Vaskel {

CTextureWacher::~CTextureWacher()
{
    for (auto& [name, slots] : m_surfaces) {
        for (ICallback*& slot : slots) {
            if (slot) slot->release();
            slot = nullptr;
        }
    }
}

void CTextureWacher::registerSurface(std::string name)
{
    if (name.empty()) return;
    m_surfaces.try_emplace(std::move(name));
}

void CTextureWacher::unregisterSurface(const std::string& name)
{
    if (name.empty() || !isRegistered(name)) return;
    // A notice may remove watchers, add others or register names, so the
    // list is looked up again after each one and walked by index. The
    // watcher is held across its own notice: its owner may release it there.
    for (size_t i = 0;; ++i) {
        auto entry = m_surfaces.find(name);
        if (entry == m_surfaces.end() || i >= entry->second.size()) break;
        ICallback* callback = entry->second[i];
        if (!callback) continue;
        callback->addRef();
        callback->onSurfaceDeleted();
        entry = m_surfaces.find(name);
        if (entry != m_surfaces.end() && i < entry->second.size() && entry->second[i] == callback) {
            entry->second[i] = nullptr;
            callback->release();
        }
        callback->release();
    }
    m_surfaces.erase(name);
}

bool CTextureWacher::addCallback(const std::string& name, ICallback* callback)
{
    if (!callback) return false;
    auto entry = m_surfaces.find(name);
    if (entry == m_surfaces.end()) return false;
    std::vector<ICallback*>& slots = entry->second;
    callback->addRef();
    for (ICallback*& slot : slots) {
        if (!slot) {
            slot = callback;
            return true;
        }
    }
    slots.push_back(callback);
    return true;
}

void CTextureWacher::removeCallback(ICallback* callback)
{
    if (!callback) return;
    for (auto& [name, slots] : m_surfaces) {
        for (ICallback*& slot : slots) {
            if (slot != callback) continue;
            slot = nullptr;
            callback->release();
        }
    }
}

size_t CTextureWacher::slotCount(const std::string& name) const
{
    auto entry = m_surfaces.find(name);
    return entry == m_surfaces.end() ? 0 : entry->second.size();
}

}  // namespace Vaskel
