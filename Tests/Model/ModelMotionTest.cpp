// Motions and motion layers: which key a motion shows at a time, how a
// layer's queue moves on, the pose blend, and the model's own time step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../Tween/FrameTimingFixture.h"
#include "Model/CModel.h"
#include "Model/CModelAnimation.h"
#include "Model/CModelFrame.h"
#include "Model/CModelMotionManager.h"

using namespace Vaskel;
using Vurne::Matrix4x4;

namespace {

// A frame "bone" in a model of its own; the model holds the reference.
CModelFrame* addBone(CModelBase& model, const std::string& name = "bone")
{
    auto* frame = new CModelFrame(name);
    model.addFrame(frame);
    // Drops the creator's reference. The returned pointer is valid for as long as the model keeps
    // the frame, so callers must not release it.
    frame->release();
    return frame;
}

// A motion of one track whose key at motion frame f moves the frame to x = f.
CModelAnimation* makeMotion(const std::string& name, CModelFrame* frame, uint32_t frames, float speed,
                            int loop = 0)
{
    auto* motion = new CModelAnimation(name);
    motion->frameCount = frames;
    motion->trackCount = 1;
    motion->speed = speed;
    motion->originalSpeed = speed;
    // Frames over frames per second, in milliseconds: 10 frames at 10 fps give 1000 ms.
    motion->lengthMs = static_cast<float>(frames) / speed * 1000.0f;
    motion->loop = loop;
    // With a single track there is one key per frame, so the key of frame f is simply keys[f].
    motion->addTrack(frame, {}, {}, 0);
    for (uint32_t f = 0; f < frames; ++f)
        motion->keys.push_back(Matrix4x4::Translation(static_cast<float>(f), 0, 0));
    // The caller owns this reference and has to release it.
    return motion;
}

// Builds the motion on the model's first frame, so addBone must have run before. After the release
// the motion lives on through the model's own reference.
void registerMotion(CModelBase& model, const std::string& name, uint32_t frames, float speed, int loop = 0)
{
    CModelAnimation* motion = makeMotion(name, model.getFrames().front(), frames, speed, loop);
    model.registerMotion(name, motion);
    motion->release();
}

float shownX(const CModelFrame& frame)
{
    // Row 3 holds the translation, so element (3, 0) is x.
    return frame.getLocalMatrix()(3, 0);
}

// Gives "-" both for a missing layer and for a layer that plays nothing; a test that must tell
// them apart asks findLayer.
std::string currentName(const CModel& model, uint32_t layer = 0)
{
    const CModelMotionManager* manager = model.findLayer(layer);
    if (!manager || !manager->getCurrent()) return "-";
    return manager->getCurrent()->getName();
}

}  // namespace

struct SKeyCase {
    const char* name;
    uint32_t frames;
    int loop;
    float timeMs;  // played in one step from 0
    float expectedX;
    int expectedFinished;
    float expectedTime;
};

// 10 frames at 10 fps last 1000 ms; a motion that does not loop spreads keys
// 0..8 over its length and shows key 9 only at the end.
const SKeyCase kKeyCases[] = {
    {"half_way_shows_key_4", 10, 0, 500.0f, 4.0f, 0, 500.0f},
    {"three_quarters_shows_key_6", 10, 0, 750.0f, 6.0f, 0, 750.0f},
    {"just_before_the_end_blends_7_and_8", 10, 0, 990.0f, 7.92f, 0, 990.0f},
    {"the_end_shows_key_9", 10, 0, 1000.0f, 9.0f, 1, 1000.0f},
    {"past_the_end_rests_on_key_9", 10, 0, 1500.0f, 9.0f, 1, 1000.0f},
    {"loop_at_exactly_its_length_wraps_to_0", 10, 1, 1000.0f, 0.0f, 1, 0.0f},
    {"loop_blends_its_last_key_into_the_first", 10, 1, 950.0f, 4.5f, 0, 950.0f},
    {"loop_past_its_length_wraps_once", 10, 1, 1250.0f, 2.5f, 1, 250.0f},
    {"one_frame_shows_key_0_finished", 1, 0, 50.0f, 0.0f, 1, 50.0f},
    {"one_frame_loop_shows_key_0_finished", 1, 1, 50.0f, 0.0f, 1, 50.0f},
    {"zero_frames_show_nothing_finished", 0, 1, 50.0f, 0.0f, 1, 50.0f},
};

