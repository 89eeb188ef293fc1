// The script class SQParticle: making a system from a definition or a table,
// its life cycle from scripts, what reaches the system each frame, and the
// calls that must fail cleanly.
#include <gtest/gtest.h>

#include "Particle/SQParticle.h"
#include "ParticleTestSupport.h"

namespace {

using namespace ParticleTest;
using Vaskel::CParticle;
using Vaskel::Squirrel::SQParticle;

// Works without a running application loop: scripts are run piecewise through testApp, and the
// tests call the object's frame methods themselves. This allows engine state to be checked between
// two script calls and frame times to be set exactly.
class ParticleScriptTest : public ParticleFixture {
protected:
    SQParticle* object(const char* name) { return dynamic_cast<SQParticle*>(testApp.task->findObject(name)); }
};

TEST_F(ParticleScriptTest, CreateFromADefinitionThenBeginRunsTheSystemUnderTheTask)
{
    // The definition has to be cached first, because create finds it by name.
    cache(makeDefinition(6, "stars"));
    // p and r are made root slots with <- because each run is a separate script, and the later
    // ones still use them.
    ASSERT_EQ(testApp.run("p <- SQParticle(\"p\"); r <- p.create(\"stars\", 0); p.begin();"), "");
    // A thrown string ends up in the text that run returns, which is how a wrong script result
    // fails the test.
    ASSERT_EQ(testApp.run("if (r != 0) throw \"create\";"), "");
    SQParticle* p = object("p");
    ASSERT_NE(p, nullptr);
    CParticle* system = p->system();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(p->getEngineObject(), system);
    // The task is the parent of the system only; the script object refers to the system but has no
    // parent itself.
    EXPECT_EQ(system->getParent(), testApp.task);
    EXPECT_EQ(p->getParent(), nullptr);
    EXPECT_EQ(system->get3DMode(), 0);
    EXPECT_FALSE(p->is3DObject());
    EXPECT_EQ(system->isPlaying(), 1);

    testApp.app->setFrameTime(1.0f, 16.666666f);
    // Nothing updates the object on its own here, so this call stands for one frame of 16.67 ms.
    p->update();
    EXPECT_EQ(system->particles().front()->isStarted(), 1);
    ASSERT_EQ(testApp.run("p.end();"), "");
    EXPECT_EQ(system->isActive(), 0);
    ASSERT_EQ(testApp.run("p.reset();"), "");
    EXPECT_EQ(system->isActive(), 1);
    // reset makes the system active again but does not start it; that takes another begin.
    EXPECT_EQ(system->isPlaying(), 0);
}

TEST_F(ParticleScriptTest, FrameAdvanceNeverRunsAheadOfTheElapsedTime)
{
    cache(makeDefinition(1, "one"));
    ASSERT_EQ(testApp.run("p <- SQParticle(\"p\"); p.create(\"one\", 0); p.begin();"), "");
    SQParticle* p = object("p");
    ASSERT_NE(p->system(), nullptr);
    // A time scale of 2 is held at 1, so the first update adds just the 16.67 ms of the frame.
    p->timeScale = 2.0f;
    testApp.app->setFrameTime(1.0f, 16.666666f);
    p->update();
    EXPECT_FLOAT_EQ(p->system()->getElapsedTime(), 16.666666f);
    // Going from 2 to 2 in no time gives a constant frequency of 2. The second update adds 2 *
    // 16.67 ms to the first, 50 ms in total, so the frequency is not capped as the time scale is.
    p->frequency.start(2.0f, 2.0f, 0u, 0);
    p->update();
    EXPECT_FLOAT_EQ(p->system()->getElapsedTime(), 16.666666f * 3.0f);
}

TEST_F(ParticleScriptTest, CreateFromATableInThreeDMode)
{
    // The last argument selects the 3D mode. No definition is cached, since the table carries all
    // that is needed.
    ASSERT_EQ(
        testApp.run("p <- SQParticle(\"p\");"
                    "r <- p.createFromTable({ is_use_particle = 1, particle_name = \"t\","
                    "  texture_count = 1, texture_use_count = 1, occur = { particle_num = { num = 3 } },"
                    "  texture_filename_list = [\"dot.png\"] }, 1);"),
        "");
    ASSERT_EQ(testApp.run("if (r != 0) throw \"createFromTable\";"), "");
    SQParticle* p = object("p");
    ASSERT_NE(p->system(), nullptr);
    EXPECT_TRUE(p->is3DObject());
    EXPECT_EQ(p->system()->get3DMode(), 1);
    // One particle for each of the three asked for in occur.particle_num.num.
    EXPECT_EQ(p->system()->particles().size(), 3u);
}

TEST_F(ParticleScriptTest, BadCallsFailCleanly)
{
    // Bad values and bad types fail differently. An unknown name, a number for the table or an
    // impossible particle count returns -1 and lets the script go on; a float or string for the
    // mode raises a script error, so no result is returned.
    const struct {
        const char* name;
        const char* script;
        const char* error;  // empty: the script runs
        bool hasSystem;
    } cases[] = {
        {"unknown definition", "if (p.create(\"nothing\", 0) != -1) throw \"result\";", "", false},
        {"table that is not one", "if (p.createFromTable(5, 0) != -1) throw \"result\";", "", false},
        {"table that makes no system",
         "if (p.createFromTable({ occur = { particle_num = { num = 99999 } } }, 0) != -1) throw \"result\";",
         "", false},
        {"float for the mode", "p.create(\"nothing\", 0.0);", "Incorrect function argument", false},
        {"string for the mode", "p.createFromTable({}, \"2D\");", "Incorrect function argument", false},
        {"life cycle without a system", "p.begin(); p.reset(); p.end();", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(testApp.run("p <- SQParticle(\"p\");"), "");
        // The whole error text is compared, so a -1 that was not returned, which throws "result",
        // fails here too.
        EXPECT_EQ(testApp.run(c.script), c.error);
        SQParticle* p = object("p");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->system() != nullptr, c.hasSystem);
        // Frames pass without a system.
        p->update();
        p->prepareRender();
        p->render();
        // Without a system there is no state to apply, and -1 reports that.
        EXPECT_EQ(p->applyState(), -1);
        // Drops the last script reference, so that the next round's lookup of "p" finds its own
        // new object. The C++ pointer p must not be used after this.
        ASSERT_EQ(testApp.run("p = null;"), "");
    }
}

}  // namespace
