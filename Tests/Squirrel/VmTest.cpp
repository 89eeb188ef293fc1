// The machine's runtime behaviour that hosts and scripts rely on: suspension,
// the cycle collector with release hooks, weak references, generators,
// limits, and the edge cases where the machine refuses or reports instead of
// crashing, overflowing or giving a wrong result.
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "TestPaths.h"
#include "ThreadWithStack.h"

namespace {

using script_test::Machine;

// ---- suspend / wake-up ----------------------------------------------------------

SQInteger suspendNative(HSQUIRRELVM v)
{
    return sq_suspendvm(v);
}

TEST(VmSuspendTest, WakeUpDeliversValuesAndKeepsTheStackBalanced)
{
    Machine m;
    m.defineFunction("hostSuspend", suspendNative, -1);
    sq_pushroottable(m.v);  // the host keeps the root table at position 1
    ASSERT_TRUE(
        m.compile("local before = \"kept\"\n"
                  "local total = 0\n"
                  "for (local i = 0; i < 3; i++) total += hostSuspend(i)\n"
                  "print(before + \" \" + total)\n"
                  "return total * 10\n"));
    sq_pushroottable(m.v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(m.v, 1, SQTrue, SQTrue))) << m.lastError();
    ASSERT_EQ(sq_getvmstate(m.v), SQ_VMSTATE_SUSPENDED);
    SQInteger suspendedTop = sq_gettop(m.v);
    for (SQInteger step = 0; step < 3; step++) {
        SQInteger yielded = -1;
        sq_getinteger(m.v, -1, &yielded);
        EXPECT_EQ(yielded, step);
        sq_pop(m.v, 1);
        sq_pushinteger(m.v, 100 + step);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(m.v, SQTrue, SQTrue, SQTrue, SQFalse))) << m.lastError();
        if (step < 2) {
            EXPECT_EQ(sq_getvmstate(m.v), SQ_VMSTATE_SUSPENDED);
            EXPECT_EQ(sq_gettop(m.v), suspendedTop) << "step " << step;
        }
    }
    EXPECT_EQ(sq_getvmstate(m.v), SQ_VMSTATE_IDLE);
    SQInteger result = 0;
    sq_getinteger(m.v, -1, &result);
    EXPECT_EQ(result, 3030);
    EXPECT_EQ(m.output(), "kept 303");
    // Only the root table and the result remain.
    EXPECT_EQ(sq_gettop(m.v), 2);
}

TEST(VmSuspendTest, WakingAnIdleMachineIsAnError)
{
    Machine m;
    EXPECT_TRUE(SQ_FAILED(sq_wakeupvm(m.v, SQFalse, SQFalse, SQFalse, SQFalse)));
    EXPECT_EQ(m.lastError(), "cannot resume a vm that is not running any code");
}

TEST(VmSuspendTest, SuspendingThroughAMetamethodIsRefused)
{
    Machine m;
    m.defineFunction("hostSuspend", suspendNative, -1);
    m.run(
        "local d = { _get = function(k) { return hostSuspend(1) } }\n"
        "local t = delegate d : {}\n"
        "try { local x = t.missing } catch (e) { print(\"caught \" + e) }\n");
    EXPECT_EQ(m.output(), "caught the index 'missing' does not exist");
    EXPECT_EQ(sq_getvmstate(m.v), SQ_VMSTATE_IDLE);
}

// ---- cycle collection, release hooks and weak references -----------------------

int g_released = 0;
SQInteger countRelease(SQUserPointer, SQInteger)
{
    g_released++;
    return 0;
}

SQInteger hookConstructor(HSQUIRRELVM v)
{
    sq_setreleasehook(v, 1, countRelease);
    return 0;
}

void defineHookedClass(Machine& m)
{
    sq_pushroottable(m.v);
    sq_pushstring(m.v, "Hooked", -1);
    sq_newclass(m.v, SQFalse);
    sq_pushstring(m.v, "constructor", -1);
    sq_newclosure(m.v, hookConstructor, 0);
    sq_createslot(m.v, -3);
    sq_pushstring(m.v, "other", -1);
    sq_pushnull(m.v);
    sq_createslot(m.v, -3);
    sq_createslot(m.v, -3);
    sq_pop(m.v, 1);
}

TEST(VmCollectorTest, CyclesAreFreedWithEachReleaseHookRunOnce)
{
    g_released = 0;
    {
        Machine m;
        defineHookedClass(m);
        m.run(
            "local a = Hooked(), b = Hooked(), c = Hooked()\n"
            "a.other = b; b.other = a\n"   // a two-object cycle
            "c.other = { self = c }\n"     // a cycle through a table
            "local t = {}\nt.me <- t\n");  // a table alone
        EXPECT_EQ(g_released, 0);
        sq_collectgarbage(m.v);
        EXPECT_EQ(g_released, 3);
        sq_collectgarbage(m.v);
        EXPECT_EQ(g_released, 3);
        m.run("::keep <- Hooked(); keep.other = keep");
    }
    // Closing the machine frees what was still reachable, hooks once each.
    EXPECT_EQ(g_released, 4);
}

TEST(VmCollectorTest, ObjectsHeldByNativeReferencesSurvive)
{
    Machine m;
    HSQOBJECT held;
    ASSERT_TRUE(m.compile("local t = { name = \"held\" }\nt.me <- t\nreturn t"));
    ASSERT_TRUE(m.callTop(true));
    sq_getstackobj(m.v, -1, &held);
    sq_addref(m.v, &held);
    sq_pop(m.v, 1);
    sq_collectgarbage(m.v);
    sq_pushobject(m.v, held);
    sq_pushstring(m.v, "name", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(m.v, -2)));
    const SQChar* s = "";
    sq_getstring(m.v, -1, &s);
    EXPECT_STREQ(s, "held");
    sq_pop(m.v, 2);
    EXPECT_TRUE(sq_release(m.v, &held));
}

TEST(VmWeakRefTest, WeakReferencesClearWhenTheTargetDies)
{
    Machine m;
    EXPECT_EQ(m.eval("local t = {}\nlocal w = t.weakref(); local before = typeof w.ref();"
                     "t = null; return before + \" \" + w.ref()"),
              "table (null : 0x0000000000000000)");
    // Stored in a container the weak reference reads as its target.
    EXPECT_EQ(m.eval("local t = [1]; local h = { w = t.weakref() }\nreturn typeof h.w + h.w.len()"),
              "array1");
    // Values that are not counted are their own weak reference.
    EXPECT_EQ(m.eval("return (5).weakref() + 1"), "6");
    // The same weak reference object each time.
    EXPECT_EQ(m.eval("local t = {}\nreturn t.weakref() == t.weakref()"), "true");
}

TEST(VmWeakRefTest, WeakReferencesToCollectedCyclesClear)
{
    Machine m;
    EXPECT_EQ(m.eval("local t = {}\nt.me <- t; local w = t.weakref(); t = null;"
                     "collectgarbage(); return w.ref() == null"),
              "true");
}

// ---- calls, errors and limits --------------------------------------------------------

