#include "Sound/CSoundGroupManager.h"

namespace Vaskel {

void CSoundGroupManager::defineGroup(const std::string& name)
{
    if (m_groups.count(name) != 0) return;
    SGroup group;
    group.volume.start(1.0f, 1.0f, 0u, 0);
    m_groups.emplace(name, group);
}

CSoundGroupManager::SGroup* CSoundGroupManager::findGroup(const std::string& name)
{
    const auto it = m_groups.find(name);
    return it == m_groups.end() ? nullptr : &it->second;
}

CSoundGroupManager::STypeVolume& CSoundGroupManager::getTypeVolume(int type)
{
    const auto found = m_types.find(type);
    if (found != m_types.end()) return found->second;
    STypeVolume entry;
    entry.volume.start(1.0f, 1.0f, 0u, 0);
    return m_types.emplace(type, entry).first->second;
}

void CSoundGroupManager::update()
{
    for (auto& [name, group] : m_groups) group.volume.update();
    for (auto& [type, entry] : m_types) entry.volume.update();
}

}  // namespace Vaskel
