/*
 * Lets scripts drive one engine sound through a method table whose entries mostly forward to
 * m_sound. The exception is open(), shared by create and load, which decides between keeping the
 * current sound, reopening it on another file and replacing it. Whatever the outcome, m_sound
 * points at an object again when open() returns, so the forwarding methods need no null test.
 */
#include "Sound/SQSound.h"

#include "Script/ScriptCall.h"
#include "Sound/CNullSound.h"
#include "Sound/SoundFactory.h"

namespace Vaskel::Squirrel {

namespace {

// In the order scripts have always seen them registered.
const SScriptMethod<SQSound> kMethods[] = {
    {"create", &SQSound::create},
    {"load", &SQSound::load},
    {"play", &SQSound::play},
    {"stop", &SQSound::stop},
    {"pause", &SQSound::pause},
    {"onResume", &SQSound::onResume},
    {"setVolume", &SQSound::setVolume},
    {"setPan", &SQSound::setPan},
    {"setFrequency", &SQSound::setFrequency},
    {"setLoop", &SQSound::setLoop},
    {"setType", &SQSound::setType},
    {"getVolume", &SQSound::getVolume},
    {"getPan", &SQSound::getPan},
    {"getFrequency", &SQSound::getFrequency},
    {"getPulse", &SQSound::getPulse},
    {"getAmplitude", &SQSound::getAmplitude},
    {"getDurationTime", &SQSound::getTotalTime},
    {"getRemainTime", &SQSound::getRemainTime},
    {"getTotalTime", &SQSound::getTotalTime},
    {"seek", &SQSound::seek},
    {"isPlaying", &SQSound::isPlaying},
    {"isPaused", &SQSound::isPaused},
    {"setEcho", &SQSound::setEcho},
    {"setPresetReverb", &SQSound::setPresetReverb},
    {"addSoundGroup", &SQSound::addSoundGroup},
    {"setVolumeControlFadeTime", &SQSound::setVolumeControlFadeTime},
    {"setTimeScale", &SQSound::setTimeScale},
    {"setVolumeTimer", &SQSound::setVolumeTimer},
    {"setPanTimer", &SQSound::setPanTimer},
    {"setFrequencyTimer", &SQSound::setFrequencyTimer},
    {"getVolumeTimer", &SQSound::getVolumeTimer},
    {"getPanTimer", &SQSound::getPanTimer},
    {"getFrequencyTimer", &SQSound::getFrequencyTimer},
};

}  // namespace

// The table binds getDurationTime and getTotalTime to the same method, so scripts get the same
// answer from both.
void SQSound::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQSound>(v, "SQSound", {kMethods});
}

// The placeholder takes the calls a script makes before it has opened a file.
SQSound::SQSound(const std::string& name) : SQObject(name), m_sound(new CNullSound()) {}

SQSound::~SQSound()
{
    // The sound is handed back with release(), as in open(), and not deleted directly.
    m_sound->release();
}

int SQSound::update()
{
    m_sound->update();
    return 0;
}

// Streamed (1) or whole (0). The same file in the same mode only stops;
// another file reopens the same channel with every setting kept.
int SQSound::open(const std::string& fileName, int streamFlag)
{
    // Comes before the comparison, so creating the same file again leaves the sound stopped, at
    // the cost of no new open.
    m_sound->stop();
    if (m_sound->getStreamFlag() == streamFlag) {
        if (m_sound->getFileName() == fileName) return 0;
        // After a streamed first file, create() with a second one comes here and keeps volume,
        // type and groups; load() with it goes on to the replacement below.
        if (m_sound->reopen(fileName) >= 0) return 0;
        // A failed reopen costs the sound its settings as well, since the placeholder takes its
        // place.
        m_sound->release();
        m_sound = new CNullSound();
        return -1;
    }
    // The old sound is given up before the new one is tried, so a failure cannot fall back to it.
    // Settings are not carried over: after a change of mode the script has to set volume, type,
    // loop and groups again.
    m_sound->release();
    m_sound = streamFlag == 1 ? createSound(fileName) : loadSound(fileName);
    // The factories answer null on failure; the placeholder must be in place before returning,
    // because update() and the destructor use m_sound untested.
    if (m_sound) return 0;
    m_sound = new CNullSound();
    return -1;
}

