// The script tween driven from a script: construction, the strict argument
// checks of its methods, and what scripts read back.
#include <gtest/gtest.h>

#include <string>

#include "../Script/ScriptBindingTestVm.h"
#include "FrameTimingFixture.h"
#include "Tween/SQAction1D.h"

using Vaskel::Squirrel::SQAction1D;

namespace {

// Each test gets a fresh application and a fresh VM, so globals left by one script cannot reach
// another test.
class SQAction1DScriptTest : public FrameTimingFixture {
protected:
    void SetUp() override
    {
        // The application object is set up before the class is registered and any script can
        // create a tween.
        FrameTimingFixture::SetUp();
        SQAction1D::registerClass(vm.v);
    }

    // Scripts leave their results in globals with "<-", and the test reads them back after the
    // run.
    float number(const char* name) { return vm.global(name).ToFloat(); }
    int integer(const char* name) { return vm.global(name).ToInteger(); }

    ScriptBindingTestVm vm;
};

}  // namespace

TEST_F(SQAction1DScriptTest, RunsFromAScript)
{
    // run returns the error text, empty on success. The seek to 500 of 1000 ms gives 5.0 and a
    // rate of 0.5.
    ASSERT_EQ(vm.run("a <- SQAction1D(\"fade\");"
                     "fresh <- a.getNow(); power <- a.getPower(); active <- a.isActive();"
                     "a.setAction(0.0, 10.0, 1000, 0); a.setTimer(500.0);"
                     "now <- a.getNow(); rate <- a.getRate(); running <- a.isActive();"
                     "a.setTempo(500); tempo <- a.getTempo();"
                     "ended <- a.finish(); again <- a.finish(); last <- a.getNow(); timer <- a.getTimer();"),
              "");
    EXPECT_EQ(number("fresh"), 0.0f);
    EXPECT_EQ(number("power"), 1.0f);
    EXPECT_EQ(integer("active"), 0);
    EXPECT_EQ(number("now"), 5.0f);
    EXPECT_EQ(number("rate"), 0.5f);
    EXPECT_EQ(integer("running"), 1);
    // 500 is no curve index, so the tempo reads back as 0, Linear.
    EXPECT_EQ(integer("tempo"), 0);
    EXPECT_EQ(integer("ended"), 1);
    EXPECT_EQ(integer("again"), 0);
    EXPECT_EQ(number("last"), 10.0f);
    // finish moves the value to the destination but leaves the timer where the seek put it.
    EXPECT_EQ(number("timer"), 500.0f);
    EXPECT_EQ(vm.global("now").GetType(), OT_FLOAT);
}

TEST_F(SQAction1DScriptTest, ArgumentsMustHaveTheirExactTypes)
{
    ASSERT_EQ(vm.run("a <- SQAction1D(\"a\"); a.setAction(0.0, 10.0, 1000, 0);"), "");
    // The cases share one tween and run in order. An integer is not converted to a float, nor a
    // float to an integer.
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"a.setTimer(5)", "Incorrect function argument"},
        {"a.setTimer(5.0)", ""},
        {"a.setAction(0, 10.0, 1000, 0)", "Incorrect function argument"},
        {"a.setAction(0.0, 10.0, 1000.0, 0)", "Incorrect function argument"},
        {"a.setActionTime(\"long\")", "Incorrect function argument"},
        {"SQAction1D(3)", "Incorrect function argument"},
    };
    for (const auto& c : cases) EXPECT_EQ(vm.run(c.script), c.error) << c.script;
    ASSERT_EQ(vm.run("t <- a.getTimer()"), "");
    EXPECT_EQ(number("t"), 5.0f);  // only the well-typed seek reached the tween
}

TEST_F(SQAction1DScriptTest, DoesNotMoveBetweenFrames)
{
    ASSERT_EQ(vm.run("a <- SQAction1D(\"a\"); a.setAction(0.0, 10.0, 1000, 0);"), "");
    // 80 ms pass on the clock, yet no method of the tween is called.
    for (int i = 0; i < 5; ++i) nextFrame(16);
    ASSERT_EQ(vm.run("now <- a.getNow()"), "");
    EXPECT_EQ(number("now"), 0.0f);
}
