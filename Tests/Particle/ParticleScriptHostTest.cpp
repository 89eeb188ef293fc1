// SQParticle through the real script host, headless: every method with its
// strict argument types, the per-frame advance under time scale and
// frequency, the tween rates, the vector results and timers, the 2D-only
// settings, and the state record around the system.
#include <gtest/gtest.h>

#include <string>

#include "App/CApp.h"
#include "App/CTask.h"
#include "CHeadlessApp.h"
#include "Particle/CParticle.h"
#include "Particle/SQParticle.h"
#include "ScriptChecks.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Sprite/SQSpriteRenderTarget.h"

namespace {

using Vaskel::CApp;
using Vaskel::Squirrel::SQParticle;

// A table that makes a 2D system of endless particles.
const char* const kPrelude =
    "function table(count) {\n"
    "  return { is_use_particle = 1, particle_name = \"t\", texture_count = 1, texture_use_count = 1,\n"
    "           occur = { particle_num = { num = count } }, texture_filename_list = [\"dot.png\"] }\n"
    "}\n"
    "function particle(name, count, mode) {\n"
    "  local p = SQParticle(name)\n"
    "  expect(p.createFromTable(table(count), mode), 0, name + \" made\")\n"
    "  p.begin()\n"
    "  return p\n"
    "}\n";

// Runs a test's script inside a real headless application and leaves that application alive
// afterwards. Most expectations sit in the script itself; tests that need engine state look their
// objects up by name once the frames have passed and check them from C++.
class ParticleScriptHostTest : public testing::Test {
protected:
    // frameCount must be larger than the number of frames the script waits for, or the script is
    // cut off before its last check. The first test waits 3 + 2 frames and asks for 8.
    void runChecked(const std::string& script, int frameCount, uint32_t frameMs = 16)
    {
        // Written before the application is created, so that the script is in place when it
        // starts. kPrelude goes along with each script and supplies table() and particle().
        m_app.writeStartScript(ScriptChecks::checkedScript(kPrelude, script));
        // A failed ASSERT leaves only this helper, not the calling test, so callers go on and must
        // check the pointers they look up.
        ASSERT_EQ(m_app.create(160, 120, "ParticleScriptHostTest"), 0);
        EXPECT_EQ(m_app.run(frameCount, frameMs), 0);
        ScriptChecks::expectFinished(m_app);
    }
    // Finds an object by the name passed to its script constructor, not by the script variable
    // holding it. An object of another class gives null through the cast, just like a missing one.
    static SQParticle* object(const char* name)
    {
        CApp* app = CApp::instance;
        // The application or its task may be missing when runChecked stopped early.
        if (!app || !app->topTask()) return nullptr;
        return dynamic_cast<SQParticle*>(app->topTask()->findObject(name));
    }

    // Lives as long as the test, which keeps the script objects available after runChecked
    // returns.
    CHeadlessApp m_app{"sqparticle"};
};

TEST_F(ParticleScriptHostTest, WithoutASystemFramesPassAndTheRecordIsStillWritten)
{
    // Even with nothing to save, serialize writes a record of 8 bytes, the end word and the check
    // word, while returning 0. deserialize returns 0 too but consumes the same 8 bytes, so
    // whatever follows in the stream is still read from the right place. The setters and life
    // cycle calls before that only have to pass without an error, and the frames on either side do
    // the same for the update.
    runChecked(R"(
local p = SQParticle("p")
frames(3)
expect(p.isActivle(), 0, "no system")
expect(p.getParameterTable(), null, "no table")
expect(p.setParameterTable(5), -1, "not a table")
p.begin(); p.end(); p.reset(); p.seek(100.0); p.link("x"); p.linkEmitter("x")
p.setDither(1, 4, 4, "dither.png"); p.setCamera("c", 10.0, 40.0); p.setSurface("s")
local file = SQFile("save")
expect(file.open("none.bin", 1, 0), 0, "open")
expect(p.serialize("save"), 0, "nothing of the system written")
expect(file.getFilePosition(), 8, "end word and check word")
expect(file.open("none.bin", 0, 0), 0, "open for reading")
expect(p.deserialize("save"), 0, "nothing to read into")
expect(file.getFilePosition(), 8, "the stream after the record")
frames(2)
)",
               8);
}