TEST(VmErrorTest, DebugHookReportsCallsReturnsAndLines)
{
    Machine m;
    sq_enabledebuginfo(m.v, SQTrue);
    m.run(
        "::events <- []\n"
        "function f() { return 1 }\n"
        "setdebughook(function(type, src, line, name) { events.append(type.tochar() + (name ? name : \"?\")) "
        "})\n"
        "f()\n"
        "setdebughook(null)\n"
        "foreach (e in events) print(e + \" \")\n");
    // Line of the call, f's call, its line and return, then the line that clears the hook.
    EXPECT_EQ(m.output(), "lmain cf lf rf lmain ");
}

// Runs each script in a fresh machine on a system thread of its own, whose C
// stack holds stackBytes, and answers what each printed.
std::vector<std::string> outputsOnThreadWithStack(size_t stackBytes, const std::vector<std::string>& scripts)
{
    std::vector<std::string> outputs;
    const bool ran = ThreadWithStack::run(stackBytes, [&] {
        for (const std::string& script : scripts) {
            Machine m;
            m.run(script);
            outputs.push_back(m.output());
        }
    });
    if (!ran) return {"thread not started"};
    return outputs;
}

// Legal source of blocks nested 380 deep (::deep), and a recursion that
// nests up to 45 calls in each script thread before it starts the next, so
// that it reaches the end of a large stack with few threads.
// The innermost catch runs the given statements (with its error as e): a
// native that starts at the edge of the stack; the answer it returns is
// printed.
std::string deepRecursionThen(const std::string& atTheEdge)
{
    return "::deep <- \"local x = 0\\n\"\n"
           "for (local i = 0; i < 380; i++) ::deep += \"{\"\n"
           "::deep += \"x++\"\n"
           "for (local i = 0; i < 380; i++) ::deep += \"}\"\n"
           "function down(n) {\n"
           "  try {\n"
           "    return n % 45 == 44 ? ::newthread(down).call(n + 1) : down.call(this, n + 1)\n"
           "  } catch (e) {\n"
           "    if (e != \"stack overflow\") throw e\n"
           "    return (function(e) {" +
           atTheEdge +
           "})(e)\n"
           "  }\n"
           "}\n"
           "print(down(0))\n";
}

// Every script thread counts its native calls afresh, but they all run on
// the C stack of one system thread: a recursion through thread calls and
// wake-ups, also from a sort's comparison function, ends as a stack overflow
// while that stack has room left, however small it is. The third script
// wakes up a chain of threads, each suspended before, and calls nothing else
// on the way down, so that the wake-up is what goes too deep: the innermost
// thread gets the error where it was suspended.
TEST(VmErrorTest, RecursionThroughScriptThreadsIsAStackOverflow)
{
    const std::vector<std::string> scripts = {
        "function viaCall(n) { return ::newthread(viaCall).call(n + 1) }\n"
        "try { viaCall(0) } catch (e) { print(e) }\n",
        "function viaWakeUp(n) {\n"
        "  local t = ::newthread(function(n) { ::suspend(); return viaWakeUp(n + 1) })\n"
        "  t.call(n)\n"
        "  return t.wakeup()\n"
        "}\n"
        "try { viaWakeUp(0) } catch (e) { print(e) }\n",
        "::threads <- []\n"
        "for (local i = 0; i < 1500; i++) {\n"
        "  local t = ::newthread(function(i) {\n"
        "    ::suspend()\n"
        "    return i + 1 < 1500 ? ::threads[i + 1].wakeup() : \"not deep enough\"\n"
        "  })\n"
        "  t.call(i)\n"
        "  ::threads.append(t)\n"
        "}\n"
        "try { print(::threads[0].wakeup()) } catch (e) { print(e) }\n"
        "foreach (t in ::threads) if (t.getstatus() == \"running\") print(\" running\")\n",
        "function cmp(a, b) { ::newthread(function() { [3, 2, 1].sort(cmp) }).call(); return 0 }\n"
        "try { [3, 2, 1].sort(cmp) } catch (e) { print(e) }\n",
    };
    const std::vector<std::string> outputs = outputsOnThreadWithStack(256 * 1024, scripts);
    EXPECT_EQ(outputs, std::vector<std::string>(scripts.size(), "stack overflow"));
    // The main thread's stack is as large as the process's limit; a
    // recursion that starts a thread for each level takes long to reach its
    // end, one that nests calls within each thread does not.
    Machine m;
    m.run(deepRecursionThen("return e"));
    EXPECT_EQ(m.output(), "stack overflow");
}

// A runaway recursion through a lookup metamethod ends in a stack overflow,
// in time that grows with its depth: also where each level calls a new
// script thread (whose lookups nest in the metamethod that called it), and
// where the metamethod looks the key up on its own object (the lookup that
// meets the overflow cannot tell the key missing). On a small thread stack
// and on the main thread's, as large as the process's stack limit.
TEST(VmErrorTest, RunawayRecursionThroughLookupMetamethodsIsAStackOverflow)
{
    const std::vector<std::string> scripts = {
        "class T { function _get(k) { local t = newthread(function(o, k) { return o[k]; });"
        " return t.call(this, k + 1); } }\n"
        "try { T()[0] } catch (e) { print(e) }\n",
        "class U { function _get(k) { return this[k + 1] } }\n"
        "try { U()[0] } catch (e) { print(e) }\n",
        "class S { function _set(k, v) { newthread(function(o, k, v) { o[k] = v }).call(this, k + 1, v) } }\n"
        "try { S()[0] = 1 } catch (e) { print(e) }\n",
    };
    const std::vector<std::string> expected(scripts.size(), "stack overflow");
    EXPECT_EQ(outputsOnThreadWithStack(256 * 1024, scripts), expected);
    for (const std::string& script : scripts) {
        Machine m;
        m.run(script);
        EXPECT_EQ(m.output(), "stack overflow") << script;
    }
}

// rawsetInstance(instance, key, value): the host's raw store into an
// instance, whose error the script catches.
SQInteger rawsetInstanceNative(HSQUIRRELVM v)
{
    sq_push(v, 3);
    sq_push(v, 4);
    return SQ_SUCCEEDED(sq_rawset(v, 2)) ? 0 : SQ_ERROR;
}

