// The scene's draw-command queue: how commands are built, run by a pass and
// discarded by a scene without passes, and the scene's camera, viewport and
// frame constants.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Scene/CScene.h"
#include "Scene/SSubsetRenderState.h"
#include "SceneTestApp.h"
#include "Vurne/ICamera.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/TestFaults.h"

namespace {

using Vaskel::CScene;
using Vaskel::SDrawCommand;

// Commands built by pushRecorded share one device state and one constant set, and their callbacks
// write to calls. A test queues them, runs them singly or through render, then compares the log,
// whose entries carry the state's counts at that moment.
class SceneDrawCommandTest : public testing::Test {
protected:
    SceneDrawCommandTest()
    {
        state = testApp.device().CreateDeviceState();
        constantSet = testApp.device().CreateConstantBufferSet();
    }
    ~SceneDrawCommandTest() override
    {
        // The destructor body runs before the members are destroyed, so the device that made these
        // objects still exists.
        state->Release();
        constantSet->Release();
    }

    // A command whose callbacks note their calls, with the state's counts at the time.
    void pushRecorded(CScene& scene, const std::string& name, bool withCallbacks = true)
    {
        Vaskel::SetConstantsCallback setConstants;
        Vaskel::SetupStateCallback setupState;
        Vaskel::DrawCallback draw;
        if (withCallbacks) {
            // The name is captured by value because the callback runs long after pushRecorded has
            // returned.
            setupState = [this, name](CScene&, Vurne::IDeviceState* s) {
                calls.push_back(name + ".setup" + counts(s));
            };
            setConstants = [this, name](CScene&, Vurne::IConstantBufferSet* c) {
                // A question mark in the log shows that the command was given a different constant
                // set, and makes the comparison fail.
                calls.push_back(name + ".constants" + (c == constantSet ? "" : "?"));
            };
            // The draw callback receives no state, so it reads the fixture's member. A test that
            // uses another state has to put it in that member while commands run.
            draw = [this, name](CScene&) { calls.push_back(name + ".draw" + counts(state)); };
        }
        // The typed null selects the sprite overload; a bare nullptr would fit several.
        scene.addDrawCommand(static_cast<Vurne::ISprite3DObject*>(nullptr), state, constantSet, setConstants,
                             setupState, draw, nullptr);
    }
    // One digit each for begin, apply and end: "[110]" means begun and applied but not yet ended.
    // It reads clearly while the counts stay below ten.
    std::string counts(Vurne::IDeviceState* s)
    {
        const Vurne::SDeviceStateRecord& r = s->GetRecord();
        return "[" + std::to_string(r.beginCount) + std::to_string(r.applyCount) +
               std::to_string(r.endCount) + "]";
    }

