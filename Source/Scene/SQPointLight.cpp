/*
 * Turns script calls into tween starts on a light object that is made in the constructor and
 * released in the destructor. Setters start a tween from its own m_value towards the given target,
 * getters read m_scaledValue, and the timer methods read or set the tween's clock. The update
 * method hands the frame on to the light. Spline travel is a separate sequence: reset the path,
 * add its keys, then begin it with a duration.
 */
#include "Scene/SQPointLight.h"

#include <algorithm>

#include "Scene/CPointLight.h"
#include "Script/ScriptMathResults.h"

namespace Vaskel::Squirrel {

SQPointLight::SQPointLight(const std::string& name) : SQRenderingObject(name), light(new CPointLight(name))
{
    setPriority(-1);
}

SQPointLight::~SQPointLight()
{
    light->release();
}

// Folds the light's answer into two results for the script: a negative value such as -7 becomes
// -1, and anything else, 5 for example, becomes 0.
int SQPointLight::create(float x, float y, float z, float, float, float)
{
    return light->create({x, y, z}) < 0 ? -1 : 0;
}

// The tween starts from its own m_value, so the caller gives just the target. The duration is cast
// to unsigned and must not be negative: -1 would turn into 4294967295 ms. The other tweened
// setters below work the same way.
void SQPointLight::move(float x, float y, float z, int durationMs, int easing)
{
    light->position.start(light->position.m_value, {x, y, z}, static_cast<unsigned>(durationMs), easing);
}

void SQPointLight::rotate(float x, float y, float z, int durationMs, int easing)
{
    light->rotation.start(light->rotation.m_value, {x, y, z}, static_cast<unsigned>(durationMs), easing);
}

void SQPointLight::setColor(float r, float g, float b, int durationMs, int easing)
{
    light->colour.start(light->colour.m_value, {r, g, b}, static_cast<unsigned>(durationMs), easing);
}

void SQPointLight::setPower(float value, int durationMs, int easing)
{
    light->power.start(light->power.m_value, value, static_cast<unsigned>(durationMs), easing);
}

void SQPointLight::setSize(float value, int durationMs, int easing)
{
    light->size.start(light->size.m_value, value, static_cast<unsigned>(durationMs), easing);
}

void SQPointLight::setRange(float value, int durationMs, int easing)
{
    light->range.start(light->range.m_value, value, static_cast<unsigned>(durationMs), easing);
}

// Hands one rate to the six tweens this class drives and to the progress of the path, so that
// spline travel keeps pace with the rest. A further tween would need its own line here, or it
// would keep its old rate.
void SQPointLight::setTimeScale(float scale)
{
    timeScale = scale;
    light->position.m_rate = scale;
    light->colour.m_rate = scale;
    light->power.m_rate = scale;
    light->rotation.m_rate = scale;
    light->range.m_rate = scale;
    light->size.m_rate = scale;
    light->path.m_progress.m_rate = scale;
}

void SQPointLight::resetSpline()
{
    light->path.reset();
}

// The key time is kept as a float, which holds whole milliseconds exactly up to 16777216, a little
// over four and a half hours. It passes through unsigned first, so it must not be negative.
void SQPointLight::setSpline(float x, float y, float z, int timeMs, float param)
{
    light->path.addKey(static_cast<float>(static_cast<unsigned>(timeMs)), param, {x, y, z});
}

void SQPointLight::beginSpline(int durationMs, int easing)
{
    light->path.begin(static_cast<unsigned>(durationMs), easing);
    // Comes after begin, so that the light follows the newly started path and not its earlier
    // state; setSplineTimer keeps the same order.
    light->followPath();
}

// Answers from the position tween alone; the progress of the path is not consulted.
int SQPointLight::isMoving()
{
    return light->position.m_active ? 1 : 0;
}

int SQPointLight::isRotating()
{
    return light->rotation.m_active ? 1 : 0;
}

void SQPointLight::getMove()
{
    writeScriptVector(light->position.m_scaledValue);
}

void SQPointLight::getRotate()
{
    writeScriptVector(light->rotation.m_scaledValue);
}

void SQPointLight::getColor()
{
    const Vurne::Vector3D& c = light->colour.m_scaledValue;
    // The colour tween has three parts, so the fourth value for the script is a fixed 1.
    writeScriptValues(c.x, c.y, c.z, 1.0f);
}

float SQPointLight::getLightSize()
{
    return light->size.m_scaledValue;
}

float SQPointLight::getPower()
{
    return light->power.m_scaledValue;
}

float SQPointLight::getRange()
{
    return light->range.m_scaledValue;
}

void SQPointLight::getLookAt()
{
    writeScriptValues(0.0f, 0.0f, 0.0f, 0.0f);
}

float SQPointLight::getMoveTimer()
{
    return light->position.m_timer;
}

float SQPointLight::getRotateTimer()
{
    return light->rotation.m_timer;
}

float SQPointLight::getColorTimer()
{
    return light->colour.m_timer;
}

float SQPointLight::getPowerTimer()
{
    return light->power.m_timer;
}

float SQPointLight::getSizeTimer()
{
    return light->size.m_timer;
}

float SQPointLight::getRangeTimer()
{
    return light->range.m_timer;
}

float SQPointLight::getSplineTimer()
{
    return light->path.m_progress.m_timer;
}

void SQPointLight::setMoveTimer(float ms)
{
    light->position.setTimer(ms);
}

void SQPointLight::setRotateTimer(float ms)
{
    light->rotation.setTimer(ms);
}

void SQPointLight::setColorTimer(float ms)
{
    light->colour.setTimer(ms);
}

void SQPointLight::setPowerTimer(float ms)
{
    light->power.setTimer(ms);
}

void SQPointLight::setSizeTimer(float ms)
{
    light->size.setTimer(ms);
}

void SQPointLight::setRangeTimer(float ms)
{
    light->range.setTimer(ms);
}

// Without keys there is no point to place the light on, so the call is dropped. Otherwise the time
// is held inside the path: with a duration of 2000, 2500 becomes 2000 and -50 becomes 0. The light
// is then moved along at once instead of at the next update.
void SQPointLight::setSplineTimer(float ms)
{
    if (light->path.m_keys.empty()) return;
    light->path.setTimer(std::clamp(ms, 0.0f, light->path.m_progress.m_duration));
    light->followPath();
}

// The erase flag does not stop the light.
int SQPointLight::update()
{
    return light->update();
}

void SQPointLight::registerClass(HSQUIRRELVM v)
{
    using S = SQPointLight;
    static const SScriptMethod<S> methods[] = {
        {"create", &S::create},
        {"move", &S::move},
        {"rotate", &S::rotate},
        {"setColor", &S::setColor},
        {"setPower", &S::setPower},
        {"setTimeScale", &S::setTimeScale},
        {"setEnable", &S::ignoreInt},
        {"setSize", &S::setSize},
        {"setNearAttenuation", &S::ignoreFloat},
        {"setFarAttenuation", &S::ignoreFloat},
        {"resetSpline", &S::resetSpline},
        {"setSpline", &S::setSpline},
        {"beginSpline", &S::beginSpline},
        {"isMoving", &S::isMoving},
        {"isRotating", &S::isRotating},
        {"getEnable", &S::answerZero},
        {"getMove", &S::getMove},
        {"getSize", &S::getLightSize},
        {"getColor", &S::getColor},
        {"getPower", &S::getPower},
        {"getNearAttenuation", &S::answerZeroFloat},
        {"getFarAttenuation", &S::answerZeroFloat},
        {"setRange", &S::setRange},
        {"setLookAt", &S::ignoreThreeFloats},
        {"getLookAt", &S::getLookAt},
        {"getRange", &S::getRange},
        {"getRotate", &S::getRotate},
        {"getMoveTimer", &S::getMoveTimer},
        {"getRotateTimer", &S::getRotateTimer},
        {"getColorTimer", &S::getColorTimer},
        {"getPowerTimer", &S::getPowerTimer},
        {"getSizeTimer", &S::getSizeTimer},
        {"getRangeTimer", &S::getRangeTimer},
        {"getSplineTimer", &S::getSplineTimer},
        {"setMoveTimer", &S::setMoveTimer},
        {"setRotateTimer", &S::setRotateTimer},
        {"setColorTimer", &S::setColorTimer},
        {"setPowerTimer", &S::setPowerTimer},
        {"setSizeTimer", &S::setSizeTimer},
        {"setRangeTimer", &S::setRangeTimer},
        {"setSplineTimer", &S::setSplineTimer},
    };
    // The list shared by rendering objects goes in beside this class's own table, so methods
    // common to them need no entry above.
    RegisterScriptClass<SQPointLight>(v, "SQPointLight", {renderingObjectMethods<SQPointLight>(), methods});
}

}  // namespace Vaskel::Squirrel