class MotionKeyTest : public testing::TestWithParam<SKeyCase> {};

// Without looping the shown position is time / length * (frames - 2): 990 ms of 1000 gives 0.99 *
// 8 = 7.92. With looping it is time / length * frames: 950 ms gives 9.5, halfway between key 9 and
// key 0, so x = 4.5. A loop played for 1250 ms first wraps to 250 ms and then shows 2.5.
TEST_P(MotionKeyTest, ShowsTheKeyOfItsTime)
{
    const SKeyCase& c = GetParam();
    CModel model("m");
    CModelFrame* bone = addBone(model);
    // No key has x = -1, so a row that expects 0 passes only if update wrote the frame. That
    // includes the row with zero frames, which has no key to show.
    bone->setLocalMatrix(Matrix4x4::Translation(-1, 0, 0));
    CModelAnimation* motion = makeMotion("walk", bone, c.frames, 10.0f, c.loop);
    // The motion is driven directly, without a layer, so the flag is cleared here; a 1 afterwards
    // then comes from update.
    motion->finished = 0;
    motion->update(c.timeMs);
    EXPECT_NEAR(shownX(*bone), c.expectedX, 1e-4f);
    EXPECT_EQ(motion->finished, c.expectedFinished);
    EXPECT_NEAR(motion->time, c.expectedTime, 1e-3f);
    motion->release();
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(All, MotionKeyTest, testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An infinite length (speed 0) pauses the motion: it is never over.
TEST(CModelAnimation, LengthsThatCannotBePlayedRestOnTheFirstKey)
{
    struct SCase {
        float length;
        int finished;
    };
    // Lengths of zero or less count as over at once, and positive infinity as never over. NaN
    // compares false with every number, so a plain "length <= 0" check would let it through; its
    // row demands the same result as zero.
    const SCase cases[] = {{0.0f, 1}, {-1000.0f, 1}, {INFINITY, 0}, {-INFINITY, 1}, {NAN, 1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.length);
        CModel model("m");
        CModelFrame* bone = addBone(model);
        CModelAnimation* motion = makeMotion("walk", bone, 10, 10.0f);
        // Replaces the 1000 ms that makeMotion worked out, while the ten keys stay valid.
        motion->lengthMs = c.length;
        motion->finished = 0;
        motion->update(16.0f);
        EXPECT_EQ(shownX(*bone), 0.0f);
        EXPECT_EQ(motion->finished, c.finished);
        motion->release();
    }
}

TEST(CModel, MotionsWithoutAKeyForEveryFrameAndTrackAreNotRegistered)
{
    CModel model("m");
    CModelFrame* bone = addBone(model);
    CModelAnimation* shortKeys = makeMotion("short", bone, 4, 10.0f);
    // Four frames of one track need four keys; this leaves three.
    shortKeys->keys.pop_back();
    CModelAnimation* badIndex = makeMotion("index", bone, 4, 10.0f);
    // With one track the only valid key index is 0, so 1 would read past the keys of a frame.
    badIndex->tracks[0].keyIndex = 1;
    model.registerMotion("short", shortKeys);
    model.registerMotion("index", badIndex);
    EXPECT_EQ(model.findMotion("short"), nullptr);
    EXPECT_EQ(model.findMotion("index"), nullptr);
    // The test still owns its references, because a refused motion is not taken over by the model.
    shortKeys->release();
    badIndex->release();
}

// One layer step per row: the step, then the motion the layer plays and its
// queue position.
struct SQueueStep {
    float dt;
    const char* current;
    // The entry to be taken next, not the one playing: while entry 0 plays, this is 1.
    uint32_t index;
};

// Checks the layer after each step, so the rows depend on one another and their order matters.
void playQueue(CModel& model, const std::vector<SQueueStep>& steps)
{
    CModelMotionManager* layer = model.findLayer(0);
    // A failed ASSERT leaves just this helper; the calling test goes on with its next statement.
    ASSERT_NE(layer, nullptr);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        layer->update(steps[i].dt);
        EXPECT_EQ(currentName(model), steps[i].current);
        EXPECT_EQ(layer->getQueue().index, steps[i].index);
    }
}

TEST(CModelMotionManager, QueueWithLoopMarkerCyclesThroughItsMotions)
{
    CModel model("m");
    addBone(model);
    registerMotion(model, "A", 2, 10.0f);  // 200 ms
    registerMotion(model, "B", 3, 10.0f);  // 300 ms
    model.addMotion("A", -1);
    model.addMotion("B", -1);
    model.addMotion("LOOP", -1);
    EXPECT_EQ(currentName(model), "-");  // nothing starts when queued
    // A lasts 200 ms, and 199 + 1 ends it exactly. The step that finishes a motion does not start
    // the next one, so B appears one step later, even when that step is 0 ms long. Taking B moves
    // the position to 2, where the marker sets it back to 0.
    playQueue(model, {{0.0f, "A", 1},
                      {199.0f, "A", 1},
                      {1.0f, "A", 1},  // A has just finished
                      {0.0f, "B", 0},  // the loop marker sends the queue back
                      {300.0f, "B", 0},
                      {0.0f, "A", 1}});
    EXPECT_EQ(model.poseBlend.m_scaledValue, 1.0f);  // each switch blends
}

TEST(CModelMotionManager, AHoldStartsItsEntryStrictlyAfterItsTime)
{
    CModel model("m");
    addBone(model);
    registerMotion(model, "A", 2, 10.0f);
    model.addMotion("A", 500);
    // 250 and 0.5 are exact in floating point, so the second step lands on precisely 500 and must
    // still wait; 500.5 is enough.
    playQueue(model, {{250.0f, "-", 0}, {250.0f, "-", 0}, {0.5f, "A", 1}});
}

TEST(CModelMotionManager, ALoopMarkerFirstStartsNoMotion)
{
    CModel model("m");
    addBone(model);
    registerMotion(model, "A", 2, 10.0f);
    model.addMotion("LOOP", -1);
    model.addMotion("A", -1);
    // The first step is used up by the marker, which moves the position to 1 and starts nothing.
    // The second step takes A from entry 1.
    playQueue(model, {{0.0f, "-", 1}, {0.0f, "A", 2}});
}

TEST(CModelMotionManager, AFinishedMotionThatQueuesItselfStaysOnItsLastKey)
{
    CModel model("m");
    CModelFrame* bone = addBone(model);
    registerMotion(model, "A", 3, 10.0f);
    model.setMotion("A");
    model.addMotion("A", -1);
    model.addMotion("LOOP", -1);
    CModelMotionManager* layer = model.findLayer(0);
    // A lasts 300 ms, so this step ends it on key 2. The two steps after it give the queue the
    // chance to start A again; a restart would bring x back near 0.
    layer->update(300.0f);
    layer->update(0.0f);
    layer->update(16.0f);
    EXPECT_EQ(currentName(model), "A");
    EXPECT_EQ(shownX(*bone), 2.0f);
}

TEST(CModelMotionManager, JumpsStartTheNumberedEntry)
{
    CModel model("m");
    addBone(model);
    registerMotion(model, "A", 2, 10.0f);
    registerMotion(model, "B", 2, 10.0f);
    model.addMotion("A", -1);
    model.addMotion("B", -1);
    // Jump numbers count from one: 2 starts the second entry, B, and is also the position after
    // taking it.
    model.setLayerActiveMotionIndex(0, 2);
    EXPECT_EQ(currentName(model), "B");
    EXPECT_EQ(model.getLayerActiveMotionIndex(0), 2);
    // Zero starts no entry. It just moves the position back to the front while B goes on as the
    // current motion.
    model.setLayerActiveMotionIndex(0, 0);
    EXPECT_EQ(currentName(model), "B");
    EXPECT_EQ(model.getLayerActiveMotionIndex(0), 0);
    // A position past the end leaves nothing to play, not a huge count.
    model.setLayerActiveMotionIndex(0, 7);
    // The queue has two entries, so an unsigned 32-bit 2 - 7 would wrap to 4294967291.
    EXPECT_EQ(model.findLayer(0)->getRemainCount(), 0u);
    EXPECT_EQ(model.isRemainMotion(0), 0);
}

TEST(CModel, LayersAndUnknownNames)
{
    CModel model("m");
    addBone(model);
    registerMotion(model, "A", 2, 10.0f);
    // The layer does not have to exist beforehand; setting a motion creates it.
    model.setLayerMotion(2, "A");
    EXPECT_EQ(currentName(model, 2), "A");
    EXPECT_EQ(model.isMotionOver(0), 0);
    EXPECT_EQ(model.isMotionOver(5), 1);  // no such layer
    model.setLayerMotion(0, "A");         // layer 0 clears the others
    EXPECT_EQ(model.findLayer(2), nullptr);

    model.setMotion("nothing");  // an unknown name leaves no layer at all
    EXPECT_TRUE(model.getLayers().empty());
    EXPECT_EQ(model.isMotionOver(0), 1);
    EXPECT_EQ(model.getLayerActiveMotionFrameTime(0), 0.0f);
    // With no layer to change, the setter reports -1, while the getter above just answers 0.
    EXPECT_EQ(model.changeLayerActiveMotionFrameTime(0, 10.0f, 0), -1);
    model.addMotion("nothing", -1);
    EXPECT_TRUE(model.getLayers().empty());
    model.addMotion("LOOP", -1);  // the marker needs no motion
    EXPECT_NE(model.findLayer(0), nullptr);
    EXPECT_EQ(model.getMotionMaxFrameTime("nothing"), 0.0f);
    // Dropping the layers does not unregister motions: A is still known, with 2 frames at 10 fps =
    // 200 ms.
    EXPECT_EQ(model.getMotionMaxFrameTime("A"), 200.0f);
}

// Speed 0 gives an endless length: the motion is paused on its first key,
// never over, and a queued entry waiting for it to finish does not start.
TEST(CModel, SpeedZeroPausesOnTheFirstKey)
{
    CModel model("m");
    CModelFrame* bone = addBone(model);
    registerMotion(model, "A", 4, 10.0f);
    registerMotion(model, "B", 4, 10.0f);
    model.setMotionSpeed("A", 0.0f);
    model.setMotion("A");
    model.addMotion("B", -1);
    // At its original speed A would last 400 ms, so the first step would finish it and the second
    // would start B. Two steps are needed to show that B really stays waiting.
    model.findLayer(0)->update(1000.0f);
    model.findLayer(0)->update(1000.0f);
    EXPECT_EQ(model.isMotionOver(0), 0);
    EXPECT_EQ(currentName(model), "A");
    EXPECT_EQ(shownX(*bone), 0.0f);
}

TEST(CModel, ResetPoseDropsTheLayersAndRestoresTheBindPose)
{
    CModel model("m");
    CModelFrame* bone = addBone(model);
    // The motion's keys all have y = 0, so a bind pose at y = 5 cannot be mistaken for one of
    // them.
    bone->bindMatrix = Matrix4x4::Translation(0, 5, 0);
    registerMotion(model, "A", 4, 10.0f);
    model.setMotion("A");
    // Halfway through its 400 ms the motion shows 0.5 * (4 - 2) = x 1, so the reset has a moved
    // frame to restore.
    model.findLayer(0)->update(200.0f);
    model.resetPose();
    EXPECT_TRUE(model.getLayers().empty());
    EXPECT_EQ(bone->getLocalMatrix(), bone->bindMatrix);
}

TEST(CModel, MotionNamesFromPaths)
{
    struct SCase {
        const char* path;
        const char* name;
    };
    // A forward slash separates folders but a backslash does not, so "motion\\" stays in the name.
    // In "a/b.anm/c.anm" the first extension ends the name, which gives "b" and not "c".
    const SCase cases[] = {
        {"motion/walk.anm", "walk"},
        {"motion\\walk.anm", "motion\\walk"},
        {"a/b.anm/c.anm", "b"},
        {"walk", "walk"},
        {"dir/", ""},
    };
    CModel model("m");
    for (const SCase& c : cases) {
        // Starts with a value so that the "dir/" row proves the output is overwritten even when
        // the name is empty.
        std::string name = "old";
        model.getMotionNameFromPath(c.path, name);
        EXPECT_EQ(name, c.name) << c.path;
    }
    std::string name;
    // The slash and the extension lie beyond byte 1023 and are not seen, so the result is the cut
    // string itself.
    model.getMotionNameFromPath(std::string(2000, 'x') + "/tail.anm", name);
    EXPECT_EQ(name, std::string(1023, 'x'));  // only the first 1023 bytes count
}

// Frame time under a real application: the model's own step, the pose blend
// and the stop-all flag.
class ModelTimeTest : public FrameTimingFixture {};

struct STimeScaleCase {
    const char* name;
    float scale;
    // Expected motion time after 20 frames of 15 ms, which is 300 ms of real time.
    float motionMsAfter300;
};

const STimeScaleCase kTimeScaleCases[] = {
    {"double_is_held_to_real_time", 2.0f, 300.0f},
    {"half_runs_half", 0.5f, 150.0f},
    {"zero_stops", 0.0f, 0.0f},
};

// FrameTimingFixture is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class ModelTimeScaleTest : public FrameTimingFixture, public testing::WithParamInterface<STimeScaleCase> {};

TEST_P(ModelTimeScaleTest, MotionsFollowTheScaleWhileThePoseBlendKeepsRealTime)
{
    const STimeScaleCase& c = GetParam();
    CModel model("m");
    CModelFrame* bone = addBone(model);
    bone->setLocalMatrix(Matrix4x4::Translation(0, 7, 0));  // the pose before the switch
    registerMotion(model, "A", 100, 10.0f);                 // 10 s
    model.setTimeScale(c.scale);
    model.setMotion("A");  // captures (0, 7, 0), blend weight 1
    model.updateWorldMatrix();
    // The motion's first key is at the origin, so y = 7 can come only from the captured pose at
    // full blend weight.
    EXPECT_EQ(bone->getWorldMatrix(), Matrix4x4::Translation(0, 7, 0));  // the captured pose
    for (int frame = 0; frame < 20; ++frame) {
        nextFrame(15);
        model.update();
    }
    model.updateWorldMatrix();
    // Half scale gives 300 * 0.5 = 150 ms and zero gives none, but a scale of 2 still gives 300
    // ms, because a step cannot exceed the frame's real time.
    EXPECT_NEAR(model.getLayerActiveMotionFrameTime(0), c.motionMsAfter300, 1e-2f);
    // The blend has run out even in the row with scale 0, where the motion itself has not moved.
    EXPECT_EQ(model.poseBlend.m_scaledValue, 0.0f);
    // Compared without a tolerance: once the weight is 0, nothing of the captured pose may remain,
    // not even a rounding error. The bone has no parent and the model has not moved, so the
    // matrices coincide.
    EXPECT_EQ(bone->getWorldMatrix(), bone->getLocalMatrix());  // exactly the new pose
    EXPECT_EQ(bone->getWorldMatrix(), bone->globalMatrix);
}

INSTANTIATE_TEST_SUITE_P(All, ModelTimeScaleTest, testing::ValuesIn(kTimeScaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTimeTest, StopAllMotionHoldsMotionsButNotTheTransform)
{
    CModel model("m");
    addBone(model);
    registerMotion(model, "A", 100, 10.0f);
    model.setMotion("A");
    model.move(10.0f, 0.0f, 0.0f, 100, 0);
    model.setStopAllMotion(1);
    // 20 frames of 16 ms are 320 ms, more than the 100 ms move and enough for the pose blend to
    // end, while the motion's time stays at 0.
    for (int frame = 0; frame < 20; ++frame) {
        nextFrame(16);
        model.update();
    }
    EXPECT_EQ(model.getLayerActiveMotionFrameTime(0), 0.0f);
    EXPECT_EQ(model.poseBlend.m_scaledValue, 0.0f);
    model.updateWorldMatrix();
    EXPECT_EQ(model.getWorldMatrix(), Matrix4x4::Translation(10, 0, 0));
    model.setStopAllMotion(0);
    nextFrame(16);
    model.update();
    // The time spent stopped is not made up: the motion advances by this one frame, 16 ms, and not
    // by 336.
    EXPECT_NEAR(model.getLayerActiveMotionFrameTime(0), 16.0f, 1e-3f);
}

TEST_F(ModelTimeTest, TheStepIsNeverMoreThanTheFramesRealTime)
{
    CModel model("m");
    addBone(model);
    registerMotion(model, "A", 100, 10.0f);
    model.setMotion("A");
    model.setTimeScale(3.0f);
    nextFrame(20);
    // Must follow nextFrame, so that it replaces the elapsed time of the frame that update is
    // about to read.
    setElapsedMs(-5.0f);  // a negative elapsed time counts as 0
    model.update();
    EXPECT_EQ(model.getLayerActiveMotionFrameTime(0), 0.0f);
    nextFrame(20);
    model.update();
    // Scale 3 would turn 20 ms into 60; the step is held to the frame's own 20. The negative frame
    // before it left no debt behind.
    EXPECT_NEAR(model.getLayerActiveMotionFrameTime(0), 20.0f, 1e-3f);
}
