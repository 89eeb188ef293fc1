/*
 * Exposes a scalar tween to scripts through a table of method pointers. Most calls change fields
 * of the one shared tween, and the setters that alter its curve evaluate it again at once, so a
 * getter called next reads a current value.
 */
#include "Tween/SQAction1D.h"

#include "Script/ScriptCall.h"
#include "Tween/EasingType.h"

namespace Vaskel::Squirrel {

namespace {

// In the order scripts have always seen them registered.
const SScriptMethod<SQAction1D> kMethods[] = {
    {"setAction", &SQAction1D::setAction},
    {"finish", &SQAction1D::finish},
    {"resetNow", &SQAction1D::resetNow},
    {"resetTimer", &SQAction1D::resetTimer},
    {"setTimer", &SQAction1D::setTimer},
    {"getTimer", &SQAction1D::getTimer},
    {"setActionTime", &SQAction1D::setActionTime},
    {"getActionTime", &SQAction1D::getActionTime},
    {"setSrc", &SQAction1D::setSrc},
    {"setDst", &SQAction1D::setDst},
    {"setNow", &SQAction1D::setNow},
    {"getSrc", &SQAction1D::getSrc},
    {"getDst", &SQAction1D::getDst},
    {"getNow", &SQAction1D::getNow},
    {"getNowNoPower", &SQAction1D::getNowNoPower},
    {"getRate", &SQAction1D::getRate},
    {"isActive", &SQAction1D::isActive},
    {"setActive", &SQAction1D::setActive},
    {"setPower", &SQAction1D::setPower},
    {"getPower", &SQAction1D::getPower},
    {"setTempo", &SQAction1D::setTempo},
    {"getTimeScale", &SQAction1D::getTimeScale},
    {"setTimeScale", &SQAction1D::setTimeScale},
    {"getTempo", &SQAction1D::getTempo},
};

}  // namespace

void SQAction1D::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQAction1D>(v, "SQAction1D", {kMethods});
}

SQAction1D::SQAction1D(const std::string& name) : CTaskObject(name) {}

int SQAction1D::update()
{
    // Taken before the update, since isActive() also tests this copy: if the update clears the
    // flag, scripts still see the tween as active until the next update.
    m_wasActive = m_tween.m_active;
    m_tween.update();
    return 0;
}

// Script times are integers taken as unsigned milliseconds.
void SQAction1D::setAction(float src, float dst, int time, int tempo)
{
    m_tween.start(src, dst, static_cast<unsigned>(time), tempo);
}

void SQAction1D::resetTimer()
{
    m_tween.resetTimer();
    m_tween.evaluate();
}

void SQAction1D::setActionTime(int time)
{
    // Going through unsigned keeps a negative time from giving a negative duration: -1 becomes
    // 4294967295, stored as the float 4294967296.
    m_tween.m_duration = static_cast<float>(static_cast<unsigned>(time));
    m_tween.evaluate();
}

void SQAction1D::setSrc(float value)
{
    m_tween.m_start = value;
    m_tween.evaluate();
}

void SQAction1D::setDst(float value)
{
    m_tween.m_end = value;
    m_tween.evaluate();
}

void SQAction1D::setNow(float value)
{
    m_tween.m_value = value;
    // The argument is the value before power, so both fields are set together: with power 2,
    // setNow(3) makes getNow() 6 and getNowNoPower() 3.
    m_tween.m_scaledValue = value * m_tween.m_scale;
}

// A running tween re-evaluates with the new power; an idle one holds its end.
void SQAction1D::setPower(float power)
{
    m_tween.m_scale = power;
    if (m_tween.m_active != 0) {
        m_tween.evaluate();
        return;
    }
    // With an end of 10 and a power of 0.5, the value becomes 10 and the scaled value 5, wherever
    // the timer stands.
    m_tween.m_value = m_tween.m_end;
    m_tween.m_scaledValue = m_tween.m_end * power;
}

void SQAction1D::setTempo(int tempo)
{
    // getTempo() returns this sanitized number, which may differ from the one the script passed.
    m_tween.m_easing = sanitizeEasing(tempo);
    m_tween.evaluate();
}

}  // namespace Vaskel::Squirrel
