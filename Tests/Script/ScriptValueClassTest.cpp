// The value classes Vector2D, Vector3D, ColorF and Rect2DF: float members,
// construction without arguments, and values never shared between instances.
#include <gtest/gtest.h>

#include "Script/ScriptValueClasses.h"
#include "ScriptBindingTestVm.h"

namespace {

// Checks the value classes from the script side: each test runs Squirrel text in its own machine,
// lets it store results in root-table slots and reads those slots back in C++. The constructor
// registers the classes before a test body runs; `vm` is already built by then, since members come
// before the constructor body. `vm.run` answers with the error text, so an empty string means the
// script succeeded.
class ScriptValueClassTest : public testing::Test {
protected:
    ScriptValueClassTest() { Vaskel::Squirrel::registerValueClasses(vm.v); }

    float number(const char* name) { return vm.global(name).ToFloat(); }

    ScriptBindingTestVm vm;
};

TEST_F(ScriptValueClassTest, MembersReadBackAsFloats)
{
    struct SClassCase {
        const char* className;
        // Unused places are null and end the list early; ColorF and Rect2DF fill all four, so the
        // loops below also stop at the array's end.
        const char* members[4];
    };
    const SClassCase classes[] = {
        {"Vector2D", {"x", "y"}},
        {"Vector3D", {"x", "y", "z"}},
        {"ColorF", {"r", "g", "b", "a"}},
        {"Rect2DF", {"x", "y", "w", "h"}},
    };
    for (const SClassCase& c : classes) {
        SCOPED_TRACE(c.className);
        // `n` counts the members from 1, so they receive -0.5, 1.0, 2.5 and 4.0, a different value
        // for each.
        std::string script = std::string("local o = ") + c.className + "(); local n = 1; r <- [];";
        for (const char* member : c.members) {
            if (!member) break;
            script += std::string("o.") + member + " = n * 1.5 - 2; n = n + 1;";
        }
        // Reading starts after the last write, so two members sharing storage would show up as a
        // wrong value.
        for (const char* member : c.members) {
            if (!member) break;
            script += std::string("r.append(o.") + member + ");";
        }
        ASSERT_EQ(vm.run(script), "");
        Vaskel::Squirrel::SquirrelObject values = vm.global("r");
        for (int i = 0; i < values.Len(); ++i) {
            EXPECT_EQ(values.GetValue(i).GetType(), OT_FLOAT);
            EXPECT_FLOAT_EQ(values.GetValue(i).ToFloat(), (i + 1) * 1.5f - 2.0f);
        }
    }
}

TEST_F(ScriptValueClassTest, AssignmentConvertsToFloat)
{
    ASSERT_EQ(
        vm.run(
            "v <- Vector3D(); v.x = 1; v.y = 2.5; v.z = -3;"
            "a <- v.x; b <- v.y; c <- v.z; t <- Vector2D(); t.x = 5; stored <- t.x; t.y = \"text\"; s <- t.y;"
            "t.y = true; bt <- t.y"),
        "");
    EXPECT_EQ(vm.global("a").GetType(), OT_FLOAT);
    EXPECT_FLOAT_EQ(number("a"), 1.0f);
    EXPECT_FLOAT_EQ(number("b"), 2.5f);
    EXPECT_FLOAT_EQ(number("c"), -3.0f);
    EXPECT_EQ(vm.global("stored").GetType(), OT_FLOAT);
    EXPECT_FLOAT_EQ(number("stored"), 5.0f);
    // Text, and even `true`, is accepted without an error but stores 0.
    EXPECT_FLOAT_EQ(number("s"), 0.0f);
    EXPECT_FLOAT_EQ(number("bt"), 0.0f);
}

TEST_F(ScriptValueClassTest, BadMemberUseIsAnError)
{
    ASSERT_EQ(vm.run("v2 <- Vector2D();"), "");
    EXPECT_NE(vm.run("local z = v2.z"), "");
    ASSERT_EQ(vm.run("try { local z = v2.z } catch (e) { err <- e }"), "");
    EXPECT_NE(vm.run("v2.x = null"), "") << "null fails the setter's type mask";
    EXPECT_EQ(vm.run("Vector3D(1, 2, 3)"), "wrong number of parameters");
    // An instance made without its constructor has no value: an error, never a crash.
    EXPECT_EQ(vm.run("local bare = Vector3D.instance(); bare.x = 1.0"), "the index 'x' does not exist");
    EXPECT_NE(vm.run("local bare = Vector3D.instance(); local x = bare.x"), "");
}

TEST_F(ScriptValueClassTest, InstancesNeverShareTheirValue)
{
    // `c = a` copies a reference, so writing c.x turns a.x into 3 while b keeps 2. The derived
    // class reaches the inherited members by plain name: 1 + 2 + 3 = 6.
    ASSERT_EQ(
        vm.run("local a = Vector3D(); local b = Vector3D(); a.x = 1.0; b.x = 2.0; local c = a; c.x = 3.0;"
               "ax <- a.x; bx <- b.x;"
               "class Point extends Vector3D { function sum() { return x + y + z } }"
               "local p = Point(); p.x = 1.0; p.y = 2.0; p.z = 3.0; ps <- p.sum()"),
        "");
    EXPECT_FLOAT_EQ(number("ax"), 3.0f);
    EXPECT_FLOAT_EQ(number("bx"), 2.0f);
    EXPECT_FLOAT_EQ(number("ps"), 6.0f);
}

}  // namespace