// Each system begins in the same frame; the clock of the one without a time
// scale is the reference.
TEST_F(ParticleScriptHostTest, TheAdvanceFollowsTimeScaleAndFrequencyButNeverPassesTheRealTime)
{
    // particle() has already begun each system, and no frame passes until frames(6), so all four
    // clocks start together and differ only by their settings. The duration of 0 makes the
    // frequency apply at once instead of building up.
    runChecked(R"(
local plain = particle("plain", 1, 0)
local fast = particle("fast", 1, 0); fast.setTimeScale(2.0)
local slow = particle("slow", 1, 0); slow.setTimeScale(0.5)
local often = particle("often", 1, 0); often.setFrequency(2.0, 0, 0)
frames(6)
)",
               10);
    SQParticle* plain = object("plain");
    ASSERT_NE(plain, nullptr);
    const float reference = plain->system()->getElapsedTime();
    // With a reference of zero all comparisons below would hold for systems that never ran.
    ASSERT_GT(reference, 0.0f);
    const struct {
        const char* name;
        // A time scale above 1 gains nothing: 2.0 gives the same clock as none, while 0.5 halves
        // it. The frequency is not capped in that way, and 2.0 doubles the advance.
        float factor;
    } cases[] = {{"fast", 1.0f}, {"slow", 0.5f}, {"often", 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SQParticle* p = object(c.name);
        ASSERT_NE(p, nullptr);
        // The clocks are sums of float steps, so they are compared within a ten-thousandth of the
        // reference.
        EXPECT_NEAR(p->system()->getElapsedTime(), reference * c.factor, reference * 1e-4f);
    }
}

TEST_F(ParticleScriptHostTest, TimeScaleSetsTheRatesOfAllButColourAndFrequency)
{
    // The time scale is set before the tweens start, and each tween lasts 10000 ms, far longer
    // than the ten frames of 16 ms, so none ends and stops its timer early. The colour timer,
    // which ignores the time scale, is the yardstick for the rest. Comparing doubled timers for
    // equality works because halving a float is exact, so sums of halved steps lose nothing
    // against the full ones.
    runChecked(R"(
local p = particle("p", 2, 0)
p.setTimeScale(0.5)
p.fade(0.0, 10000, 0); p.move(100.0, 0.0, 0.0, 10000, 0); p.scale(2.0, 2.0, 2.0, 10000, 0)
p.rotate(0.0, 0.0, 90.0, 10000, 0); p.setColor(0.0, 0.0, 0.0, 10000, 0); p.setFrequency(0.5, 10000, 0)
p.setSpline(0.0, 0.0, 0.0, 0, 1.0); p.setSpline(50.0, 0.0, 0.0, 500, 1.0); p.setSpline(80.0, 20.0, 0.0, 1000, 1.0)
p.beginSpline(10000, 0)
frames(10)
local full = p.getColorTimer()
expect(full > 0.0, true, "the colour runs")
expect(p.getFrequencyTimer(), full, "frequency at full rate")
foreach (name in ["getFadeTimer", "getMoveTimer", "getScaleTimer", "getRotateTimer", "getSplineTimer"])
  expect(p[name]() * 2.0, full, name + " at half rate")
expect(p.isFading(), 1, "fading"); expect(p.isMoving(), 1, "moving")
expect(p.isScaling(), 1, "scaling"); expect(p.isRotating(), 1, "rotating")
)",
               14);
}

TEST_F(ParticleScriptHostTest, VectorResultsAndTimerSeeks)
{
    // The vector getters return null and leave their result in the SQMATH_RET globals; the 9.0 put
    // into the fourth beforehand proves that they clear it. Timer seeks act at once, as no frame
    // passes between setting a timer and reading the value. Seeks are held within the tween: -5
    // becomes 0 and 5000 becomes 1000, while 250 of 1000 on a fade from 1 to 0 gives 0.75. At the
    // end of the spline getMove gives 40, the spline's last point, in place of the 10 set by move.
    runChecked(R"(
local p = particle("p", 1, 0)
p.move(10.0, 20.0, 30.0, 0, 0); p.scale(2.0, 3.0, 4.0, 0, 0); p.rotate(5.0, 6.0, 7.0, 0, 0)
p.setColor(0.25, 0.5, 0.75, 0, 0)
frames(1)
foreach (c in [["getMove", 10.0, 20.0, 30.0], ["getScale", 2.0, 3.0, 4.0], ["getRotate", 5.0, 6.0, 7.0],
               ["getColor", 0.25, 0.5, 0.75]]) {
  SQMATH_RET_4 = 9.0
  expect(p[c[0]](), null, c[0] + " gives nothing")
  expect(SQMATH_RET_1, c[1], c[0] + " x"); expect(SQMATH_RET_2, c[2], c[0] + " y")
  expect(SQMATH_RET_3, c[3], c[0] + " z"); expect(SQMATH_RET_4, 0.0, c[0] + " clears the fourth")
}
p.setFrequency(0.0, 1000, 0)
p.setFrequencyTimer(500.0)
expect(p.getFrequencyTimer(), 500.0, "frequency timer at 500 of 1000")
expect(p.getFrequency(), 0.5, "frequency half way")
p.fade(0.0, 1000, 0)
foreach (c in [[-5.0, 0.0, 1.0], [250.0, 250.0, 0.75], [5000.0, 1000.0, 0.0]]) {
  p.setFadeTimer(c[0])
  expect(p.getFadeTimer(), c[1], "fade timer after seeking to " + c[0])
  expect(p.getFade(), c[2], "fade after seeking to " + c[0])
}
p.resetSpline()
p.setSpline(0.0, 0.0, 0.0, 0, 1.0); p.setSpline(40.0, 0.0, 0.0, 1000, 1.0)
p.beginSpline(1000, 0)
p.setSplineTimer(1000.0)
expect(p.getSplineTimer(), 1000.0, "spline timer")
p.getMove()
expect(SQMATH_RET_1, 40.0, "the move follows the spline")
)",
               6);
}

