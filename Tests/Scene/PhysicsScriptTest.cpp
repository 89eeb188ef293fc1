// The physics script classes on a real world: binding a world, bodies that
// fall and rest, ray and sweep tables, joints tuned by name, the checks on
// other objects that scripts name, and the lifetimes of bodies, joints and
// worlds when their owners go in any order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "App/CTask.h"
#include "PhysicsTestApp.h"
#include "Scene/CJoint.h"
#include "Scene/CRigidBody.h"
#include "Scene/SQJoint.h"
#include "Scene/SQRigidBody.h"
#include "Scene/SRigidBodySetting.h"
#include "Script/ScriptMath.h"
#include "Vurne/IPhysicsBody.h"

using namespace Vaskel;
using Vaskel::Squirrel::SQJoint;
using Vaskel::Squirrel::SQRigidBody;

namespace {

// Gives each test a fresh application with world 1. Tests act through scripts and check in three
// ways: eval and text bring script values back as strings, app.ret reads the slots into which
// vector getters put their components, and bodyObject reaches the C++ object behind a script name.
class PhysicsScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.makeWorld(1);
        // The results table holds what eval leaves between its two script runs. The function v
        // builds a table with x, y and z, which the body methods take as a vector. An empty string
        // from run means the script raised no error.
        ASSERT_EQ(app.run("results <- {}\nfunction v(x, y, z) { return {x = x, y = y, z = z} }"), "");
    }

    // Runs the script, then the value of `expression` as a string.
    std::string eval(const std::string& expression)
    {
        // The value is parked in a slot first, so an error raised by the expression itself is
        // reported with a prefix that tests can match.
        const std::string error = app.run("results.last <- (" + expression + ")");
        if (!error.empty()) return "error: " + error;
        // text reads strings only, so the value is converted here: 0.25 arrives as "0.25", a
        // comparison as "true", and null as the word "null".
        app.run("results.text <- results.last == null ? \"null\" : results.last.tostring()");
        return text("results.text");
    }
    // Copies the slot to a root-table entry, which lets one fixed lookup read a nested name such
    // as "hit.name". A value that is not a string gives an empty result.
    std::string text(const std::string& slot)
    {
        app.run("__probe <- " + slot);
        HSQUIRRELVM v = app.scene->app->scriptHost->vm;
        sq_pushroottable(v);
        sq_pushstring(v, "__probe", -1);
        std::string out;
        if (SQ_SUCCEEDED(sq_get(v, -2))) {
            const SQChar* s = nullptr;
            // The characters belong to the script machine, so they are copied before the value is
            // popped.
            if (SQ_SUCCEEDED(sq_getstring(v, -1, &s))) out = s;
            sq_pop(v, 1);
        }
        // Removes the root table. sq_get takes the key off the stack whether or not it finds a
        // value, so this single pop balances both paths.
        sq_pop(v, 1);
        return out;
    }
    // Steps the world before updating the objects, so that in each frame an update sees the result
    // of that frame's step.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            app.step(1);
            for (CTaskObject* object : app.task()->getObjectList()) object->update();
        }
    }
    // Looks up the name given to the constructor, not the script variable. The result is null when
    // the object is missing or of another class.
    SQRigidBody* bodyObject(const char* name)
    {
        return dynamic_cast<SQRigidBody*>(app.task()->findObject(name));
    }

    PhysicsTestApp app;
};

}  // namespace

