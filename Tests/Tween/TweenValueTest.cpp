// The tween records: starting, advancing with the frame timing, seeking and
// finishing, over floats and vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FrameTimingFixture.h"
#include "Tween/CTweenValue.h"
#include "Tween/EasingType.h"

using namespace Vaskel;
using Vurne::Vector2D;
using Vurne::Vector3D;

namespace {

// The tests use it to move time in separate ways: nextFrame() passes a whole frame,
// stepClockOnly() changes just the clock reading, and setElapsedMs() replaces the frame's elapsed
// time.
class TweenValueTest : public FrameTimingFixture {};

// Frames of `frameMs` until the record stops; -1 when it runs past `limit` frames.
template <class T>
int framesUntilIdle(FrameTimingFixture& timing, CTweenValue<T>& tween, uint32_t frameMs, int limit = 1000)
{
    for (int frames = 1; frames <= limit; ++frames) {
        timing.nextFrame(frameMs);
        tween.update();
        // Looks at m_active and not at the result of update(), which is still 1 on the call that
        // stops the record. The count includes that call.
        if (tween.m_active == 0) return frames;
    }
    return -1;
}

}  // namespace

TEST_F(TweenValueTest, StartsInTheInitialState)
{
    const CTweenValue1D tween;
    EXPECT_EQ(tween.m_duration, 0.0f);
    EXPECT_EQ(tween.m_value, 0.0f);
    EXPECT_EQ(tween.m_active, 0);
    EXPECT_EQ(tween.m_scale, 1.0f);
    EXPECT_EQ(tween.m_rate, 1.0f);
    const CTweenValue3D vector;
    EXPECT_EQ(vector.m_scaledValue, Vector3D());
    // The scale is one float for vector records too, not one per component.
    EXPECT_EQ(vector.m_scale, 1.0f);
}

TEST_F(TweenValueTest, ZeroDurationHoldsTheEndAtOnce)
{
    CTweenValue1D tween;
    tween.m_scale = 2.0f;
    tween.start(0.0f, 10.0f, 0, 5);
    EXPECT_EQ(tween.m_active, 0);
    // The start passed in, 0, is dropped: both ends become 10, and the scaled value follows as 10
    // * 2. The record is not active, so update() has nothing to do and returns 0.
    EXPECT_EQ(tween.m_start, 10.0f);
    EXPECT_EQ(tween.m_end, 10.0f);
    EXPECT_EQ(tween.m_value, 10.0f);
    EXPECT_EQ(tween.m_scaledValue, 20.0f);
    EXPECT_EQ(tween.m_timer, 0.0f);
    EXPECT_EQ(tween.update(), 0);
}

TEST_F(TweenValueTest, EqualEndsKeepTheRunningState)
{
    CTweenValue1D idle;
    idle.start(3.0f, 3.0f, 500, 0);
    EXPECT_EQ(idle.m_active, 0);
    EXPECT_EQ(idle.m_value, 3.0f);

    CTweenValue1D running;
    running.start(0.0f, 1.0f, 100, 0);
    // Equal ends neither start an idle record nor stop a running one. The new duration replaces
    // the old 100 ms, so the record holds 3 for 500 / 50 = 10 frames before it goes idle.
    running.start(3.0f, 3.0f, 500, 0);
    EXPECT_EQ(running.m_active, 1);
    EXPECT_EQ(framesUntilIdle(*this, running, 50), 10);
    EXPECT_EQ(running.m_value, 3.0f);
}

TEST_F(TweenValueTest, OutOfRangeEasingIsStoredAsLinear)
{
    // Valid easings run from 0 to 160, so -1 and 161 are the nearest values outside. The smallest
    // int is written as a subtraction because 2147483648 does not fit an int, and the list needs
    // one type.
    for (int easing : {-1, 161, -2147483647 - 1, 2147483647}) {
        CTweenValue1D tween;
        tween.start(0.0f, 1.0f, 100, easing);
        EXPECT_EQ(tween.m_easing, 0) << easing;
    }
    CTweenValue1D tween;
    tween.start(0.0f, 1.0f, 100, 160);
    EXPECT_EQ(tween.m_easing, 160);
}

TEST_F(TweenValueTest, AdvancesByTheFrameTimeAlongTheCurve)
{
    CTweenValue1D tween;
    tween.m_scale = 3.0f;
    tween.start(0.0f, 10.0f, 1000, static_cast<int>(EasingType::PowerIn2));
    nextFrame(50);
    EXPECT_EQ(tween.update(), 1);
    // A 50 ms frame is a step of 3 frames: 3 * 16.666666 ms.
    EXPECT_NEAR(tween.m_timer, 50.0f, 1e-3);
    // 50 of 1000 ms is a share of 0.05, which the curve squares to 0.0025, so the value is 0.025.
    EXPECT_NEAR(tween.m_value, 10.0f * 0.05f * 0.05f, 1e-5);
    EXPECT_FLOAT_EQ(tween.m_scaledValue, tween.m_value * 3.0f);
    while (tween.update() == 1) nextFrame(50);
    EXPECT_EQ(tween.m_value, 10.0f);
    EXPECT_EQ(tween.m_scaledValue, 30.0f);
    // The timer ends on the duration itself, not on whatever the frame steps add up to.
    EXPECT_EQ(tween.m_timer, 1000.0f);
}

