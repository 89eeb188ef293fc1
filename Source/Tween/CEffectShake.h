#pragma once
// CEffectShake: a 3D offset that swings back and forth around zero for a
// duration, between the two extremes of an amplitude that itself tweens from
// a start vector to an end vector, and settles back to zero at the end. The
// first swing covers half of what the whole periods leave of the duration
// (half a period when nothing is left), whole swings of one period follow in
// alternating directions, and a settle swing as long as the first returns to
// zero, so the swings fill the duration exactly.
//
// The owner starts it, gives it its time scale (setRate), calls update() once
// per frame while isActive(), and adds getOffset() to its position whenever it
// draws, also after the end. m_kind tells an owner's save which class to make
// again before load().
#include <cstdint>

#include "App/CObject.h"
#include "Tween/CTweenValue.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

class CFile;

class CEffectShake : public CObject {
public:
    static constexpr int kKindShake = 1;
    static constexpr int kKindRandomShake = 2;

    int m_kind = kKindShake;
    CTweenValue1D m_timeTween;       // 0 -> 1 over the duration; its active flag is the shake's
    CTweenValue3D m_amplitudeTween;  // amplitude along the shake's easing
    CTweenValue3D m_swingTween;      // the current swing
    int m_mode = 0;                  // 0: the offset is the swing's target; else it follows the swing
    int m_swingEasing = 0;
    float m_sign = 1.0f;        // direction of the next swing
    int m_settling = 0;         // 1 once the swing back to zero has begun
    unsigned m_period = 0;      // ms of one full swing
    unsigned m_halfPeriod = 0;  // ms of the first, partial swing

    virtual int start(const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs, int mode,
                      unsigned durationMs, int easing, int swingEasing);
    virtual void update();
    virtual int isActive() const { return m_timeTween.m_active; }
    // Valid for the effect's lifetime.
    virtual const Vurne::Vector3D* getOffset() const;
    virtual CTweenValue1D getTimeTween() const { return m_timeTween; }
    virtual CTweenValue3D getAmplitudeTween() const { return m_amplitudeTween; }
    virtual CTweenValue3D getSwingTween() const { return m_swingTween; }
    virtual int getMode() const { return m_mode; }
    virtual float getDuration() const { return m_timeTween.m_duration; }
    virtual float getTimer() const { return m_timeTween.m_timer; }
    // Seeks the whole shake to t ms (nothing with a period or duration of 0).
    virtual void setTimer(float t);
    // The time scale of all three tweens.
    virtual void setRate(float rate);
    // One state record (without m_kind); 1 when all of it was written or read.
    virtual int save(CFile& file);
    virtual int load(CFile& file);

protected:
    // Milliseconds left of the shake.
    float remaining() const { return m_timeTween.m_duration - m_timeTween.m_timer; }
    // The share of a full swing that the first swing covers (2h / period).
    float firstSwingShare() const;
    // Starts the swing back to zero over what is left of the shake.
    void startSettling();
};

// Whole milliseconds of a time, truncated, saturated to the unsigned range
// (a damaged save may hold any float; NaN counts as 0).
unsigned toWholeMilliseconds(float ms);
// The integer part of a swing count, saturated to +-2^62 so that counting on
// from it cannot overflow (seek times come from scripts; NaN counts as 0).
int64_t wholeSwingCount(float swings);

}  // namespace Vaskel
