/*
 * Carries listener motion from scripts to the sound device. A script call starts a tween from its
 * current value, and update() steps both tweens and hands their values on. With no application or
 * device the tweens still run and nothing is sent, so the device pointer is fetched anew and
 * tested for each use.
 */
#include "Sound/SQSoundDevice.h"

#include "App/CApp.h"
#include "Script/ScriptCall.h"
#include "Vurne/ISoundDevice.h"

namespace Vaskel::Squirrel {

namespace {

const SScriptMethod<SQSoundDevice> kMethods[] = {
    {"moveListener", &SQSoundDevice::moveListener},
    {"rotateListener", &SQSoundDevice::rotateListener},
};

Vurne::ISoundDevice* device()
{
    return CApp::instance ? CApp::instance->soundDevice : nullptr;
}

}  // namespace

void SQSoundDevice::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQSoundDevice>(v, "SQSoundDevice", {kMethods});
}

SQSoundDevice::SQSoundDevice(const std::string& name) : SQObject(name) {}

void SQSoundDevice::moveListener(float x, float y, float z, int durationMs, int easing)
{
    const auto duration = static_cast<unsigned>(durationMs);
    m_listenerPosition.start(m_listenerPosition.m_value, Vurne::Vector3D{x, y, z}, duration, easing);
    Vurne::ISoundDevice* sound = device();
    // Any other duration leaves the sending to update().
    if (duration == 0 && sound) sound->setListenerPosition(&m_listenerPosition.m_scaledValue);
}

void SQSoundDevice::rotateListener(float x, float y, float z, int durationMs, int easing)
{
    const auto duration = static_cast<unsigned>(durationMs);
    m_listenerRotation.start(m_listenerRotation.m_value, Vurne::Vector3D{x, y, z}, duration, easing);
    Vurne::ISoundDevice* sound = device();
    if (duration == 0 && sound) sound->setListenerRotation(&m_listenerRotation.m_scaledValue);
}

int SQSoundDevice::update()
{
    // Both tweens step before the test: with the calls inside the || a moving position would keep
    // the rotation from advancing.
    const bool moved = m_listenerPosition.update() != 0;
    const bool turned = m_listenerRotation.update() != 0;
    Vurne::ISoundDevice* sound = device();
    if ((moved || turned) && sound) {
        sound->setListenerRotation(&m_listenerRotation.m_scaledValue);
        sound->setListenerPosition(&m_listenerPosition.m_scaledValue);
    }
    return 0;
}

}  // namespace Vaskel::Squirrel