TEST_F(TweenValueTest, RateScalesTheFrameStepButNeverBeyondRealTime)
{
    const struct {
        float rate;
        int minFrames, maxFrames;
    } cases[] = {{1.0f, 62, 64}, {2.0f, 62, 64}, {0.5f, 124, 127}};
    // 1000 ms in steps of 16 takes 63 frames, and at half rate, in steps of 8, it takes 125. Rate
    // 2 would need 32, but a step is capped at the frame's elapsed time, so it takes as long as
    // rate 1. The ranges leave room for rounding.
    for (const auto& c : cases) {
        CTweenValue1D tween;
        tween.m_rate = c.rate;
        tween.start(0.0f, 1.0f, 1000, 0);
        const int frames = framesUntilIdle(*this, tween, 16);
        EXPECT_GE(frames, c.minFrames) << "rate " << c.rate;
        EXPECT_LE(frames, c.maxFrames) << "rate " << c.rate;
    }
    CTweenValue1D frozen;
    frozen.m_rate = 0.0f;
    frozen.start(0.0f, 1.0f, 1000, 0);
    EXPECT_EQ(framesUntilIdle(*this, frozen, 16, 200), -1);
    EXPECT_EQ(frozen.m_timer, 0.0f);
}

TEST_F(TweenValueTest, RaisedElapsedTimeLetsAFastRateRun)
{
    CTweenValue1D tween;
    tween.m_rate = 2.0f;
    tween.start(0.0f, 1.0f, 1000, 0);
    nextFrame(16);
    setElapsedMs(100.0f);  // the script raised the frame's maximum time
    tween.update();
    // The step is 16 ms times the rate, limited by the elapsed time. With that limit raised to
    // 100, the full 32 ms go through.
    EXPECT_NEAR(tween.m_timer, 32.0f, 1e-3);
}

TEST_F(TweenValueTest, NegativeElapsedTimeOrNaNRateFreezes)
{
    CTweenValue1D tween;
    tween.start(0.0f, 1.0f, 1000, 0);
    nextFrame(16);
    setElapsedMs(-1.0f);
    // As the upper limit of the step, -1 would turn time backwards. The timer stays at 0 instead,
    // and the record remains active, hence the 1.
    EXPECT_EQ(tween.update(), 1);
    EXPECT_EQ(tween.m_timer, 0.0f);

    tween.m_rate = std::numeric_limits<float>::quiet_NaN();
    nextFrame(16);
    EXPECT_EQ(tween.update(), 1);
    EXPECT_EQ(tween.m_timer, 0.0f);
    EXPECT_FALSE(std::isnan(tween.m_value));
}

TEST_F(TweenValueTest, TwoUpdatesAtOneClockReadingAdvanceOnce)
{
    CTweenValue1D tween;
    tween.start(0.0f, 1.0f, 1000, 0);
    nextFrame(16);
    EXPECT_EQ(tween.update(), 1);
    const float afterFirst = tween.m_timer;
    // The clock reading is the one the record saw last, so time stands still, but the result is 1
    // because it is still running.
    EXPECT_EQ(tween.update(), 1);
    EXPECT_EQ(tween.m_timer, afterFirst);
    stepClockOnly(1);  // a second reading within the same frame timing advances again
    tween.update();
    // The clock moved by 1, yet the timer grew by a whole frame step. The reading decides whether
    // to advance, and the frame timing decides how far.
    EXPECT_NEAR(tween.m_timer, 2.0f * afterFirst, 1e-3);
}

TEST_F(TweenValueTest, SetTimerClampsAndRuns)
{
    CTweenValue1D tween;
    tween.start(0.0f, 10.0f, 1000, 0);
    tween.setTimer(-5.0f);
    EXPECT_EQ(tween.m_timer, 0.0f);
    tween.setTimer(500.0f);
    EXPECT_EQ(tween.m_value, 5.0f);
    tween.setTimer(1100.0f);
    EXPECT_EQ(tween.m_timer, 1000.0f);
    // A seek to the end does not stop the record. The next update does, and returns 1 for that
    // call.
    EXPECT_EQ(tween.m_active, 1);
    nextFrame(16);
    EXPECT_EQ(tween.update(), 1);
    EXPECT_EQ(tween.m_active, 0);
    EXPECT_EQ(tween.m_value, 10.0f);

    // Seeking an ended record runs it again from the sought time.
    tween.setTimer(250.0f);
    EXPECT_EQ(tween.m_active, 1);
    EXPECT_EQ(tween.m_value, 2.5f);
}

TEST_F(TweenValueTest, SetTimerOnAZeroDurationOnlyResetsTheTimer)
{
    CTweenValue1D tween;
    tween.start(1.0f, 4.0f, 0, 0);
    // A value put in by hand, to show that the seek writes 0 rather than keeping 7 or taking 3.
    tween.m_timer = 7.0f;
    tween.setTimer(3.0f);
    EXPECT_EQ(tween.m_timer, 0.0f);
    EXPECT_EQ(tween.m_active, 0);
    EXPECT_EQ(tween.m_value, 4.0f);
}

