// The script classes of lines, 3D nodes and point lights: calls before
// create, end indices, links (unknown names, loops, scaled parents), render
// targets and cameras of a line, paths of a node, and the point light's
// tweens before and after its light object exists.
#include <gtest/gtest.h>

#include "Scene/CLine.h"
#include "Scene/CLinePoint.h"
#include "Scene/CPointLight.h"
#include "Scene/SQCamera.h"
#include "Scene/SQLine.h"
#include "Scene/SQNull3D.h"
#include "Scene/SQPointLight.h"
#include "SceneTestApp.h"
#include "Vurne/ICore.h"
#include "Vurne/TestClock.h"

namespace {

using Vaskel::Squirrel::SQLine;
using Vaskel::Squirrel::SQNull3D;
using Vaskel::Squirrel::SQPointLight;

// The helpers report a mismatch by throwing its text, and a clean script makes run return an empty
// string, which is what the tests compare with. typeError does the reverse: it catches the error
// and returns it, so a script can check the message of a call that must fail.
const char* const kPrelude =
    "function expect(actual, wanted, what) {\n"
    "  if (actual != wanted) throw what + \": got \" + actual + \", wanted \" + wanted\n"
    "}\n"
    "function near(actual, wanted, what) {\n"
    "  if (fabs(actual - wanted) > 0.001) throw what + \": got \" + actual + \", wanted \" + wanted\n"
    "}\n"
    "function typeError(f) { try { f() } catch (e) { return e } return \"no error\" }\n";

// Scripts on a task, with frames of 16 ms on the test clock.
class SceneNodesTest : public testing::Test {
protected:
    // This body runs before the members are destroyed, so the script host goes while testApp and
    // its task still exist. The pointer is cleared so that nothing later uses the released host.
    ~SceneNodesTest() override
    {
        if (testApp.app->scriptHost) {
            testApp.app->scriptHost->release();
            testApp.app->scriptHost = nullptr;
        }
    }
    // Globals made with <- outlive the run, so a later script in the same test can use the objects
    // of an earlier one. The prelude is simply defined again each time.
    std::string run(const std::string& source) { return testApp.run(std::string(kPrelude) + source); }
    // One frame of updates for the named objects.
    void frame(std::initializer_list<const char*> names)
    {
        // Clock and frame time move on before the updates, so each named object sees the same
        // step. The first argument is that step in frames at 60 per second: 16 ms gives 0.96.
        Vurne::StepTestClock(16);
        testApp.app->setFrameTime(16 * 0.060000002f, 16.0f);
        for (const char* name : names) testApp.task->findObject(name)->update();
    }
    template <class T>
    T& object(const char* name)
    {
        // The name must belong to an existing object of type T, since the result of the cast is
        // dereferenced without a check.
        return *dynamic_cast<T*>(testApp.task->findObject(name));
    }