    SceneTestApp testApp;
    Vurne::IDeviceState* state = nullptr;
    Vurne::IConstantBufferSet* constantSet = nullptr;
    std::vector<std::string> calls;
};

TEST_F(SceneDrawCommandTest, EachPushFillsOnlyTheSlotOfItsKind)
{
    CScene scene;
    // The test compares owner pointers and does not run the queue, so the address of an int will
    // do for all three types.
    int owner = 0;
    Vaskel::SSubsetRenderState subset;
    scene.addDrawCommand(reinterpret_cast<Vurne::ISprite3DObject*>(&owner), state, constantSet, {}, {}, {},
                         nullptr);
    scene.addDrawCommand(reinterpret_cast<Vurne::IMeshBuffer*>(&owner), state, constantSet, {}, {}, {},
                         &subset);
    scene.addDrawCommand(reinterpret_cast<Vurne::IParticleBatch*>(&owner), state, nullptr, {}, {}, {},
                         nullptr);
    const std::vector<SDrawCommand>& queue = scene.getDrawCommands();
    ASSERT_EQ(queue.size(), 3u);
    // The slots expected in one command, of which exactly one holds the owner.
    struct SSlots {
        const char* name;
        const void *particle, *sprite3D, *model;
    };
    const SSlots expected[] = {{"sprite", nullptr, &owner, nullptr},
                               {"model", nullptr, nullptr, &owner},
                               {"particle", &owner, nullptr, nullptr}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(queue[i].particle, expected[i].particle);
        EXPECT_EQ(queue[i].sprite3D, expected[i].sprite3D);
        EXPECT_EQ(queue[i].model, expected[i].model);
        EXPECT_EQ(queue[i].reserved1, nullptr);
        EXPECT_EQ(queue[i].reserved2, nullptr);
        EXPECT_EQ(queue[i].state, state);
    }
    EXPECT_EQ(queue[1].subset, &subset);
    EXPECT_EQ(queue[2].constants, nullptr);
}

TEST_F(SceneDrawCommandTest, ExecutionOrderAndSkippedBegin)
{
    // In the drawn case, a's setup sees [000] because it runs before begin, and its draw sees
    // [110]. b's setup sees [111], so a has ended by then, and b's draw sees [221]. When begin
    // fails, setup and constants still run but no count moves.
    struct SCase {
        const char* name;
        bool beginFails;
        bool bindsSceneConstants;
        std::vector<std::string> expected;
    };
    const SCase cases[] = {
        {"drawn",
         false,
         false,
         {"a.setup[000]", "a.constants", "a.draw[110]", "b.setup[111]", "b.constants", "b.draw[221]"}},
        {"begin_fails_skips_apply_draw_end",
         true,
         false,
         {"a.setup[000]", "a.constants", "b.setup[000]", "b.constants"}},
        {"shadow_pass_binds_scene_constants",
         false,
         true,
         {"a.setup[000]", "a.constants", "a.draw[110]", "b.setup[111]", "b.constants", "b.draw[221]"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // A new state lets each case count from zero. It is swapped into the member because
        // pushRecorded and the draw callback use that.
        Vurne::IDeviceState* fresh = testApp.device().CreateDeviceState();
        std::swap(state, fresh);
        CScene scene;
        scene.constants = constantSet;  // borrowed for the pass; given back below
        pushRecorded(scene, "a");
        pushRecorded(scene, "b");
        Vurne::SetBeginFailureForTests(state, c.beginFails ? 1 : 0);
        // One pass walks the queue in submission order.
        for (SDrawCommand& command : const_cast<std::vector<SDrawCommand>&>(scene.getDrawCommands()))
            scene.executeCommand(command, c.bindsSceneConstants, false);
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(state->GetRecord().sceneConstants, c.bindsSceneConstants ? constantSet : nullptr);
        // The set belongs to the fixture, so the scene must not still hold it when it is destroyed
        // at the end of the pass.
        scene.constants = nullptr;
        // Puts the fixture's own state back, which leaves the case's state in fresh to be
        // released.
        std::swap(state, fresh);
        fresh->Release();
    }
}

TEST_F(SceneDrawCommandTest, CommandWithoutCallbacksStillRunsItsState)
{
    CScene scene;
    pushRecorded(scene, "a", false);
    // The queue is exposed as const while executeCommand takes a command it may change, hence the
    // cast.
    SDrawCommand& command = const_cast<SDrawCommand&>(scene.getDrawCommands().front());
    scene.executeCommand(command, false, false);
    // Missing callbacks are skipped, yet the state is begun, applied and ended once.
    EXPECT_EQ(counts(state), "[111]");
}

TEST_F(SceneDrawCommandTest, CountingPassesCountUnderTheLightingByte)
{
    CScene scene;
    Vaskel::SSubsetRenderState subset;
    // 0x1204 & 0xFF = 4, so the draw is counted under 4.
    subset.lighting = 0x1204;  // only the low byte counts
    scene.addDrawCommand(static_cast<Vurne::IMeshBuffer*>(nullptr), state, nullptr, {}, {}, {}, &subset);
    SDrawCommand& command = const_cast<SDrawCommand&>(scene.getDrawCommands().front());
    scene.executeCommand(command, false, true);
    scene.executeCommand(command, false, false);
    Vurne::SetBeginFailureForTests(state, 1);
    scene.executeCommand(command, false, true);
    // Of the three runs the first alone counts: the second is not a counting pass, and in the
    // third begin fails so nothing is drawn.
    EXPECT_EQ(scene.getCounter(4), 1) << "one counting pass that drew it";
}

TEST_F(SceneDrawCommandTest, SceneWithoutPassesDiscardsTheQueueWithoutCallbacks)
{
    CScene scene;
    scene.initialize();  // 3D off: nothing is built
    EXPECT_EQ(scene.initialized, 0);
    EXPECT_EQ(scene.constants, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        // Leaves traces in both shadows so that their reset by render can be seen.
        scene.selfShadow.casters.resize(2);
        scene.dropShadow.depthBounds.min.z = 5.0f;
        pushRecorded(scene, "a");
        pushRecorded(scene, "b");
        // Clearing must not give up the storage, or the queue would have to allocate again in each
        // frame.
        const size_t capacity = scene.getDrawCommands().capacity();
        scene.render();
        EXPECT_TRUE(scene.getDrawCommands().empty());
        EXPECT_EQ(scene.getDrawCommands().capacity(), capacity) << "the queue keeps its storage";
        EXPECT_TRUE(scene.selfShadow.casters.empty());
        // Empty bounds have the largest float as minimum and its negative as maximum, so the first
        // point added replaces both.
        EXPECT_EQ(scene.dropShadow.depthBounds.min.z, 3.4028235e38f);
        EXPECT_EQ(scene.dropShadow.depthBounds.max.y, -3.4028235e38f);
    }
    EXPECT_TRUE(calls.empty()) << "no callback of a discarded command runs";
    EXPECT_EQ(counts(state), "[000]");
}

TEST_F(SceneDrawCommandTest, EmptyQueueLeavesTheShadowsAlone)
{
    CScene scene;
    scene.selfShadow.casters.resize(1);
    scene.dropShadow.depthBounds.min.z = 5.0f;
    // With nothing queued, render leaves before the resets seen in the test above, and the old
    // casters and bounds survive.
    scene.render();
    EXPECT_EQ(scene.selfShadow.casters.size(), 1u);
    EXPECT_EQ(scene.dropShadow.depthBounds.min.z, 5.0f);
}

TEST_F(SceneDrawCommandTest, InitialisedSceneWritesItsFrameConstants)
{
    // initialize reads this global switch, so it has to be set first.
    Vaskel::appGlobals().enable3D = 1;
    CScene scene;
    scene.initialize();
    ASSERT_EQ(scene.initialized, 1);
    ASSERT_NE(scene.constants, nullptr);
    EXPECT_EQ(scene.dropShadow.cascadeCount, 4);
    EXPECT_EQ(scene.selfShadow.mapWidth, 512);
    scene.selfShadow.lightView = Vurne::Matrix4x4::Translation(1.0f, 2.0f, 3.0f);
    // Two of the four cascades are active, which lets the test see both filled entries and padded
    // ones.
    scene.dropShadow.activeCascades = 2;
    scene.dropShadow.cascadeMatrices[0] = Vurne::Matrix4x4::Scaling(2.0f, 2.0f, 2.0f);
    scene.dropShadow.cascadeMatrices[1] = Vurne::Matrix4x4::Translation(4.0f, 5.0f, 6.0f);
    scene.constants->CreatePixelBuffer(1, 256);
    pushRecorded(scene, "a");
    scene.render();
    const uint8_t* data = scene.constants->GetBuffer(1)->GetData();
    float selfShadow[16];
    std::memcpy(selfShadow, data, sizeof selfShadow);
    // Elements 3 and 7 are column 3 of rows 0 and 1, where the x and y translation land after
    // transposing.
    EXPECT_EQ(selfShadow[3], 1.0f) << "written transposed: the translation in column 3";
    EXPECT_EQ(selfShadow[7], 2.0f);
    float cascades[4][16];
    // A matrix takes four 16-byte registers, so the cascades begin 4 * 16 = 64 bytes in, right
    // after the self-shadow matrix.
    std::memcpy(cascades, data + 4 * 16, sizeof cascades);
    EXPECT_EQ(cascades[0][0], 2.0f);
    EXPECT_EQ(cascades[1][3], 4.0f);
    EXPECT_EQ(cascades[2][0], 1.0f) << "entries past the active cascades are identity";
    EXPECT_EQ(cascades[2][3], 0.0f);
    int32_t count = 0;
    // The count of active cascades lies in register 5 of the pixel buffer, at byte 5 * 16 = 80.
    std::memcpy(&count, scene.constants->GetPixelBuffer(1)->GetData() + 5 * 16, 4);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(scene.constants->GetCommitCount(), 3) << "the frame's, then one per active cascade";
    EXPECT_TRUE(calls.empty()) << "a sprite command without a drawable: no pass takes it";
}

TEST_F(SceneDrawCommandTest, ViewportResetsTheCamera)
{
    CScene scene;
    ASSERT_NE(scene.camera, nullptr);
    // Moves the camera away from its default pose so that the reset by setViewport shows in the
    // eye position.
    scene.camera->LookAt({1, 2, 3}, {4, 5, 6}, {1, 0, 0});
    scene.setViewport(0, 0, 200, 100);
    // The aspect is width over height, 200 / 100 = 2.
    EXPECT_FLOAT_EQ(scene.camera->GetAspect(), 2.0f);
    EXPECT_FLOAT_EQ(scene.camera->GetNear(), 10.0f);
    EXPECT_NEAR(scene.camera->GetFov(), 45.0f, 1e-4f);
    EXPECT_EQ(scene.camera->GetEyePosition(), (Vurne::Vector3D{0, 0, -512}));
    // A height of 0 would mean dividing by zero, so the aspect is left as it was.
    scene.setViewport(0, 0, 200, 0);
    EXPECT_FLOAT_EQ(scene.camera->GetAspect(), 2.0f) << "no height: the previous aspect stays";
}

}  // namespace