TEST_F(PhysicsScriptTest, AWorldIsBoundByIdAndAnswersGravityAndActivity)
{
    ASSERT_EQ(app.run("w <- SQPhysics(\"w\")"), "");
    // Until init has bound a world, queries give neutral answers: 0, null, or zero components.
    EXPECT_EQ(eval("w.isActive()"), "0");
    EXPECT_EQ(eval("w.rayTest(0.0, 5.0, 0.0, 0.0, -5.0, 0.0, 1)"), "null");
    app.run("w.getGravity()");
    EXPECT_EQ(app.ret(1), 0.0f);
    // No world 7 exists. init reports 0 for that and 1 for success.
    EXPECT_EQ(eval("w.init(7)"), "0");
    app.makeWorld(2);
    EXPECT_EQ(eval("w.init(1)"), "1");
    EXPECT_EQ(eval("w.init(2)"), "1");
    EXPECT_EQ(app.world(1)->IsActive(), 1);
    app.run("w.setActive(5)");
    // The value is stored as given and not reduced to 1.
    EXPECT_EQ(app.world(2)->IsActive(), 5);
    EXPECT_EQ(app.world(1)->IsActive(), 1);  // only the second world is held
    // The fourth slot is filled with 9 beforehand, so the 0 read from ret(3) proves that
    // getGravity writes that slot too.
    app.run("SQMATH_RET_4 = 9.0; w.setGravity(0.0, -2.0, 1.0); w.getGravity()");
    EXPECT_EQ(app.ret(0), 0.0f);
    EXPECT_EQ(app.ret(1), -2.0f);
    EXPECT_EQ(app.ret(2), 1.0f);
    EXPECT_EQ(app.ret(3), 0.0f);
    EXPECT_EQ(eval("w.getGravity()"), "null");
    // Finding the text at position 0 is a starts-with test. A float is not accepted where an
    // integer id is expected.
    EXPECT_EQ(eval("w.init(1.0)").rfind("error: Incorrect function argument", 0), 0u);
}

TEST_F(PhysicsScriptTest, ASphereRestsOnThePlaneAndRaysAndSweepsReportIt)
{
    ASSERT_EQ(app.run("w <- SQPhysics(\"w\"); w.init(1)\n"
                      "ground <- SQRigidBody(\"ground\"); ground.createPlane(v(0, 0, 0), v(0, 1, 0), 1)\n"
                      "ball <- SQRigidBody(\"ball\"); ball.createSphere(1.0, v(0, 3, 0), 0.5, 1)\n"
                      "local at = Vector3D(); at.x = 5.0; at.y = 0.5\n"
                      "box <- SQRigidBody(\"box\"); box.createBox(0.0, at, v(1, 1, 1), 1)"),
              "");
    // 240 steps of 1/60 s are 4 seconds, time for the ball to drop from 3 and settle with its
    // centre one radius, 0.5, above the plane.
    frames(240);
    app.run("ball.getPosition()");
    EXPECT_NEAR(app.ret(1), 0.5f, 0.02f);
    EXPECT_NEAR(app.ret(0), 0.0f, 0.01f);

    ASSERT_EQ(app.run("hit <- w.rayTest(0.0, 5.0, 0.0, 0.0, -5.0, 0.0, 1)"), "");
    EXPECT_EQ(text("hit.name"), "ball");
    EXPECT_EQ(eval("hit.normal.y > 0.99"), "true");
    // The ray comes from above and meets the top of the ball, at 0.5 + 0.5 = 1.0.
    EXPECT_EQ(eval("fabs(hit.position.y - 1.0) < 0.03"), "true");
    // Ray results carry name, position and normal; the distance belongs to sweep results.
    EXPECT_EQ(eval("\"distance\" in hit"), "false");
    // Only the low 16 bits count: 0x10000 has no group bit and hits nothing.
    EXPECT_EQ(eval("w.rayTest(0.0, 5.0, 0.0, 0.0, -5.0, 0.0, 0x10000)"), "null");
    // 0x10001 keeps bit 0 once the high half is dropped, so it hits like group 1.
    EXPECT_EQ(eval("w.rayTest(0.0, 5.0, 0.0, 0.0, -5.0, 0.0, 0x10001) != null"), "true");
    // This ray ends at y = 4, well above the ball's top.
    EXPECT_EQ(eval("w.rayTest(0.0, 5.0, 0.0, 0.0, 4.0, 0.0, 1)"), "null");

    ASSERT_EQ(app.run("sweep <- w.sweepTest(\"box\", -5.0, 0.5, 0.0, 0.0, 1)"), "");
    EXPECT_EQ(text("sweep.name"), "ball");
    // The box starts at x = 5 and meets the ball near x = 0. The distance is 5 less the extents of
    // both shapes, in world units and not as a fraction of the path.
    EXPECT_EQ(eval("sweep.distance > 3.0 && sweep.distance < 5.0"), "true");
    EXPECT_EQ(eval("w.sweepTest(\"box\", 5.0, 5.0, 0.0, 0.0, 1)"), "null");
    // -1 means that the name is not a body object, either unknown or of another class, whereas
    // null means that the sweep met nothing.
    EXPECT_EQ(eval("w.sweepTest(\"nobody\", 0.0, 0.0, 0.0, 0.0, 1)"), "-1");
    EXPECT_EQ(eval("w.sweepTest(\"w\", 0.0, 0.0, 0.0, 0.0, 1)"), "-1");
}

