// Task lists, priorities, input gating and the main task's render pass,
// on a task that is not part of a running application.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "App/CRenderingTaskObject.h"
#include "App/CTask.h"
#include "App/CTaskMain.h"

namespace {

using Vaskel::CRenderingTaskObject;
using Vaskel::CTask;

// Supplies the two overrides with empty bodies, so that a test sees only what CTask does with its
// lists.
class CPlainTask : public CTask {
public:
    int run() override { return 0; }
    int render() override { return 0; }
};

// A drawn object whose stamp the test chooses; it records the render pass's calls.
class CRecordingObject : public CRenderingTaskObject {
public:
    // A null log is allowed: the ordering test passes one because it looks only at positions in
    // the list, not at calls.
    CRecordingObject(std::string name, std::vector<std::string>* log, bool batchable = false,
                     std::string key = {}, bool is3D = false)
        : CRenderingTaskObject(name), m_log(log), m_batchable(batchable), m_key(std::move(key)), m_is3D(is3D)
    {
    }
    bool isBatchable() override { return m_batchable; }
    std::string getBatchKey() override { return m_key; }
    bool is3DObject() override { return m_is3D; }
    int beginBatch(Vaskel::BatchBuffer&) override { return record("begin"); }
    int addToBatch(Vaskel::BatchBuffer&) override { return record("add"); }
    int flushBatch(Vaskel::BatchBuffer&) override { return record("flush"); }
    int render() override { return record("render"); }
    int cull(Vaskel::CScene*) override { return record("cull"); }
    int submitToScene(Vaskel::CScene*) override { return record("submit"); }

private:
    // Each overridden step ends here and adds "name:step" to the shared log, such as "t1:begin",
    // so one vector shows the order of calls across several objects.
    int record(const char* what)
    {
        if (m_log) m_log->push_back(getName() + ":" + what);
        return 0;
    }
    std::vector<std::string>* m_log;
    bool m_batchable;
    std::string m_key;
    bool m_is3D;
};

std::vector<std::string> drawOrder(const CTask& task)
{
    std::vector<std::string> names;
    for (const auto& entry : task.getDrawList()) names.push_back(entry.object->getName());
    return names;
}

// Entries are sorted by ascending priority. Adding a, b, c, d with 5, 1, 5, -3 gives d, b, a, c: a
// stays before c because it was added first.
TEST(CTask, DrawListOrdersByPriorityThenStampThenInsertion)
{
    CPlainTask task;
    // Without an application every stamp is 0: equal priorities keep the order of adding.
    CRecordingObject a("a", nullptr), b("b", nullptr), c("c", nullptr), d("d", nullptr);
    task.addDrawObject(&a, 5);
    task.addDrawObject(&b, 1);
    task.addDrawObject(&c, 5);
    task.addDrawObject(&d, -3);
    EXPECT_EQ(drawOrder(task), (std::vector<std::string>{"d", "b", "a", "c"}));

    // An unchanged priority keeps the place; a new one moves behind its equals.
    EXPECT_EQ(task.setPriority(&a, 5), 0);
    EXPECT_EQ(drawOrder(task), (std::vector<std::string>{"d", "b", "a", "c"}));
    // Going from -3 to 5 puts d behind a and c, which already hold 5, although its stamp equals
    // theirs.
    EXPECT_EQ(task.setPriority(&d, 5), 0);
    EXPECT_EQ(drawOrder(task), (std::vector<std::string>{"b", "a", "c", "d"}));

    CRecordingObject stranger("x", nullptr);
    // An object that is not in the list reports the largest 32-bit signed value as its priority,
    // while changing or removing it answers -1.
    EXPECT_EQ(task.getPriority(&stranger), 0x7fffffff);
    EXPECT_EQ(task.setPriority(&stranger, 1), -1);
    EXPECT_EQ(task.removeDrawObject(&stranger), -1);
    // The task stores plain pointers, and these objects are destroyed before it because they were
    // declared later, so they are taken out while still alive.
    for (auto* object : {&a, &b, &c, &d}) task.removeDrawObject(object);
}

TEST(CTask, ObjectThatLeavesDuringItsUpdateEndsThePass)
{
    // Counts its updates and, when a task is set, removes itself from that task in the middle of
    // the pass. Only the second of the three objects gets a task.
    struct CLeaving : Vaskel::CTaskObject {
        CTask* task = nullptr;
        int updates = 0;
        int update() override
        {
            ++updates;
            if (task) task->removeObject(this);
            return 0;
        }
    };
    CPlainTask task;
    CLeaving first, leaving, last;
    leaving.task = &task;
    task.addObject(&first);
    task.addObject(&leaving);
    task.addObject(&last);
    task.updateObjects();
    EXPECT_EQ(first.updates, 1);
    EXPECT_EQ(leaving.updates, 1);
    // The object behind the one that left gets no update in this pass: updateObjects stops there
    // instead of walking on through a list that has changed.
    EXPECT_EQ(last.updates, 0);
    task.removeObject(&first);
    task.removeObject(&last);
}

TEST(CTask, NamedResourcesRefuseTakenNames)
{
    CPlainTask task;
    EXPECT_EQ(task.addResource("a", nullptr), 0);
    // A null resource still occupies its name, so adding or loading under "a" is refused with -1.
    EXPECT_EQ(task.addResource("a", nullptr), -1);
    EXPECT_EQ(task.loadResource("a"), -1);
    EXPECT_EQ(task.findResource("missing"), nullptr);
}

// The render pass of the main task over one target's list, as a table of
// object line-ups and the calls they must produce.
struct SBatchCase {
    const char* name;
    std::vector<std::tuple<std::string, bool, std::string, bool>> objects;  // name, batchable, key, 3D
    std::vector<std::string> expected;
};

class CTaskMainBatching : public testing::TestWithParam<SBatchCase> {};

class CTestableTaskMain : public Vaskel::CTaskMain {
public:
    using CTaskMain::CTaskMain;
};

TEST_P(CTaskMainBatching, RunsOpenAndClose)
{
    Vaskel::CTaskMain task;
    task.begin();  // the default render target
    std::vector<std::string> log;
    // Held through unique_ptr so that the addresses given to the task stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<CRecordingObject>> objects;
    int priority = 0;
    for (const auto& [name, batchable, key, is3D] : GetParam().objects) {
        objects.push_back(std::make_unique<CRecordingObject>(name, &log, batchable, key, is3D));
        // Rising priorities make the draw order equal to the order of the line-up in the case.
        task.addDrawObject(objects.back().get(), priority++);
    }
    // The lists have to be built from the added objects before render walks them.
    task.buildDrawLists();
    task.render();
    // The whole log is compared, so an extra call fails the test just as a missing or misplaced
    // one does.
    EXPECT_EQ(log, GetParam().expected);
    for (auto& object : objects) {
        task.removeDrawObject(object.get());
        object->setRenderTarget(nullptr);
    }
}

// Neighbours with the same key form one run: the first object begins it, each one adds itself, the
// last one flushes, and then each renders. A plain object or another key closes the run, so k1 and
// k2 give two separate begin-to-flush sequences. 3D objects get no render call here: both are
// culled before either is submitted.
INSTANTIATE_TEST_SUITE_P(
    Cases, CTaskMainBatching,
    testing::Values(SBatchCase{"three_of_one_key",
                               {{"t1", true, "k", false}, {"t2", true, "k", false}, {"t3", true, "k", false}},
                               {"t1:begin", "t1:add", "t2:add", "t3:add", "t3:flush", "t1:render",
                                "t2:render", "t3:render"}},
                    SBatchCase{"batchable_between_plain_ones",
                               {{"p1", false, "", false}, {"t", true, "k", false}, {"p2", false, "", false}},
                               {"p1:render", "t:begin", "t:add", "t:flush", "t:render", "p2:render"}},
                    SBatchCase{"two_keys_two_runs",
                               {{"a", true, "k1", false}, {"b", true, "k2", false}},
                               {"a:begin", "a:add", "a:flush", "a:render", "b:begin", "b:add", "b:flush",
                                "b:render"}},
                    SBatchCase{"scene_rendered_once_for_two_models",
                               {{"m1", false, "", true}, {"m2", false, "", true}},
                               {"m1:cull", "m2:cull", "m1:submit", "m2:submit"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
