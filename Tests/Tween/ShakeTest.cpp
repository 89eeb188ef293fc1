// Shake effects: the swing pattern over the duration, seeking, rates and the
// random variant.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "FrameTimingFixture.h"
#include "Tween/CEffectRandomShake.h"
#include "Tween/CEffectShake.h"

using namespace Vaskel;
using Vurne::Vector3D;

namespace {

class ShakeTest : public FrameTimingFixture {
public:
    // Runs the effect in 10 ms frames while it is active and returns the offset
    // after each frame by time.
    std::map<int, Vector3D> run(CEffectShake& effect)
    {
        std::map<int, Vector3D> offsets;
        for (int ms = 10; effect.isActive() && ms <= 100000; ms += 10) {
            nextFrame(10);
            effect.update();
            offsets[ms] = *effect.getOffset();
        }
        return offsets;
    }
};

void expectNear(const Vector3D& actual, const Vector3D& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

const Vector3D kAmplitude(9.0f, 3.0f, -6.0f);

}  // namespace

// 1,000 ms in periods of 300 ms: a 50 ms first swing to a third of the
// amplitude, full swings from 50 ms, a swing to a third on the other side
// from 650 ms, and the settle swing over the last 50 ms.
TEST_F(ShakeTest, SwingsFillTheDuration)
{
    CEffectShake shake;
    EXPECT_EQ(shake.m_kind, CEffectShake::kKindShake);
    EXPECT_EQ(*shake.getOffset(), Vector3D());
    shake.start(kAmplitude, kAmplitude, 300, 0, 1000, 0, 0);
    EXPECT_EQ(shake.m_halfPeriod, 50u);
    EXPECT_EQ(shake.isActive(), 1);
    expectNear(*shake.getOffset(), -kAmplitude / 3.0f);

    auto offsets = run(shake);
    expectNear(offsets[40], -kAmplitude / 3.0f);
    expectNear(offsets[50], kAmplitude);
    expectNear(offsets[340], kAmplitude);
    expectNear(offsets[350], -kAmplitude);
    expectNear(offsets[650], kAmplitude / 3.0f);
    expectNear(offsets[940], kAmplitude / 3.0f);
    EXPECT_EQ(offsets[950], Vector3D());
    EXPECT_EQ(offsets.rbegin()->first, 1000);
    EXPECT_EQ(*shake.getOffset(), Vector3D());
    EXPECT_EQ(shake.isActive(), 0);
}

TEST_F(ShakeTest, DurationOfWholePeriodsSwingsToTheFullAmplitude)
{
    CEffectShake shake;
    shake.start(kAmplitude, kAmplitude, 300, 0, 900, 0, 0);
    EXPECT_EQ(shake.m_halfPeriod, 150u);
    expectNear(*shake.getOffset(), -kAmplitude);
    auto offsets = run(shake);
    expectNear(offsets[150], kAmplitude);
    expectNear(offsets[450], -kAmplitude);
    EXPECT_EQ(offsets[750], Vector3D());
    EXPECT_EQ(offsets.rbegin()->first, 900);
}

TEST_F(ShakeTest, NonZeroModeFollowsTheSwingSmoothly)
{
    CEffectShake shake;
    shake.start(kAmplitude, kAmplitude, 300, 1, 1000, 0, 0);
    EXPECT_EQ(*shake.getOffset(), Vector3D());
    nextFrame(10), shake.update();
    nextFrame(10), shake.update();
    expectNear(*shake.getOffset(), -kAmplitude / 3.0f * (20.0f / 50.0f));
    auto offsets = run(shake);  // from 20 ms on
    // The full swing from -A to A that starts at 50 ms crosses zero halfway, at 200 ms.
    expectNear(offsets[200 - 20], Vector3D());
    EXPECT_EQ(*shake.getOffset(), Vector3D());
}

TEST_F(ShakeTest, AmplitudeTweensAlongItsEasing)
{
    CEffectShake shake;
    shake.start(Vector3D(0, 0, 0), Vector3D(10, 10, 10), 100, 0, 1000, 0, 0);
    // The first swing's target is taken at the amplitude of its end (50 ms).
    expectNear(*shake.getOffset(), Vector3D(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(shake.m_amplitudeTween.m_timer, 0.0f);
    auto offsets = run(shake);
    expectNear(offsets[50], Vector3D(0.5f, 0.5f, 0.5f));
    expectNear(offsets[150], Vector3D(-1.5f, -1.5f, -1.5f));
}

TEST_F(ShakeTest, RateSlowsAllThreeTweensAndNeverSpeedsThemUp)
{
    CEffectShake slow, fast;
    slow.start(kAmplitude, kAmplitude, 300, 0, 1000, 0, 0);
    fast.start(kAmplitude, kAmplitude, 300, 0, 1000, 0, 0);
    slow.setRate(0.5f);
    fast.setRate(3.0f);
    for (int i = 0; i < 10; ++i) nextFrame(10), slow.update(), fast.update();
    EXPECT_EQ(slow.getTimer(), 50.0f);
    EXPECT_EQ(slow.m_amplitudeTween.m_timer, 50.0f);
    EXPECT_EQ(fast.getTimer(), 100.0f);
}

TEST_F(ShakeTest, ZeroPeriodFlipsEveryUpdateAndEndsAtZero)
{
    CEffectShake shake;
    shake.start(kAmplitude, kAmplitude, 0, 0, 100, 0, 0);
    EXPECT_EQ(*shake.getOffset(), -kAmplitude);
    nextFrame(10), shake.update();
    EXPECT_EQ(*shake.getOffset(), kAmplitude);
    nextFrame(10), shake.update();
    EXPECT_EQ(*shake.getOffset(), -kAmplitude);
    run(shake);
    EXPECT_EQ(*shake.getOffset(), Vector3D());
    shake.setTimer(50.0f);  // nothing to seek with a period of 0
    EXPECT_EQ(shake.getTimer(), 100.0f);
}

TEST_F(ShakeTest, SeekIntoTheSettleSwing)
{
    CEffectShake shake;
    shake.start(kAmplitude, kAmplitude, 300, 1, 1000, 0, 0);
    shake.setTimer(700.0f);
    const Vector3D before = *shake.getOffset();
    shake.setTimer(960.0f);
    EXPECT_EQ(shake.m_settling, 1);
    EXPECT_EQ(shake.getTimer(), 960.0f);
    EXPECT_EQ(shake.m_swingTween.m_duration, 40.0f);
    EXPECT_EQ(shake.m_swingTween.m_end, Vector3D());
    EXPECT_EQ(shake.m_swingTween.m_timer, 10.0f);
    EXPECT_NE(before, Vector3D());
    auto offsets = run(shake);
    EXPECT_EQ(*shake.getOffset(), Vector3D());
}

TEST_F(ShakeTest, SeekIntoTheMiddleRestartsTheSwingFromRest)
{
    CEffectShake shake;
    shake.start(kAmplitude, kAmplitude, 300, 0, 1000, 0, 0);
    shake.setTimer(500.0f);  // in the second full swing: odd parity
    EXPECT_EQ(shake.m_sign, -1.0f);
    EXPECT_EQ(shake.m_settling, 0);
    EXPECT_EQ(shake.m_swingTween.m_start, Vector3D());
    EXPECT_EQ(shake.m_swingTween.m_duration, 50.0f);
    expectNear(*shake.getOffset(), kAmplitude / 3.0f);
    EXPECT_EQ(shake.m_amplitudeTween.m_timer, 500.0f);

    // Parity counts whole periods after the first swing.
    const struct {
        float time;
        float sign;
    } cases[] = {{20.0f, 1.0f}, {200.0f, 1.0f}, {400.0f, -1.0f}, {800.0f, 1.0f}};
    for (const auto& c : cases) {
        shake.setTimer(c.time);
        EXPECT_EQ(shake.m_sign, c.sign) << c.time;
    }
}

TEST_F(ShakeTest, RandomShakeSwingsInsideTheAmplitudeAndEndsAtZero)
{
    CEffectRandomShake shake;
    EXPECT_EQ(shake.m_kind, CEffectShake::kKindRandomShake);
    shake.start(kAmplitude, kAmplitude, 100, 0, 900, 0, 0);
    EXPECT_EQ(shake.m_halfPeriod, 0u);
    auto offsets = run(shake);
    int distinct = 0;
    Vector3D last;
    for (const auto& [ms, offset] : offsets) {
        EXPECT_LE(std::fabs(offset.x), 9.0f) << ms;
        EXPECT_LE(std::fabs(offset.y), 3.0f) << ms;
        EXPECT_LE(std::fabs(offset.z), 6.0f) << ms;
        if (!(offset == last)) ++distinct, last = offset;
    }
    EXPECT_GE(distinct, 8);
    EXPECT_EQ(*shake.getOffset(), Vector3D());
}

TEST_F(ShakeTest, RandomShakeShrinksTheSwingBeforeTheRemainder)
{
    CEffectRandomShake shake;
    shake.start(Vector3D(10, 10, 10), Vector3D(10, 10, 10), 400, 0, 1000, 0, 0);
    EXPECT_EQ(shake.m_halfPeriod, 200u);
    auto offsets = run(shake);
    // The swing that starts at 400 ms is within a period plus the remainder of
    // the end: shrunk to half the amplitude.
    const Vector3D shrunk = offsets[400];
    EXPECT_LE(std::fabs(shrunk.x), 5.0f);
    EXPECT_LE(std::fabs(shrunk.y), 5.0f);
    EXPECT_LE(std::fabs(shrunk.z), 5.0f);
}

TEST_F(ShakeTest, RandomShakeWithZeroPeriodEndsAtZeroWithoutNaN)
{
    for (int mode : {0, 1}) {
        CEffectRandomShake shake;
        shake.start(kAmplitude, kAmplitude, 0, mode, 100, 0, 0);
        run(shake);
        EXPECT_EQ(*shake.getOffset(), Vector3D()) << "mode " << mode;
    }
}

TEST_F(ShakeTest, RandomShakesWithTheSameStartDrawTheSameTargets)
{
    CEffectRandomShake a, b;
    a.start(kAmplitude, kAmplitude, 100, 0, 1000, 0, 0);
    b.start(kAmplitude, kAmplitude, 100, 0, 1000, 0, 0);
    EXPECT_EQ(run(a), run(b));
}

TEST_F(ShakeTest, RandomShakeSeekToAnotherSwingDrawsANewTarget)
{
    CEffectRandomShake shake;
    shake.start(kAmplitude, kAmplitude, 100, 1, 1000, 0, 0);
    const Vector3D firstTarget = shake.m_swingTween.m_end;
    shake.setTimer(50.0f);  // same swing
    EXPECT_EQ(shake.m_swingTween.m_end, firstTarget);
    EXPECT_EQ(shake.m_swingTween.m_timer, 50.0f);
    shake.setTimer(250.0f);  // another swing
    EXPECT_NE(shake.m_swingTween.m_end, firstTarget);
    EXPECT_EQ(shake.m_swingTween.m_timer, 50.0f);
}

// Seek times come from scripts and durations from saves: any float must give
// a defined result (the sanitizers watch the conversions to whole counts).
TEST_F(ShakeTest, SeekWithExtremeTimesStaysDefined)
{
    const float nan = std::nanf("");
    for (float duration : {1000.0f, 3.0e38f}) {
        for (float t : {-1.0e30f, -5.0f, 1.0e30f, 3.0e38f, nan}) {
            SCOPED_TRACE(testing::Message() << "duration " << duration << " time " << t);
            CEffectShake shake;
            CEffectRandomShake randomShake;
            shake.start(kAmplitude, kAmplitude, 7, 1, 1000, 0, 0);
            randomShake.start(kAmplitude, kAmplitude, 7, 1, 1000, 0, 0);
            shake.m_timeTween.m_duration = duration;
            randomShake.m_timeTween.m_duration = duration;
            randomShake.m_timeTween.m_timer = -duration;
            shake.setTimer(t);
            randomShake.setTimer(t);
            nextFrame(10);
            shake.update();
            randomShake.update();
            for (const Vector3D* offset : {shake.getOffset(), randomShake.getOffset()}) {
                for (float component : {offset->x, offset->y, offset->z}) {
                    EXPECT_TRUE(std::isfinite(component));
                    EXPECT_LE(std::fabs(component), 9.0f);  // the largest amplitude component
                }
            }
        }
    }
}