    SceneTestApp testApp{SceneTestApp::options().withCore(Harness::ECore::Made).withTestClock()};
};

// The script object exists from its constructor on, but its line is null until create. Every call
// made in between has to cope with that null and still check its argument types.
TEST_F(SceneNodesTest, LineCallsBeforeCreateAnswerNothing)
{
    // SQMATH_RET_1 is set to 7 first, because a getMove that wrote nothing would otherwise pass on
    // a leftover zero.
    ASSERT_EQ(run("l <- SQLine(\"l\")\n"
                  "expect(l.getFade(0), 0.0, \"fade\"); expect(l.isMoving(1), 0, \"moving\")\n"
                  "expect(l.getColorTimer(-1), 0.0, \"colour timer\")\n"
                  "l.link(0, \"l\"); l.fade(0, 1.0, 100, 0); l.setColor(-1, 1.0, 1.0, 1.0, 0, 0)\n"
                  "l.setSurface(\"l\"); l.setCamera(\"l\", 1.0, 1.0); l.setMoveTimer(0, 5.0)\n"
                  "SQMATH_RET_1 = 7.0; l.getMove(0); expect(SQMATH_RET_1, 0.0, \"getMove writes zeros\")\n"
                  "l.setTimeScale(0.5)\n"
                  "expect(typeError(function() { l.create(2.0) }), \"Incorrect function argument\", \"float "
                  "count\")\n"
                  "expect(typeError(function() { l.link(0, 3) }), \"Incorrect function argument\", \"int "
                  "name\")\n"),
              "");
    SQLine& line = object<SQLine>("l");
    EXPECT_EQ(line.update(), 0);
    EXPECT_EQ(line.prepareRender(), 0);
    EXPECT_EQ(line.render(), 0);
    EXPECT_FALSE(line.isAttachedTo(nullptr));
    EXPECT_EQ(line.getDepth(nullptr), -1.0f);
    // The time scale was given while there was no line to take it, so the script object has to
    // keep it and hand it on here.
    ASSERT_EQ(run("l.create(4)"), "");
    ASSERT_NE(line.line, nullptr);
    EXPECT_EQ(line.line->timeScale, 0.5f) << "the time scale set before create";
    EXPECT_EQ(line.line->getParent(), testApp.task) << "the line hangs in the task's tree";
}

// A bad end index means different things per call. For setColor -1 is both ends and 2 is none;
// getColorTimer reads end 0 for a negative index and gives 0 above 1; move does nothing at -1.
TEST_F(SceneNodesTest, LineEndIndicesColoursAndTimers)
{
    // The white written to index 2 must not show at either end, so both still read 0.25 and 0.75.
    // The timers differ, 250 on end 1 and 100 on end 0, to tell which end a negative index reads:
    // first 0, then 100 once end 0 has its timer.
    ASSERT_EQ(run("l <- SQLine(\"l\"); expect(l.create(3), 0, \"create\")\n"
                  "l.setColor(-1, 0.25, 0.5, 0.75, 0, 0); l.setColor(2, 1.0, 1.0, 1.0, 0, 0)\n"
                  "foreach (end in [0, 1]) {\n"
                  "  l.getColor(end); near(SQMATH_RET_1, 0.25, \"r\"); near(SQMATH_RET_3, 0.75, \"b\")\n"
                  "}\n"
                  "l.setColor(1, 0.0, 0.0, 0.0, 1000, 0); l.setColorTimer(1, 250.0)\n"
                  "near(l.getColorTimer(1), 250.0, \"end 1\"); near(l.getColorTimer(-3), 0.0, \"negative "
                  "reads end 0\")\n"
                  "l.setColor(0, 0.0, 0.0, 0.0, 1000, 0); l.setColorTimer(0, 100.0)\n"
                  "near(l.getColorTimer(-1), 100.0, \"negative reads end 0\")\n"
                  "expect(l.getColorTimer(2), 0.0, \"above 1\")\n"
                  "l.fade(5, 0.5, 0, 0); l.move(-1, 3.0, 4.0, 0, 0); l.move3D(2, 1.0, 1.0, 1.0, 0, 0)\n"
                  "l.move(1, 30.0, 40.0, 0, 0); l.getMove(1); expect(SQMATH_RET_2, 40.0, \"moved\")\n"
                  "l.getMove(0); expect(SQMATH_RET_1, 0.0, \"index -1 moves nothing\")\n"
                  "expect(l.getFade(7), 0.0, \"no end 7\")\n"),
              "");
}

TEST_F(SceneNodesTest, LineLinksTargetsAndCameras)
{
    // The links to -1 and 2 come after the one to an unknown name. If either reached end 1, that
    // end would hang on the node and the check for the line as its parent would fail.
    ASSERT_EQ(run("l <- SQLine(\"l\"); l.create(2); n <- SQNull3D(\"n\"); n.create()\n"
                  "c <- SQCamera(\"c\"); c.create(60.0, 1.0, 1.0, 100.0); other <- SQPointLight(\"p\")\n"
                  "l.link(0, \"n\"); l.link(1, \"nobody\"); l.link(-1, \"n\"); l.link(2, \"n\")\n"
                  "l.setCamera(\"c\", 100.0, 0.0)\n"),
              "");
    SQLine& line = object<SQLine>("l");
    SQNull3D& node = object<SQNull3D>("n");
    EXPECT_EQ(line.line->points[0]->getParent(), &node);
    EXPECT_EQ(line.line->points[1]->getParent(), line.line) << "an unknown name: the line";
    EXPECT_EQ(line.line->camera, object<Vaskel::Squirrel::SQCamera>("c").camera);

    struct SCase {
        const char* call;
        const char* what;
    };
    for (const SCase& c : {SCase{"l.setCamera(\"p\", 1.0, 1.0)", "not a camera"},
                           SCase{"l.setCamera(\"\", 1.0, 1.0)", "no name"}}) {
        SCOPED_TRACE(c.what);
        // Each case sets a valid camera first, so the null afterwards proves that the bad name
        // cleared it and not that none had been set.
        ASSERT_EQ(run("l.setCamera(\"c\", 1.0, 1.0); " + std::string(c.call)), "");
        EXPECT_EQ(line.line->camera, nullptr);
    }
    // A point light, a node and an empty name all lead to the same fallback, the task's default
    // render target.
    for (const char* name : {"p", "n", ""}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run(std::string("l.setSurface(\"") + name + "\")"), "");
        EXPECT_EQ(line.line->getRenderTarget(), testApp.task->getDefaultRenderTarget())
            << "only a render-target sprite can take the line";
    }