// A _get that reads a global name looks it up in `this` first, recursing
// through _get until a stack overflow is passed over, then finds the name in
// the root table. That lookup succeeded: what it passed over ends with it,
// and a later operation on a missing key says the key is missing, whether a
// lookup of its own precedes it or not.
TEST(VmErrorTest, AMissingKeyAfterALookupThatPassedOverAnOverflowIsMissing)
{
    const std::string passedOverAnOverflow =
        "::helper <- 5\n"
        "class C { function _get(k) { return helper } }\n"
        "class P { field = 1 }\n"
        "local t = {}\n"
        "local p = P()\n"
        "print(\"C().foo = \" + C().foo + \"; \")\n";
    const struct {
        const char* name;
        const char* statement;
    } rows[] = {
        {"delete", "delete t.nothere"}, {"sq_rawset on an instance", "rawsetInstance(p, \"nothere\", 1)"},
        {"get", "local x = t.nothere"}, {"set", "t.nothere = 1"},
        {"increment", "t.nothere++"},   {"set on an instance", "p.nothere = 1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Machine m;
        m.defineFunction("rawsetInstance", rawsetInstanceNative, 4);
        m.run(passedOverAnOverflow + "try { " + row.statement + " } catch (e) { print(e) }\n");
        EXPECT_EQ(m.output(), "C().foo = 5; the index 'nothere' does not exist");
    }
}

// A native that starts where a recursion stopped, with less room left than
// a call may have, ends with an error of its own instead of running past the
// end of the stack: the compiler on source it takes anywhere else, a regular
// expression's on a pattern nested deeply, the closure stream's writer and
// reader on nested functions; on small thread stacks and on the main
// thread's.
TEST(VmErrorTest, NativesThatStartAtTheStacksEndHold)
{
    const std::string stream = (TestPaths::makeTempDir("cstack-edge") / "nested.cnut").string();
    // Functions nested in functions, written to a closure stream and read
    // back from it, each by recursion.
    const std::string nested =
        "local src = \"return 1\"\n"
        "for (local i = 0; i < 8; i++) src = \"return function() { \" + src + \" }\"\n"
        "::nested <- compilestring(src)\n"
        "writeclosuretofile(\"" +
        stream +
        "\", ::nested)\n"
        // A pattern of nested groups, compiled here with room to spare and
        // matched at the edge, where each group level needs more stack.
        "local p = \"\"; for (local i = 0; i < 40; i++) p += \"(\"; p += \"a\";"
        "for (local i = 0; i < 40; i++) p += \")\"; ::deepRex <- regexp(p)\n";
    const std::string atTheEdge[] = {
        "try { compilestring(::deep); return \"done\" } catch (e) { return e }",
        "local p = \"\"; for (local i = 0; i < 190; i++) p += \"(\"; p += \"a\";"
        "for (local i = 0; i < 190; i++) p += \")\";"
        "try { regexp(p); return \"done\" } catch (e) { return e }",
        "try { ::deepRex.search(\"xa\"); ::deepRex.match(\"a\"); return \"done\" } catch (e) { return e }",
        "try { writeclosuretofile(\"" + stream + ".2\", ::nested); return \"done\" } catch (e) { return e }",
        "try { loadfile(\"" + stream + "\"); return \"done\" } catch (e) { return e }",
    };
    // What the native at the edge may answer: its own success, or the
    // overflow reported as an error.
    const std::vector<std::string> answers = {"done", "stack overflow"};
    auto holds = [&](const std::string& output) {
        return std::find(answers.begin(), answers.end(), output) != answers.end();
    };
    std::vector<std::string> scripts;
    for (const std::string& edge : atTheEdge) scripts.push_back(nested + deepRecursionThen(edge));
    for (const size_t stackBytes : {size_t{256} * 1024, size_t{512} * 1024}) {
        const std::vector<std::string> outputs = outputsOnThreadWithStack(stackBytes, scripts);
        ASSERT_EQ(outputs.size(), scripts.size());
        for (size_t i = 0; i < scripts.size(); ++i)
            EXPECT_TRUE(holds(outputs[i])) << stackBytes << " " << atTheEdge[i] << ": " << outputs[i];
    }
    Machine edge;
    edge.run(nested + deepRecursionThen(atTheEdge[0]));
    EXPECT_TRUE(holds(edge.output())) << edge.output();
}

// Blocks nested 10,000 deep need more room than a small stack has, in any
// build: the compiler ends with a stack overflow, on the stack's own thread
// and from a script's compilestring.
TEST(VmErrorTest, CompilingPastTheEndOfTheStackIsACompileError)
{
    std::string blocks = "local x = 0\n";
    for (int i = 0; i < 10000; ++i) blocks += "{";
    blocks += "x++";
    for (int i = 0; i < 10000; ++i) blocks += "}";
    bool compiled = true;
    std::string error;
    ASSERT_TRUE(ThreadWithStack::run(128 * 1024, [&] {
        Machine m;
        compiled = m.compile(blocks);
        error = m.lastError();
    }));
    EXPECT_FALSE(compiled);
    EXPECT_EQ(error, "stack overflow");

    const std::vector<std::string> outputs = outputsOnThreadWithStack(
        128 * 1024, {"local src = \"local x = 0\\n\"\n"
                     "for (local i = 0; i < 10000; i++) src += \"{\"\n"
                     "src += \"x++\"\n"
                     "for (local i = 0; i < 10000; i++) src += \"}\"\n"
                     "try { compilestring(src); print(\"compiled\") } catch (e) { print(e) }\n"});
    EXPECT_EQ(outputs, std::vector<std::string>{"stack overflow"});
}

#if defined(__SANITIZE_ADDRESS__)
// Frames are several times larger under AddressSanitizer: the smallest
// stack a host may give is larger there too.
constexpr size_t kSmallestStack = 64 * 1024;
#else
constexpr size_t kSmallestStack = 16 * 1024;
#endif

// Whether this process binds each function it calls in a shared library at
// its first call, as a program linked the usual way does: neither its link
// (-z now) nor LD_BIND_NOW has them all bound at its start.
bool bindsLazily()
{
    for (const ElfW(Dyn)* entry = _DYNAMIC; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_BIND_NOW)) return false;
        if (entry->d_tag == DT_FLAGS_1 && (entry->d_un.d_val & DF_1_NOW)) return false;
    }
    const char* now = std::getenv("LD_BIND_NOW");
    return !now || !*now;
}

