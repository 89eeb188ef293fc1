// The application on a headless core: start-up, the frame loop in its
// order, task registry, deferred requests, soft reset and shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "App/AppGlobals.h"
#include "App/CApp.h"
#include "App/CAppSystemState.h"
#include "App/CRenderingTaskObject.h"
#include "App/CTask.h"
#include "App/CTaskMain.h"
#include "App/INullKeyboard.h"
#include "CHeadlessApp.h"
#include "CScopedEnvironment.h"
#include "Platform/MessageBox.h"
#include "Platform/Messages.h"
#include "Script/CSquirrel.h"
#include "Sprite/CSprite.h"
#include "TestPaths.h"
#include "Text/CBitmapFont.h"
#include "Text/CFont.h"
#include "Text/CFontPool.h"
#include "Vurne/ICore.h"
#include "Vurne/IKeyboard.h"
#include "Vurne/IPhysicsWorld.h"
#include "Vurne/TestClock.h"

namespace {

using Vaskel::CApp;
using Vaskel::CTask;

std::vector<std::string>& eventLog()
{
    static std::vector<std::string> log;
    return log;
}

// A task that records the frame's calls on it.
class CRecordingTask : public CTask {
public:
    explicit CRecordingTask(const std::string& name) : CTask(name) {}
    int updateInput() override
    {
        eventLog().push_back(getName() + ":input");
        return CTask::updateInput();
    }
    int run() override
    {
        eventLog().push_back(getName() + ":run");
        return 0;
    }
    int buildDrawLists() override
    {
        eventLog().push_back(getName() + ":build");
        return CTask::buildDrawLists();
    }
    int render() override
    {
        eventLog().push_back(getName() + ":render");
        return 0;
    }
    void updateObjects() override
    {
        eventLog().push_back(getName() + ":objects");
        CTask::updateObjects();
    }
};

// A keyboard whose keys the test holds down.
class CFakeKeyboard final : public Vurne::IKeyboard {
public:
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int GetRefCount() override { return 1; }
    int IsKeyDown(int key, int) override { return key == heldKey ? 1 : 0; }
    int IsKeyUp(int key) override { return key == releasedKey ? 1 : 0; }
    int GetKeyState(int) override { return 0; }
    int heldKey = -1;
    int releasedKey = -1;
};

int framesLeft = 0;
int quitAfterFrames()
{
    eventLog().push_back("callback");
    if (--framesLeft == 0) Platform::PostQuitMessage(0);
    return 0;
}

class AppTest : public testing::Test {
protected:
    void SetUp() override
    {
        eventLog().clear();
        ASSERT_EQ(m_headless.create(320, 240, "AppTest"), 0);
        app = CApp::instance;
    }
    void TearDown() override
    {
        m_headless.shutdown();
        EXPECT_EQ(CApp::instance, nullptr);
    }

    void useRecordingStartTask()
    {
        app->registerTask(new CRecordingTask("REC"));
        app->startTaskName = "REC";
    }

