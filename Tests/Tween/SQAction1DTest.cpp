// The script tween's native object: what each script method does to the tween.
#include <gtest/gtest.h>

#include <cmath>

#include "FrameTimingFixture.h"
#include "Tween/SQAction1D.h"

using Vaskel::Squirrel::SQAction1D;

namespace {

class SQAction1DTest : public FrameTimingFixture {};

}  // namespace

TEST_F(SQAction1DTest, NewInstanceIsIdleAtZero)
{
    SQAction1D action("fade");
    EXPECT_EQ(action.getName(), "fade");
    EXPECT_EQ(action.getNow(), 0.0f);
    EXPECT_EQ(action.getPower(), 1.0f);
    EXPECT_EQ(action.getTimeScale(), 1.0f);
    EXPECT_EQ(action.isActive(), 0);
}

TEST_F(SQAction1DTest, SeekHalfway)
{
    SQAction1D action("a");
    action.setAction(0.0f, 10.0f, 1000, 0);
    EXPECT_EQ(action.getRate(), 0.0f);
    action.setTimer(500.0f);
    EXPECT_EQ(action.getNow(), 5.0f);
    EXPECT_EQ(action.getRate(), 0.5f);
    // Seeking does not end the tween.
    EXPECT_EQ(action.isActive(), 1);
    EXPECT_EQ(action.getTimer(), 500.0f);
}

TEST_F(SQAction1DTest, ZeroTimeHoldsTheDestinationAtOnce)
{
    SQAction1D action("a");
    action.setAction(0.0f, 10.0f, 0, 0);
    EXPECT_EQ(action.getNow(), 10.0f);
    EXPECT_EQ(action.isActive(), 0);
    // NaN compares unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(action.getRate()));  // 0 / 0, as scripts have always seen it
}

TEST_F(SQAction1DTest, PowerOnAnIdleTweenHoldsTheDestination)
{
    SQAction1D action("a");
    action.setAction(1.0f, 4.0f, 0, 0);
    // An idle tween keeps a value set by hand only until setPower, which puts the destination 4
    // back. getNow then multiplies it by the power: 4 * 2 = 8.
    action.setNow(3.0f);
    EXPECT_EQ(action.getNowNoPower(), 3.0f);
    action.setPower(2.0f);
    EXPECT_EQ(action.getNowNoPower(), 4.0f);
    EXPECT_EQ(action.getNow(), 8.0f);

    SQAction1D running("b");
    running.setAction(0.0f, 10.0f, 1000, 0);
    running.setTimer(250.0f);
    running.setPower(3.0f);
    // A running tween keeps its place: 2.5 at a quarter of the way, times 3.
    EXPECT_EQ(running.getNow(), 7.5f);
}

TEST_F(SQAction1DTest, TempoOutsideTheCurvesIsLinear)
{
    SQAction1D action("a");
    action.setTempo(500);
    EXPECT_EQ(action.getTempo(), 0);
    action.setTempo(-1);
    EXPECT_EQ(action.getTempo(), 0);
    action.setTempo(42);
    EXPECT_EQ(action.getTempo(), 42);
    // 161 is the first index past the curves, and setAction corrects it just as setTempo does.
    action.setAction(0.0f, 1.0f, 100, 161);
    EXPECT_EQ(action.getTempo(), 0);
}

TEST_F(SQAction1DTest, FinishOnlyOnce)
{
    SQAction1D action("a");
    action.setAction(0.0f, 10.0f, 1000, 0);
    action.setTimer(300.0f);
    EXPECT_EQ(action.finish(), 1);
    EXPECT_EQ(action.getNow(), 10.0f);
    // The timer stays at the seek position, so it does not tell whether a tween has finished;
    // isActive does.
    EXPECT_EQ(action.getTimer(), 300.0f);
    EXPECT_EQ(action.finish(), 0);
}

TEST_F(SQAction1DTest, SettersReevaluateARunningTweenOnly)
{
    SQAction1D action("a");
    action.setAction(0.0f, 10.0f, 1000, 0);
    action.setTimer(500.0f);
    // Halfway from 2 to 10 is 6; with the destination at 4 it becomes 3. Doubling the time keeps
    // the timer at 500, now a quarter of the way: 2 + 2 * 0.25 = 2.5.
    action.setSrc(2.0f);
    EXPECT_EQ(action.getNow(), 6.0f);
    action.setDst(4.0f);
    EXPECT_EQ(action.getNow(), 3.0f);
    action.setActionTime(2000);
    EXPECT_EQ(action.getActionTime(), 2000.0f);
    EXPECT_EQ(action.getTimer(), 500.0f);
    EXPECT_EQ(action.getNow(), 2.5f);

    action.finish();
    // After finish the new source is stored but the value stays at the destination until a seek.
    action.setSrc(100.0f);
    EXPECT_EQ(action.getNow(), 4.0f);
    EXPECT_EQ(action.getSrc(), 100.0f);
    action.resetTimer();  // seeking to 0 runs it again from the source
    EXPECT_EQ(action.isActive(), 1);
    EXPECT_EQ(action.getNow(), 100.0f);
}

TEST_F(SQAction1DTest, ActiveFlagAsTheScriptSetsIt)
{
    SQAction1D action("a");
    action.setAction(0.0f, 10.0f, 1000, 0);
    action.setActive(0);
    EXPECT_EQ(action.isActive(), 0);
    action.setActive(7);
    // The raw flag keeps the script's number, while isActive reduces it to 0 or 1.
    EXPECT_EQ(action.m_tween.m_active, 7);
    EXPECT_EQ(action.isActive(), 1);
    action.resetNow();
    EXPECT_EQ(action.getNow(), 0.0f);
}

TEST_F(SQAction1DTest, MovesOnlyThroughItsMethods)
{
    SQAction1D action("a");
    action.setAction(0.0f, 10.0f, 1000, 0);
    for (int i = 0; i < 10; ++i) nextFrame(16);
    EXPECT_EQ(action.getNow(), 0.0f);

    // Its own update (which no task calls) advances it and remembers the flag.
    action.setTimeScale(0.5f);
    // One update adds only the latest frame's 16 ms, scaled by 0.5 to 8 ms; the nine frames before
    // it are not caught up.
    action.update();
    EXPECT_NEAR(action.getTimer(), 8.0f, 1e-3);
    EXPECT_EQ(action.m_wasActive, 1);
}