TEST_F(PhysicsScriptTest, BodyMethodsKeepTheirArgumentRules)
{
    ASSERT_EQ(app.run("a <- SQRigidBody(\"a\"); a.createSphere(1.0, v(0, 10, 0), 0.5, 1)\n"
                      "b <- SQRigidBody(\"b\"); s <- SQPhysics(\"s\")"),
              "");
    // Kept to tell by its address whether a refused create left the body in place.
    Vurne::IPhysicsBody* first = bodyObject("a")->body();
    // A vector without z changes nothing; a world that does not exist leaves a bodiless wrapper.
    EXPECT_EQ(eval("a.createSphere(1.0, {x = 1, y = 2}, 0.5, 1)"), "-1");
    EXPECT_EQ(bodyObject("a")->body(), first);
    // World 9 does not exist. The wrapper is there without a body, so the getter below answers 0.
    EXPECT_EQ(eval("b.createBox(1.0, v(0, 0, 0), v(1, 1, 1), 9)"), "-1");
    EXPECT_EQ(eval("b.getFrictionalCoefficient()"), "0");

    app.run("a.setEnableGravity(5)");
    // Unlike the world's active value, the gravity flag is reduced to 0 or 1.
    EXPECT_EQ(first->IsGravityEnabled(), 1);
    app.run("a.setFrictionalCoefficient(0.25); a.setRestitutionCoefficient(0.5)");
    EXPECT_EQ(eval("a.getFrictionalCoefficient()"), "0.25");
    EXPECT_EQ(eval("a.getRestitutionCoefficient()"), "0.5");

    app.run(
        "a.setEnableGravity(0); a.addForce(v(100, 0, 0), 0, 0); a.addTorque(v(0, 100, 0), 0, 0)\n"
        "a.addForceAt(v(100, 0, 0), v(0, 1, 0), 0, 0)");
    frames(5);
    app.run("a.getLinearVelocity()");
    EXPECT_EQ(app.ret(0), 0.0f);
    // Numbers are not converted in either direction: a float is refused for an integer argument
    // here, and an integer mass for a float below.
    EXPECT_EQ(eval("a.addForce(v(1, 0, 0), 0.5, 0)").rfind("error: Incorrect function argument", 0), 0u);
    EXPECT_EQ(eval("a.createSphere(1, v(0, 0, 0), 0.5, 1)").rfind("error: Incorrect function argument", 0),
              0u);

    // A table lacking y and z is ignored as a whole; its x is not applied on its own.
    app.run("a.setLinearVelocity({x = 1}); a.getLinearVelocity()");
    EXPECT_EQ(app.ret(0), 0.0f);
    app.run("a.setLinearVelocity(v(2, 0, 0)); a.getLinearVelocity()");
    EXPECT_EQ(app.ret(0), 2.0f);

    app.run("a.move(1.0, 2.0, 3.0, 0, 0); a.getMove()");
    EXPECT_EQ(app.ret(1), 2.0f);
    app.run("a.getPosition()");
    EXPECT_EQ(app.ret(1), 2.0f);
    EXPECT_EQ(eval("a.isMoving()"), "0");
    app.run("a.move(5.0, 2.0, 3.0, 500, 0)");
    EXPECT_EQ(eval("a.isMoving()"), "1");

    // "create" with an existing object's name drops the body and still answers -1.
    EXPECT_EQ(eval("a.create(\"nobody\")"), "-1");
    EXPECT_NE(bodyObject("a")->body(), nullptr);
    EXPECT_EQ(eval("a.create(\"s\")"), "-1");
    // The wrapper outlives its body, so the two have to be tested separately.
    EXPECT_NE(bodyObject("a")->getRigidBody(), nullptr);
    EXPECT_EQ(bodyObject("a")->body(), nullptr);
}

