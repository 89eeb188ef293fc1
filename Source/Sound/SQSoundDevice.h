#pragma once
// SQSoundDevice: the script class "SQSoundDevice", which places and turns
// the listener of the sound device's 3D sounds through two tweens (rotation
// in degrees). It joins its task's object list, so its tweens run while that
// task is on top. Several objects may exist; the last one to send wins.
#include <string>

#include "Script/SQObject.h"
#include "Tween/CTweenValue.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

class SQSoundDevice : public SQObject {
public:
    explicit SQSoundDevice(const std::string& name);

    // Defines the script class "SQSoundDevice" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);

    // While either tween moves: sends the rotation, then the position.
    int update() override;

    // A zero duration sends the value at once.
    void moveListener(float x, float y, float z, int durationMs, int easing);
    void rotateListener(float x, float y, float z, int durationMs, int easing);

private:
    CTweenValue3D m_listenerPosition;
    CTweenValue3D m_listenerRotation;
};

}  // namespace Vaskel::Squirrel