// On the smallest thread stack a host may give, whose top also holds the
// thread's descriptor and thread-local storage, a short script compiles and
// runs, and deep nesting ends in a compile error (or, where it fits, its
// value), never a signal. Each row runs in a process of its own, which the
// death test starts afresh: there the compiler's error is the process's
// first exception, whose unwinding takes the most stack, and each function
// it calls is bound at its first call, as in a host linked the usual way
// (this binary is linked so), the processor's registers saved on the stack
// while it is.
TEST(VmErrorTest, TheSmallestStackCompilesAndRunsAndEndsDeepNestingInACompileError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string blocks = "local x = 0\n";
    for (int i = 0; i < 10000; ++i) blocks += "{";
    blocks += "x++";
    for (int i = 0; i < 10000; ++i) blocks += "}";
    auto parentheses = [](size_t depth) {
        return "print(" + std::string(depth, '(') + "1" + std::string(depth, ')') + ")";
    };
    const struct {
        const char* name;
        std::string source;
        const char* said;
    } rows[] = {
        {"a short script", "print(\"hi\\n\");", "^hi\n$"},
        {"10 nested parentheses", parentheses(10), "^(1|compile error: stack overflow)$"},
        {"5,000 nested parentheses", parentheses(5000), "^(1|compile error: stack overflow)$"},
        {"blocks nested 10,000 deep", blocks, "^compile error: stack overflow$"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(
            {
                std::string said = "this process binds every function at its start";
                if (bindsLazily()) {
                    said = "not run";
                    ThreadWithStack::run(kSmallestStack, [&] {
                        Machine m;
                        if (!m.compile(row.source)) {
                            said = "compile error: " + m.lastError();
                            return;
                        }
                        m.callTop();
                        said = m.output();
                    });
                }
                std::fputs(said.c_str(), stderr);
                std::_Exit(0);
            },
            testing::ExitedWithCode(0), row.said);
    }
}

// ---- edge cases handled safely: no crash, overflow or wrong result ----------------

// Lookups follow delegate chains and class bases in a loop: on a C stack of
// 256 KiB, chains of 100000 links answer as short ones do. A delegate chain
// is looked through for the slot first, then the tables' default delegate,
// then the _get (or _set) of each link from the deepest up, each called with
// the object whose delegate holds it.
TEST(VmEdgeCaseTest, LongDelegateChainsAndClassBasesAreWalkedInALoop)
{
    const std::string chain =
        "::top <- {}\n"
        "::bottom <- ::top\n"
        "for (local i = 0; i < 100000; i++) { local n = {}; delegate n : ::bottom; ::bottom = n }\n"
        "::bottom.x <- 5\n";
    const std::string bases =
        "class Root { x = 1; function f() { return \"f\" } }\n"
        "local c = Root\n"
        "for (local i = 0; i < 100000; i++) c = class extends c {}\n"
        "local i = c()\n";
    struct Case {
        const char* name;
        std::string script;
        const char* output;
    };
    const std::vector<Case> cases = {
        {"get",
         chain + "print(::top.x + \" \" + ::top.len() + \" \")\n"
                 "try { ::top.missing } catch (e) { print(e) }\n",
         "5 0 the index 'missing' does not exist"},
        {"set",
         chain + "::top.x = 6\n"
                 "print(::bottom.x + \" \" + ::top.rawin(\"x\") + \" \")\n"
                 "try { ::top.missing = 1 } catch (e) { print(e) }\n",
         "6 false the index 'missing' does not exist"},
        {"in", chain + "print((\"x\" in ::top) + \" \" + (\"missing\" in ::top))\n", "true false"},
        {"get and set through the deepest metamethods",
         chain + "delegate { _get = function(k) { return this == ::bottom ? \"got \" + k : null },\n"
                 "  _set = function(k, v) { ::stored <- k + \"=\" + v } } : ::bottom\n"
                 "::top.y = 3\n"
                 "print(::top.missing + \" \" + ::stored)\n",
         "got missing y=3"},
        {"metamethods from the deepest up",
         "::log <- \"\"\n"
         "local c = { _get = function(k) { ::log += \"c \" + (this == ::b) + \" \"; throw \"no\" } }\n"
         "::b <- { _get = function(k) { ::log += \"b \" + (this == ::a) + \" \"; return \"from b\" } }\n"
         "::a <- {}\n"
         "delegate c : ::b\n"
         "delegate ::b : ::a\n"
         "print(::a.key + \": \" + ::log)\n",
         "from b: c true b true "},
        {"class bases",
         bases + "print(i.x + \" \" + i.f() + \" \" + (i instanceof Root) + \" \")\n"
                 "try { i.missing } catch (e) { print(e) }\n",
         "1 f true the index 'missing' does not exist"},
    };
    std::vector<std::string> scripts;
    for (const Case& c : cases) scripts.push_back(c.script);
    const std::vector<std::string> outputs = outputsOnThreadWithStack(256 * 1024, scripts);
    ASSERT_EQ(outputs.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(outputs[i], cases[i].output) << cases[i].name;
}

size_t memoryMapCount()
{
    std::ifstream maps("/proc/self/maps");
    return (size_t)std::count(std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>(), '\n');
}

// Live script threads are bounded by memory, not by the system's limit on
// memory maps: thousands of threads waiting suspended at once share a few
// maps, and each is woken with its own values intact. Threads that grew
// their stacks to the limit and ended leave the next threads the same
// limit, reported the same way.
TEST(VmThreadTest, LiveThreadsShareMemoryMapsAndEndedStacksAreReused)
{
    Machine m;
    const size_t mapsBefore = memoryMapCount();
    ASSERT_TRUE(
        m.run("::threads <- []\n"
              "for (local i = 0; i < 2000; i++) {\n"
              "  local t = ::newthread(function(i) { local got = ::suspend(i * 2); return got + i })\n"
              "  if (t.call(i) != i * 2) throw \"wrong value from the call of \" + i\n"
              "  threads.append(t)\n"
              "}\n"))
        << m.output();
    EXPECT_LT(memoryMapCount(), mapsBefore + 100);
    ASSERT_TRUE(
        m.run("local sum = 0\n"
              "foreach (i, t in threads) sum += t.wakeup(1) - i\n"
              "print(threads.len() + \" \" + sum + \" \" + threads[1999].getstatus())\n"))
        << m.output();
    EXPECT_EQ(m.output(), "2000 2000 idle");
    Machine deep;
    ASSERT_TRUE(
        deep.run("function f(n) { return 1 + f(n + 1) }\n"
                 "for (local i = 0; i < 2; i++) {\n"
                 "  local t = ::newthread(function() { try { f(0) } catch (e) { return e } })\n"
                 "  print(t.call() + \";\")\n"
                 "}\n"))
        << deep.output();
    EXPECT_EQ(deep.output(), "stack overflow;stack overflow;");
}

TEST(VmEdgeCaseTest, ArithmeticEdgeCases)
{
    struct Case {
        const char* expr;
        const char* result;
    };
    const Case cases[] = {
        {"-2147483647 - 1", "-2147483648"},
        {"(-2147483647 - 1) / -1", "-2147483648"},
        {"(-2147483647 - 1) % -1", "0"},
        {"(-2147483647 - 1) < 1", "true"},
        {"2147483647 > -2", "true"},
        {"2147483647 + 1", "-2147483648"},
        {"-7 / 2", "-3"},
        {"-7 % 2", "-1"},
        {"7 % -2", "1"},
        {"1 << 33", "2"},
        {"-8 >> 1", "-4"},
        {"-8 >>> 28", "15"},
        {"0.1 + 0.2", "0.3"},
        {"1000000.0", "1e+06"},
        {"1.0 / 0 > 1.0e30", "true"},
        {"\"abc\"[-1]", "99"},
        {"\"\\xE3\"[0]", "-29"},
        {"0.0 == -0.0", "false"},
        {"1 == 1.0", "true"},
        {"null < 0", "true"},
        {"\"a\" + 1 + 2.5 + true + null", "a12.5true(null : 0x0000000000000000)"},
        {"\"k\" + (-2147483647 - 1) + \"|\" + 0 + \"|\" + 2147483647 + \"|\" + -7",
         "k-2147483648|0|2147483647|-7"},
        {"7 + \"x\" + -30", "7x-30"},
        {"(-2147483647 - 1).tostring() + (0).tostring() + (-5).tostring()", "-21474836480-5"},
    };
    Machine m;
    for (const auto& c : cases) {
        EXPECT_EQ(m.eval(std::string("return ") + c.expr), c.result) << c.expr;
    }
}

TEST(VmEdgeCaseTest, ErrorsOfOperators)
{
    struct Case {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"1 / 0", "division by zero"},
        {"1 % 0", "modulo by zero"},
        {"\"10\" < 5", "comparsion between '10' and '5'"},
        {"local t = {}\nt - 1", "arith op - on between 'table' and 'integer'"},
        {"1.5 & 1", "bitwise op between 'float' and 'integer'"},
        {"-\"x\"", "attempt to negate a string"},
        {"~1.5", "attempt to perform a bitwise op on a float"},
        {"\"abc\"[3]", "the index '3' does not exist"},
        {"\"abc\"[-4]", "the index '-4' does not exist"},
        {"local x = 1; x.y", "the index 'y' does not exist"},
        {"1 instanceof 2", "cannot apply instanceof between a integer and a integer"},
        {"clone 1", "cloning a integer"},
        {"null()", "attempt to call 'null'"},
        {"local t = {}\nt[null] <- 1", "null cannot be used as index"},
    };
    Machine m;
    for (const auto& c : cases) {
        EXPECT_EQ(m.eval(c.code), std::string("<error: ") + c.error + ">") << c.code;
    }
}

// Errors of missing keys and typeof's names are kept from one use to the
// next: a different key, a key cut at a zero byte, a long key and a key of
// another type each still get their own text, in one machine.
TEST(VmEdgeCaseTest, RepeatedMissingKeysAndTypeNamesKeepTheirText)
{
    const std::string longKey(300, 'k');
    struct Case {
        std::string code;
        std::string result;
    };
    const Case cases[] = {
        {"local t = {}\nt.first", "<error: the index 'first' does not exist>"},
        {"local t = {}\nt.first", "<error: the index 'first' does not exist>"},
        {"local t = {}\nt.second", "<error: the index 'second' does not exist>"},
        {"local t = {}\nt[\"cut\\x00tail\"]", "<error: the index 'cut' does not exist>"},
        {"local t = {}\nt[\"" + longKey + "\"]", "<error: the index '" + longKey + "' does not exist>"},
        {"local t = {}\nt[7]", "<error: the index '7' does not exist>"},
        {"local t = {}\nt.first", "<error: the index 'first' does not exist>"},
        {"local s = \"\"\nforeach (v in [null, 1, 1.5, true, \"s\", {}, [], print, function() {}, "
         "class {}, getroottable().weakref()]) s += typeof v + \",\"\nreturn s + typeof 2 + typeof \"t\"",
         "null,integer,float,bool,string,table,array,function,function,class,table,integerstring"},
    };
    Machine m;
    for (const auto& c : cases) {
        EXPECT_EQ(m.eval(c.code), c.result) << c.code;
    }
}

TEST(VmEdgeCaseTest, OversizedArraysAndSortedInputAreHandled)
{
    Machine m;
    EXPECT_EQ(m.eval("return array(100000000)"), "<error: array too big>");
    EXPECT_EQ(m.eval("local a = [1, 2]\na.resize(100000000)"), "<error: array too big>");
    // Sorted input is the sort's worst case; it must still finish correctly.
    EXPECT_EQ(m.eval("local a = []\nfor (local i = 0; i < 1500; i++) a.push(i)\n"
                     "a.sort(function(x, y) { return y - x })\nreturn a[0] + \",\" + a[1499]"),
              "1499,0");
}

TEST(VmEdgeCaseTest, SortComparisonResultsAndErrors)
{
    struct Case {
        const char* compare;
        const char* result;
    };
    const Case cases[] = {
        {"function(p, q) { return p - q }", "1,2,3,5"},
        {"function(p, q) { return (q - p) * 1.5 }", "5,3,2,1"},
        {"function(p, q) { return \"x\" }", "<error: the compare function must return a number>"},
        {"function(p, q) { return {} }", "<error: the compare function must return a number>"},
        {"function(p, q) { throw \"boom\" }", "<error: boom>"},
        {"function(p, q) { throw 42 }", "<error: compare func failed>"},
        {"function(p) { return 0 }", "<error: wrong number of parameters>"},
        // The function runs with the root table as `this`.
        {"function(p, q) { return this == getroottable() ? p - q : q - p }", "1,2,3,5"},
        // A generator function returns a generator, which is no number.
        {"function(p, q) { yield 1 }", "<error: the compare function must return a number>"},
        // A native function is called as sq_call calls it.
        {"atan2", "1,2,3,5"},
    };
    Machine m;
    for (const auto& c : cases) {
        const std::string code = std::string("local a = [3, 1, 5, 2]\na.sort(") + c.compare +
                                 ")\nreturn a[0] + \",\" + a[1] + \",\" + a[2] + \",\" + a[3]";
        EXPECT_EQ(m.eval(code), c.result) << c.compare;
    }
    // Failed comparisons leave nothing behind: many in a row, then a normal sort.
    EXPECT_EQ(m.eval("local n = 0\nfor (local i = 0; i < 200; i++) {\n"
                     "  try { [2, 1].sort(function(p, q) { return null }) } catch (e) { n++ } }\n"
                     "local a = [2, 1]\na.sort(function(p, q) { return p - q })\nreturn n + \":\" + a[0]"),
              "200:1");
}

TEST(VmEdgeCaseTest, RootAndConstTableSettersReturnThePreviousTable)
{
    Machine m;
    EXPECT_EQ(m.eval("local r = getroottable(); local old = setroottable({ x = 1 }); setroottable(old);"
                     "return old == r"),
              "true");
}

// ---- object lifetime -------------------------------------------------------------

// Instances of Logged(id) log their id when they are freed; after() logs
// "after", so the log shows when each object died relative to the script.
std::string g_lifeLog;

SQInteger logRelease(SQUserPointer id, SQInteger)
{
    g_lifeLog += std::to_string(reinterpret_cast<intptr_t>(id)) + " ";
    return 0;
}

SQInteger loggedConstructor(HSQUIRRELVM v)
{
    SQInteger id = 0;
    sq_getinteger(v, 2, &id);
    sq_setinstanceup(v, 1, reinterpret_cast<SQUserPointer>(static_cast<intptr_t>(id)));
    sq_setreleasehook(v, 1, logRelease);
    return 0;
}

SQInteger afterNative(HSQUIRRELVM)
{
    g_lifeLog += "after ";
    return 0;
}

TEST(VmLifetimeTest, ReferencesAreDroppedWhenTheMachineDropsThem)
{
    struct Case {
        const char* script;
        const char* log;
    };
    // after() takes no argument, so calling it writes no register above
    // the callee and `this`: a copy left higher up stays where it is.
    const Case cases[] = {
        // A register write releases the old value at once.
        {"local a = Logged(1)\na = null\nafter()", "1 after "},
        // A native's returned value leaves no copy in the caller's registers.
        {"local a = Logged(2)\nlocal w = a.weakref()\nw.ref()\na = null\nafter()", "2 after "},
        {"local arr = [Logged(3)]\narr.pop()\nafter()", "3 after "},
        {"local h = {k = Logged(4)}\nh.rawget(\"k\")\ndelete h.k\nafter()", "4 after "},
        // Returning from a script function clears the slots above the
        // caller's frame only; a local of the callee that lay inside the
        // caller's registers lives until that register is written.
        {"function f() { local x = Logged(5); return 1 }\nf()\nafter()\nlocal y = [0, 0, 0]\nafter()",
         "after 5 after "},
        // An error unwinding to a trap clears what lay above it.
        {"try { local x = Logged(6); throw \"e\" } catch (e) { after() }", "6 after "},
        // A generator holds its frame's values, and nothing else does.
        {"function g() { local x = Logged(7); yield 1 }\nlocal gen = g()\nresume gen\nafter()\ngen = "
         "null\nafter()",
         "after 7 after "},
        // Driven by foreach, it keeps them across yields until it returns.
        {"function g() { local x = Logged(9); yield 1; yield 2 }\nforeach (v in g()) after()\nafter()",
         "after after 9 after "},
        // A suspended generator dropped by its last owner releases its
        // registers first to last; one in a cycle goes with the collection.
        {"function g() { local x = Logged(15), y = Logged(16); yield 1; yield 2 }\nlocal gen = g()\nresume "
         "gen\nresume gen\nafter()\ngen = null\nafter()",
         "after 15 16 after "},
        {"function g() { local x = Logged(17); local t = {}; yield t; yield 2 }\nlocal gen = g()\nlocal t = "
         "resume gen\nt.gen <- gen\ngen = null\nt = null\nafter()\ncollectgarbage()\nafter()",
         "after 17 after "},
        // A closure drops its outer values first to last, whether it keeps
        // them inside itself (two) or in a block of their own (three).
        {"local f = null\n{ local a = Logged(10), b = Logged(11)\n"
         "f = function() : (a, b) { return a }\na = null; b = null }\nafter()\nf = null\nafter()",
         "after 10 11 after "},
        {"local f = null\n{ local a = Logged(12), b = Logged(13), c = Logged(14)\n"
         "f = function() : (a, b, c) { return a }\na = null; b = null; c = null }\nafter()\nf = "
         "null\nafter()",
         "after 12 13 14 after "},
        // A table reached only through a weak reference dies with its last owner.
        {"local t = {o = Logged(8)}\nlocal w = t.weakref()\nw.ref()\nt = null\nafter()", "8 after "},
    };
    // A call with many arguments gives each script a frame larger than the
    // registers its other statements use, so a native's top slot lies inside
    // the frame instead of at its end.
    const std::string widen = "function ignore(...) {}\nignore(1, 2, 3, 4, 5, 6, 7, 8)\n";
    for (const Case& c : cases) {
        Machine m;
        sq_pushroottable(m.v);
        sq_pushstring(m.v, "Logged", -1);
        sq_newclass(m.v, SQFalse);
        sq_pushstring(m.v, "constructor", -1);
        sq_newclosure(m.v, loggedConstructor, 0);
        sq_createslot(m.v, -3);
        sq_createslot(m.v, -3);
        sq_pop(m.v, 1);
        m.defineFunction("after", afterNative);
        g_lifeLog.clear();
        ASSERT_TRUE(m.run(widen + c.script)) << c.script << "\n" << m.output();
        EXPECT_EQ(g_lifeLog, c.log) << c.script;
    }
}

// tofloat() and tointeger() of a string read it as strtod (when it has a
// '.') or as strtol (otherwise, saturating at 32 bits) would, then narrow
// the number: the results match those bit for bit.
TEST(VmConversionTest, StringsConvertAsTheCLibraryReadsThem)
{
    const char* const texts[] = {"0",
                                 "-0",
                                 "+7",
                                 "0.0",
                                 "-0.0",
                                 ".5",
                                 "5.",
                                 "-.5",
                                 "+.25",
                                 "0.1",
                                 "0.3",
                                 "007.50",
                                 "1.2.3",
                                 "12abc",
                                 " 12",
                                 "12 ",
                                 "1e3",
                                 "2.5e2",
                                 "0x1F",
                                 "16777217.0",
                                 "33554433.0",
                                 "123456789.123456",
                                 "0.000000000000001",
                                 "999999999999999",
                                 "9999999999999999",
                                 "2147483648",
                                 "-2147483649",
                                 "-999999999999999.5",
                                 "1.00000005960464477539"};
    Machine m;
    for (const char* text : texts) {
        float expectedFloat;
        SQInteger expectedInteger;
        char* end = nullptr;
        if (std::strchr(text, '.')) {
            expectedFloat = static_cast<float>(std::strtod(text, &end));
            expectedInteger = static_cast<SQInteger>(expectedFloat);
        } else {
            long long n = std::strtoll(text, &end, 10);
            n = std::min<long long>(std::max<long long>(n, INT32_MIN), INT32_MAX);
            expectedInteger = static_cast<SQInteger>(n);
            expectedFloat = static_cast<float>(expectedInteger);
        }
        ASSERT_TRUE(
            m.compile("return [\"" + std::string(text) + "\".tofloat(), \"" + text + "\".tointeger()]"));
        ASSERT_TRUE(m.callTop(true)) << text;
        SQFloat f = 0;
        SQInteger i = 0;
        sq_pushinteger(m.v, 0);
        sq_get(m.v, -2);
        sq_getfloat(m.v, -1, &f);
        sq_pushinteger(m.v, 1);
        sq_get(m.v, -3);
        sq_getinteger(m.v, -1, &i);
        sq_pop(m.v, 3);
        EXPECT_EQ(std::memcmp(&f, &expectedFloat, sizeof f), 0)
            << text << ": " << f << " != " << expectedFloat;
        EXPECT_EQ(i, expectedInteger) << text;
    }
    EXPECT_EQ(m.eval("return \"\".tofloat()"), "<error: cannot convert the string>");
    EXPECT_EQ(m.eval("return \"-\".tointeger()"), "<error: cannot convert the string>");
    EXPECT_EQ(m.eval("return \".\".tofloat()"), "<error: cannot convert the string>");
}

TEST(VmObjectTest, ForeachOverAnInstanceNeedsAWorkingNexti)
{
    Machine m;
    EXPECT_EQ(m.eval("class Plain { a = 1 }\nforeach (k, v in Plain()) {}"), "<error: _nexti failed>");
    EXPECT_EQ(
        m.eval("class Raising { function _nexti(k) { throw \"inner\" } }\nforeach (k, v in Raising()) {}"),
        "<error: _nexti failed>");
    EXPECT_EQ(m.eval("class Counting { function _nexti(k) { return k == null ? 0 : k < 2 ? k + 1 : null }\n"
                     "function _get(k) { return k * 10 } }\nlocal s = \"\"\n"
                     "foreach (k, v in Counting()) s += k + \"=\" + v + \" \"\nreturn s"),
              "0=0 1=10 2=20 ");
}

// Member and slot reads, writes and compound assignments give the same
// results whether they hit an instance field, an own table slot, a slot found
// through a delegate or an array element, with integer or float values.
TEST(VmObjectTest, MemberSlotAndElementAssignments)
{
    struct Case {
        const char* code;
        const char* result;
    };
    const Case cases[] = {
        {"class A { x = 5; f = 1.5 }\nlocal a = A(); a.x += 3; a.x -= 10; a.x *= -2; a.f += 1\nreturn a.x + "
         "\",\" + a.f",
         "4,2.5"},
        {"local t = {}\nt.n <- 2147483647\nt.n += 1\nreturn t.n", "-2147483648"},
        {"local d = {}\nd.n <- 1\nlocal u = delegate d : {}\nu.n += 1\nreturn d.n + \",\" + u.rawin(\"n\")",
         "2,false"},
        {"local b = [1, 2]; b[1] += 5; b[0] = b[1] * 2\nreturn b[0] + \",\" + b[1]", "14,7"},
        {"local c = [1]; c[1.0 - 1] = 9\nreturn c[0.0]", "9"},
        {"local c = [1]\nc[1] = 2", "<error: the index '1' does not exist>"},
        {"class A { x = null }\nlocal a = A()\na.x += 1",
         "<error: arith op + on between 'null' and 'integer'>"},
        {"return (7 % 3) + \",\" + (6 & 3) + \",\" + (6 | 3) + \",\" + (6 ^ 3) + \",\" + (7 / 0.5)",
         "1,2,7,5,14"},
    };
    Machine m;
    for (const auto& c : cases) {
        EXPECT_EQ(m.eval(c.code), c.result) << c.code;
    }
}

// ---- scripts judged by what they print ---------------------------------------------

// Each script runs in a fresh machine; everything it prints, and the report
// of an error that escapes it, is compared with the expected output.
struct PrintedCase {
    const char* name;
    const char* script;
    const char* output;
};

const PrintedCase kPrintedCases[] = {
    // Script threads suspended and woken up.
    {"ScriptThreadsCallSuspendAndWakeUp",
     "local t = newthread(function(a) { local b = suspend(a + 1); local c = suspend(b * 2); return c - 1 "
     "})\n"
     "print(t.getstatus() + \" \")\n"
     "print(t.call(10) + \" \" + t.getstatus() + \" \")\n"
     "print(t.wakeup(5) + \" \")\n"
     "print(t.wakeup(7) + \" \" + t.getstatus())\n"
     "try { t.wakeup(1) } catch (e) { print(\" / \" + e) }\n",
     "idle 11 suspended 10 6 idle / cannot wakeup a idle thread"},
    // The collector.
    {"ReachableObjectsSurviveACollection",
     "::root_list <- [1, 2]\n"
     "local cyc = {}\ncyc.me <- cyc\n"
     "function f() : (cyc) { return cyc.me == cyc }\n"
     "collectgarbage()\n"
     "print(root_list.len() + \" \" + f())\n",
     "2 true"},
    // Generators.
    {"ResumeForeachAndStates",
     "function gen(n) { for (local i = 0; i < n; i++) yield i * i; return \"done\" }\n"
     "local g = gen(3)\n"
     "print(g.getstatus() + \":\")\n"
     "print(resume g + \",\" + resume g + \",\" + resume g + \",\" + resume g + \":\" + g.getstatus())\n"
     "try { resume g } catch (e) { print(\":\" + e) }\n"
     "foreach (k, v in gen(4)) print(\" \" + k + \"=\" + v)\n",
     "suspended:0,1,4,done:dead:resuming dead generator 0=0 1=1 2=4 3=9"},
    {"TryAcrossYieldCatchesUnderForeachAndResume",
     "function gen() { try { yield 1; throw \"boom\" } catch (e) { yield \"caught \" + e } }\n"
     "foreach (v in gen()) print(v + \";\")\n"
     "local g = gen(); print(resume g + \";\" + resume g)\n",
     "1;caught boom;1;caught boom"},
    // Values of every kind in a generator's registers survive its suspensions,
    // whether `resume` or foreach wakes it, nested in another or not.
    {"GeneratorKeepsItsRegistersUnderResume",
     "function gen(n) {\n"
     "  local tag = \"t\" + n; local t = {k = n}\n"
     "  for (local i = 0; i < n; i++) yield tag + i + t.k\n"
     "  return \"end\"\n"
     "}\n"
     "local g = gen(2)\n"
     "print(resume g + \",\" + resume g + \",\" + resume g + \":\" + g.getstatus())\n",
     "t202,t212,end:dead"},
    {"NestedGeneratorsUnderForeachAndResume",
     "function inner(n) { for (local i = 0; i < n; i++) yield i }\n"
     "function outer(n) {\n"
     "  foreach (v in inner(n)) {\n"
     "    local g = inner(v + 1); local s = 0\n"
     "    foreach (w in g) s += w\n"
     "    yield v * 100 + s\n"
     "  }\n"
     "}\n"
     "foreach (k, v in outer(4)) print(k + \"=\" + v + \" \")\n"
     "local o = outer(3); print(resume o + \" \" + resume o)\n",
     "0=0 1=101 2=203 3=306 0 101"},
    {"AFailingGeneratorDies",
     "function gen() { yield 1; local x = {}; x.nothing.more; yield 2 }\n"
     "local g = gen()\n"
     "try { foreach (v in g) print(v + \" \") } catch (e) { print(e + \" \" + g.getstatus()) }\n"
     "local h = gen(); print(\" \" + resume h)\n"
     "try { resume h } catch (e) { print(\" \" + e + \" \" + h.getstatus()) }\n"
     "try { resume h } catch (e) { print(\" / \" + e) }\n",
     "1 the index 'nothing' does not exist dead 1 the index 'nothing' does not exist dead / resuming dead "
     "generator"},
    // Resumed hundreds of frames above where it last ran.
    {"GeneratorResumedDeeperInTheStack",
     "function gen() { local a = \"x\"; for (local i = 0; i < 3; i++) { local s = a + i; yield s } }\n"
     "::g <- gen()\n"
     "function deep(n) { if (n == 0) return resume ::g; return deep(n - 1) }\n"
     "print(resume ::g + \" \" + deep(500) + \" \" + resume ::g)\n"
     "::h <- gen()\n"
     "function deepfor(n) {\n"
     "  if (n == 0) { local r = \"\"; foreach (v in ::h) r += v; return r }\n"
     "  return deepfor(n - 1)\n"
     "}\n"
     "print(\" \" + (resume ::h) + \" \" + deepfor(300))\n",
     "x0 x1 x2 x0 x1x2"},
    {"SuspendedGeneratorsInCyclesAreCollected",
     "function gen() { local me = {}; yield 1; yield 2 }\n"
     "local g = gen()\nresume g\n"
     "local holder = { gen = g }\nholder.self <- holder\ng = null\nholder = null\n"
     "print(collectgarbage() + \" \")\n"
     "function cyc() { local t = {}; yield t; yield 2 }\n"
     "local c = cyc()\nlocal tt = resume c\ntt.g <- c\nc = null\ntt = null\n"
     "print(collectgarbage())\n",
     "3 2"},
    {"ThreadWakeUpPassesValuesAndErrors",
     "local s = 0\n"
     "local th = newthread(function(n) {\n"
     "  local t = 0; for (local i = 0; i < n; i++) t += suspend(i)\n"
     "  return t\n"
     "})\n"
     "local r = th.call(4)\n"
     "while (th.getstatus() == \"suspended\") { s += r; r = th.wakeup(r * 10) }\n"
     "print(s + \" \" + r + \" \" + th.getstatus())\n"
     "local t2 = newthread(function() { local x = suspend(1); print(\"[\" + (x == null) + \"]\"); throw "
     "\"bad\" })\n"
     "print(\" \" + t2.call())\n"
     "try { t2.wakeup() } catch (e) { print(\" \" + e + \" \" + t2.getstatus()) }\n",
     "6 60 idle 1[true] bad idle"},
    {"GeneratorKeepsItsVarargs",
     "function gen(...) { for (local i = 0; i < vargc; i++) yield vargv[i] }\n"
     "foreach (v in gen(\"a\", \"b\", \"c\")) print(v)\n",
     "abc"},
    // Calls, errors and limits.
    {"RunawayRecursionIsAScriptError",
     "function f(n) { return 1 + f(n + 1) }\n"
     "try { f(0) } catch (e) { print(e) }\n",
     "stack overflow"},
    {"NestedNativeCallsAreLimited",
     "local d = {}\nd._get <- function(k) { return this[k + \"x\"] }\n"
     "local t = delegate d : {}\n"
     "try { t.a } catch (e) { print(e) }\n"
     "function viaCall(n) { return viaCall.pcall(this, n + 1) }\n"
     "try { viaCall(0) } catch (e) { print(\" / \" + e) }\n",
     "stack overflow / Native stack overflow"},
    // A global name that a lookup metamethod reads from its own object goes
    // to the metamethod again, down to the limit; the lookup that meets the
    // overflow passes over it and finds the name in the root table. A second
    // overflow in a metamethod that passed over one fails its lookup, so the
    // recursion unwinds once: going on to the root table after that one too
    // would run it down again from every level, doubling the work per level.
    // A metamethod failing with any other error counts as "not found".
    {"RecursiveLookupMetamethodsOverflowOnce",
     "::defaults <- { size = 3 }\n"
     "class K { function _get(k) { if (k in defaults) return defaults[k]; throw null } }\n"
     "print(K().size + \" / \")\n"
     "class C { function _get(k) { local c = C(); return c[k] } }\n"
     "try { local v = C().a } catch (e) { print(e) }\n"
     "::G <- null\n"
     "class S { function _set(k, v) { G = S(); G[k] = v } }\n"
     "try { S().a = 1 } catch (e) { print(\" / \" + e) }\n"
     "::Base <- 1\n"
     "::D <- {}\n"
     "D._get <- function(k) { local t = delegate ::D : {}; return Base + t[k] }\n"
     "try { local t = delegate D : {}; t.a } catch (e) { print(\" / \" + e) }\n"
     "class N { function _get(k) { throw \"other\" } }\n"
     "try { N().b } catch (e) { print(\" / \" + e) }\n",
     "3 / Native stack overflow / Native stack overflow / Native stack overflow / the index 'b' does not "
     "exist"},
    {"ErrorHandlerSeesTheFailingFrames",
     "seterrorhandler(function(e) { local i = getstackinfos(2); print(e + \" in \" + i.func + \" x=\" + "
     "i.locals.x) })\n"
     "function failing(x) { local y = x.nothing }\n"
     "failing(7)\n",
     "the index 'nothing' does not exist in failing x=7Error [the index 'nothing' does not exist]\n"},
    {"ErrorHandlerRunsAfterRunawayRecursion",
     "seterrorhandler(function(e) { print(e + \" in \" + getstackinfos(2).func + \";\") })\n"
     "function f(n) { return 1 + f(n + 1) }\n"
     "f(0)\n",
     "stack overflow in f;Error [stack overflow]\n"},
    {"NativeParameterChecks",
     "try { [].insert(\"a\", 1) } catch (e) { print(e + \";\") }\n"
     "try { [].append() } catch (e) { print(e + \";\") }\n"
     "local one = 1\ntry { one() } catch (e) { print(e) }\n",
     "parameter 1 has an invalid type 'string' ; expected: 'integer|float';wrong number of parameters;"
     "attempt to call 'integer'"},
    // A bound environment replaces `this` (null once it is gone, as it is
    // held weakly), so it is checked as `this` is.
    {"NativeBoundEnvironmentIsCheckedAsThis",
     "local th = newthread(function() {}), one = {a = 1}, table = {b = 1, c = 2}, C = class {}\n"
     "try { th.getstatus.bindenv(table).call(th) } catch (e) { print(e + \";\") }\n"
     "try { th.wakeup.bindenv(C).call(th) } catch (e) { print(e + \";\") }\n"
     "try { one.len.bindenv({}).call(one) } catch (e) { print(e + \";\") }\n"
     "print(one.len.bindenv(table).call(one))\n",
     "parameter 0 has an invalid type 'table' ; expected: 'thread';"
     "parameter 0 has an invalid type 'class' ; expected: 'thread';"
     "parameter 0 has an invalid type 'null' ; expected: 'table';2"},
    // Tables, classes and metamethods.
    // Keys 1 and 5 share a main position in a 4-node table; inserting 3 moves
    // 5 out of 3's main position, which fills the table and rehashes it.
    {"TableIterationFollowsTheNodeLayout",
     "local t = {}\n"
     "foreach (k in [1, 5, 2, 3]) { t[k] <- 0; foreach (key, v in t) print(key + \" \"); print(\"|\") }\n"
     "delete t[2]; foreach (key, v in t) print(key + \" \")\n",
     "1 |1 5 |1 2 5 |1 2 3 5 |1 3 5 "},
    {"ClassesLockAndMetamethods",
     "class V { x = 0; constructor(a) { x = a } function _add(o) { return V(x + o.x) }\n"
     "  function _tostring() { return \"V\" + x } function _cmp(o) { return x - o.x } static K = 5 }\n"
     "local a = V(1), b = V(2)\n"
     "print(a + b + \" \" + (a < b) + \" \" + V.K + \" \" + (\"_add\" in a) + \" \")\n"
     "try { V.y <- 1 } catch (e) { print(e) }\n",
     "V3 true 5 false trying to modify a class that has already been instantiated"},
    {"ToStringOperatorConvertsLikeTostring",
     "class T { function _tostring() { return \"tee\" } }\n"
     "print(@12 + \"|\" + @1.5 + \"|\" + @true + \"|\" + @T() + \"|\" + @null)\n",
     "12|1.5|true|tee|(null : 0x0000000000000000)"},
    // Strings.
    // A concatenation is the same interned string as the whole made any other
    // way: equal by identity and found as a table key, whatever its length (the
    // hash samples characters at length-dependent steps) and wherever it is split.
    {"ConcatenationsAreTheSameStringAsTheWhole",
     "local base = \"\"\n"
     "foreach (word in [\"Lorem\", \"ipsum \xc3\xa9\xc3\xa8\", \"dolor\", \"sit\", \"\xc3\xbc"
     "ber\"]) base = base + word + \"_\"\n"
     "while (base.len() < 300) base = base + base\n"
     "local bad = 0, keys = {}\n"
     "for (local n = 0; n <= 300; n += (n < 70 ? 1 : 7)) {\n"
     "  local whole = base.slice(0, n)\n"
     "  keys[whole] <- n\n"
     "  for (local k = 0; k <= n; k++) {\n"
     "    local joined = whole.slice(0, k) + whole.slice(k)\n"
     "    if (joined != whole || !(joined in keys) || keys[joined] != n) bad++\n"
     "  }\n"
     "}\n"
     "print(bad)\n",
     "0"},
};

// A failing case names its script.
void PrintTo(const PrintedCase& c, std::ostream* out)
{
    *out << c.name;
}

class VmPrintedTest : public testing::TestWithParam<PrintedCase> {};

TEST_P(VmPrintedTest, ScriptPrintsItsExpectedOutput)
{
    Machine m;
    m.run(GetParam().script);
    EXPECT_EQ(m.output(), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Scripts, VmPrintedTest, testing::ValuesIn(kPrintedCases),
                         [](const testing::TestParamInfo<PrintedCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