TEST_F(ParticleScriptHostTest, SurfaceAndCameraApplyIn2DOnly)
{
    // flat is made in mode 0 and deep in mode 1, and both get the same calls. For other the names
    // are swapped, so each lookup finds an existing object of the wrong class, which must be
    // treated like no object at all.
    runChecked(R"(
local target = SQSpriteRenderTarget("target")
expect(target.create(32, 32, 0), 0, "target")
local camera = SQCamera("camera")
camera.create(45.0, 1.0, 1.0, 100.0)
local flat = particle("flat", 1, 0)
local deep = particle("deep", 1, 1)
foreach (p in [flat, deep]) { p.setSurface("target"); p.setCamera("camera", 50.0, 30.0) }
local other = particle("other", 1, 0)
other.setSurface("camera"); other.setCamera("target", 50.0, 30.0)
)",
               3);
    SQParticle* flat = object("flat");
    SQParticle* deep = object("deep");
    SQParticle* other = object("other");
    // object() casts to SQParticle only, so the render target needs a lookup of its own.
    auto* target = dynamic_cast<Vaskel::Squirrel::SQSpriteRenderTarget*>(
        CApp::instance->topTask()->findObject("target"));
    ASSERT_TRUE(flat && deep && other && target);
    // The script object and its system each report a render target, and the two must agree.
    EXPECT_EQ(flat->getRenderTarget(), target->getRenderTargetSprite());
    EXPECT_EQ(flat->system()->getRenderTarget(), target->getRenderTargetSprite());
    EXPECT_NE(flat->system()->camera(), nullptr);
    // Compared with the target and not with null: the test settles only that this surface was not
    // taken, not what a 3D system uses instead.
    EXPECT_NE(deep->getRenderTarget(), target->getRenderTargetSprite());
    EXPECT_NE(deep->system()->getRenderTarget(), target->getRenderTargetSprite());
    EXPECT_EQ(deep->system()->camera(), nullptr);
    // A name that finds an object of another kind gives neither.
    EXPECT_NE(other->getRenderTarget(), target->getRenderTargetSprite());
    EXPECT_EQ(other->system()->camera(), nullptr);
}

TEST_F(ParticleScriptHostTest, ParameterTablesAndTheStateRecord)
{
    // The two refusals of setParameterTable differ. A value that is no table gives -1 and keeps
    // the running system; a table that makes no system gives 0, yet the old system is gone, so
    // isActivle has to be asked as well. The saved record is 8 + 92 + 4 * 1460 + 8 = 5948 bytes
    // for four objects. Reading it into r, made for two, returns 0 but still moves the stream to
    // 5948, so a failed load does not upset the data behind it.
    runChecked(R"(
local p = particle("p", 4, 0)
p.move(5.0, 0.0, 0.0, 200, 0)
frames(5)
local t = p.getParameterTable()
expect(t.particle_name, "t", "the definition as a table")
expect(p.setParameterTable("no table"), -1, "not a table")
expect(p.isActivle(), 1, "the system is kept")
expect(p.setParameterTable({ occur = { particle_num = { num = 99999 } } }), 0, "a table that makes no system")
expect(p.isActivle(), 0, "the system was given up")
expect(p.getParameterTable(), null, "no system to describe")
expect(p.setParameterTable(table(4)), 0, "a good table")
p.begin()
frames(5)
local file = SQFile("save")
expect(file.open("state.bin", 1, 0), 0, "open")
expect(p.serialize("save"), 1, "saved")
expect(p.serialize("no such file"), 0, "no file of that name")
local size = file.getFilePosition()
expect(size, 8 + 92 + 4 * 1460 + 8, "system record with four objects")
expect(file.open("state.bin", 0, 0), 0, "open for reading")
local q = particle("q", 4, 0)
expect(q.deserialize("save"), 1, "restored")
expect(file.getFilePosition(), size, "the stream after the record")
expect(q.isActivle(), 1, "running")
expect(file.open("state.bin", 0, 0), 0, "open again")
local r = particle("r", 2, 0)
expect(r.deserialize("save"), 0, "more objects than the budget")
expect(file.getFilePosition(), size, "the stream after the failed record")
)",
               16);
    SQParticle* p = object("p");
    SQParticle* q = object("q");
    // Both are needed below; the script gave them their systems.
    ASSERT_TRUE(p && q);
    // q ran on after its load frame as p did; their particles came back where p's were.
    ASSERT_EQ(q->system()->particles().size(), 4u);
}

