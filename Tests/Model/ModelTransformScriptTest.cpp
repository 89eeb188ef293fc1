// The SQModel methods that move, scale, rotate and shake a model, seek its
// timers, play its morphs and scroll its textures, and import and erase its
// physics settings, through the real script host.
#include <gtest/gtest.h>

#include <filesystem>

#include "ByteIO/CByteWriter.h"
#include "CharacterTestSupport.h"
#include "Model/CModel.h"
#include "Model/CModelAnimation.h"
#include "Model/CModelFrame.h"
#include "Model/SQModel.h"
#include "Scene/CRigidBody.h"
#include "Scene/SRigidBodySetting.h"
#include "Scene/SettingRecordName.h"
#include "TestFiles.h"
#include "Tween/CEffectShake.h"
#include "Vurne/IPhysicsWorld.h"

using namespace Vaskel;
using Vaskel::Squirrel::SQModel;

namespace {

// Runs Squirrel scripts against SQModel and then inspects the engine CModel behind the script
// object. These helpers are put before every script; a failed check throws, and run gives an empty
// string only when nothing did. Most tests first run the text from loaded, after which later
// scripts and model() reach the same object. Several methods pass vectors through the global
// SQMATH_ registers instead of arguments or return values, so a script must fill them before the
// call, or read them before another getter overwrites them.
const char* const kPrelude =
    "function expect(actual, wanted, what) {\n"
    "  if (actual != wanted) throw what + \": got \" + actual + \", wanted \" + wanted\n"
    "}\n"
    "function near(actual, wanted, what) {\n"
    "  if (actual - wanted > 0.001 || wanted - actual > 0.001) throw what + \": got \" + actual + \", wanted "
    "\" + wanted\n"
    "}\n"
    "function error(f) { try { f() } catch (e) { return e } return \"no error\" }\n";

// The same id goes to createPhysicsWorld and, as text, into the import scripts; the two must agree
// for the bodies to find their world.
constexpr int kWorld = 5;

// testApp, dir, path and frame come from CharacterTest. This class adds the script helpers, the
// engine-side lookup and the release of physics worlds.
class ModelTransformScriptTest : public CharacterTest {
protected:
    // Runs before the base class destructor, so testApp is still there when the worlds are
    // released.
    ~ModelTransformScriptTest() override
    {
        // The application's references; bodies keep their world until they go.
        for (auto& [id, world] : testApp.app->physicsWorlds) world->Release();
        // Releasing does not take the pointers out of the map. Clearing it keeps later teardown
        // from releasing the same worlds a second time.
        testApp.app->physicsWorlds.clear();
    }
    // Of the helpers, near allows a difference of 0.001 either way for computed floats, and error
    // returns what a function threw, so a script can compare error texts and go on.
    std::string run(const std::string& source) { return testApp.run(std::string(kPrelude) + source); }
    // Only builds script text; nothing is loaded until run gets it. The name serves both as the
    // global variable and as the object's name, which is what lets model(name) find it. The text
    // ends with a newline, so callers can append statements directly.
    std::string loaded(const char* name = "m")
    {
        return std::string(name) + " <- SQModel(\"" + name + "\")\n" + "expect(" + name + ".loadModel(\"" +
               path("figure.bin") + "\"), 0, \"loadModel\")\n";
    }
    // Call this only after a script from loaded(name) has run, because the lookup and the cast are
    // dereferenced at once. Another loadModel gives the script object a new model, so do not keep
    // the reference across one.
    CModel& model(const char* name = "m")
    {
        return *dynamic_cast<SQModel*>(testApp.task->findObject(name))->getModel();
    }
    // A physics-setting file with one sphere body on the head frame.
    std::string physicsFile()
    {
        // The frame name must exist in the loaded figure, since the body is tied to that frame;
        // the body's own name is free.
        SRigidBodySetting body;
        setSettingName(body.name, "head_body");
        setSettingName(body.frameName, "head");
        body.mass = 1.0f;
        body.shapeKind = CRigidBody::kSphere;
        body.shapeSize = {0.5f, 0, 0};
        ByteIO::CByteWriter writer;
        writer.text("PHYS");
        std::string version = "2.50";
        // The version is a field of fixed width: the 4 characters of "2.50" are followed by 28
        // zero bytes. Without the padding, everything after it would sit at the wrong offset.
        version.resize(32, '\0');
        writer.text(version);
        // Announces the single body record written next; it must change along with the number of
        // bodies.
        writer.u32(1);
        body.write(writer);
        writer.u32(0);
        TestFiles::writeBytes(dir / "head.phys", writer.buffer());
        return path("head.phys");
    }
};

TEST_F(ModelTransformScriptTest, BothClassesHaveTheMethods)
{
    // The in operator looks the names up in the classes themselves, so no object or model is
    // needed. setMorph and setMorphWeight stand outside the loop because they are checked for
    // SQModel only.
    ASSERT_EQ(
        run("foreach (m in [\"loadMorph\", \"loadMorphList\", \"eraseMorph\", \"clearMorph\", "
            "\"getMorphWeight\",\n"
            "    \"getMorphTimer\", \"setMorphTimer\", \"getMorphNum\", \"getMorphName\", "
            "\"getActiveMorphName\",\n"
            "    \"setAnimationColorUV\", \"setAnimationBumpUV\", \"setDiffuseColor\", \"move\", \"scale\",\n"
            "    \"rotate\", \"shake\", \"randomShake\", \"resetSpline\", \"setSpline\", \"beginSpline\",\n"
            "    \"setTimeScale\", \"getMove\", \"getScale\", \"getRotate\", \"isMoving\", \"isScaling\",\n"
            "    \"isRotating\", \"getMoveTimer\", \"getScaleTimer\", \"getRotateTimer\", "
            "\"getSplineTimer\",\n"
            "    \"getShakeTimer\", \"setMoveTimer\", \"setScaleTimer\", \"setRotateTimer\", "
            "\"setSplineTimer\",\n"
            "    \"setShakeTimer\", \"exportPhysicsSetting\", \"importPhysicsSetting\", "
            "\"erasePhysicsObject\",\n"
            "    \"enablePhysics\", \"physicsKinematic\", \"resetPhysics\", \"checkHitCollisionLine\",\n"
            "    \"checkHitCollisionPoint\", \"checkSortHitCollisionLine\"]) {\n"
            "  expect(m in SQModel, true, \"SQModel.\" + m)\n"
            "  expect(m in SQModelCharacter, true, \"SQModelCharacter.\" + m)\n"
            "}\n"
            "expect(\"setMorph\" in SQModel, true, \"setMorph\")\n"
            "expect(\"setMorphWeight\" in SQModel, true, \"setMorphWeight\")\n"),
        "");
}

TEST_F(ModelTransformScriptTest, ArgumentTypesAreStrict)
{
    // No model is loaded, yet the wrong types still throw, so arguments are checked before the
    // model is looked at. Integers and floats do not stand in for each other: move(1, 0.0, ...)
    // fails for its integer x and move(..., 0.5, 0) for its float time. Vector arguments fail with
    // a different text because they are unpacked as class instances. The last line is the
    // counter-check: with three real vectors the call passes and gives null. m and v are stored
    // with <- so that the function bodies find them in the root table.
    ASSERT_EQ(
        run("m <- SQModel(\"m\")\n"
            "local bad = \"Incorrect function argument\"\n"
            "v <- Vector3D()\n"
            "foreach (what, f in {\n"
            "    move_int_x = function() { m.move(1, 0.0, 0.0, 0, 0) },\n"
            "    move_float_time = function() { m.move(1.0, 0.0, 0.0, 0.5, 0) },\n"
            "    shake_float_period = function() { m.shake(50.0, 0, 500, 0, 0) },\n"
            "    set_spline_float_time = function() { m.setSpline(0.0, 0.0, 0.0, 1.0, 0.0) },\n"
            "    set_move_timer_int = function() { m.setMoveTimer(5) },\n"
            "    morph_weight_int = function() { m.setMorphWeight(\"body\", 1, 0, 0) },\n"
            "    color_uv_int = function() { m.setAnimationColorUV(\"body\", \"skin\", 1, 0.0) },\n"
            "    import_float_world = function() { m.importPhysicsSetting(\"a\", \"\", 1.0) },\n"
            "    erase_physics_null = function() { m.erasePhysicsObject(null) },\n"
            "    hit_line_int = function() { m.checkHitCollisionLine(\"\", 0, 0.0, 0.0, 0.0, 0.0, 0.0) },\n"
            "})\n"
            "  expect(error(f), bad, what)\n"
            "local notVector = \"GetInstance: Invalid argument type\"\n"
            "expect(error(function() { m.checkSortHitCollisionLine(1.0, v, v) }), notVector, \"a float\")\n"
            "expect(error(function() { m.checkSortHitCollisionLine(v, v, null) }), notVector, \"null\")\n"
            "expect(error(function() { m.checkSortHitCollisionLine(v, {x = 1.0}, v) }), notVector, \"a "
            "table\")\n"
            "expect(m.checkSortHitCollisionLine(v, v, v), null, \"three vectors\")\n"),
        "");
}

TEST_F(ModelTransformScriptTest, WithoutAModelEveryMethodGivesItsFailureValue)
{
    // Each entry pairs a call with its expected result. The type is compared separately because 0
    // and 0.0 are equal to !=, so expect alone would accept an integer where a float is due. The
    // void methods at the end only have to run without throwing, and the value 7.0 shows that
    // getMove and getRotate leave the registers untouched when there is no model.
    ASSERT_EQ(
        run("m <- SQModel(\"m\")\n"
            "foreach (what, f in {\n"
            "    loadMorph = [function() { return m.loadMorph(\"body\", \"x\") }, -1],\n"
            "    loadMorphList = [function() { return m.loadMorphList(\"x\") }, -1],\n"
            "    eraseMorph = [function() { return m.eraseMorph(\"body\", \"smile\") }, -1],\n"
            "    clearMorph = [function() { return m.clearMorph(\"body\") }, -1],\n"
            "    setMorph = [function() { return m.setMorph(\"body\", \"\", \"smile\") }, -1],\n"
            "    getMorphWeight = [function() { return m.getMorphWeight(\"body\") }, 0.0],\n"
            "    getMorphTimer = [function() { return m.getMorphTimer(\"body\") }, 0.0],\n"
            "    getMoveTimer = [function() { return m.getMoveTimer() }, 0.0],\n"
            "    getShakeTimer = [function() { return m.getShakeTimer() }, 0.0],\n"
            "    isScaling = [function() { return m.isScaling() }, 0],\n"
            "    exportPhysicsSetting = [function() { return m.exportPhysicsSetting(\"root\", \"x\") }, "
            "-1],\n"
            "    importPhysicsSetting = [function() { return m.importPhysicsSetting(\"x\", \"\", 0) }, -1],\n"
            "    getMove = [function() { return m.getMove() }, null],\n"
            "}) {\n"
            "  local r = f[0]()\n"
            "  expect(typeof r, typeof f[1], what + \" type\")\n"
            "  expect(r, f[1], what)\n"
            "}\n"
            "SQMATH_RET_1 = 7.0\n"
            "m.move(1.0, 2.0, 3.0, 0, 0)\n"
            "m.shake(50, 0, 500, 0, 0)\n"
            "m.setShakeTimer(100.0)\n"
            "m.getMove()\n"
            "m.getRotate()\n"
            "expect(SQMATH_RET_1, 7.0, \"the registers stay\")\n"),
        "");
}

TEST_F(ModelTransformScriptTest, ZeroTimeTransformsApplyAtOnceAndScaleAndRotateReapplyTheMotions)
{
    ASSERT_EQ(run(loaded()), "");
    CModel& m = model();
    // A looping motion that holds the head at x = 4.
    CModelFrame* head = m.findFrame("head");
    // Both keys hold the same translation, so the motion gives x = 4 at whatever time it is
    // sampled and the test does not depend on timing. One track with two frames needs exactly
    // these two keys.
    auto* motion = new CModelAnimation("pose");
    motion->frameCount = 2;
    motion->loop = 1;
    motion->trackCount = 1;
    motion->speed = motion->originalSpeed = 30.0f;
    motion->lengthMs = 1000.0f;
    motion->addTrack(head, {}, {}, 0);
    motion->keys = {Vurne::Matrix4x4::Translation(4, 0, 0), Vurne::Matrix4x4::Translation(4, 0, 0)};
    m.registerMotion("pose", motion);
    // The model holds its own reference once the motion is registered, so the test gives up the
    // one it got from new.
    motion->release();
    ASSERT_EQ(run("m.setMotion(\"pose\")\n"), "");
    // Applies the motion once, so the cases start from a head that is known to follow it.
    frame();
    m.update();
    ASSERT_FLOAT_EQ(head->getLocalMatrix()(3, 0), 4.0f);

    struct SCase {
        const char* call;
        float translationX;  // of the model's local matrix
        float scaleX;
        bool reapplied;  // the motion wrote the head again
    };
    // The cases run in this order on one model and build on each other: the x of 1 from the first
    // move is still there after the scale and the rotate. The last move takes 100 ms and no update
    // follows, so x stays 1 instead of becoming 3.
    const SCase cases[] = {
        {"m.move(1.0, 0.0, 0.0, 0, 0)", 1.0f, 1.0f, false},
        {"m.scale(2.0, 2.0, 2.0, 0, 0)", 1.0f, 2.0f, true},
        {"m.rotate(0.0, 0.0, 0.0, 0, 0)", 1.0f, 2.0f, true},
        {"m.move(3.0, 0.0, 0.0, 100, 0)", 1.0f, 2.0f, false},
    };
    for (const SCase& c : cases) {
        // The value 9 is a marker the motion never produces. No update runs before the checks, so
        // a 4 can come only from the call itself reapplying the motion, and a 9 means that it left
        // the head alone.
        head->setLocalMatrix(Vurne::Matrix4x4::Translation(9, 0, 0));
        ASSERT_EQ(run(std::string(c.call) + "\n"), "") << c.call;
        EXPECT_FLOAT_EQ(m.getLocalMatrix()(3, 0), c.translationX) << c.call;
        EXPECT_FLOAT_EQ(m.getLocalMatrix()(0, 0), c.scaleX) << c.call;
        EXPECT_FLOAT_EQ(head->getLocalMatrix()(3, 0), c.reapplied ? 4.0f : 9.0f) << c.call;
    }
}

TEST_F(ModelTransformScriptTest, TweenValuesGoToTheResultRegisters)
{
    // Register 4 starts at 9 to prove that getMove writes it too, as 0, while the method itself
    // returns null. Whole floats print without a decimal point, hence "1,2,3,0". The scale sums to
    // 1 + 1 + 1 = 3. Half of the 1000 ms rotation brings y from 0 to 10 of its 20 degrees. The
    // move with time zero already counts as finished, so isMoving gives 0.
    ASSERT_EQ(
        run(loaded() +
            "SQMATH_RET_4 = 9.0\n"
            "m.move(1.0, 2.0, 3.0, 0, 0)\n"
            "expect(m.getMove(), null, \"getMove's result\")\n"
            "expect(SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + SQMATH_RET_3 + \",\" + SQMATH_RET_4,\n"
            "    \"1,2,3,0\", \"position\")\n"
            "m.getScale()\n"
            "expect(SQMATH_RET_1 + SQMATH_RET_2 + SQMATH_RET_3, 3.0, \"scale starts at one\")\n"
            "m.rotate(10.0, 20.0, 30.0, 1000, 0)\n"
            "expect(m.isRotating(), 1, \"rotating\")\n"
            "expect(m.isMoving(), 0, \"a finished move\")\n"
            "m.setRotateTimer(500.0)\n"
            "m.getRotate()\n"
            "near(SQMATH_RET_2, 10.0, \"half way\")\n"),
        "");
}

TEST_F(ModelTransformScriptTest, TimerSettersSeekWithinTheDuration)
{
    // All fields are script source, including the expected timer, because they are pasted into one
    // script per case.
    struct SCase {
        const char* start;
        const char* seek;
        const char* read;
        const char* wantedTimer;
    };
    // A seek below zero lands on 0, one inside the duration is kept, and one past it lands on the
    // duration: for a move of 1000, -5 gives 0, 400 stays 400 and 5000 gives 1000. For the shakes
    // the third argument, 500, is the duration, and both kinds share one timer.
    const SCase cases[] = {
        {"m.move(10.0, 0.0, 0.0, 1000, 0)", "m.setMoveTimer(-5.0)", "m.getMoveTimer()", "0.0"},
        {"m.move(10.0, 0.0, 0.0, 1000, 0)", "m.setMoveTimer(400.0)", "m.getMoveTimer()", "400.0"},
        {"m.move(10.0, 0.0, 0.0, 1000, 0)", "m.setMoveTimer(5000.0)", "m.getMoveTimer()", "1000.0"},
        {"m.scale(3.0, 3.0, 3.0, 200, 0)", "m.setScaleTimer(300.0)", "m.getScaleTimer()", "200.0"},
        {"m.rotate(90.0, 0.0, 0.0, 200, 0)", "m.setRotateTimer(-1.0)", "m.getRotateTimer()", "0.0"},
        {"m.shake(50, 0, 500, 0, 0)", "m.setShakeTimer(10000.0)", "m.getShakeTimer()", "500.0"},
        {"m.shake(50, 0, 500, 0, 0)", "m.setShakeTimer(-3.0)", "m.getShakeTimer()", "0.0"},
        {"m.randomShake(50, 0, 500, 0, 0)", "m.setShakeTimer(250.0)", "m.getShakeTimer()", "250.0"},
    };
    ASSERT_EQ(run(loaded()), "");
    // The cases share one model; each starts a fresh tween before it seeks, so an earlier timer
    // does not leak into the next case.
    for (const SCase& c : cases) {
        EXPECT_EQ(run(std::string(c.start) + "\n" + c.seek + "\nexpect(" + c.read + ", " + c.wantedTimer +
                      ", \"timer\")\n"),
                  "")
            << c.seek;
    }
    // Seeking a transform tween makes it run again and shows its value at once.
    ASSERT_EQ(run("m.move(10.0, 0.0, 0.0, 1000, 0)\n"
                  "m.setMoveTimer(5000.0)\n"
                  "m.getMove()\n"
                  "expect(SQMATH_RET_1, 10.0, \"at the end\")\n"
                  "expect(m.isMoving(), 1, \"seeking runs the tween\")\n"),
              "");
    // getMove already gave 10 because it reads the tween and not the matrix. Code that needs the
    // matrix right after a seek has to call updateLocalMatrix first.
    EXPECT_FLOAT_EQ(model().getLocalMatrix()(3, 0), 0.0f) << "the matrix waits for the next rebuild";
    model().updateLocalMatrix();
    EXPECT_FLOAT_EQ(model().getLocalMatrix()(3, 0), 10.0f) << "seeking marks the matrix for a rebuild";
}

TEST_F(ModelTransformScriptTest, ShakeReadsItsVectorsFromTheRegisters)
{
    // Seeking before any shake exists does nothing, and the timer reads 0.0. The two vectors must
    // be in the SQMATH_V3_1 and SQMATH_V3_2 registers before shake is called: the first becomes
    // the start of the amplitude tween and the second its end. The arguments 1 and 500 come back
    // as mode and duration.
    ASSERT_EQ(run(loaded() + "m.setShakeTimer(100.0)\n"
                             "expect(m.getShakeTimer(), 0.0, \"no shake yet\")\n"
                             "SQMATH_V3_1_X = 1.0; SQMATH_V3_1_Y = 2.0; SQMATH_V3_1_Z = 3.0\n"
                             "SQMATH_V3_2_X = 4.0; SQMATH_V3_2_Y = 5.0; SQMATH_V3_2_Z = 6.0\n"
                             "m.shake(50, 1, 500, 0, 0)\n"),
              "");
    const CEffectShake* shake = model().getShake();
    ASSERT_NE(shake, nullptr);
    EXPECT_EQ(shake->m_kind, CEffectShake::kKindShake);
    EXPECT_EQ(shake->m_amplitudeTween.m_start, (Vurne::Vector3D{1, 2, 3}));
    EXPECT_EQ(shake->m_amplitudeTween.m_end, (Vurne::Vector3D{4, 5, 6}));
    EXPECT_EQ(shake->getDuration(), 500.0f);
    EXPECT_EQ(shake->getMode(), 1);
    ASSERT_EQ(run("m.randomShake(50, 0, 300, 0, 0)\n"), "");
    // The shake is fetched from the model again, since the pointer taken above belongs to the
    // earlier call.
    EXPECT_EQ(model().getShake()->m_kind, CEffectShake::kKindRandomShake);
}

TEST_F(ModelTransformScriptTest, SplineKeysTakeTheirTimeAsUnsigned)
{
    // The script integer -1 becomes 4294967295 when taken as unsigned 32 bits. A float cannot hold
    // that value exactly and rounds it to 4294967296, which is the time expected for the last key.
    ASSERT_EQ(run(loaded() + "m.setSpline(0.0, 0.0, 0.0, 0, 1.0)\n"
                             "m.setSpline(5.0, 0.0, 0.0, 1000, 0.5)\n"
                             "m.setSpline(1.0, 1.0, 1.0, -1, 1.0)\n"),
              "");
    const auto& keys = model().path.m_keys;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(std::next(keys.begin())->time, 1000.0f);
    EXPECT_EQ(std::next(keys.begin())->velocityScale, 0.5f);
    EXPECT_EQ(keys.back().time, 4294967296.0f);
    // resetSpline has to drop the three earlier keys, or the one with the huge time would remain
    // on the path; the size of 2 checked at the end confirms it. The seek to 2000 is cut to the
    // spline's duration of 1000, and getMove then gives the position on the spline, x = 8 at its
    // last key.
    ASSERT_EQ(run("m.resetSpline()\n"
                  "m.setSpline(0.0, 0.0, 0.0, 0, 1.0)\n"
                  "m.setSpline(8.0, 0.0, 0.0, 1000, 1.0)\n"
                  "m.beginSpline(1000, 0)\n"
                  "m.setSplineTimer(2000.0)\n"
                  "expect(m.getSplineTimer(), 1000.0, \"clamped to the duration\")\n"
                  "m.getMove()\n"
                  "near(SQMATH_RET_1, 8.0, \"on the last key\")\n"),
              "");
    EXPECT_EQ(model().path.m_keys.size(), 2u);
}

TEST_F(ModelTransformScriptTest, TimeScaleSlowsTheTweens)
{
    ASSERT_EQ(run(loaded() + "m.setTimeScale(0.5)\n"
                             "m.move(10.0, 0.0, 0.0, 1000, 0)\n"),
              "");
    // Ten frames of 20 ms make 200 ms, and the scale of 0.5 lets the timer advance by only 100.
    // This is well short of the duration of 1000, so the end of the move does not affect the
    // result. The script compares with near because the time is summed up in float steps.
    for (int f = 0; f < 10; ++f) {
        frame(20);
        model().update();
    }
    ASSERT_EQ(run("near(m.getMoveTimer(), 100.0, \"200 ms at half speed\")\n"), "");
}

TEST_F(ModelTransformScriptTest, MorphsOfTheLoadedMesh)
{
    // The order matters: the mesh has no morph state until setMorph succeeds, so before that the
    // weight reads 0.0 and a timer seek is ignored. The weight then runs from 0 to 1 over 400 ms:
    // the seek to 200 gives 0.5, while -5 is cut to 0 and 9000 to 400, where the weight is 1.
    // Erasing "smile" works once and gives -1 the second time. The color and UV setters at the end
    // are only called to show that they accept these arguments.
    ASSERT_EQ(run(loaded() +
                  "expect(m.setMorph(\"nomesh\", \"\", \"smile\"), -1, \"unknown mesh\")\n"
                  "expect(m.getMorphWeight(\"body\"), 0.0, \"no morph state yet\")\n"
                  "m.setMorphTimer(\"body\", 100.0)\n"
                  "expect(m.getMorphTimer(\"body\"), 0.0, \"no morph state to seek\")\n"
                  "expect(m.setMorph(\"body\", \"smile\", \"smile\"), 0, \"setMorph\")\n"
                  "m.setMorphWeight(\"body\", 1.0, 400, 0)\n"
                  "m.setMorphTimer(\"body\", -5.0)\n"
                  "expect(m.getMorphTimer(\"body\"), 0.0, \"before the start\")\n"
                  "m.setMorphTimer(\"body\", 200.0)\n"
                  "near(m.getMorphWeight(\"body\"), 0.5, \"half way\")\n"
                  "m.setMorphTimer(\"body\", 9000.0)\n"
                  "expect(m.getMorphTimer(\"body\"), 400.0, \"past the end\")\n"
                  "expect(m.getMorphWeight(\"body\"), 1.0, \"at the end\")\n"
                  "expect(m.getMorphNum(\"body\"), 0, \"getMorphNum\")\n"
                  "expect(m.getMorphName(\"body\", 0), \"\", \"getMorphName\")\n"
                  "local names = m.getActiveMorphName(\"body\")\n"
                  "expect(names.len(), 2, \"two keys\")\n"
                  "expect(names.start + names.end, \"\", \"both empty\")\n"
                  "expect(m.eraseMorph(\"body\", \"frown\"), -1, \"unknown morph\")\n"
                  "expect(m.eraseMorph(\"body\", \"smile\"), 0, \"eraseMorph\")\n"
                  "expect(m.eraseMorph(\"body\", \"smile\"), -1, \"erased already\")\n"
                  "expect(m.clearMorph(\"nomesh\"), -1, \"clearMorph of an unknown mesh\")\n"
                  "expect(m.clearMorph(\"body\"), 0, \"clearMorph\")\n"
                  "expect(m.loadMorph(\"body\", \"" +
                  path("missing.mrp") +
                  "\"), -1, \"a missing morph file\")\n"
                  "m.setAnimationColorUV(\"body\", \"skin\", 0.5, 0.25)\n"
                  "m.setAnimationBumpUV(\"body\", \"skin\", 0.5, 0.25)\n"
                  "m.setDiffuseColor(1.0, 0.0, 0.0, 100)\n"),
              "");
}

TEST_F(ModelTransformScriptTest, AnEmptyGroupImportsWithoutAGroupAndErasesEverything)
{
    // The world has to exist before the import, because the script names it only by its id.
    testApp.app->createPhysicsWorld(kWorld);
    const std::string file = physicsFile();
    ASSERT_EQ(
        run(loaded() + "expect(m.importPhysicsSetting(\"" + file + "\", \"\", " + std::to_string(kWorld) +
            "), 0, \"import without a group\")\n"
            "expect(m.importPhysicsSetting(\"" +
            file + "\", \"hair\", " + std::to_string(kWorld) +
            "), 0, \"import into a group\")\n"
            "expect(m.importPhysicsSetting(\"" +
            path("missing.phys") + "\", \"\", " + std::to_string(kWorld) + "), -3, \"a missing file\")\n"),
        "");
    // This is a reference into the model's own container, so the later size checks see each erase
    // without fetching it again. Importing the same file twice gives two entries, so equal body
    // names do not replace each other, and the missing file adds none.
    const auto& entries = model().getPhysicsObjects().entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.begin()->second.body->getGroupName(), "");
    EXPECT_EQ(std::next(entries.begin())->second.body->getGroupName(), "hair");

