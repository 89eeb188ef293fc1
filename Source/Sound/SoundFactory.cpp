/*
 * Makes sounds in a fixed order: construct the object, allocate a channel, open the file on it.
 * keepIfOpened then turns the result code into the opened sound or null, so a caller never holds a
 * sound whose open failed.
 */
#include "Sound/SoundFactory.h"

#include "App/CApp.h"
#include "Sound/CSound3D.h"
#include "Vurne/ISoundDevice.h"

namespace Vaskel {

namespace {

constexpr unsigned kLoadedVoices = 10;

int newChannel()
{
    Vurne::ISoundDevice* device = CApp::instance ? CApp::instance->soundDevice : nullptr;
    // Without a device the open call still runs, on channel 0, and its result decides.
    return device ? device->allocateChannel(-4096, -1) : 0;
}

// A failed open releases the sound, which closes its channel and gives its
// volume control back.
template <class Sound>
Sound* keepIfOpened(Sound* sound, int result)
{
    // Zero and positive results count as opened.
    if (result >= 0) return sound;
    sound->release();
    return nullptr;
}

}  // namespace

CSound* createSound(const std::string& name)
{
    auto* sound = new CSound(name);
    return keepIfOpened(sound, sound->create(newChannel(), 1.0f, name));
}

CSound* loadSound(const std::string& name)
{
    auto* sound = new CSound(name);
    return keepIfOpened(sound, sound->load(newChannel(), 1.0f, name, kLoadedVoices));
}

CSound3D* createSound3D(const std::string& name)
{
    auto* sound = new CSound3D(name);
    return keepIfOpened(sound, sound->create(newChannel(), 1.0f, name));
}

CSound3D* loadSound3D(const std::string& name)
{
    auto* sound = new CSound3D(name);
    return keepIfOpened(sound, sound->load(newChannel(), 1.0f, name, kLoadedVoices));
}

}  // namespace Vaskel