    // A second create replaces the line: links to the old ends are gone.
    Vaskel::CLine* first = line.line;
    // The extra reference keeps the old line alive through create. Its address cannot be reused by
    // the new line, and its count can still be read: 1 means that only the test holds it.
    first->addRef();
    ASSERT_EQ(run("l.create(5)"), "");
    EXPECT_NE(line.line, first);
    EXPECT_EQ(line.line->points[0]->getParent(), line.line);
    EXPECT_EQ(first->getRefCount(), 1) << "the old line was given back";
    first->release();
}

TEST_F(SceneNodesTest, NodeLinksNeverCloseALoop)
{
    // When a asks for b as its parent, b already hangs under a, so the link would close a loop.
    // Linking a to itself is the shortest loop and is refused the same way.
    ASSERT_EQ(run("a <- SQNull3D(\"a\"); b <- SQNull3D(\"b\"); a.create(); b.link(\"a\")\n"
                  "a.link(\"b\"); a.link(\"a\"); b.link(\"\"); l <- SQLine(\"l\"); l.create(1); l.link(0, "
                  "\"a\")\n"),
              "");
    SQNull3D& a = object<SQNull3D>("a");
    SQNull3D& b = object<SQNull3D>("b");
    EXPECT_EQ(a.getParent(), testApp.task) << "a link below itself falls back to the task";
    EXPECT_EQ(b.getParent(), testApp.task) << "an empty name: the task";
    // This time b is not unlinked afterwards, which shows that refusing a's link leaves b's own
    // link in place.
    ASSERT_EQ(run("b.link(\"a\"); a.link(\"b\")"), "");
    EXPECT_EQ(b.getParent(), &a);
    EXPECT_EQ(a.getParent(), testApp.task);
}

// A frame with a scale of its own, standing in for a scaled model.
class CScaledFrame final : public Vaskel::CFrame {
public:
    // Three different factors, so that a mixed-up axis shows in the result.
    Vurne::Vector3D getScale() override { return {2.0f, 3.0f, 4.0f}; }
};

TEST_F(SceneNodesTest, NodeTranslationTakesTheParentsScale)
{
    // The node has no create call here and so no parent yet. A move or turn with a time of 0 takes
    // effect at once, without a frame in between.
    ASSERT_EQ(run("n <- SQNull3D(\"n\"); n.move(1.0, 1.0, 1.0, 0, 0); n.rotate(0.0, 0.0, 90.0, 0, 0)\n"
                  "n.getMove(); expect(SQMATH_RET_4, 0.0, \"fourth\"); near(SQMATH_RET_1, 1.0, \"x\")\n"),
              "");
    SQNull3D& node = object<SQNull3D>("n");
    node.updateWorldMatrix();
    EXPECT_FLOAT_EQ(node.getWorldMatrix()(3, 0), 1.0f) << "no parent: the local matrix";
    CScaledFrame parent;
    parent.setLocalMatrix(Vurne::Matrix4x4::Translation(10.0f, 0.0f, 0.0f));
    // The parent's world matrix has to be current before the node's update, which builds on it.
    parent.updateWorldMatrix();
    node.setParent(&parent);
    // The local move (1, 1, 1) is multiplied by the parent's scale and then shifted: x is 1 * 2 +
    // 10 = 12, y is 3, z is 4. The rotation entry stays 1, so the scale reaches the translation
    // only.
    node.updateWorldMatrix();
    const Vurne::Matrix4x4& world = node.getWorldMatrix();
    EXPECT_FLOAT_EQ(world(3, 0), 12.0f);
    EXPECT_FLOAT_EQ(world(3, 1), 3.0f);
    EXPECT_FLOAT_EQ(world(3, 2), 4.0f);
    EXPECT_NEAR(world(0, 1), 1.0f, 1e-6f) << "x turned by 90 degrees about z";
    // The parent lives on this function's stack while the node belongs to the task and outlives
    // it, so the link must be cut before the function returns.
    node.setParent(nullptr);
}

