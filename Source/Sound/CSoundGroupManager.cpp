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

void CSoundGroupManager::update()
{
    for (auto& [name, group] : m_groups) group.volume.update();
}

}  // namespace Vaskel
