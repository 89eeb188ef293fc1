/*
 * Holds the state that links sounds with each other: groups, type volumes and one control per
 * sound. The passes of update() build on one another, so their order matters.
 */
#include "Sound/CSoundGroupManager.h"

#include <algorithm>

namespace Vaskel {

void CSoundGroupManager::defineGroup(const std::string& name)
{
    // A second definition keeps the existing group with its current volume, and the pointers to it
    // stay valid.
    if (m_groups.count(name) != 0) return;
    m_groups.emplace(name, std::make_unique<SSoundGroup>());
}

SSoundGroup* CSoundGroupManager::findGroup(const std::string& name)
{
    const auto it = m_groups.find(name);
    return it == m_groups.end() ? nullptr : it->second.get();
}

SSoundTypeVolume& CSoundGroupManager::getTypeVolume(int type)
{
    // References to unordered_map elements survive a rehash, so controls may keep the address.
    return m_typeVolumes.try_emplace(type).first->second;
}

SVolumeControl* CSoundGroupManager::addVolumeControl()
{
    m_controls.push_back(std::make_unique<SVolumeControl>());
    return m_controls.back().get();
}

void CSoundGroupManager::removeVolumeControl(SVolumeControl*& control)
{
    const auto found = std::find_if(m_controls.begin(), m_controls.end(),
                                    [control](const auto& entry) { return entry.get() == control; });
    if (found != m_controls.end())
        m_controls.erase(found);
    else
        delete control;
    control = nullptr;
}

void CSoundGroupManager::update()
{
    for (auto& [name, group] : m_groups) {
        group->wasTweening = group->tweening;
        group->tweening = group->volume.update();
    }
    for (auto& [name, group] : m_groups) {
        group->prevPeak = group->peak;
        // All peaks are reset before one is raised. Playing members of priorities 1 and 3 then
        // give 3, and a negative priority leaves 0.
        group->peak = 0;
    }
    for (const auto& control : m_controls) {
        if (control->playing == 0) continue;
        for (const SSoundGroupLink& link : control->links)
            link.group->peak = std::max(link.group->peak, link.priority);
    }
    for (auto& [type, entry] : m_typeVolumes) {
        entry.prevActive = entry.active;
        entry.active = entry.volume->update();
    }
    // Controls come last, once tweens and peaks are current. The count is fixed beforehand, so a
    // control added during the loop waits for the next frame.
    const size_t count = m_controls.size();
    for (size_t i = 0; i < count; ++i) m_controls[i]->update();
}

}  // namespace Vaskel
