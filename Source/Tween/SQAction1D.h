#pragma once
// SQAction1D: the native object behind the script class of the same name, a
// bare scalar tween that scripts start, seek and read. Script names map onto
// the tween's fields: ActionTime = duration, Timer = timer, Src = start,
// Dst = end, Now = scaled value, NowNoPower = value, Tempo = easing,
// Power = scale, TimeScale = rate.
//
// It belongs to the task on top of the stack when it is made but does not
// join the task's object list, so no task updates it: the tween changes only
// through the methods below.
#include <string>

#include "App/CTaskObject.h"
#include "Tween/CTweenValue.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

class SQAction1D : public CTaskObject {
public:
    explicit SQAction1D(const std::string& name);

    // Defines the script class "SQAction1D" in the machine: a constructor that
    // takes the name, and the 24 methods below.
    static void registerClass(HSQUIRRELVM v);

    CTweenValue1D m_tween;
    int m_wasActive = 0;  // the tween's active flag before the last update

    // Remembers whether the tween ran, then advances it; 0.
    int update() override;

    void setAction(float src, float dst, int time, int tempo);
    int finish() { return m_tween.finish(); }
    void resetNow() { m_tween.evaluate(); }
    void resetTimer();
    void setTimer(float t) { m_tween.setTimer(t); }
    float getTimer() const { return m_tween.m_timer; }
    void setActionTime(int time);
    float getActionTime() const { return m_tween.m_duration; }
    void setSrc(float value);
    void setDst(float value);
    void setNow(float value);
    float getSrc() const { return m_tween.m_start; }
    float getDst() const { return m_tween.m_end; }
    float getNow() const { return m_tween.m_scaledValue; }
    float getNowNoPower() const { return m_tween.m_value; }
    // timer / duration: 1 at the end, not a number for a zero duration at time 0.
    float getRate() const { return m_tween.m_timer / m_tween.m_duration; }
    int isActive() const { return m_tween.m_active != 0 || m_wasActive != 0 ? 1 : 0; }
    // Stores the flag as given; any non-zero value runs the tween.
    void setActive(int flag) { m_tween.m_active = flag; }
    void setPower(float power);
    float getPower() const { return m_tween.m_scale; }
    void setTempo(int tempo);
    int getTempo() const { return m_tween.m_easing; }
    void setTimeScale(float scale) { m_tween.m_rate = scale; }
    float getTimeScale() const { return m_tween.m_rate; }
};

}  // namespace Vaskel::Squirrel