int SQSound::create(const char* fileName)
{
    return open(fileName, 1);
}

int SQSound::load(const char* fileName)
{
    return open(fileName, 0);
}

void SQSound::play()
{
    m_sound->play();
}

void SQSound::stop()
{
    m_sound->stop();
}

void SQSound::pause()
{
    m_sound->pause();
}

void SQSound::onResume()
{
    m_sound->resume();
}

void SQSound::setVolume(float volume, int durationMs, int easing)
{
    // Duration 0 takes effect during the call; a longer one is carried out by the sound's
    // update().
    m_sound->setVolume(volume, static_cast<unsigned>(durationMs), easing);
}

void SQSound::setPan(float pan, int durationMs, int easing)
{
    m_sound->setPan(pan, static_cast<unsigned>(durationMs), easing);
}

void SQSound::setFrequency(float ratio, int durationMs, int easing)
{
    m_sound->setFrequency(ratio, static_cast<unsigned>(durationMs), easing);
}

void SQSound::setLoop(int mode, int start, int end)
{
    m_sound->setLoop(mode, start, end);
}

void SQSound::setType(int type)
{
    m_sound->setType(type);
}

float SQSound::getVolume()
{
    return m_sound->getVolume();
}

float SQSound::getPan()
{
    return m_sound->getPan();
}

float SQSound::getFrequency()
{
    return m_sound->getFrequency();
}

float SQSound::getPulse()
{
    return m_sound->getPulse();
}

float SQSound::getAmplitude()
{
    return m_sound->getAmplitude();
}

int SQSound::getTotalTime()
{
    return m_sound->getTotalTime();
}

int SQSound::getRemainTime()
{
    // With a total of 90000 and a play time of 30000 the answer is 60000. On a CSound without a
    // device both are 0, and so is the result.
    return m_sound->getTotalTime() - m_sound->getPlayTime();
}

void SQSound::seek(int position)
{
    // A CSound that is playing is stopped, moved and started again; otherwise just the position
    // changes.
    m_sound->seek(position);
}

int SQSound::isPlaying()
{
    return m_sound->isPlaying();
}

int SQSound::isPaused()
{
    return m_sound->isPaused();
}

void SQSound::setEcho(float wetDry, float feedback, float leftDelayMs, float rightDelayMs, int swap)
{
    // A CSound is stopped by this, so the script has to call play again to hear the echo.
    m_sound->setEcho(wetDry, feedback, leftDelayMs, rightDelayMs, swap);
}

void SQSound::setPresetReverb(int preset)
{
    m_sound->setPresetReverb(preset);
}

// An undefined group changes nothing; the script is told nothing.
void SQSound::addSoundGroup(const char* groupName, int priority, float duckFactor)
{
    m_sound->addSoundGroup(groupName, priority, duckFactor);
}

void SQSound::setVolumeControlFadeTime(int upMs, int upEasing, int downMs, int downEasing)
{
    m_sound->setVolumeControlFadeTime(upMs, upEasing, downMs, downEasing);
}

void SQSound::setTimeScale(float scale)
{
    m_sound->setTimeScale(scale);
}

void SQSound::setVolumeTimer(float ms)
{
    // Acts on the tween alone, so on a CSound it works without a device, unlike setVolume.
    m_sound->setVolumeTimer(ms);
}

void SQSound::setPanTimer(float ms)
{
    m_sound->setPanTimer(ms);
}

void SQSound::setFrequencyTimer(float ms)
{
    m_sound->setFrequencyTimer(ms);
}

float SQSound::getVolumeTimer()
{
    return m_sound->getVolumeTimer();
}

float SQSound::getPanTimer()
{
    return m_sound->getPanTimer();
}

float SQSound::getFrequencyTimer()
{
    return m_sound->getFrequencyTimer();
}

}  // namespace Vaskel::Squirrel
