// Script value handles, the call functions with which native code calls
// script functions, and the native closures made by CreateFunction.
#include <gtest/gtest.h>

#include "Script/ScriptBinding.h"
#include "Script/ScriptCall.h"
#include "Script/SquirrelError.h"
#include "ScriptBindingTestVm.h"

namespace {

using Vaskel::Squirrel::BeginCall;
using Vaskel::Squirrel::BeginCallWithThis;
using Vaskel::Squirrel::CreateFunctionIn;
using Vaskel::Squirrel::EndCall;
using Vaskel::Squirrel::GetRootTable;
using Vaskel::Squirrel::PushParam;
using Vaskel::Squirrel::SquirrelError;
using Vaskel::Squirrel::SquirrelObject;

// Drives the script binding from C++, with a new machine for each test of the fixture. A script
// call is assembled in a fixed order: BeginCall or BeginCallWithThis, one PushParam per argument,
// then EndCall, which runs it and returns the result or throws SquirrelError. The call being
// assembled is state shared by these free functions, so a second one cannot start before EndCall.
// Several checks compare sq_gettop before and after to show that the machine's stack is left
// balanced.
class SquirrelObjectTest : public testing::Test {
protected:
    ScriptBindingTestVm vm;
};

TEST_F(SquirrelObjectTest, MissingKeyGivesEmptyHandle)
{
    SquirrelObject table = Vaskel::Squirrel::CreateTable();
    table.SetValue("a", 1);
    SQInteger top = sq_gettop(vm.v);
    // A missing key raises no exception: the handle comes back empty, the stack keeps its height,
    // and the machine's last error tells what happened.
    EXPECT_TRUE(table.GetValue("missing").IsNull());
    EXPECT_EQ(sq_gettop(vm.v), top);
    EXPECT_EQ(vm.lastError(), "the index doesn't exist");
    EXPECT_EQ(table.GetValue("a").ToInteger(), 1);
    EXPECT_EQ(table.Exists("a"), 1);
    EXPECT_EQ(sq_gettop(vm.v), top);
}

TEST_F(SquirrelObjectTest, HandleKeepsItsValueAlive)
{
    SquirrelObject kept;
    ASSERT_EQ(vm.run("t <- {v = 5}"), "");
    // The handle holds its own reference, so neither clearing the slot nor a collection frees the
    // table. A copy counts separately and survives Reset of the first.
    kept = vm.global("t");
    ASSERT_EQ(vm.run("t = null"), "");
    sq_collectgarbage(vm.v);
    EXPECT_EQ(kept.GetValue("v").ToInteger(), 5);
    SquirrelObject copy = kept;
    kept.Reset();
    EXPECT_EQ(copy.GetValue("v").ToInteger(), 5);
}

TEST_F(SquirrelObjectTest, Conversions)
{
    ASSERT_EQ(vm.run("a <- 2.9; b <- -2.9; c <- 3; s <- \"text\"; arr <- [1, 2, 3]; class C {} inst <- C();"),
              "");
    // Floats are cut toward zero: 2.9 gives 2 and -2.9 gives -2, where rounding down would give
    // -3.
    EXPECT_EQ(vm.global("a").ToInteger(), 2);
    EXPECT_EQ(vm.global("b").ToInteger(), -2);
    EXPECT_EQ(vm.global("c").ToFloat(), 3.0f);
    EXPECT_EQ(vm.global("s").ToInteger(), 0);
    EXPECT_EQ(vm.global("s").ToFloat(), 0.0f);
    EXPECT_EQ(vm.global("s").Len(), 4);
    EXPECT_EQ(vm.global("arr").Len(), 3);
    EXPECT_EQ(vm.global("c").Len(), 0);
    EXPECT_EQ(vm.global("C").Len(), 0);
    EXPECT_EQ(vm.global("inst").Len(), 0);
}

TEST_F(SquirrelObjectTest, ArraysAndIteration)
{
    SquirrelObject array = Vaskel::Squirrel::CreateArray(1);
    array.ArrayAppendInt(4);
    array.ArrayAppendString("x");
    EXPECT_EQ(array.Len(), 3);
    EXPECT_TRUE(array.GetValue(0).IsNull());
    SquirrelObject key, value;
    int count = 0;
    SQInteger top = sq_gettop(vm.v);
    ASSERT_EQ(array.BeginIteration(), 1);
    while (array.Next(key, value)) ++count;
    // The array and its iterator stay on the stack even after Next has returned false, so the
    // caller must pop both.
    sq_pop(vm.v, 2);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(sq_gettop(vm.v), top);
}

TEST_F(SquirrelObjectTest, CallScriptFunctions)
{
    ASSERT_EQ(vm.run("function add(a, b) { return a + b } function boom() { throw 5 }"
                     "function named() { throw \"bad\" }"),
              "");
    SQInteger top = sq_gettop(vm.v);
    ASSERT_TRUE(BeginCall(vm.global("add")));
    // The refused call must leave the open one alone: the EndCall below still adds 2 and 3.
    EXPECT_FALSE(BeginCall(vm.global("boom"))) << "one call at a time";
    SquirrelObject two, three;
    two = 2;
    three = 3;
    PushParam(two);
    PushParam(three);
    EXPECT_EQ(EndCall().ToInteger(), 5);
    EXPECT_EQ(sq_gettop(vm.v), top);

    ASSERT_TRUE(BeginCall(vm.global("boom")));
    try {
        EndCall();
        ADD_FAILURE() << "EndCall must throw";
    } catch (const SquirrelError& error) {
        // boom throws the integer 5, which gives no text to pass on; the string thrown by named
        // becomes the message itself.
        EXPECT_EQ(error.message(), "unknown error");
    }
    EXPECT_EQ(sq_gettop(vm.v), top);

    ASSERT_TRUE(BeginCallWithThis(vm.global("named"), GetRootTable()));
    // Unlike BeginCall, which returns false, this form throws when a call is already open.
    EXPECT_THROW(BeginCallWithThis(vm.global("named"), GetRootTable()), SquirrelError);
    try {
        EndCall();
        ADD_FAILURE() << "EndCall must throw";
    } catch (const SquirrelError& error) {
        EXPECT_EQ(error.message(), "bad");
    }
    EXPECT_EQ(sq_gettop(vm.v), top);
    EXPECT_TRUE(EndCall().IsNull()) << "no call assembled";
    EXPECT_THROW(PushParam(two), SquirrelError);
}

// A native function that itself calls back into script code.
SQInteger callBack(HSQUIRRELVM v)
{
    // EndCall can throw SquirrelError in here; GuardNative turns that into a script error, so the
    // calling script receives the inner message.
    return Vaskel::Squirrel::GuardNative(v, [v]() -> SQInteger {
        SquirrelObject function = GetRootTable().GetValue("inner");
        // This succeeds even while the outer EndCall is still running, because only a call that is
        // being assembled blocks another.
        if (!BeginCall(function)) return sq_throwerror(v, "busy");
        SquirrelObject result = EndCall();
        sq_pushinteger(v, result.ToInteger() + 1);
        return 1;
    });
}

TEST_F(SquirrelObjectTest, NestedCallsThroughNativeCode)
{
    CreateFunctionIn(GetRootTable(), callBack, "callBack");
    ASSERT_EQ(vm.run("function inner() { return 10 } function outer() { return callBack() }"
                     "function failing() { throw \"inner failed\" }"),
              "");
    ASSERT_TRUE(BeginCall(vm.global("outer")));
    EXPECT_EQ(EndCall().ToInteger(), 11);
    // callBack looks `inner` up each time it runs, so rebinding the slot is enough to make it
    // fail.
    ASSERT_EQ(vm.run("inner = failing"), "");
    EXPECT_EQ(vm.run("callBack()"), "inner failed") << "an error inside the callback reaches the script";
}

SQInteger countArguments(HSQUIRRELVM v)
{
    // The count includes `this`, so checked("a", 1) returns 3.
    sq_pushinteger(v, sq_gettop(v));
    return 1;
}

TEST_F(SquirrelObjectTest, CreateFunctionSetsTheParameterCheck)
{
    // The mask describes the arguments after `this`: a string, then a number, bool or string. It
    // also fixes their count at two.
    CreateFunctionIn(GetRootTable(), countArguments, "checked", "sn|b|s");
    CreateFunctionIn(GetRootTable(), countArguments, "unchecked", "*");
    CreateFunctionIn(GetRootTable(), countArguments, "thisOnly");
    EXPECT_EQ(vm.run("r <- checked(\"a\", 1)"), "");
    EXPECT_EQ(vm.global("r").ToInteger(), 3);
    EXPECT_EQ(vm.run("checked(\"a\", true)"), "");
    EXPECT_EQ(vm.run("checked(\"a\", \"b\")"), "");
    EXPECT_EQ(vm.run("checked(\"a\")"), "wrong number of parameters");
    EXPECT_EQ(vm.run("checked(\"a\", 1, 2)"), "wrong number of parameters");
    EXPECT_NE(vm.run("checked(1, 1)"), "");
    EXPECT_EQ(vm.run("unchecked(1, 2, 3, 4)"), "");
    EXPECT_EQ(vm.run("thisOnly()"), "");
    EXPECT_EQ(vm.run("thisOnly(1)"), "wrong number of parameters");
    std::string longMask(59, 'i');
    EXPECT_THROW(CreateFunctionIn(GetRootTable(), countArguments, "tooLong", longMask.c_str()),
                 SquirrelError);
}

TEST(SquirrelObjectWithoutMachineTest, ResetAfterCloseReportsOnce)
{
    testing::internal::CaptureStdout();
    {
        // Declared outside the inner block, these handles outlive the machine. The first Reset
        // prints the message and empties the handle, so the second Reset and both destructors stay
        // silent.
        SquirrelObject orphan;
        SquirrelObject empty;
        {
            ScriptBindingTestVm vm;
            orphan = Vaskel::Squirrel::CreateTable();
        }
        orphan.Reset();
        EXPECT_TRUE(orphan.IsNull());
        orphan.Reset();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SquirrelObject::~SquirrelObject - Cannot release\n");
}

}  // namespace