TEST_F(ParticleScriptHostTest, EveryMethodWithRightAndWrongTypes)
{
    // Each row holds a method name, arguments that must be accepted and arguments that must raise
    // an error, or null where no wrong call is tried. acall takes the object as the first array
    // element. Types are strict both ways: an integer is refused for a float and a float for an
    // integer. The order of rows matters, as createFromTable follows the create that finds no
    // definition and gives later rows a system. Results are not compared. The function passed to
    // expectError takes its method and arguments from root slots instead of the loop's locals.
    runChecked(R"(
local p = particle("p", 2, 0)
::p <- p
local file = SQFile("save")
expect(file.open("methods.bin", 1, 0), 0, "open")
local calls = [
["setPriority", [1], ["1"]], ["getPriority", [], null], ["setErase", [0], [0.0]], ["getErase", [], null],
["create", ["nothing", 0], [1, 0]], ["createFromTable", [table(2), 0], [table(2), 1.0]],
["link", [""], [1]], ["linkEmitter", [""], [1]], ["begin", [], null], ["end", [], null], ["reset", [], null],
["fade", [1.0, 500, 0], [1, 500, 0]], ["move", [0.0, 0.0, 0.0, 0, 0], [0, 0.0, 0.0, 0, 0]],
["scale", [1.0, 1.0, 1.0, 0, 0], [1.0, 1.0, 1.0, 0.0, 0]], ["rotate", [0.0, 0.0, 0.0, 0, 0], [0.0, 0.0, 0.0, 0, 0.0]],
["resetSpline", [], null], ["setSpline", [0.0, 0.0, 0.0, 0, 1.0], [0.0, 0.0, 0.0, 0.0, 1.0]],
["beginSpline", [0, 0], [0.0, 0]], ["setFrequency", [1.0, 0, 0], [1, 0, 0]],
["setColor", [1.0, 1.0, 1.0, 0, 0], [1.0, 1.0, 1, 0, 0]], ["setTimeScale", [1.0], [1]],
["setSurface", [""], [0]], ["setCamera", ["", 1.0, 40.0], ["", 1, 40.0]],
["setDither", [0, 4, 4, ""], [0, 4.0, 4, ""]], ["seek", [0.0], [0]],
["isFading", [], null], ["isMoving", [], null], ["isScaling", [], null], ["isRotating", [], null],
["getFade", [], null], ["getMove", [], null], ["getScale", [], null], ["getRotate", [], null],
["getColor", [], null], ["getFrequency", [], null], ["isActivle", [], null],
["getFadeTimer", [], null], ["getMoveTimer", [], null], ["getScaleTimer", [], null],
["getRotateTimer", [], null], ["getSplineTimer", [], null], ["getFrequencyTimer", [], null],
["getColorTimer", [], null], ["setFadeTimer", [0.0], [0]], ["setMoveTimer", [0.0], [0]],
["setScaleTimer", [0.0], [0]], ["setRotateTimer", [0.0], [0]], ["setSplineTimer", [0.0], [0]],
["setFrequencyTimer", [0.0], [0]], ["setColorTimer", [0.0], [0]],
["getParameterTable", [], null], ["setParameterTable", [table(2)], null],
["serialize", ["save"], [1]], ["deserialize", ["save"], [1]],
]
foreach (call in calls) {
  local name = call[0]
  local args = [::p]; args.extend(call[1])
  ::p[name].acall(args)
  if (call[2] != null) {
    ::method <- name; ::wrong <- [::p]; ::wrong.extend(call[2])
    expectError(function() { ::p[::method].acall(::wrong) }, name + " with a wrong type")
  }
}
expectError(function() { SQParticle(1) }, "constructor with an integer")
)",
               6);
}

}  // namespace
