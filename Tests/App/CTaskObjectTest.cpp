// Task objects: the owner task and stamp taken at construction, and the
// render target rules of drawn objects (own target, task default, sizes).
#include <gtest/gtest.h>

#include <optional>

#include "App/CApp.h"
#include "App/CRenderingTaskObject.h"
#include "App/CTask.h"
#include "App/CTaskObject.h"
#include "CTestApp.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Vurne/ICore.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"
#include "Vurne/RenderDeviceFactory.h"
#include "Vurne/TestClock.h"

using namespace Vaskel;
using Vurne::Vector2D;

namespace {

class CTestTask : public CTask {
public:
    explicit CTestTask(const std::string& name) : CTask(name) {}
    int run() override { return 0; }
    int render() override { return 0; }
};

// A render target over a given texture.
class CTestTarget : public CSpriteRenderTarget {
public:
    explicit CTestTarget(Vurne::ITexture* texture) { setTexture(texture); }
};

// An application with a headless core on the test clock, 1280 x 720.
class TaskObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_base.emplace(Harness::STestAppOptions()
                           .named("task objects")
                           .sized(1280, 720)
                           .withCore(Harness::ECore::Made)
                           .withTestClock());
        m_core = m_base->core;
        ASSERT_NE(m_core, nullptr);
        m_app = m_base->app;
    }
    void TearDown() override { m_base.reset(); }

    std::optional<Harness::CTestApp> m_base;
    Vurne::ICore* m_core = nullptr;
    CApp* m_app = nullptr;
};

}  // namespace

TEST_F(TaskObjectTest, OwnerIsTheTopTaskAndStampTheSystemTime)
{
    CTestTask lower("lower"), top("top");
    m_app->taskStack = {&lower, &top};
    const uint32_t now = m_core->GetSystemTime();

    CTaskObject first("first");
    CTaskObject second;
    EXPECT_EQ(first.getTask(), &top);
    EXPECT_EQ(first.getStamp(), now);
    EXPECT_EQ(second.getStamp(), first.getStamp());  // same clock value, same stamp
    EXPECT_EQ(second.getName(), "");

    Vurne::StepTestClock(16);
    CTaskObject later;
    EXPECT_EQ(later.getStamp(), now + 16);

    later.setTask(&lower);
    EXPECT_EQ(later.getTask(), &lower);
    EXPECT_EQ(later.getEngineObject(), &later);
    EXPECT_FALSE(later.isCamera());
    EXPECT_EQ(later.getCamera(), nullptr);
    EXPECT_EQ(later.update(), 0);

    m_app->taskStack.clear();
    CTaskObject orphan;
    EXPECT_EQ(orphan.getTask(), nullptr);
}

TEST(TaskObjectWithoutApplication, HasNoOwnerAndStampZero)
{
    ASSERT_EQ(CApp::instance, nullptr);
    CRenderingTaskObject object;
    EXPECT_EQ(object.getTask(), nullptr);
    EXPECT_EQ(object.getStamp(), 0u);
    EXPECT_EQ(object.getRenderTarget(), nullptr);
    EXPECT_EQ(object.getSize(), Vector2D(0, 0));
}

TEST_F(TaskObjectTest, RenderTargetIsOwnElseTheTaskDefault)
{
    Vurne::IRenderDevice* device = Vurne::CreateCpuRenderDevice(1280, 720, nullptr, nullptr);
    ASSERT_NE(device, nullptr);
    Vurne::ITexture* texture = device->CreateRenderTexture(320, 200, 2, 0, 0, 0);
    ASSERT_NE(texture, nullptr);

    CTestTask task("task");
    m_app->taskStack = {&task};
    task.begin();  // builds the task's default target
    CSpriteRenderTarget* taskDefault = CSpriteRenderTarget::of(task.getDefaultRenderTarget());
    ASSERT_NE(taskDefault, nullptr);
    const int defaultCount = taskDefault->getRefCount();
    auto* own = new CTestTarget(texture);

    {
        CRenderingTaskObject object("drawn");
        EXPECT_EQ(object.getRenderTarget(), taskDefault);  // no own target yet
        EXPECT_EQ(object.getSize(), Vector2D(1280, 720));

        object.setRenderTarget(own);
        EXPECT_EQ(own->getRefCount(), 2);
        object.setRenderTarget(own);  // the same target again: count unchanged
        EXPECT_EQ(own->getRefCount(), 2);
        EXPECT_EQ(object.getRenderTarget(), own);
        EXPECT_EQ(object.getSize(), Vector2D(320, 200));

        // Parent sizes: none -> screen; a root parent (the task) -> own
        // target's texture; a parent with a parent -> that parent's size.
        EXPECT_EQ(object.getParentSize(), Vector2D(1280, 720));
        object.setParent(&task);
        EXPECT_EQ(object.getParentSize(), Vector2D(320, 200));
        CRenderingTaskObject middle;
        middle.setParent(&task);
        object.setParent(&middle);
        EXPECT_EQ(object.getParentSize(), Vector2D(1280, 720));  // middle has no target of its own

        object.setRenderTarget(taskDefault);
        EXPECT_EQ(own->getRefCount(), 1);
        EXPECT_EQ(taskDefault->getRefCount(), defaultCount + 1);
        object.setRenderTarget(nullptr);
        EXPECT_EQ(taskDefault->getRefCount(), defaultCount);
        object.setRenderTarget(own);
    }
    EXPECT_EQ(own->getRefCount(), 1);  // the destroyed object gave its reference back

    EXPECT_EQ(texture->GetRefCount(), 2);  // ours and the target's
    own->release();
    EXPECT_EQ(texture->GetRefCount(), 1);
    texture->Release();
    device->Release();
}
