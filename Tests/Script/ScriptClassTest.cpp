// Engine classes seen from scripts: construction, strict argument checks per
// parameter kind, wrong instances, derived classes, release of the native
// object and errors raised by native code.
#include <gtest/gtest.h>

#include "Script/ScriptValueClasses.h"
#include "ScriptBindingTestVm.h"
#include "TestGadget.h"

namespace {

class ScriptClassTest : public testing::Test {
protected:
    ScriptClassTest()
    {
        // Both registrations must come before the run below, which looks up Gadget and Vector3D by
        // name.
        Vaskel::Squirrel::registerValueClasses(vm.v);
        registerTestGadgets(vm.v);
        // This has to be EXPECT, because ASSERT macros return from the function and cannot be used
        // in a constructor. The components 1, 2 and 3 are the numbers the sums further down count
        // on.
        EXPECT_EQ(vm.run("g <- Gadget(\"g\"); v3 <- Vector3D(); v3.x = 1.0; v3.y = 2.0; v3.z = 3.0;"), "");
    }
    ~ScriptClassTest() override = default;

    ScriptBindingTestVm vm;
};

// One row of the argument table. The name also becomes the test's suffix, so it must be unique and
// hold only letters, digits and underscores.
struct SCallCase {
    const char* name;
    const char* script;  // stores its answer in `r` when it runs
    const char* error;   // "" when the call must succeed
};

// A parameter takes its exact script type, with no conversion between integer, float and bool. A
// missing argument counts as null, so it is refused for an integer parameter but accepted for an
// object one, and surplus arguments are dropped.
const SCallCase kArgumentCases[] = {
    {"float_param_refuses_integer", "r <- g.setFloat(1)", "Incorrect function argument"},
    {"float_param_takes_float", "g.setFloat(1.0); r <- g.getFloat()", ""},
    {"int_param_refuses_float", "r <- g.setInt(1.0)", "Incorrect function argument"},
    {"int_param_takes_integer", "g.setInt(3); r <- g.getInt()", ""},
    {"int_param_refuses_bool", "r <- g.setInt(true)", "Incorrect function argument"},
    {"str_param_refuses_integer", "r <- g.setText(1)", "Incorrect function argument"},
    {"str_param_refuses_null", "r <- g.setText(null)", "Incorrect function argument"},
    {"missing_argument_is_null", "r <- g.measure(\"ab\")", "Incorrect function argument"},
    {"extra_argument_is_ignored", "r <- g.measure(\"ab\", 3, 99)", ""},
    {"no_arguments_for_int_param", "r <- g.setInt()", "Incorrect function argument"},
    {"obj_param_takes_null", "g.keep(null); r <- g.getKept()", ""},
    {"obj_param_takes_table", "g.keep({a = 1}); r <- g.getKept().a", ""},
    {"obj_param_missing_is_null", "g.keep(); r <- g.getKept()", ""},
    {"mixed_signature", "r <- g.mix(1, 2.5, \"abc\", 4)", ""},
    {"mixed_signature_checks_each", "r <- g.mix(1, 2.5, 3, 4)", "Incorrect function argument"},
    {"v3ref_takes_vector3d", "r <- g.sumVectors(v3, null)", ""},
    {"v3ref_refuses_null", "r <- g.sumVectors(null, null)", "Incorrect function argument"},
    {"v3ref_refuses_vector2d", "r <- g.sumVectors(Vector2D(), null)", "Incorrect function argument"},
    {"v3ref_refuses_colorf", "r <- g.sumVectors(ColorF(), null)", "Incorrect function argument"},
    {"v3ref_refuses_table", "r <- g.sumVectors({x = 1.0}, null)", "Incorrect function argument"},
    {"v3ptr_takes_vector3d", "r <- g.sumVectors(v3, v3)", ""},
    {"v3ptr_refuses_gadget", "r <- g.sumVectors(v3, g)", "Incorrect function argument"},
    {"v3ref_takes_derived_vector",
     "class V extends Vector3D {} local d = V(); d.z = 5.0; r <- g.sumVectors(d, null)", ""},
    {"v3ref_refuses_unconstructed_vector", "r <- g.sumVectors(Vector3D.instance(), null)",
     "Incorrect function argument"},
    {"uint_result_wraps", "r <- g.getMask()", ""},
    {"null_text_result", "r <- g.getText()", ""},
    {"void_result_is_null", "r <- g.setInt(1)", ""},
    {"base_method_on_derived_native", "g.setPriority(4); r <- g.getPriority()", ""},
};

// As the fixture is built anew for each row, a row that changes `g` or `v3` cannot influence
// another.
class ScriptArgumentTest : public ScriptClassTest, public testing::WithParamInterface<SCallCase> {};

TEST_P(ScriptArgumentTest, ChecksEachArgumentByType)
{
    const SCallCase& c = GetParam();
    // Every refused row assigns the call's result to `r`. If the call raises an error the
    // assignment never happens and the string stays, while a call that returned would have
    // replaced it with null or a number.
    vm.run("r <- \"untouched\"");
    EXPECT_EQ(vm.run(c.script), c.error);
    // An empty expected error means the call must succeed, and then `r` may hold a value of any
    // type.
    if (*c.error) {
        EXPECT_EQ(vm.global("r").GetType(), OT_STRING) << "a refused call must not reach native code";
    }
}

INSTANTIATE_TEST_SUITE_P(All, ScriptArgumentTest, testing::ValuesIn(kArgumentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptClassTest, ArgumentsAndResultsConvert)
{
    // sumVectors changes its first argument before adding up: v3 goes in as (1, 2, 3) and its x
    // comes back as 2. Both arguments are the same vector here, so the sum sees the new x twice
    // and gives 2+2+3+2+2+3 = 14.
    ASSERT_EQ(
        vm.run(
            "g.setFloat(2.5); f <- g.getFloat(); g.setText(\"hi\"); t <- g.getText();"
            "m <- g.getMask(); n <- g.measure(\"abc\", 2); s <- g.sumVectors(v3, v3); x <- v3.x;"
            "mix <- g.mix(1, 2.5, \"abc\", 4); none <- g.getText(); g.setText(\"\"); none2 <- g.getText()"),
        "");
    EXPECT_EQ(vm.global("f").GetType(), OT_FLOAT);
    EXPECT_FLOAT_EQ(vm.global("f").ToFloat(), 2.5f);
    // sq_objtostring wants a non-const pointer, hence the cast. It gives null for a value that is
    // not a string, which STREQ reports as a mismatch.
    EXPECT_STREQ(sq_objtostring(const_cast<HSQOBJECT*>(&vm.global("t").GetObjectHandle())), "hi");
    // The unsigned result arrives in the script's signed integer as -1.
    EXPECT_EQ(vm.global("m").ToInteger(), -1);
    EXPECT_EQ(vm.global("n").ToInteger(), 6);
    EXPECT_FLOAT_EQ(vm.global("x").ToFloat(), 2.0f) << "a V3ref parameter refers to the script's own value";
    EXPECT_FLOAT_EQ(vm.global("s").ToFloat(), 2.0f + 2 + 3 + 2 + 2 + 3);
    EXPECT_EQ(vm.global("mix").ToInteger(), 1 + 2 + 3 + 4);
    // After setText with an empty string, getText gives the script null.
    EXPECT_TRUE(vm.global("none2").IsNull());
}

TEST_F(ScriptClassTest, ConstructorNeedsAName)
{
    // The count is compared with its value at this point because the fixture's own `g` is already
    // alive.
    int before = CTestGadget::alive;
    EXPECT_EQ(vm.run("Gadget(5)"), "Incorrect function argument");
    EXPECT_EQ(vm.run("Gadget()"), "Incorrect function argument");
    EXPECT_EQ(CTestGadget::alive, before);
    EXPECT_EQ(vm.run("r <- Gadget(\"a\", 1).getName()"), "");
    EXPECT_STREQ(sq_objtostring(const_cast<HSQOBJECT*>(&vm.global("r").GetObjectHandle())), "a");
}

TEST_F(ScriptClassTest, WrongThisIsAScriptError)
{
    // `call` passes its first argument as `this`. Gadget and Other both have a getInt, so only the
    // check of the native type can tell them apart, and instance() makes an object without running
    // its constructor, so there is nothing native behind it.
    const char* cases[] = {
        "Gadget.getInt()",                             // the class, not an instance
        "Gadget.getInt.call(Other(\"o\"))",            // another engine class
        "Gadget.getInt.call({})",                      // a table
        "Other.getInt.call(g)",                        // the reverse
        "Gadget.getInt.call(Gadget.instance())",       // never constructed
        "Gadget.constructor.call(Vector3D(), \"x\")",  // binding a gadget into a vector
        "Gadget.constructor.call(Gadget, \"x\")",      // constructing the class itself
    };
    for (const char* script : cases) {
        SCOPED_TRACE(script);
        EXPECT_EQ(vm.run(script), "Invalid Instance Type");
    }
    EXPECT_EQ(vm.run("v3.x = 4.0; r <- v3.x"), "") << "the vector stayed intact";
    EXPECT_FLOAT_EQ(vm.global("r").ToFloat(), 4.0f);
}

TEST_F(ScriptClassTest, ScriptClassesDerivedFromEngineClasses)
{
    // Good calls the base constructor itself, Plain inherits it, and Bad overrides it without
    // calling it. Bad("bad") can therefore be created, but its first native method call fails as
    // there is no gadget bound to it.
    ASSERT_EQ(vm.run("class Good extends Gadget { constructor(n) { Gadget.constructor(n) } function twice() {"
                     "  return getInt() * 2 } }"
                     "class Bad extends Gadget { constructor(n) {} }"
                     "class Plain extends Gadget {}"
                     "local a = Good(\"good\"); a.setInt(21); r <- a.twice(); p <- Plain(\"p\").getName()"),
              "");
    EXPECT_EQ(vm.global("r").ToInteger(), 42);
    EXPECT_STREQ(sq_objtostring(const_cast<HSQOBJECT*>(&vm.global("p").GetObjectHandle())), "p");
    EXPECT_EQ(vm.run("Bad(\"bad\").getInt()"), "Invalid Instance Type");
    EXPECT_EQ(vm.run("Other.getInt.call(Good(\"x\"))"), "Invalid Instance Type");
}

TEST_F(ScriptClassTest, ReleasingTheInstanceDeletesTheObjectOnce)
{
    int before = CTestGadget::alive;
    // Both array slots refer to one instance, so only one gadget is added. The local is gone when
    // the run ends, which leaves the array as the sole owner.
    ASSERT_EQ(vm.run("local a = Gadget(\"a\"); holder <- [a, a]"), "");
    EXPECT_EQ(CTestGadget::alive, before + 1);
    // Dropping the array releases the last reference, so the gadget must go at once, without
    // waiting for the collection below. That collection must then leave the count as it is.
    ASSERT_EQ(vm.run("holder = null"), "");
    EXPECT_EQ(CTestGadget::alive, before);
    sq_collectgarbage(vm.v);
    EXPECT_EQ(CTestGadget::alive, before);
}

TEST_F(ScriptClassTest, NativeErrorsAreScriptErrors)
{
    EXPECT_EQ(vm.run("g.fail()"), "gadget failed");
    // A native error can be caught like one thrown by the script, and the caught value is the
    // message itself. The statements after the catch run in the same call.
    ASSERT_EQ(vm.run("try { g.fail() } catch (e) { caught <- e } g.setInt(5); after <- g.getInt()"), "");
    EXPECT_STREQ(sq_objtostring(const_cast<HSQOBJECT*>(&vm.global("caught").GetObjectHandle())),
                 "gadget failed");
    EXPECT_EQ(vm.global("after").ToInteger(), 5) << "the machine keeps running after a native error";
    EXPECT_EQ(vm.run("try { g.setFloat(1) } catch (e) { caught <- e }"), "");
    EXPECT_STREQ(sq_objtostring(const_cast<HSQOBJECT*>(&vm.global("caught").GetObjectHandle())),
                 "Incorrect function argument");
}

}  // namespace
