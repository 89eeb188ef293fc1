// Structures nested far deeper than the native stack could follow, one per
// kind of object that holds others, let go of in each way a script or the
// host lets go of them: when the function that holds the last reference
// returns, when that reference is overwritten, and when the machine closes
// with the structure still reachable. Each must be freed whole (its innermost
// object's weak reference is cleared) without a crash.
#include <gtest/gtest.h>

#include <string>

#include "ScriptTestSupport.h"

namespace {

using script_test::Machine;

// Deep enough that a free taking one native frame per link runs out of
// stack, in the sanitizer build and in the optimised one.
constexpr int kDepth = 200000;

SQInteger nothing(HSQUIRRELVM)
{
    return 0;
}

// A native closure that holds its argument as its free variable.
SQInteger nativeHolding(HSQUIRRELVM v)
{
    sq_push(v, 2);
    sq_newclosure(v, nothing, 1);
    return 1;
}

// A user data whose delegate table holds the argument.
SQInteger userDataHolding(HSQUIRRELVM v)
{
    sq_newuserdata(v, 4);
    sq_newtable(v);
    sq_pushstring(v, "next", -1);
    sq_push(v, 2);
    sq_newslot(v, -3, SQFalse);
    sq_setdelegate(v, -2);
    return 1;
}

struct SKind {
    const char* name;
    const char* setup;  // defines what `link` needs
    const char* link;   // a statement making `head` a new object that holds the old `head`
    int depth = kDepth;
};

const SKind kKinds[] = {
    {"table", "", "head = {next = head}"},
    {"array", "", "head = [head]"},
    {"table_delegate", "", "head = delegate {next = head} : {}"},
    {"table_with_weak_self", "", "local t = {next = head}; t.me <- t.weakref(); head = t"},
    {"closure_free_variable", "", "local h = head; head = function() : (h) { return h }"},
    {"closure_default_parameter", "", "head = function(x = head) { return x }"},
    {"native_closure_free_variable", "", "head = nativeHolding(head)"},
    {"class_member", "", "head = class { next = head }"},
    {"class_base", "", "head = head == null ? class {} : class extends head {}"},
    {"instance", "class Node { next = null; constructor(n) { next = n } }", "head = Node(head)"},
    {"generator", "function keep(n) { yield n }", "head = keep(head)"},
    // A thread takes a native frame more per link and far more memory.
    {"thread", "", "local h = head; head = newthread(function() : (h) { return h })", 30000},
    {"user_data_delegate", "", "head = userDataHolding(head)"},
};

// The script builds the structure in `build`; the root table's slot `first`
// holds a weak reference to the innermost object, so it reads as null once
// that object is freed.
std::string buildScript(const SKind& kind, const std::string& release)
{
    const std::string loop = "for (local i = 0; i < " + std::to_string(kind.depth) + "; ++i) { " + kind.link +
                             "; if (i == 0) ::first <- head.weakref() }\n";
    return std::string(kind.setup) + "\nfunction build() {\n    local head = null\n    " + loop + "    " +
           release + "\n}\nbuild()\n";
}

class DeepReleaseTest : public testing::TestWithParam<SKind> {
protected:
    void SetUp() override
    {
        machine.defineFunction("nativeHolding", nativeHolding, 2);
        machine.defineFunction("userDataHolding", userDataHolding, 2);
    }
    bool innermostIsFreed() { return machine.eval("return ::first == null") == "true"; }
    Machine machine;
};

TEST_P(DeepReleaseTest, FreedWhenTheFunctionHoldingItReturns)
{
    ASSERT_TRUE(machine.run(buildScript(GetParam(), ""))) << machine.output();
    EXPECT_TRUE(innermostIsFreed());
}

// The slot of the root table that holds it is given another value. (A local
// set to null would not do: a register that built the last link still
// holds it until the function returns.)
TEST_P(DeepReleaseTest, FreedWhenItsLastReferenceIsOverwritten)
{
    ASSERT_TRUE(machine.run(buildScript(GetParam(), "::kept <- head"))) << machine.output();
    ASSERT_FALSE(innermostIsFreed());
    EXPECT_EQ(machine.eval("::kept = 0; return ::first == null"), "true");
}

// The machine closes at the end of the test with the structure in its root
// table.
TEST_P(DeepReleaseTest, FreedWhenTheMachineCloses)
{
    ASSERT_TRUE(machine.run(buildScript(GetParam(), "::kept <- head"))) << machine.output();
    EXPECT_FALSE(innermostIsFreed());
}

INSTANTIATE_TEST_SUITE_P(AllKinds, DeepReleaseTest, testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
