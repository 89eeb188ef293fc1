/*
 * Drives one channel of the sound device and combines several volume sources into the single
 * number sent to it. The methods that talk to the device look it up on each call and return early
 * when there is none. Changes with a duration only start a tween here; update() advances it frame
 * by frame and sends what moved, while a duration of 0 is sent at once. The volume control, shared
 * with the group manager, carries the playing and changed flags one way and the group product and
 * level the other. The manager's update must run before update() here, so that the factors read
 * are this frame's.
 */
#include "Sound/CSound.h"

#include "App/CApp.h"
#include "Sound/CSoundGroupManager.h"
#include "Vurne/ISoundDevice.h"

namespace Vaskel {

namespace {

CSoundGroupManager* groupManager()
{
    return CApp::instance ? CApp::instance->soundGroupManager : nullptr;
}

}  // namespace

CSound::CSound() : CTaskObject()
{
    registerVolumeControl();
}

CSound::CSound(const std::string& name) : CTaskObject(name)
{
    registerVolumeControl();
}

// Volume and frequency ratio start at 1 with no fade. Without a manager the control stays null for
// the life of the sound, because registration is tried just once, from the constructor; the other
// methods therefore test it before use.
void CSound::registerVolumeControl()
{
    m_volume.start(1.0f, 1.0f, 0u, 0);
    m_frequency.start(1.0f, 1.0f, 0u, 0);
    if (CSoundGroupManager* manager = groupManager()) m_volumeControl = manager->addVolumeControl();
}

CSound::~CSound()
{
    // The control is owned by the manager's list, so once the application is gone neither it nor
    // the channel may be touched from here.
    if (!CApp::instance) return;
    if (Vurne::ISoundDevice* sound = device()) sound->close(m_channel);
    if (CSoundGroupManager* manager = groupManager()) manager->removeVolumeControl(m_volumeControl);
}

Vurne::ISoundDevice* CSound::device()
{
    return CApp::instance ? CApp::instance->soundDevice : nullptr;
}

float CSound::ownVolume() const
{
    return m_volume.m_value > 0.001f ? m_volume.m_scaledValue : 0.0f;
}

// A sound without a type, or without a control, counts as type volume 1, which leaves the product
// in applyVolume() unchanged.
float CSound::typeVolume() const
{
    const SSoundTypeVolume* entry = m_volumeControl ? m_volumeControl->typeVolume : nullptr;
    return entry ? entry->volume->m_scaledValue : 1.0f;
}

void CSound::setInitialVolume(float volume)
{
    m_volume.start(volume, volume, 0u, 0);
}

// Opening -------------------------------------------------------------------------------

int CSound::create(int channel, float initialVolume, const std::string& name)
{
    setInitialVolume(initialVolume);
    // Volume, channel and voice data are stored before the device is tried, so they stay set even
    // when the open fails.
    m_channel = channel;
    m_nextVoice = 0;
    m_voiceCount = 1;
    Vurne::ISoundDevice* sound = device();
    if (!sound) return -1;
    sound->close(m_channel);
    if (sound->open(name.c_str(), 1, m_channel, 1, 1) < 0) return -1;
    applyVolume();
    // File name and mode are recorded after a successful open; SQSound::open() compares both to
    // decide whether this sound can be reused.
    m_fileName = name;
    m_streamFlag = 1;
    return 0;
}

int CSound::load(int channel, float initialVolume, const std::string& name, unsigned voiceCount)
{
    setInitialVolume(initialVolume);
    m_voiceCount = static_cast<int>(voiceCount);
    m_channel = channel;
    Vurne::ISoundDevice* sound = device();
    if (!sound) return -1;
    sound->close(m_channel);
    if (sound->open(name.c_str(), 0, m_channel, m_voiceCount, 1) < 0) return -1;
    applyVolume();
    m_fileName = name;
    m_streamFlag = 0;
    return 0;
}

// The old file is closed first, so after a failure the channel has nothing open although
// m_fileName still holds the old name. SQSound discards the sound in that case.
int CSound::reopen(const std::string& name)
{
    Vurne::ISoundDevice* sound = device();
    if (!sound) return -1;
    sound->close(m_channel);
    const int opened = m_streamFlag == 0 ? sound->open(name.c_str(), 0, m_channel, m_voiceCount, 1)
                                         : sound->open(name.c_str(), 1, m_channel, 1, 1);
    if (opened < 0) return -1;
    // Pan, frequency and volume are sent again for the newly opened file; the loop settings go out
    // with the next play().
    sound->setPan(m_channel, m_pan.m_scaledValue, -1);
    sound->setFrequency(m_channel, m_frequency.m_scaledValue, -1);
    applyVolume();
    m_fileName = name;
    return 0;
}

// Playback ------------------------------------------------------------------------------

void CSound::markStarted()
{
    if (!m_volumeControl) return;
    m_volumeControl->playing = 1;
    m_volumeControl->changed = 1;
    m_volumeControl->first = 1;
}

void CSound::markStopped()
{
    if (!m_volumeControl) return;
    m_volumeControl->playing = 0;
    m_volumeControl->changed = 1;
    m_volumeControl->first = 1;
}

// Voices 0, 1, ..., voiceCount - 1 in turn, so plays of a sound decoded whole
// overlap.
void CSound::play()
{
    Vurne::ISoundDevice* sound = device();
    if (!sound) return;
    sound->play(m_channel, m_loopMode, m_loopStart, m_loopEnd, m_nextVoice);
    // The voice just used was m_nextVoice; this picks the one for the next play. With 3 voices the
    // sequence is 0, 1, 2, 0; with a single voice, 1 < 1 fails and it stays 0.
    const unsigned next = static_cast<unsigned>(m_nextVoice) + 1u;
    m_nextVoice = next < static_cast<unsigned>(m_voiceCount) ? static_cast<int>(next) : 0;
    markStarted();
    // A sound decoded whole has its control updated right away, between the flags set by
    // markStarted() and the level read by applyVolume(). A streamed one waits for the manager's
    // next update.
    if (m_streamFlag == 0 && m_volumeControl) m_volumeControl->update();
    applyVolume();
}

void CSound::playLoop(int mode, int start, int end)
{
    // A refused range does not prevent the play: with start 500 and end 200 the sound starts with
    // the loop settings it had before.
    setLoop(mode, start, end);
    play();
}

void CSound::stop()
{
    Vurne::ISoundDevice* sound = device();
    if (!sound) return;
    sound->stop(m_channel, -1);
    markStopped();
    applyVolume();
}

void CSound::pause()
{
    Vurne::ISoundDevice* sound = device();
    if (!sound) return;
    sound->pause(m_channel, -1);
    markStopped();
    applyVolume();
}

void CSound::resume()
{
    Vurne::ISoundDevice* sound = device();
    if (!sound) return;
    sound->resume(m_channel, -1);
    markStarted();
    applyVolume();
}

void CSound::seek(int position)
{
    Vurne::ISoundDevice* sound = device();
    if (!sound) return;
    // Must be read before stop(), which would change the answer. A sound that was not playing is
    // only repositioned and stays silent.
    const bool wasPlaying = isPlaying() != 0;
    if (wasPlaying) stop();
    sound->seek(m_channel, position);
    if (wasPlaying) play();
}

// Volume, pan, frequency ----------------------------------------------------------------

void CSound::applyVolume()
{
    Vurne::ISoundDevice* sound = device();
    if (!sound || !m_volumeControl) return;
    const float level = m_volumeControl->level.m_scaledValue;
    // For example, group product 0.5, type 0.8, level 1 and own volume 0.5 send 0.2; one factor of
    // 0 silences the channel. Without a control nothing is sent, not even the own volume.
    sound->setVolume(m_channel, (m_volumeControl->groupProduct * typeVolume()) * (level * ownVolume()), -1);
}

// A fade to exactly 0 ends in a stop.
void CSound::setVolume(float volume, unsigned durationMs, int easing)
{
    Vurne::ISoundDevice* sound = device();
    if (!sound) return;
    // The new fade starts from the current m_value, so calling this in the middle of another fade
    // continues from there.
    m_volume.start(m_volume.m_value, volume, durationMs, easing);
    if (durationMs != 0) return;
    applyVolume();
    // This stops the device directly, without markStopped(); the next update() finds the sound
    // inaudible and corrects the control's playing flag.
    if (m_volume.m_active == 0 && m_volume.m_value == 0.0f) sound->stop(m_channel, -1);
}

void CSound::setPan(float pan, unsigned durationMs, int easing)
{
    Vurne::ISoundDevice* sound = device();
    if (!sound) return;
    m_pan.start(m_pan.m_scaledValue, pan, durationMs, easing);
    if (durationMs == 0) sound->setPan(m_channel, m_pan.m_scaledValue, -1);
}

void CSound::setFrequency(float ratio, unsigned durationMs, int easing)
{
    Vurne::ISoundDevice* sound = device();
    if (!sound) return;
    m_frequency.start(m_frequency.m_scaledValue, ratio, durationMs, easing);
    if (durationMs == 0) sound->setFrequency(m_channel, m_frequency.m_scaledValue, -1);
}

void CSound::setVolumeTimer(float ms)
{
    m_volume.setTimer(ms);
}

void CSound::setPanTimer(float ms)
{
    m_pan.setTimer(ms);
}

void CSound::setFrequencyTimer(float ms)
{
    m_frequency.setTimer(ms);
}

// Sets the speed of the volume, pan and frequency tweens. Nothing is sent to the device, and the
// fades of the volume control are not touched.
void CSound::setTimeScale(float scale)
{
    m_timeScale = scale;
    m_volume.m_rate = scale;
    m_pan.m_rate = scale;
    m_frequency.m_rate = scale;
}

float CSound::getVolume()
{
    // This is the unscaled value: 0.0005 is reported as 0.0005 although ownVolume() sends 0 for
    // it.
    return m_volume.m_value;
}

float CSound::getPan()
{
    return m_pan.m_scaledValue;
}

float CSound::getFrequency()
{
    return m_frequency.m_scaledValue;
}

// Loop, type, groups --------------------------------------------------------------------

void CSound::setLoop(int mode, int start, int end)
{
    Vurne::ISoundDevice* sound = device();
    if (!sound) return;
    // Equal points pass the test, including 0 and 0.
    if (start < 0 || end < 0 || end < start) return;
    sound->setLoop(m_channel, mode, start, end, -1);
    // Remembered because play() hands all three to the device on each start.
    m_loopMode = mode;
    m_loopEnd = end;
    m_loopStart = start;
}

void CSound::setType(int type)
{
    m_soundType = type;
    CSoundGroupManager* manager = groupManager();
    // The control keeps a pointer to the manager's entry, so later changes of that type's volume
    // reach this sound without another call.
    if (manager && m_volumeControl) m_volumeControl->typeVolume = &manager->getTypeVolume(type);
}

int CSound::addSoundGroup(const std::string& name, int priority, float duckFactor)
{
    CSoundGroupManager* manager = groupManager();
    SSoundGroup* group = manager ? manager->findGroup(name) : nullptr;
    // The group must be defined before a sound joins it; a missing manager also answers -1.
    if (!group) return -1;
    if (m_volumeControl) m_volumeControl->addGroup(duckFactor, priority, group);
    return 0;
}

void CSound::setVolumeControlFadeTime(int upMs, int upEasing, int downMs, int downEasing)
{
    if (!m_volumeControl) return;
    m_volumeControl->fadeUpMs = static_cast<unsigned>(upMs);
    m_volumeControl->fadeUpEasing = upEasing;
    m_volumeControl->fadeDownMs = static_cast<unsigned>(downMs);
    m_volumeControl->fadeDownEasing = downEasing;
}

// Effects -------------------------------------------------------------------------------

void CSound::setSixParameterEffect(float wetDry, float depth, float feedback, float rate, int waveform,
                                   float delayMs)
{
    Vurne::ISoundDevice* sound = device();
    if (!sound) return;
    // The sound is not started again afterwards, here or in the other effect methods; the caller
    // has to call play().
    stop();
    sound->setSixParameterEffect(m_channel, wetDry, depth, feedback, rate, waveform, delayMs);
}

void CSound::setEcho(float wetDry, float feedback, float leftDelayMs, float rightDelayMs, int swap)
{
    Vurne::ISoundDevice* sound = device();
    if (!sound) return;
    stop();
    sound->setEcho(m_channel, wetDry, feedback, leftDelayMs, rightDelayMs, swap);
}

void CSound::setFourParameterEffect(float inputGainDb, float mixDb, float decayMs, float highFrequencyRatio)
{
    Vurne::ISoundDevice* sound = device();
    if (!sound) return;
    stop();
    sound->setFourParameterEffect(m_channel, inputGainDb, mixDb, decayMs, highFrequencyRatio);
}

void CSound::setPresetReverb(int preset)
{
    Vurne::ISoundDevice* sound = device();
    if (!sound) return;
    stop();
    sound->setPresetReverb(m_channel, preset);
}

void CSound::clearEffects()
{
    Vurne::ISoundDevice* sound = device();
    if (!sound) return;
    stop();
    sound->clearEffects(m_channel);
}

// Queries -------------------------------------------------------------------------------

int CSound::isPlaying()
{
    Vurne::ISoundDevice* sound = device();
    return sound ? sound->isPlaying(m_channel, -1) : 0;
}

int CSound::isPaused()
{
    Vurne::ISoundDevice* sound = device();
    return sound ? sound->isPaused(m_channel, -1) : 0;
}

int CSound::getTotalTime()
{
    Vurne::ISoundDevice* sound = device();
    return sound ? sound->getTotalTime(m_channel) : 0;
}

int CSound::getPlayTime()
{
    Vurne::ISoundDevice* sound = device();
    return sound ? sound->getPlayTime(m_channel) : 0;
}

float CSound::getPulse()
{
    Vurne::ISoundDevice* sound = device();
    // A channel that is not playing reads as 0 without asking the device for a pulse.
    if (!sound || sound->isPlaying(m_channel, -1) == 0) return 0.0f;
    return sound->getPulse(m_channel, 0);
}

float CSound::getAmplitude()
{
    Vurne::ISoundDevice* sound = device();
    if (!sound || sound->isPlaying(m_channel, -1) == 0) return 0.0f;
    return sound->getAmplitude(m_channel, 0);
}

// Frame ---------------------------------------------------------------------------------

int CSound::update()
{
    Vurne::ISoundDevice* sound = device();
    // Without a device the tweens stand still too.
    if (!sound) return 0;
    if (m_volumeControl) {
        // Asked only as far as needed, in this order.
        const bool audible = m_volume.m_value > 0.001f && isPlaying() != 0 && isPaused() == 0 &&
                             m_volumeControl->groupProduct * typeVolume() > 0.0f;
        // Catches what no call reported, such as a sound that ended by itself: audible is 0 while
        // playing is still 1, so the control is marked changed. The manager counts the new playing
        // value towards the group peaks in its next update.
        if ((audible ? 1 : 0) != m_volumeControl->playing) m_volumeControl->changed = 1;
        m_volumeControl->playing = audible ? 1 : 0;
    }
    const bool volumeMoved = m_volume.update() != 0;
    // The product is sent again when the own volume is steady but the control is changing, since a
    // group fade alters it as well.
    if (volumeMoved || (m_volumeControl && m_volumeControl->isChanging())) {
        applyVolume();
        // The test is for exactly 0: a volume of 0.0005 is sent as 0, yet the sound keeps running.
        if (m_volume.m_value == 0.0f) sound->stop(m_channel, -1);
    }
    if (m_pan.update()) sound->setPan(m_channel, m_pan.m_scaledValue, -1);
    if (m_frequency.update()) sound->setFrequency(m_channel, m_frequency.m_scaledValue, -1);
    // Cleared last, because clearing it before the isChanging() test could hide a change found
    // above.
    if (m_volumeControl) m_volumeControl->changed = 0;
    return 0;
}

}  // namespace Vaskel