TEST_F(TweenValueTest, FinishJumpsToTheEndOnlyWhenRunning)
{
    CTweenValue1D tween;
    tween.m_value = 2.0f;
    EXPECT_EQ(tween.finish(), 0);
    EXPECT_EQ(tween.m_value, 2.0f);

    tween.start(0.0f, 8.0f, 1000, 0);
    tween.setTimer(400.0f);
    EXPECT_EQ(tween.finish(), 1);
    EXPECT_EQ(tween.m_value, 8.0f);
    // finish() moves the value and leaves the timer where it was, so the timer does not tell
    // whether a record has ended.
    EXPECT_EQ(tween.m_timer, 400.0f);
    EXPECT_EQ(tween.finish(), 0);
}

TEST_F(TweenValueTest, StartingFromItsOwnValueContinues)
{
    CTweenValue1D tween;
    tween.start(0.0f, 10.0f, 1000, 0);
    tween.setTimer(300.0f);
    // The arguments are members that start() is about to overwrite, so it must not read them again
    // after its first write. The value stands at 10 * 0.3 = 3 and must become the new start.
    tween.start(tween.m_value, tween.m_end, 1000, 0);
    EXPECT_EQ(tween.m_start, 3.0f);
    EXPECT_EQ(tween.m_value, 3.0f);
    EXPECT_EQ(tween.m_end, 10.0f);
    tween.start(tween.m_value, tween.m_value, 0, 0);
    EXPECT_EQ(tween.m_value, 3.0f);
    EXPECT_EQ(tween.m_end, 3.0f);
}

TEST_F(TweenValueTest, ForcedActiveWithZeroDurationEndsOnItsNextUpdate)
{
    CTweenValue1D tween;
    tween.m_start = 1.0f;
    tween.m_end = 5.0f;
    // Set by hand, since start() would not leave a record active with zero duration from idle. The
    // share of the way would then be 0 / 0, which evaluate() has to avoid.
    tween.m_active = 1;
    tween.evaluate();
    EXPECT_FALSE(std::isnan(tween.m_value));
    nextFrame(16);
    EXPECT_EQ(tween.update(), 1);
    EXPECT_EQ(tween.m_active, 0);
    EXPECT_EQ(tween.m_value, 5.0f);
}

TEST_F(TweenValueTest, EvaluateFollowsDirectChangesWithAStrayEasingReadAsLinear)
{
    CTweenValue1D tween;
    tween.start(0.0f, 10.0f, 1000, 0);
    tween.setTimer(500.0f);
    tween.m_end = 20.0f;
    tween.m_scale = 0.5f;
    // evaluate() works from the members as they stand, without a frame: 20 * 0.5 = 10, then 10 *
    // 0.5 = 5 for the scaled value.
    tween.evaluate();
    EXPECT_EQ(tween.m_value, 10.0f);
    EXPECT_EQ(tween.m_scaledValue, 5.0f);
    tween.m_easing = 5000;
    tween.evaluate();
    EXPECT_EQ(tween.m_value, 10.0f);

    CTweenValue1D idle;
    idle.m_end = 4.0f;
    idle.evaluate();
    // evaluate() leaves an idle record's value alone, even though its end was changed.
    EXPECT_EQ(idle.m_value, 0.0f);
}

TEST_F(TweenValueTest, VectorRecordsRunComponentWise)
{
    CTweenValue3D tween;
    tween.m_scale = 2.0f;
    tween.start(Vector3D(0, 0, 0), Vector3D(4, -8, 2), 1000, 0);
    EXPECT_EQ(tween.m_active, 1);
    tween.setTimer(250.0f);
    EXPECT_EQ(tween.m_value, Vector3D(1, -2, 0.5f));
    EXPECT_EQ(tween.m_scaledValue, Vector3D(2, -4, 1));

    CTweenValue3D oneAxis;
    oneAxis.start(Vector3D(1, 1, 1), Vector3D(1, 1, 2), 100, 0);
    // A difference in one component is enough to start the record.
    EXPECT_EQ(oneAxis.m_active, 1);

    CTweenValue2D flat;
    flat.start(Vector2D(1, 2), Vector2D(3, 6), 100, 0);
    EXPECT_EQ(framesUntilIdle(*this, flat, 50), 2);
    EXPECT_EQ(flat.m_scaledValue, Vector2D(3, 6));
}

TEST_F(TweenValueTest, CopiesCarryEveryField)
{
    CTweenValue1D tween;
    tween.start(0.0f, 1.0f, 1000, 7);
    nextFrame(16);
    tween.update();
    const CTweenValue1D copy = tween;
    // The clock reading is copied too, so updating the copy within the same reading does not
    // advance it a second time. Loading from a file differs: it leaves m_clock as it was.
    EXPECT_EQ(copy.m_clock, tween.m_clock);
    EXPECT_EQ(copy.m_timer, tween.m_timer);
    EXPECT_EQ(copy.m_easing, 7);
}
