#include "Sound/SVolumeControl.h"

#include <algorithm>

#include "Sound/SSoundGroup.h"
#include "Sound/SSoundTypeVolume.h"

namespace Vaskel {

void SVolumeControl::addGroup(float duckFactor, const int& priority, SSoundGroup* group)
{
    if (!group) return;
    // NaN counts as no ducking at all rather than poisoning every volume.
    const float factor = duckFactor == duckFactor ? std::clamp(duckFactor, 0.0f, 1.0f) : 1.0f;
    for (SSoundGroupLink& link : links) {
        if (link.group != group) continue;
        link.priority = priority;
        link.duckFactor = factor;
        return;
    }
    links.push_back({group, priority, factor});
}

int SVolumeControl::isChanging() const
{
    if (changed != 0) return 1;
    return typeVolume && (typeVolume->active != 0 || typeVolume->prevActive != 0) ? 1 : 0;
}

bool SVolumeControl::isSilent() const
{
    if (playing == 0 || groupProduct <= 0.0f) return true;
    return typeVolume && typeVolume->volume->m_scaledValue == 0.0f;
}

// Members of equal priority never duck each other; a negative priority is
// below every peak, and several ducking groups multiply.
float SVolumeControl::duckedTarget() const
{
    float target = 1.0f;
    for (const SSoundGroupLink& link : links)
        if (link.priority < link.group->peak) target *= link.duckFactor;
    return target;
}

void SVolumeControl::fadeTowards(float target)
{
    if (target > level.m_end)
        level.start(level.m_scaledValue, target, fadeUpMs, fadeUpEasing);
    else if (target < level.m_end)
        level.start(level.m_scaledValue, target, fadeDownMs, fadeDownEasing);
    else
        return;
    changed = 1;
}

void SVolumeControl::update()
{
    groupProduct = 1.0f;
    for (const SSoundGroupLink& link : links) {
        if (link.group->tweening != 0 || link.group->wasTweening != 0) changed = 1;
        groupProduct *= link.group->volume.m_scaledValue;
    }

    const bool silentNow = isSilent();
    if (silentNow) silent = 1;
    fadeTowards(silentNow ? 0.0f : duckedTarget());

    changed = level.update() != 0 || changed != 0 ? 1 : 0;

    // Starting, stopping and crossing into or out of silence jump to the
    // target; only ducking of a sound that stays audible fades.
    if ((first != 0 || silent != 0) && level.m_active != 0) level.finish();
    first = 0;
    silent = silentNow ? 1 : 0;
}

}  // namespace Vaskel
