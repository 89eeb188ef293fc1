/*
 * Gives scripts a positioned sound, with methods that forward to m_sound, plus movement and a
 * position query that answers through the script host's math registers. Opening a file goes
 * through replace(), which swaps the whole sound each time and puts a placeholder in when that
 * fails. After each such call m_sound is therefore set, and the other methods use it without a
 * test.
 */
#include "Sound/SQSound3D.h"

#include "App/CApp.h"
#include "Script/CSquirrel.h"
#include "Script/ScriptCall.h"
#include "Sound/CNullSound3D.h"
#include "Sound/SoundFactory.h"

namespace Vaskel::Squirrel {

namespace {

// In the order scripts have always seen them registered.
const SScriptMethod<SQSound3D> kMethods[] = {
    {"create", &SQSound3D::create},
    {"load", &SQSound3D::load},
    {"play", &SQSound3D::play},
    {"stop", &SQSound3D::stop},
    {"pause", &SQSound3D::pause},
    {"onResume", &SQSound3D::onResume},
    {"setVolume", &SQSound3D::setVolume},
    {"setPan", &SQSound3D::setPan},
    {"setFrequency", &SQSound3D::setFrequency},
    {"setLoop", &SQSound3D::setLoop},
    {"setType", &SQSound3D::setType},
    {"getVolume", &SQSound3D::getVolume},
    {"getPan", &SQSound3D::getPan},
    {"getFrequency", &SQSound3D::getFrequency},
    {"getPulse", &SQSound3D::getPulse},
    {"getDurationTime", &SQSound3D::getTotalTime},
    {"getRemainTime", &SQSound3D::getRemainTime},
    {"getTotalTime", &SQSound3D::getTotalTime},
    {"getMove3D", &SQSound3D::getMove3D},
    {"seek", &SQSound3D::seek},
    {"move3D", &SQSound3D::move3D},
    {"isPlaying", &SQSound3D::isPlaying},
    {"isPaused", &SQSound3D::isPaused},
    {"isMoving", &SQSound3D::isMoving},
    {"setEcho", &SQSound3D::setEcho},
    {"setPresetReverb", &SQSound3D::setPresetReverb},
};

}  // namespace

// As in SQSound, getDurationTime and getTotalTime share one method.
void SQSound3D::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQSound3D>(v, "SQSound3D", {kMethods});
}

SQSound3D::SQSound3D(const std::string& name) : SQObject(name), m_sound(new CNullSound3D()) {}

SQSound3D::~SQSound3D()
{
    m_sound->release();
}

int SQSound3D::update()
{
    m_sound->update();
    return 0;
}

// The factory is createSound3D for streamed and loadSound3D for whole files. Unlike
// SQSound::open(), nothing is reused: even the same file is opened anew, and volume, type, loop
// points and position have to be set again.
template <class Factory>
int SQSound3D::replace(const char* fileName, Factory factory)
{
    // Released before the factory runs, so the old sound is gone even if the new file cannot be
    // opened.
    m_sound->release();
    m_sound = factory(fileName);
    // Null from the factory means failure; the placeholder then keeps update() and the destructor
    // valid.
    if (m_sound) return 0;
    m_sound = new CNullSound3D();
    return -1;
}

int SQSound3D::create(const char* fileName)
{
    return replace(fileName, createSound3D);
}

int SQSound3D::load(const char* fileName)
{
    return replace(fileName, loadSound3D);
}

void SQSound3D::play()
{
    m_sound->play();
}

void SQSound3D::stop()
{
    m_sound->stop();
}

void SQSound3D::pause()
{
    m_sound->pause();
}

void SQSound3D::onResume()
{
    m_sound->resume();
}

void SQSound3D::setVolume(float volume, int durationMs, int easing)
{
    m_sound->setVolume(volume, static_cast<unsigned>(durationMs), easing);
}

void SQSound3D::setPan(float pan, int durationMs, int easing)
{
    // A pan with a duration changes what getPan() reports, but CSound3D::update() does not send
    // it; with duration 0 it goes to the device at once.
    m_sound->setPan(pan, static_cast<unsigned>(durationMs), easing);
}

void SQSound3D::setFrequency(float ratio, int durationMs, int easing)
{
    m_sound->setFrequency(ratio, static_cast<unsigned>(durationMs), easing);
}

void SQSound3D::setLoop(int mode, int start, int end)
{
    m_sound->setLoop(mode, start, end);
}

void SQSound3D::setType(int type)
{
    m_sound->setType(type);
}

float SQSound3D::getVolume()
{
    return m_sound->getVolume();
}

float SQSound3D::getPan()
{
    return m_sound->getPan();
}

float SQSound3D::getFrequency()
{
    return m_sound->getFrequency();
}

float SQSound3D::getPulse()
{
    // A CSound3D answers 0 here, playing or not.
    return m_sound->getPulse();
}

int SQSound3D::getTotalTime()
{
    return m_sound->getTotalTime();
}

int SQSound3D::getRemainTime()
{
    // A total of 5000 with 2000 played gives 2000 less than the total, so 3000.
    return m_sound->getTotalTime() - m_sound->getPlayTime();
}

// Returns nothing itself: a script calls it and then reads x, y and z from the first three return
// registers.
void SQSound3D::getMove3D()
{
    CApp* app = CApp::instance;
    // Without a script host there are no registers to write, and the call ends without effect.
    if (!app || !app->scriptHost) return;
    // This is the tween's present position; during a move it lies on the way and is not yet the
    // target.
    const Vurne::Vector3D position = m_sound->getMove3D();
    SMathRegisters& registers = app->scriptHost->mathRegisters;
    registers[SMathRegisters::RET_1] = position.x;
    registers[SMathRegisters::RET_2] = position.y;
    registers[SMathRegisters::RET_3] = position.z;
    // Cleared so that no value from an earlier call is left in the fourth register.
    registers[SMathRegisters::RET_4] = 0.0f;
}

void SQSound3D::seek(int position)
{
    m_sound->seek(position);
}

void SQSound3D::move3D(float x, float y, float z, int durationMs, int easing)
{
    // Duration 0 places the sound during the call; otherwise it travels there as update() runs,
    // and isMoving() reports the tween's active flag.
    m_sound->move3D(x, y, z, static_cast<unsigned>(durationMs), easing);
}

int SQSound3D::isPlaying()
{
    return m_sound->isPlaying();
}

int SQSound3D::isPaused()
{
    return m_sound->isPaused();
}

int SQSound3D::isMoving()
{
    return m_sound->isMoving();
}

void SQSound3D::setEcho(float wetDry, float feedback, float leftDelayMs, float rightDelayMs, int swap)
{
    // Stops a CSound3D before applying the echo, so a script calls play afterwards;
    // setPresetReverb behaves the same way.
    m_sound->setEcho(wetDry, feedback, leftDelayMs, rightDelayMs, swap);
}

void SQSound3D::setPresetReverb(int preset)
{
    m_sound->setPresetReverb(preset);
}

}  // namespace Vaskel::Squirrel