    // Only the body imported into "hair" goes; the one imported without a group stays and is still
    // there for the export below.
    ASSERT_EQ(run("m.erasePhysicsObject(\"hair\")\n"), "");
    EXPECT_EQ(entries.size(), 1u) << "a group name erases its group";
    // An unknown frame makes the export fail with -1, while "root" succeeds. The physics switches
    // and the reset only have to run without throwing, and the two hit checks find nothing and
    // give 0. The final erase comes last because the calls before it are meant to run with a body
    // still present.
    ASSERT_EQ(run("expect(m.exportPhysicsSetting(\"nowhere\", \"" + path("out.phys") +
                  "\"), -1, \"unknown frame\")\n"
                  "expect(m.exportPhysicsSetting(\"root\", \"" +
                  path("out.phys") +
                  "\"), 0, \"export\")\n"
                  "m.enablePhysics(1)\n"
                  "m.physicsKinematic(1)\n"
                  "m.resetPhysics()\n"
                  "expect(m.checkHitCollisionLine(\"\", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0), 0, \"line\")\n"
                  "expect(m.checkHitCollisionPoint(\"\", 0.0, 0.0, 0.0), 0, \"point\")\n"
                  "m.erasePhysicsObject(\"\")\n"),
              "");
    EXPECT_TRUE(entries.empty()) << "an empty name erases every physics object";
    // Only the existence of the exported file is checked, not its content.
    EXPECT_TRUE(std::filesystem::exists(path("out.phys")));
}

}  // namespace