    CApp* app = nullptr;
    CHeadlessApp m_headless{"app", CHeadlessApp::EFolder::Keep};
    const std::vector<std::string>& m_boxes = m_headless.boxes();
};

TEST_F(AppTest, FrameStepsRunInOrderUntilQuit)
{
    useRecordingStartTask();
    framesLeft = 2;
    app->frameCallback = quitAfterFrames;
    EXPECT_EQ(app->run(), 0);
    const std::vector<std::string> frame = {"callback",  "REC:input",  "REC:run",
                                            "REC:build", "REC:render", "REC:objects"};
    std::vector<std::string> expected = frame;
    expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_EQ(eventLog(), expected);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(AppTest, PendingSettingsReplaceTheWholeFrame)
{
    useRecordingStartTask();
    framesLeft = 1;
    app->frameCallback = quitAfterFrames;
    app->systemState->applyPending = 1;
    app->systemState->frameRate = 30;
    EXPECT_EQ(app->run(), 0);
    EXPECT_EQ(app->systemState->applyPending, 0);
    // One idle turn applied the settings; the next one ran the only frame.
    EXPECT_EQ(eventLog().front(), "callback");
    EXPECT_EQ(std::count(eventLog().begin(), eventLog().end(), "REC:run"), 1);
}

TEST_F(AppTest, UnknownRequestedTaskEndsTheLoop)
{
    useRecordingStartTask();
    framesLeft = 3;
    app->frameCallback = quitAfterFrames;
    app->requestedTaskName = "NOWHERE";
    EXPECT_EQ(app->run(), -1);
    EXPECT_TRUE(eventLog().empty());
}

TEST_F(AppTest, TaskRegistryAndStack)
{
    auto* first = new CRecordingTask("A");
    app->registerTask(first);
    app->registerTask(new CRecordingTask("A"));  // a taken name keeps the first
    EXPECT_EQ(app->taskMap.at("A"), first);

    EXPECT_EQ(app->pushTask("MISSING"), -1);
    EXPECT_TRUE(app->taskStack.empty());
    EXPECT_EQ(app->pushTask("MAIN"), 0);
    EXPECT_EQ(app->pushTask("A"), 0);
    const CTask* defaultTarget = reinterpret_cast<const CTask*>(first->getDefaultRenderTarget());
    EXPECT_EQ(app->pushTask("MAIN"), 0);  // already on the stack: no second begin
    ASSERT_EQ(app->taskStack.size(), 2u);
    EXPECT_EQ(app->topTask(), first);
    EXPECT_NE(defaultTarget, nullptr);
}

TEST_F(AppTest, CoveredTasksGetTheNullDevicesAndKeyRepeatIsGated)
{
    auto* lower = new CRecordingTask("LOWER");
    auto* upper = new CRecordingTask("UPPER");
    app->registerTask(lower);
    app->registerTask(upper);
    app->pushTask("LOWER");
    app->pushTask("UPPER");

    CFakeKeyboard keyboard;
    Vurne::IKeyboard* real = app->keyboard;
    app->keyboard = &keyboard;
    EXPECT_EQ(lower->getKeyboard(false), static_cast<Vurne::IKeyboard*>(app->nullKeyboard));
    EXPECT_EQ(lower->getKeyboard(true), &keyboard);
    EXPECT_EQ(upper->getKeyboard(false), &keyboard);

    constexpr int kSpace = 57;
    keyboard.heldKey = kSpace;
    EXPECT_EQ(lower->isKeyDown(kSpace, 0, 200), 0);  // covered: reads as idle
    // Held: reported on the first frame; the next frame stamps it, and it is
    // reported again once 200 ms have passed since that frame (frame 14).
    std::vector<int> seen;
    for (int frame = 0; frame < 16; ++frame) {
        upper->updateInput();
        seen.push_back(upper->isKeyDown(kSpace, 0, 200));
        Vurne::StepTestClock(16);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
    // Released and pressed again: reported at once.
    keyboard.heldKey = -1;
    keyboard.releasedKey = kSpace;
    upper->updateInput();
    keyboard.releasedKey = -1;
    keyboard.heldKey = kSpace;
    upper->updateInput();
    EXPECT_EQ(upper->isKeyDown(kSpace, 0, 200), 1);
    EXPECT_EQ(upper->isKeyDown(220, 1, 0), 0);          // outside the key table
    EXPECT_EQ(upper->isButtonDown(0, 0x400, 1, 0), 0);  // not one of the table's masks
    app->keyboard = real;
}

TEST_F(AppTest, FrameTimingClampsAndSurvivesTheClockWrapping)
{
    struct SCase {
        uint32_t elapsedMs;
        float step, elapsed;
    };
    for (const SCase& c : {SCase{16, 0.96f, 16.0f}, SCase{1000, 5.0f, 83.333336f}, SCase{0, 0.0f, 0.0f}}) {
        app->lastClock = app->core->GetTime();
        Vurne::StepTestClock(c.elapsedMs);
        app->updateFrameTime();
        EXPECT_FLOAT_EQ(app->getFrameStep(), c.step);
        EXPECT_FLOAT_EQ(app->getElapsedTime(), c.elapsed);
    }
    // The clock passes 2^32 between two updates: 12 ms still count as 12.
    Vurne::StepTestClock(0u - app->core->GetTime() + 6u);
    ASSERT_EQ(app->core->GetTime(), 6u);
    app->lastClock = 0xFFFFFFFAu;
    app->updateFrameTime();
    EXPECT_FLOAT_EQ(app->getElapsedTime(), 12.0f);
}

TEST_F(AppTest, PhysicsWorldRegistry)
{
    EXPECT_EQ(app->createPhysicsWorld(1), 0);
    EXPECT_EQ(app->createPhysicsWorld(1), -1) << "the id is taken";
    Vurne::IPhysicsWorld* world = app->getPhysicsWorld(1);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->GetRefCount(), 2) << "the registry's reference and ours";
    EXPECT_EQ(app->deletePhysicsWorld(1), 0);
    EXPECT_EQ(app->getPhysicsWorld(1), nullptr);
    EXPECT_EQ(app->deletePhysicsWorld(1), -1);
    // Deleted from the registry, the world lives on with the caller's reference.
    EXPECT_EQ(world->Release(), 0);
}

// A host whose start script returns on its first step.
class CReturningHost : public Vaskel::CSquirrel {
public:
    int runFrame() override
    {
        eventLog().push_back("script");
        runState = kFinished;
        return runState;
    }
};

TEST_F(AppTest, ReturningScriptShowsOneBoxAndEndsTheLoop)
{
    delete app->scriptHost;
    app->scriptHost = new CReturningHost();
    framesLeft = 50;
    app->frameCallback = quitAfterFrames;
    EXPECT_EQ(app->run(), 0);
    // The step that ended the script, then the box on the next frame and the quit.
    EXPECT_EQ(std::count(eventLog().begin(), eventLog().end(), "script"), 1);
    EXPECT_EQ(std::count(eventLog().begin(), eventLog().end(), "callback"), 2);
    EXPECT_EQ(m_boxes, (std::vector<std::string>{"エラーが発生しました"}));
}

TEST_F(AppTest, SoftResetEmptiesTheFontPoolAndHidesTheScreenSprite)
{
    app->pushTask("MAIN");
    const uint8_t red[4] = {255, 0, 0, 255};
    app->fadeoutScreen(1000, 1, red, 0);
    EXPECT_FLOAT_EQ(app->screenSprite->fade.m_scaledValue, 1.0f);
    // A font held by the pool, and once more by the test to see it released.
    auto* font = new Vaskel::CBitmapFont(0, nullptr);
    font->addRef();
    app->fontPool->addFont("title", font);
    app->systemState->softResetRequested = 1;
    EXPECT_EQ(app->softReset(), 0);
    EXPECT_EQ(font->getRefCount(), 1);
    font->release();
    EXPECT_TRUE(app->fontPool->fonts().empty());
    EXPECT_EQ(app->fontPool->findFont("title"), nullptr);
    EXPECT_FLOAT_EQ(app->screenSprite->fade.m_scaledValue, 0.0f);
    EXPECT_EQ(app->systemState->softResetRequested, 0);
    EXPECT_EQ(app->scriptHost->runState, Vaskel::CSquirrel::kNotLoaded);
    EXPECT_EQ(app->scriptHost->startScriptPath, "media/script/main.nut");
}

TEST_F(AppTest, ShutdownReleasesEverythingAndIsRepeatable)
{
    app->pushTask("MAIN");
    EXPECT_EQ(app->shutdown(), 0);
    EXPECT_EQ(app->core, nullptr);
    EXPECT_EQ(app->renderDevice, nullptr);
    EXPECT_EQ(app->scriptHost, nullptr);
    EXPECT_TRUE(app->taskMap.empty());
    EXPECT_EQ(app->shutdown(), 0);  // nothing left to do
}

}  // namespace

namespace {

// Objects made at different times carry different stamps: among equal
// priorities the older one draws first, whatever the order of adding.
TEST_F(AppTest, EqualPrioritiesDrawOlderObjectsFirst)
{
    auto* task = new CRecordingTask("STAMPS");
    app->registerTask(task);
    app->pushTask("STAMPS");
    Vaskel::CRenderingTaskObject older("older");
    Vurne::StepTestClock(5);
    Vaskel::CRenderingTaskObject newer("newer");
    ASSERT_LT(older.getStamp(), newer.getStamp());
    task->addDrawObject(&newer, 3);
    task->addDrawObject(&older, 3);
    ASSERT_EQ(task->getDrawList().size(), 2u);
    EXPECT_EQ(task->getDrawList()[0].object, &older);
    EXPECT_EQ(task->getDrawList()[1].object, &newer);
    task->removeDrawObject(&older);
    task->removeDrawObject(&newer);
    older.setParent(nullptr);
    newer.setParent(nullptr);
    older.setRenderTarget(nullptr);
    newer.setRenderTarget(nullptr);
}

// A headless application sets process-wide globals for its test; the tests
// after it in the same process must find them as they were.
TEST(HeadlessApp, PutsBackTheGlobalsItSets)
{
    Vaskel::SAppGlobals& globals = Vaskel::appGlobals();
    const Vaskel::SAppGlobals before = globals;
    globals.englishText = 0;
    globals.enable3D = 1;
    globals.systemSettingsFileName = "own.dat";
    globals.savePathRoot = "own/";
    {
        CHeadlessApp headless("globals", CHeadlessApp::EFolder::Keep);
        EXPECT_EQ(globals.englishText, 1);
        EXPECT_EQ(globals.enable3D, 0);
    }
    EXPECT_EQ(globals.englishText, 0);
    EXPECT_EQ(globals.enable3D, 1);
    EXPECT_EQ(globals.systemSettingsFileName, "own.dat");
    EXPECT_EQ(globals.savePathRoot, "own/");
    globals = before;
}

}  // namespace

namespace {

// A start-up setting that the core refuses (here its input file) has its
// reason printed by the core, and that line is all of standard error. Where
// a desktop shows boxes the player still gets the start-up failure box;
// without one, nothing repeats the reason.
TEST(AppStartup, ARefusedSettingIsReportedOnceAndBoxedOnlyOnADesktop)
{
    const CScopedEnvironment input("VURNE_INPUT", "/dev/zero");
    for (const bool desktop : {true, false}) {
        SCOPED_TRACE(desktop ? "desktop boxes" : "no desktop");
        CHeadlessApp headless("app-refused-input", CHeadlessApp::EFolder::Keep);
        std::optional<Platform::MessageBoxPresenter> desktopPresenter;
        if (!desktop) desktopPresenter = Platform::setMessageBoxPresenter({});
        testing::internal::CaptureStderr();
        EXPECT_EQ(headless.create(320, 240, "AppTest"), -1);
        const std::string said = testing::internal::GetCapturedStderr();
        if (desktopPresenter) Platform::setMessageBoxPresenter(*desktopPresenter);

        EXPECT_EQ(said, "vurne: VURNE_INPUT: the input script '/dev/zero' is not a regular file\n");
        const std::vector<std::string> box = {"Application failed to initialize.\nError code: 144"};
        EXPECT_EQ(headless.boxes(), desktop ? box : std::vector<std::string>{});
        ASSERT_NE(CApp::instance, nullptr);
        EXPECT_EQ(CApp::instance->exitStatus, 1);
    }
}

}  // namespace
