// Paths driven by a progress tween: Hermite splines, timed non-uniform
// splines, linear timelines and Bezier pieces.
#include <gtest/gtest.h>

#include <cmath>

#include "FrameTimingFixture.h"
#include "Tween/CBezier.h"
#include "Tween/CHermiteSpline.h"
#include "Tween/CLinearTimeline.h"
#include "Tween/CTimedNouniformSpline.h"
#include "Tween/EasingType.h"

using namespace Vaskel;
using Vurne::Vector3D;

namespace {

// Lends the tests its clock: nextFrame() passes frame time and update() then moves a path by it,
// while setTimer() places a path at a given millisecond without a frame. expectStraightLine is a
// free function, so it takes the fixture as a parameter to reach that clock.
class SplineTest : public FrameTimingFixture {};

// The parameter has to be spelled as an initializer_list, because a braced list cannot be deduced
// for a plain template parameter. Keys go in as listed, unsorted, which the test with keys out of
// order relies on. The values are floats, so the tests with Vector3D keys call addKey themselves.
template <class Path>
void addKeys(Path& path, std::initializer_list<std::pair<float, float>> timesAndValues,
             float velocityScale = 1.0f)
{
    for (const auto& [time, value] : timesAndValues) path.addKey(time, velocityScale, value);
}

void expectNear(const Vector3D& actual, const Vector3D& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Runs the path frame by frame and checks that every value lies on the line
// from `from` to `to`, at the progress's share of the way.
template <class Path>
void expectStraightLine(SplineTest& timing, Path& path, const Vector3D& from, const Vector3D& to)
{
    // 200 frames of 16 ms are 3200 ms, four times the 800 ms these paths run. A path that does not
    // end leaves the loop by this limit and then fails the check for segment -1 instead of hanging
    // the test.
    for (int frame = 0; frame < 200 && path.m_segment >= 0; ++frame) {
        timing.nextFrame(16);
        path.update();
        // The update that ends the path puts the value on the last key. That value is compared
        // exactly after the loop, so the check with a tolerance is skipped for it.
        if (path.m_segment < 0) break;
        const float x = path.m_progress.m_scaledValue;
        expectNear(path.m_value, from + (to - from) * x, 1e-4f);
    }
    EXPECT_EQ(path.m_segment, -1);
    EXPECT_EQ(path.m_value, to);
}

}  // namespace

TEST_F(SplineTest, TwoKeysMoveInAStraightLineInEveryPathType)
{
    const Vector3D from(1, 2, 3), to(11, -18, 3);
    const int easing = static_cast<int>(EasingType::SineInOut2);
    CHermiteSpline<Vector3D> hermite;
    CTimedNouniformSpline<Vector3D> timed;
    CLinearTimeline<Vector3D> linear;
    // The keys span 400 ms but begin() asks for 800, so key times count as proportions of the run.
    // z is 3 at both ends and has to stay there while x rises and y falls.
    hermite.addKey(0, 1, from), hermite.addKey(400, 1, to);
    timed.addKey(0, 1, from), timed.addKey(400, 1, to);
    linear.addKey(0, 1, from), linear.addKey(400, 1, to);
    hermite.begin(800, easing);
    timed.begin(800, easing);
    linear.begin(800, easing);
    EXPECT_EQ(hermite.m_value, from);
    expectStraightLine(*this, hermite, from, to);
    expectStraightLine(*this, timed, from, to);
    expectStraightLine(*this, linear, from, to);
}

TEST_F(SplineTest, HermitePassesTheMiddleKeyOfAStraightLineAtHalfTime)
{
    CHermiteSpline<Vector3D> path;
    path.addKey(0, 1, Vector3D(0, 0, 0));
    path.addKey(500, 1, Vector3D(5, 10, 0));
    path.addKey(1000, 1, Vector3D(10, 20, 0));
    path.begin(1000, 0);
    EXPECT_EQ(path.setTimer(500.0f), 1);
    expectNear(path.m_value, Vector3D(5, 10, 0));
    path.setTimer(250.0f);
    // At the middle of a Hermite piece the curve gives the mean of both ends plus an eighth of the
    // start tangent minus the end tangent. Landing on the plain mean (2.5, 5, 0) therefore shows
    // that the two tangents agree.
    expectNear(path.m_value, Vector3D(2.5f, 5, 0));
}

TEST_F(SplineTest, FloatHermiteTangentsFollowTheKeys)
{
    // Rising on both sides: tangent 1 times the piece length; a local peak: 0.
    CHermiteSpline<float> rising;
    addKeys(rising, {{0, 0}, {100, 2}, {200, 5}});
    rising.begin(1000, 0);
    // Entry i of m_segments holds the piece that ends at key i, so the first piece is entry 1. The
    // pieces are 2 and 3 units long, which gives tangents of 1 * 2 and 1 * 3.
    EXPECT_EQ(rising.m_segments[1].startTangent, 2.0f);
    EXPECT_EQ(rising.m_segments[2].endTangent, 3.0f);

    CHermiteSpline<float> peak;
    addKeys(peak, {{0, 0}, {100, 2}, {200, 1}});
    peak.begin(1000, 0);
    EXPECT_EQ(peak.m_segments[1].endTangent, 0.0f);
    EXPECT_EQ(peak.m_segments[2].endTangent, 0.0f);
}

TEST_F(SplineTest, ZeroDurationPutsTheValueOnTheLastKeyAtTheNextUpdate)
{
    CHermiteSpline<float> path;
    addKeys(path, {{0, 1}, {500, 4}, {1000, 9}});
    path.begin(0, 0);
    // With no duration begin() still shows the first key, and the jump to the last one waits for
    // an update. A bare tween differs: started with zero duration, it holds its end at once.
    EXPECT_EQ(path.m_value, 1.0f);
    nextFrame(16);
    path.update();
    EXPECT_EQ(path.m_value, 9.0f);
    EXPECT_EQ(path.m_segment, -1);
    EXPECT_EQ(path.update(), 0);
}

TEST_F(SplineTest, SeekPastTheEndShowsTheLastKeyAndStopsAtTheNextUpdate)
{
    CHermiteSpline<float> path;
    addKeys(path, {{0, 1}, {500, 4}, {1000, 9}});
    path.begin(1000, 0);
    path.setTimer(5000.0f);
    EXPECT_FLOAT_EQ(path.m_value, 9.0f);
    nextFrame(16);
    // The seek is held at the end but leaves the path running, so the update that ends it still
    // returns 1.
    EXPECT_EQ(path.update(), 1);
    EXPECT_EQ(path.m_segment, -1);
    EXPECT_EQ(path.m_value, 9.0f);
}

TEST_F(SplineTest, ResetStopsAndKeepsTheValue)
{
    CHermiteSpline<float> path;
    addKeys(path, {{0, 0}, {1000, 10}});
    path.begin(1000, 0);
    path.setTimer(300.0f);
    path.reset();
    EXPECT_EQ(path.m_value, 3.0f);
    EXPECT_TRUE(path.m_keys.empty());
    EXPECT_EQ(path.update(), 0);
    EXPECT_EQ(path.m_progress.m_active, 0);
}

TEST_F(SplineTest, KeysAtOneTimeStopOnTheLastKeyWithoutNaN)
{
    CHermiteSpline<float> hermite;
    CLinearTimeline<float> linear;
    CTimedNouniformSpline<float> timed;
    // The first and last key share a time, so the span is 0 and placing a time within it would
    // mean 0 / 0. begin() ends such a path at once on the key added last.
    addKeys(hermite, {{100, 1}, {100, 2}, {100, 3}});
    addKeys(linear, {{100, 1}, {100, 2}});
    addKeys(timed, {{0, 1}, {500, 2}, {0, 3}});  // out of order: first and last share a time
    hermite.begin(1000, 0);
    linear.begin(1000, 0);
    timed.begin(1000, 0);
    EXPECT_EQ(hermite.m_value, 3.0f);
    EXPECT_EQ(linear.m_value, 2.0f);
    EXPECT_EQ(timed.m_value, 3.0f);
    EXPECT_EQ(hermite.m_segment, -1);
    nextFrame(16);
    EXPECT_EQ(hermite.update(), 0);
    EXPECT_EQ(linear.update(), 0);
    // Seeking a stopped path must not bring that division back. The loop leaves open which value a
    // seek shows and asks just for a number.
    for (float t : {0.0f, 500.0f, 1000.0f}) {
        hermite.setTimer(t);
        linear.setTimer(t);
        timed.setTimer(t);
        EXPECT_FALSE(std::isnan(hermite.m_value));
        EXPECT_FALSE(std::isnan(linear.m_value));
        EXPECT_FALSE(std::isnan(timed.m_value));
    }
}

TEST_F(SplineTest, LinearTimelineDrawsStraightPieces)
{
    CLinearTimeline<float> line;
    addKeys(line, {{0, 0}, {500, 10}, {1000, 30}});
    line.begin(1000, 0);
    nextFrame(50);  // 3 frames: 50 ms
    line.update();
    EXPECT_NEAR(line.m_value, 1.0f, 1e-4);
    for (int i = 0; i < 14; ++i) nextFrame(50), line.update();
    // 15 frames of 50 ms make 750 ms, which is 250 into the second piece, so the value is 20. The
    // tolerance is wider than above because the time is now a sum of 15 float steps.
    EXPECT_NEAR(line.m_value, 10.0f + 20.0f * (250.0f / 500.0f), 2e-3);
    EXPECT_EQ(line.m_segment, 2);

    // A seek evaluates the piece as a Hermite curve with zero tangents.
    line.setTimer(250.0f);
    const float s = 0.5f;
    // 250 ms is half of the first piece, so this expects 10 * (0.75 - 0.25) = 5. The seek also has
    // to go back from segment 2 to that piece.
    EXPECT_FLOAT_EQ(line.m_value, 10.0f * (3 * s * s - 2 * s * s * s));
}

TEST_F(SplineTest, LinearTimelineStopsWhenAnOvershootingProgressFallsBack)
{
    CLinearTimeline<float> line;
    addKeys(line, {{0, 0}, {500, 10}, {1000, 30}});
    line.begin(1000, static_cast<int>(EasingType::BackIn3));
    nextFrame(50);
    // The curve dips below 0 in its first frame, behind the first key. The timeline answers by
    // ending on its last key, 30, and this update returns 1 because the path was running when it
    // was called.
    EXPECT_EQ(line.update(), 1);
    EXPECT_LT(line.m_progress.m_scaledValue, 0.0f);
    EXPECT_EQ(line.m_segment, -1);
    EXPECT_EQ(line.m_value, 30.0f);
}

TEST_F(SplineTest, TimedSplineDropsTheEarlierOfTwoKeysSharingATime)
{
    CTimedNouniformSpline<float> path;
    addKeys(path, {{0, 5}, {0, 0}, {1000, 10}});
    path.begin(1000, 0);
    ASSERT_EQ(path.m_keys.size(), 2u);
    // Of the keys 5 and 0 at time 0, the one added later stays. begin() removes the other from
    // m_keys itself, not from a working copy.
    EXPECT_EQ(path.m_keys.front().value, 0.0f);
    path.setTimer(300.0f);
    EXPECT_FLOAT_EQ(path.m_value, 3.0f);
    path.begin(1000, 0);  // the removed key stays removed
    EXPECT_EQ(path.m_keys.size(), 2u);
}

TEST_F(SplineTest, TimedSplineThroughEvenKeysInALine)
{
    CTimedNouniformSpline<Vector3D> path;
    path.addKey(0, 1, Vector3D(0, 0, 0));
    path.addKey(500, 1, Vector3D(10, 0, 0));
    path.addKey(1000, 1, Vector3D(20, 0, 0));
    path.begin(1000, 0);
    path.setTimer(500.0f);
    expectNear(path.m_value, Vector3D(10, 0, 0));
    for (float t : {100.0f, 350.0f, 700.0f, 900.0f}) {
        path.setTimer(t);
        EXPECT_EQ(path.m_value.y, 0.0f);
        EXPECT_EQ(path.m_value.z, 0.0f);
    }
}

// 0, 1, 0: equal ends make the path closed, so the velocity at the join is
// smoothed across it: 0.84375, 0 and -0.84375 units per second.
TEST_F(SplineTest, TimedSplineWithEqualEndsIsSmoothedAsALoop)
{
    CTimedNouniformSpline<float> path;
    addKeys(path, {{0, 0}, {500, 1}, {1000, 0}});
    path.begin(1000, 0);
    ASSERT_EQ(path.m_segments.size(), 3u);
    // A tangent is the velocity at the key times the piece's time in seconds, here 0.5, so 0.84375
    // becomes 0.421875.
    EXPECT_FLOAT_EQ(path.m_segments[1].startTangent, 0.84375f * 0.5f);
    EXPECT_FLOAT_EQ(path.m_segments[1].endTangent, 0.0f);
    EXPECT_FLOAT_EQ(path.m_segments[2].startTangent, 0.0f);
    EXPECT_FLOAT_EQ(path.m_segments[2].endTangent, -0.84375f * 0.5f);
    path.setTimer(250.0f);
    // Half way through the piece: (0 + 1) / 2 + (0.421875 - 0) / 8 = 0.552734375.
    EXPECT_FLOAT_EQ(path.m_value, 0.552734375f);
}

TEST_F(SplineTest, TimedSplineOpenPath)
{
    // Reference values worked through the preparation steps by hand (0, 1, 0.5).
    CTimedNouniformSpline<float> path;
    addKeys(path, {{0, 0}, {500, 1}, {1000, 0.5f}});
    path.begin(1000, 0);
    EXPECT_NEAR(path.m_segments[1].startTangent, 1.4166667f, 1e-5);
    EXPECT_NEAR(path.m_segments[1].endTangent, 0.2037037f, 1e-5);
    EXPECT_NEAR(path.m_segments[2].endTangent, -0.8333333f, 1e-5);
    path.setTimer(250.0f);
    EXPECT_NEAR(path.m_value, 0.6516204f, 1e-5);
    path.setTimer(750.0f);
    // The same midpoint sum gives (1 + 0.5) / 2 + (0.2037037 + 0.8333333) / 8 = 0.8796296. It uses
    // the second piece's start tangent, so it also shows that the velocity carries over the middle
    // key.
    EXPECT_NEAR(path.m_value, 0.8796296f, 1e-5);
}

TEST_F(SplineTest, ZeroVelocityScaleStopsThePathAtItsKey)
{
    CTimedNouniformSpline<Vector3D> path;
    path.addKey(0, 1, Vector3D(0, 0, 0));
    path.addKey(500, 0, Vector3D(10, 5, 0));
    path.addKey(1000, 1, Vector3D(20, 0, 0));
    path.begin(1000, 0);
    // The scale belongs to the key, so it zeroes the tangents on both sides of it: the end of the
    // first piece and the start of the second.
    EXPECT_EQ(path.m_segments[1].endTangent, Vector3D());
    EXPECT_EQ(path.m_segments[2].startTangent, Vector3D());
    // Slow near the key: a step just before it covers far less than the mean speed.
    path.setTimer(490.0f);
    const Vector3D before = path.m_value;
    path.setTimer(500.0f);
    expectNear(path.m_value, Vector3D(10, 5, 0));
    // At the mean speed of the first piece, about 11.18 units in 500 ms, these 10 ms would cover
    // about 0.22 units.
    EXPECT_LT((path.m_value - before).Length(), 0.01f);
}

TEST_F(SplineTest, BezierPiecesShareTheProgress)
{
    CBezier<Vector3D> path;
    for (float x : {0.0f, 1.0f, 2.0f, 3.0f}) path.addPoint(Vector3D(x, 0, 0));
    for (float y : {10.0f, 11.0f, 12.0f, 13.0f}) path.addPoint(Vector3D(0, y, 0));
    EXPECT_EQ(path.begin(1000, 0), 0);
    EXPECT_EQ(path.m_point, Vector3D(0, 0, 0));
    path.setTimer(250.0f);
    // Eight points make two pieces of four, each with half of the progress. A quarter of the time
    // is the middle of the first piece, and its evenly spaced points give x = 1.5 there.
    expectNear(path.m_point, Vector3D(1.5f, 0, 0));
    path.setTimer(750.0f);
    expectNear(path.m_point, Vector3D(0, 11.5f, 0));
    path.setTimer(1000.0f);
    nextFrame(16);
    path.update();
    EXPECT_EQ(path.m_point, Vector3D(0, 13, 0));
    path.setTimer(250.0f);  // an ended path is not sought
    EXPECT_EQ(path.m_point, Vector3D(0, 13, 0));
}

TEST_F(SplineTest, BezierRefusesIncompletePieces)
{
    CBezier<Vector3D> empty;
    EXPECT_EQ(empty.begin(1000, 0), -1);
    EXPECT_EQ(empty.m_point, Vector3D());

    CBezier<Vector3D> six;
    for (int i = 0; i < 6; ++i) six.addPoint(Vector3D(static_cast<float>(i), 0, 0));
    // Six points are one whole piece and two left over. begin() refuses them all, shows the last
    // point added and leaves nothing for evaluate() to do.
    EXPECT_EQ(six.begin(1000, 0), -1);
    EXPECT_EQ(six.m_point, Vector3D(5, 0, 0));
    EXPECT_EQ(six.evaluate(), 0);
}

TEST_F(SplineTest, BezierWithManyPiecesStaysOnItsPointsWhenTheProgressDipsBelowZero)
{
    CBezier<Vector3D> path;
    for (int i = 0; i < 48; ++i) path.addPoint(Vector3D(static_cast<float>(i), 0, 0));
    path.begin(1000, static_cast<int>(EasingType::BackIn2));
    path.setTimer(300.0f);
    // Makes sure the dip is really reached. With 12 pieces, -0.05 of the whole is already -0.6 of
    // a piece, which must be held at the first point.
    ASSERT_LT(path.m_progress.m_scaledValue, -0.05f);
    EXPECT_EQ(path.m_point, Vector3D(0, 0, 0));
}