TEST_F(SceneNodesTest, NodePathsOneAtATimeAndTheSplineWins)
{
    // A Bezier path needs four points. With three, beginBezier fails and leaves the spline
    // running; with the fourth it starts and ends the spline. Half way along x = 0, 1, 2, 3 the
    // curve gives (0 + 3 * 1 + 3 * 2 + 3) / 8 = 1.5. The last lines queue new spline keys at y = 9
    // and three points at the origin for the steps below.
    ASSERT_EQ(
        run("n <- SQNull3D(\"n\")\n"
            "n.setBezierTimer(10.0); n.setSplineTimer(10.0); n.getMove(); expect(SQMATH_RET_1, 0.0, \"no "
            "paths\")\n"
            "n.setSpline(0.0, 5.0, 0.0, 0, 0.0); n.setSpline(0.0, 5.0, 0.0, 1000, 0.0); n.beginSpline(1000, "
            "0)\n"
            "foreach (x in [0.0, 1.0, 2.0]) n.setBezier3D(x, 0.0, 0.0)\n"
            "n.beginBezier(1000, 0); expect(n.getSplineTimer() >= 0.0, true, \"\")\n"
            "expect(n.isMoving(), 1, \"three points: the spline still runs\")\n"
            "n.setBezier3D(3.0, 0.0, 0.0); n.beginBezier(1000, 0)\n"
            "expect(n.isMoving(), 1, \"only the Bezier path runs\")\n"
            "n.setBezierTimer(500.0); n.getMove(); near(SQMATH_RET_1, 1.5, \"half way\")\n"
            "n.setSpline(0.0, 9.0, 0.0, 0, 0.0); n.setSpline(0.0, 9.0, 0.0, 1000, 0.0)\n"
            "n.setBezier3D(0.0, 0.0, 0.0); n.setBezier3D(0.0, 0.0, 0.0); n.setBezier3D(0.0, 0.0, 0.0)\n"),
        "");
    SQNull3D& node = object<SQNull3D>("n");
    // A spline begun after the Bezier path clears it; keys and points added
    // afterwards let both run: the spline decides the frame's position.
    node.spline.begin(1000, 0);
    // This is the fourth point after the three that the script queued, so begin can succeed.
    node.bezier.addPoint({0.0f, 0.0f, 0.0f});
    ASSERT_EQ(node.bezier.begin(1000, 0), 0);
    // The new points all lie at the origin and both new keys at y = 9, so the value of y alone
    // tells which path set the position.
    frame({"n"});
    EXPECT_NEAR(node.position.m_value.y, 9.0f, 1e-4f);
}

TEST_F(SceneNodesTest, PointLightWaitsForItsLightObject)
{
    // Before create some settings are kept and others are dropped. The move is stored but does not
    // run, while the look-at and the near attenuation read back as 0 after being set. The getters
    // answer with fixed defaults, such as a range of 360.
    ASSERT_EQ(run("p <- SQPointLight(\"p\"); expect(p.getPriority(), -1, \"priority\")\n"
                  "expect(p.getRange(), 360.0, \"range\"); expect(p.getPower(), 0.0, \"power\")\n"
                  "expect(p.getSize(), 0.0, \"size\"); expect(p.getEnable(), 0, \"enable\")\n"
                  "p.getColor(); expect(SQMATH_RET_4, 1.0, \"colour's fourth\")\n"
                  "p.getRotate(); expect(SQMATH_RET_4, 0.0, \"rotation's fourth\")\n"
                  "p.setLookAt(1.0, 2.0, 3.0); p.getLookAt(); expect(SQMATH_RET_3, 0.0, \"look-at\")\n"
                  "p.setNearAttenuation(3.0); expect(p.getNearAttenuation(), 0.0, \"attenuation\")\n"
                  "p.move(100.0, 0.0, 0.0, 160, 0); p.setSplineTimer(50.0)\n"
                  "expect(typeError(function() { p.setPower(1, 0, 0) }), \"Incorrect function argument\", "
                  "\"int power\")\n"),
              "");
    SQPointLight& light = object<SQPointLight>("p");
    frame({"p"});
    // Until create, update reports -1, and the 160 ms move stays at time 0 however many frames
    // pass.
    EXPECT_EQ(light.update(), -1);
    EXPECT_EQ(light.light->position.m_timer, 0.0f) << "no light object: nothing advances";
    // The create position wins over the move to x = 100 that was still waiting. A new move is then
    // started from x = 5, so the next frame has a known start.
    ASSERT_EQ(run("expect(p.create(5.0, 6.0, 7.0, 0.0, 0.0, 0.0), 0, \"create\")\n"
                  "p.getMove(); expect(SQMATH_RET_1, 5.0, \"jumps to the create position\")\n"
                  "expect(p.isMoving(), 0, \"the running move was cancelled\")\n"
                  "p.move(21.0, 6.0, 7.0, 160, 0)\n"),
              "");
    frame({"p"});
    // The move covers 16 units in 160 ms, so one frame gives 5 + 16 * 16 / 160 = 6.6.
    EXPECT_NEAR(light.light->position.m_value.x, 6.6f, 1e-4f) << "a tenth of the way after 16 ms";
    // No frame runs between setSplineTimer and getMove, so y = 2 shows that setting the timer
    // moves the light by itself. The time of -5 is raised to 0, the first key.
    ASSERT_EQ(run("p.setSpline(1.0, 2.0, 3.0, 0, 0.0); p.setSpline(1.0, 2.0, 3.0, 1000, 0.0)\n"
                  "p.beginSpline(1000, 0); p.setSplineTimer(-5.0); p.getMove()\n"
                  "expect(SQMATH_RET_2, 2.0, \"the path moves it at once\")\n"
                  "near(p.getSplineTimer(), 0.0, \"clamped\")\n"),
              "");
}

}  // namespace
