/*
 * Opens its channel through the device's 3D call and adds a tweened position to what the base
 * class does. Playback, effects and queries other than the pulse are inherited, while update() is
 * replaced and does not call the base version.
 */
#include "Sound/CSound3D.h"

#include "Vurne/ISoundDevice.h"

namespace Vaskel {

int CSound3D::open3D(int channel, float initialVolume, const std::string& name, int isStream, int voiceCount)
{
    setInitialVolume(initialVolume);
    m_channel = channel;
    m_voiceCount = voiceCount;
    // A streamed sound starts again at voice 0, the one voice that create() opens.
    if (isStream) m_nextVoice = 0;
    Vurne::ISoundDevice* sound = device();
    if (!sound) return -1;
    sound->close(m_channel);
    if (sound->open3D(name.c_str(), isStream, m_channel, voiceCount, 1) < 0) return -1;
    // Sends the own volume without going through applyVolume(), as update() does.
    sound->setVolume(m_channel, m_volume.m_scaledValue, -1);
    m_fileName = name;
    m_streamFlag = isStream;
    return 0;
}

int CSound3D::create(int channel, float initialVolume, const std::string& name)
{
    return open3D(channel, initialVolume, name, 1, 1);
}

int CSound3D::load(int channel, float initialVolume, const std::string& name, unsigned voiceCount)
{
    return open3D(channel, initialVolume, name, 0, static_cast<int>(voiceCount));
}

void CSound3D::move3D(float x, float y, float z, unsigned durationMs, int easing)
{
    // The tween starts even without a device. With duration 0 the position is sent below; with 500
    // it is left to update().
    m_position.start(m_position.m_value, Vurne::Vector3D{x, y, z}, durationMs, easing);
    Vurne::ISoundDevice* sound = device();
    if (durationMs == 0 && sound) sound->setPosition3D(m_channel, &m_position.m_scaledValue);
}

// The tweened pan is advanced but not sent: 3D voices pan by position.
int CSound3D::update()
{
    Vurne::ISoundDevice* sound = device();
    if (!sound) return 0;
    if (m_volume.update()) {
        sound->setVolume(m_channel, m_volume.m_scaledValue, -1);
        // Waits for the fade to finish, so passing through 0 on the way does not stop the sound.
        if (m_volume.m_active == 0 && m_volume.m_scaledValue == 0.0f) sound->stop(m_channel, -1);
    }
    m_pan.update();
    if (m_frequency.update()) sound->setFrequency(m_channel, m_frequency.m_scaledValue, -1);
    if (m_position.update()) sound->setPosition3D(m_channel, &m_position.m_scaledValue);
    return 0;
}

}  // namespace Vaskel