TEST_F(PhysicsScriptTest, JointsNameOnlyScriptBodiesAndAreTunedThroughSQJoint)
{
    ASSERT_EQ(app.run("a <- SQRigidBody(\"a\"); a.createSphere(1.0, v(0, 0, 0), 0.5, 1)\n"
                      "b <- SQRigidBody(\"b\"); b.createSphere(1.0, v(2, 0, 0), 0.5, 1)\n"
                      "bare <- SQRigidBody(\"bare\"); other <- SQPhysics(\"other\")\n"
                      "j <- SQJoint(\"j\"); k <- SQJoint(\"k\")"),
              "");
    EXPECT_EQ(eval("j.getERP()"), "0");
    EXPECT_EQ(eval("bare.attachWithBallJoint(\"x\", \"b\", v(1, 0, 0), 1)"), "-1");
    // In turn: an empty name, an unknown one, a physics object, a body object that has no body,
    // and a joint object.
    for (const char* other : {"\"\"", "\"nobody\"", "\"other\"", "\"bare\"", "\"j\""}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(eval(std::string("a.attachWithBallJoint(\"x\", ") + other + ", v(1, 0, 0), 1)"), "-1");
    }
    EXPECT_EQ(eval("a.attachWithBallJoint(\"x\", \"b\", {x = 1, y = 0}, 1)"), "-1");
    EXPECT_EQ(bodyObject("a")->getRigidBody()->getJoints().size(), 0u);

    EXPECT_EQ(eval("a.attachWith6DOFJoint(\"spring\", \"b\", v(1, 0, 0), v(0, 0, 0), 7)"), "0");
    CJoint* joint = bodyObject("a")->getRigidBody()->getJoint("spring");
    ASSERT_NE(joint, nullptr);
    // The flag passed as 7 is kept as 1.
    EXPECT_EQ(joint->getSetupFlag(), 1);
    EXPECT_EQ(eval("j.create(\"a\", \"spring\")"), "0");
    // Both script objects now hold the same joint, so a value set through one can be read through
    // the other.
    EXPECT_EQ(eval("k.create(\"a\", \"spring\")"), "0");
    app.run("j.setAngularEnableSpring(2, 0, -1); k.setLinearUpperLimit(1.0, 2.0, 3.0); j.setERP(0.5)");
    EXPECT_EQ(joint->getParameters().angularSpringEnabled, (std::array<std::int32_t, 3>{2, 0, -1}));
    EXPECT_EQ(joint->getParameters().linearUpperLimit, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(eval("k.getERP()"), "0.5");

    EXPECT_EQ(eval("k.create(\"a\", \"missing\")"), "-1");
    // A create that fails also lets go of the joint held before, leaving k unbound.
    EXPECT_EQ(eval("k.getERP()"), "0");
    EXPECT_EQ(eval("k.create(\"other\", \"spring\")"), "-1");
    EXPECT_EQ(eval("k.create(\"\", \"spring\")"), "-1");
    EXPECT_EQ(eval("a.releaseJoint(\"spring\")"), "0");
    EXPECT_EQ(eval("bare.releaseJoint(\"spring\")"), "-1");
    // At its height the joint had four references: a's, ours, j's and k's. The failed create
    // dropped k's and releaseJoint dropped a's.
    EXPECT_EQ(joint->getRefCount(), 2);  // ours and j's: still in force
    joint->release();
}

// Each case builds a small scene, tears part of it down in an awkward order,
// keeps using what is left, and must end clean under the sanitizers.
TEST(PhysicsLifetime, OwnersMayGoInAnyOrder)
{
    // The script runs first, then five frames pass, then the check is evaluated on what is left.
    struct Case {
        const char* label;
        const char* script;
        const char* check;  // an expression that must be true
    };
    // In the last case the replaced ball spanned y from 1.5 to 2.5 at x = 0. The ray stops at 1.6,
    // above the other ball's top at 0.5, so a hit could only come from the old body.
    const Case cases[] = {
        {"a wrapper dies while SQJoint holds its joint",
         "a <- SQRigidBody(\"a\"); a.createSphere(1.0, v(0, 0, 0), 0.5, 1)\n"
         "b <- SQRigidBody(\"b\"); b.createSphere(1.0, v(2, 0, 0), 0.5, 1)\n"
         "a.attachWith6DOFJoint(\"n\", \"b\", v(1, 0, 0), v(0, 0, 0), 0)\n"
         "j <- SQJoint(\"j\"); j.create(\"a\", \"n\")\n"
         "a.createSphere(1.0, v(0, 5, 0), 0.5, 1); a = null\n"
         "j.setLinearLowerLimit(-1.0, -1.0, -1.0); j.setERP(0.75)",
         "j.getERP() == 0.75"},
        {"a world is deleted under live bodies",
         "w <- SQPhysics(\"w\"); w.init(1)\n"
         "a <- SQRigidBody(\"a\"); a.createSphere(1.0, v(0, 2, 0), 0.5, 1)\n"
         "b <- SQRigidBody(\"b\"); b.createPlane(v(0, 0, 0), v(0, 1, 0), 1)\n"
         "a.attachWithBallJoint(\"n\", \"b\", v(0, 1, 0), 0)\n"
         "SQApp(\"app\").deletePhysicsWorld(1)\n"
         "a.setLinearVelocity(v(1, 0, 0)); a.move(0.0, 1.0, 0.0, 100, 0)",
         "w.rayTest(0.0, 5.0, 0.0, 0.0, -5.0, 0.0, 1).name == \"a\""},
        {"a body is replaced while another body's joint holds the old one",
         "w <- SQPhysics(\"w\"); w.init(1)\n"
         "a <- SQRigidBody(\"a\"); a.createSphere(0.0, v(0, 0, 0), 0.5, 1)\n"
         "b <- SQRigidBody(\"b\"); b.createSphere(1.0, v(0, 2, 0), 0.5, 1)\n"
         "a.attachWithBallJoint(\"n\", \"b\", v(0, 1, 0), 0)\n"
         "b.createSphere(1.0, v(10, 2, 0), 0.5, 1)",
         "w.rayTest(0.0, 5.0, 0.0, 0.0, 1.6, 0.0, 1) == null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A separate application for each case puts its teardown inside the loop as well, while
        // script objects may still hold bodies and joints.
        PhysicsTestApp local;
        local.makeWorld(1);
        ASSERT_EQ(local.run("function v(x, y, z) { return {x = x, y = y, z = z} }"), "");
        ASSERT_EQ(local.run(c.script), "");
        for (int i = 0; i < 5; ++i) {
            local.step(1);
            for (CTaskObject* object : local.task()->getObjectList()) object->update();
        }
        ASSERT_EQ(local.run(std::string("ok <- ") + c.check), "");
        // run reports nothing but errors, so a false check is turned into one.
        ASSERT_EQ(local.run("if (!ok) throw \"check failed\""), "");
    }
}

TEST_F(PhysicsScriptTest, ARayOnABodyMadeFromARecordReportsNoHit)
{
    // A body made from a record has no pointer back to its wrapper, so a ray that meets it has no
    // object to name and answers null.
    auto* imported = new CRigidBody("imported");
    SRigidBodySetting record;
    record.shapeKind = CRigidBody::kBox;
    record.shapeSize = {1, 1, 1};
    ASSERT_EQ(imported->createFromRecord({1, 1, 1}, record, 1), 0);
    ASSERT_EQ(app.run("w <- SQPhysics(\"w\"); w.init(1)"), "");
    EXPECT_EQ(eval("w.rayTest(0.0, 5.0, 0.0, 0.0, -5.0, 0.0, 1)"), "null");
    // Drops the reference held since construction. The same ray is repeated to show that the world
    // still copes once the wrapper is gone.
    imported->release();
    EXPECT_EQ(eval("w.rayTest(0.0, 5.0, 0.0, 0.0, -5.0, 0.0, 1)"), "null");
}
