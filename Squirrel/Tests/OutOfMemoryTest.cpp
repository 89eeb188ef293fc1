// Scripts that run out of memory: every failed allocation of the machine
// ends in the script error "out of memory", which a try catches, and the
// machine stays usable. The memory is capped with the machine's own
// allocation limit, so the failures come at a known size.
#include <gtest/gtest.h>

#include <string>

#include "ScriptTestSupport.h"
#include "squtils.h"

namespace {

using script_test::Machine;

constexpr SQInteger kCap = 4 << 20;

// Holds the allocation cap for its lifetime.
struct AllocationCap {
    explicit AllocationCap(SQInteger bytes) { sq_vm_setallocationlimit(bytes); }
    ~AllocationCap() { sq_vm_setallocationlimit(-1); }
    AllocationCap(const AllocationCap&) = delete;
    AllocationCap& operator=(const AllocationCap&) = delete;
};

// Compiles text without a cap, then runs it under one (without the error
// handler, which would print every frame) and gives what its `return` gave
// as text, or "<error: ...>".
std::string evalCapped(Machine& m, const std::string& text, SQInteger cap)
{
    if (!m.compile(text)) return "<compile error: " + m.lastError() + ">";
    bool ok;
    {
        AllocationCap capped(cap);
        sq_pushroottable(m.v);
        ok = SQ_SUCCEEDED(sq_call(m.v, 1, SQTrue, SQFalse));
    }
    if (!ok) {
        sq_pop(m.v, 1);
        return "<error: " + m.lastError() + ">";
    }
    sq_tostring(m.v, -1);
    const SQChar* s = "";
    sq_getstring(m.v, -1, &s);
    std::string result = s;
    sq_pop(m.v, 3);
    return result;
}

struct Case {
    const char* name;
    const char* script;
    const char* result;
};

const Case kCases[] = {
    {"strings built in deep recursion",
     "function grow(s) { return 1 + grow(s + \"0123456789abcdef0123456789abcdef0123456789abcdef\") }\n"
     "return grow(\"x\")",
     "<error: out of memory>"},
    {"strings doubled in recursion, caught by the script",
     "function grow(s) { return 1 + grow(s + s) }\n"
     "try { grow(\"ab\") } catch (e) { return \"caught: \" + e }",
     "caught: out of memory"},
    {"an array doubling itself through a native function", "local a = [1]\nwhile (true) a.extend(a)",
     "<error: out of memory>"},
    {"an array growing element by element", "local a = []\nfor (local i = 0; ; i++) a.append(i)",
     "<error: out of memory>"},
    {"a table growing", "local t = {}\nfor (local i = 0; ; i++) t[i] <- i", "<error: out of memory>"},
    {"instances holding closures",
     "class C { f = null; constructor() { f = function() { return this } } }\n"
     "local keep = []\nwhile (true) keep.append(C())",
     "<error: out of memory>"},
    {"a generator made at every level of a recursion",
     "function gen(n) { yield n }\n"
     "function deep(n) { local g = gen(n); resume g; return 1 + deep(n + 1) }\n"
     "return deep(0)",
     "<error: out of memory>"},
    {"a string doubled in a loop, caught and the loop left",
     "local s = \"ab\"\ntry { for (;;) s += s } catch (e) { s = null; return e }", "out of memory"},
};

TEST(OutOfMemoryTest, FailedAllocationsRaiseAScriptErrorAndTheMachineGoesOn)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Machine m;
        const SQInteger top = sq_gettop(m.v);
        EXPECT_EQ(evalCapped(m, c.script, kCap), c.result);
        EXPECT_EQ(sq_gettop(m.v), top);
        // Nothing of the failed run is left in the way.
        EXPECT_EQ(
            m.eval("local a = []\nfor (local i = 0; i < 1000; i++) a.append(\"x\" + i)\nreturn a.len()"),
            "1000");
        EXPECT_EQ(sq_gettop(m.v), top);
    }
}

TEST(OutOfMemoryTest, TheErrorHandlerRunsAndTheCallFailsCleanly)
{
    Machine m;
    ASSERT_TRUE(m.compile("function grow(s) { return 1 + grow(s + s) }\ngrow(\"ab\")"));
    bool ok;
    {
        AllocationCap capped(kCap);
        ok = m.callTop();
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(m.output().find("Error [out of memory]"), std::string::npos);
    EXPECT_EQ(m.eval("return 40 + 2"), "42");
}

TEST(OutOfMemoryTest, CompilingWithoutMemoryFailsWithTheError)
{
    Machine m;
    std::string text = "local t = {";
    for (int i = 0; i < 2000; i++) text += "k" + std::to_string(i) + " = \"v" + std::to_string(i) + "\", ";
    text += "}\nreturn t.len()";
    {
        AllocationCap capped(16 << 10);
        EXPECT_FALSE(m.compile(text));
    }
    EXPECT_EQ(m.lastError(), "out of memory");
    EXPECT_EQ(m.eval(text), "2000");
}

}  // namespace
