#include "Sound/CSQAppSounds.h"

#include "App/CApp.h"
#include "Sound/CSoundGroupManager.h"

namespace Vaskel::Squirrel {

namespace {

CSoundGroupManager* soundGroups()
{
    return CApp::instance ? CApp::instance->soundGroupManager : nullptr;
}

}  // namespace

void CSQAppSounds::defineSoundGroup(const char* name)
{
    if (CSoundGroupManager* manager = soundGroups()) manager->defineGroup(name);
}

// A zero time marks the entry active, so this frame's volume update passes
// the new volume to every sound of the type.
void CSQAppSounds::setSoundTypeVolume(int type, float volume, unsigned durationMs, int easing)
{
    CSoundGroupManager* manager = soundGroups();
    if (!manager) return;
    SSoundTypeVolume& entry = manager->getTypeVolume(type);
    entry.volume->start(entry.volume->m_scaledValue, volume, durationMs, easing);
    if (durationMs == 0) entry.active = 1;
}

// The group follows the tween from this frame's volume update on.
void CSQAppSounds::setSoundGroupVolume(const char* name, float volume, unsigned durationMs, int easing)
{
    CSoundGroupManager* manager = soundGroups();
    SSoundGroup* group = manager ? manager->findGroup(name) : nullptr;
    if (!group) return;
    group->volume.start(group->volume.m_scaledValue, volume, durationMs, easing);
    group->tweening = 1;
}

}  // namespace Vaskel::Squirrel
