// Scripts that run out of memory: every failed allocation of the machine
// ends in the script error "out of memory", which a try catches, and the
// machine stays usable. The memory is capped with the machine's own
// allocation limit, so the failures come at a known size.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "AddressSpace.h"
#include "GuardedChild.h"
#include "ScriptTestSupport.h"
#include "sqpcheader.h"
#include "sqstate.h"
#include "squtils.h"
#include "sqvm.h"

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

// Live objects the collector has to keep: more than its work list holds in
// one array, each holding an array that only it reaches.
const char* const kLiveObjects =
    "::keep <- array(100000)\n"
    "for (local i = 0; i < ::keep.len(); i++) ::keep[i] = { inner = [i % 1000] }\n";

// Fills what memory is left with dropped cycles, then collects and
// allocates again; says what it freed and what the live objects still hold.
const char* const kFillWithCyclesAndCollect =
    "local made = 0\n"
    "try {\n"
    "  while (true) { local a = {}, b = { other = a }; a.other <- b; made++ }\n"
    "} catch (e) {\n"
    "  if (e != \"out of memory\") return \"filled with: \" + e\n"
    "}\n"
    "local freed = collectgarbage()\n"
    "local after = array(1000)\n"
    "for (local i = 0; i < after.len(); i++) after[i] = { n = i }\n"
    "local sum = 0\n"
    "foreach (t in ::keep) sum += t.inner[0]\n"
    "return (made > 0 && freed >= 2 * made ? \"freed the cycles\" : \"freed \" + freed + \" of \" + 2 * "
    "made)\n"
    "  + \", kept \" + sum";

const std::string kFreedAndKept = "freed the cycles, kept 49950000";

// What the fill said, and whether the collection found objects its work
// list had no room for.
std::string fillAndCollect(Machine& m, SQInteger cap = -1)
{
    const std::string said =
        cap >= 0 ? evalCapped(m, kFillWithCyclesAndCollect, cap) : m.eval(kFillWithCyclesAndCollect);
    const bool overflowed = _ss(m.v)->_marklist.ScannedFromChain() > 0;
    return said + (overflowed ? "" : " (the work list never filled)");
}

// Memory full of dropped cycles: a collection frees them, whatever limit
// filled it, and the next allocation succeeds; the live objects stay whole.
// Marking needs no memory, so it works however little is left.
TEST(OutOfMemoryTest, ACollectionFreesCyclesWhenNoMemoryIsLeft)
{
    struct SCase {
        const char* name;
        const char* unusable;  // why the limit cannot be used here, or null (the last rows)
        std::string (*fill)(Machine& m);
    };
    const SCase cases[] = {
        {"the machine's allocation limit", nullptr, [](Machine& m) { return fillAndCollect(m, 16 << 20); }},
        {"the machine's allocation limit, with the work list's memory refused at the start", nullptr,
         [](Machine& m) {
             _ss(m.v)->_marklist.Limit(0);
             return fillAndCollect(m, 16 << 20);
         }},
        {"an address-space limit",
         AddressSpace::kLimitsUnusable ? "AddressSanitizer's shadow exceeds any address-space limit"
                                       : nullptr,
         [](Machine& m) {
             // In a child: the limit holds for the whole process.
             return GuardedChild::run([&m] {
                 const rlim_t limit = AddressSpace::inUse() + (64 << 20);
                 const struct rlimit asLimit = {limit, limit};
                 if (setrlimit(RLIMIT_AS, &asLimit) != 0) return std::string("no limit");
                 return fillAndCollect(m);
             });
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows that can be used here have run: the skip says which not.
        if (c.unusable) GTEST_SKIP() << c.name << ": " << c.unusable;
        Machine m;
        ASSERT_EQ(m.eval(kLiveObjects + std::string("return ::keep.len()")), "100000");
        EXPECT_EQ(c.fill(m), kFreedAndKept);
    }
}

}  // namespace
