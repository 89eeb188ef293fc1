// The interpreter's fast paths give what the general code gives: integers
// turned into text match "%d", and foreach steps over arrays and tables visit
// the same keys and values in the same order, whatever the loop's registers
// held before.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "ScriptTestSupport.h"
#include "sqobjectparts.h"

namespace {

using script_test::Machine;
using script_test::printed;

// Runs small Squirrel scripts on a fresh Machine and compares what they return or print with fixed
// text. Tables of cases feed parameterised tests: some compare the value given by eval, others the
// text gathered in printed(). The thread and generator cases use tag values, whose release hook
// writes to that same text, so the order in which objects are freed becomes part of the expected
// result. Those tests read printed() after the Machine is destroyed, which lets releases made
// while it closes count too.
std::string printedInteger(long long n)
{
    // The longest 64-bit value, -9223372036854775808, takes 20 characters and a terminator, so 32
    // bytes are enough.
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%lld", n);
    return buf;
}

TEST(FastPathTest, IntegersBecomeTheTextOfPrintf)
{
    // Chosen around the places where the number of digits changes, such as 99 and 100 or 9999 and
    // 10000, with both signs and the two ends of int.
    const long long values[] = {0,           1,         -1,        9,         10,          -10,
                                99,          100,       -100,      999,       1000,        9999,
                                10000,       99999,     100000,    999999,    1000000,     9999999,
                                10000000,    99999999,  100000000, 999999999, 1000000000,  -999999999,
                                -1000000000, 123456789, -98765,    INT_MAX,   INT_MIN + 1, INT_MIN};
    Machine m;
    for (long long n : values) {
        // The smallest int cannot be written as a plain literal, because the minus applies to
        // 2147483648, which is already past INT_MAX. The parentheses matter as well: without them
        // the script would join "" and -2147483647 and then try to subtract 1 from a string.
        const std::string literal = n == INT_MIN ? "(-2147483647 - 1)" : printedInteger(n);
        const std::string expected = printedInteger(n);
        // Concatenation on either side and tostring() each take the integer path.
        EXPECT_EQ(m.eval("return \"\" + " + literal), expected) << n;
        // The parentheses make the minus sign part of the number; otherwise it would be applied to
        // the text that tostring() returns.
        EXPECT_EQ(m.eval("return (" + literal + ").tostring()"), expected) << n;
        EXPECT_EQ(m.eval("return " + literal + " + \"|\""), expected + "|") << n;
    }
}

TEST(FastPathTest, EveryIntegerUpToAHundredThousandReadsBack)
{
    Machine m;
    // The script counts mismatches itself, so 200001 integers need a single eval. format takes the
    // width 1, which never pads an integer, so "%1d" gives the same text as "%d": -7 stays "-7".
    EXPECT_EQ(m.eval("local bad = 0\n"
                     "for (local i = -100000; i <= 100000; i++) {\n"
                     "  local s = \"\" + i\n"
                     "  if (s != format(\"%1d\", i) || (i).tostring() != s) bad++\n"
                     "}\n"
                     "return bad"),
              "0");
}

// The script returns its answer as text, which must equal result; name serves only to identify a
// failing case.
struct ForeachCase {
    const char* name;
    const char* script;
    const char* result;
};

// Scripts that change or reuse what they step over have results worth tracing. In the shrinking
// array, pop() runs when v is 2 and removes the 5, so the loop ends after 4 and gives "1234". In
// the table case the keys 0, 3, 6 and so on to 18 are deleted, which leaves 13 entries; their
// order is that of the table's nodes, so the expected text depends on how keys are placed.
const ForeachCase kForeachCases[] = {
    {"an array, keys and values",
     "local s = \"\"\nforeach (i, v in [5, 6, 7]) s += i + \":\" + v + \" \"\nreturn s", "0:5 1:6 2:7 "},
    {"an empty array and an empty table",
     "local n = 0\nforeach (v in []) n++\nforeach (k, v in {}) n++\nreturn n", "0"},
    {"a table in node order, past removed keys",
     "local t = {}\nfor (local i = 0; i < 20; i++) t[i] <- i * i\n"
     "for (local i = 0; i < 20; i += 3) delete t[i]\n"
     "local s = \"\"\nforeach (k, v in t) s += k + \"=\" + v + \",\"\nreturn s",
     "1=1,2=4,4=16,5=25,7=49,8=64,10=100,11=121,13=169,14=196,16=256,17=289,19=361,"},
    {"a weak reference in an array reads as its object",
     "local t = {x = 1}\nlocal a = [t.weakref()]\nlocal s = \"\"\nforeach (v in a) s += typeof v + "
     "v.x\nreturn s",
     "table1"},
    {"a weak reference in a table reads as its object",
     "local t = {x = 2}\nlocal u = {w = t.weakref()}\nlocal s = \"\"\nforeach (k, v in u) s += k + typeof v "
     "+ v.x\n"
     "return s",
     "wtable2"},
    {"an array shrinking while it is stepped",
     "local a = [1, 2, 3, 4, 5]\nlocal s = \"\"\nforeach (v in a) { s += v; if (v == 2) a.pop() }\nreturn s",
     "1234"},
    {"nested loops over the same array",
     "local a = [1, 2]\nlocal s = \"\"\nforeach (x in a) foreach (y in a) s += x + \"\" + y + \" \"\nreturn "
     "s",
     "11 12 21 22 "},
    {"a loop left by break and run again",
     "local a = [1, 2, 3]\nlocal s = \"\"\nfor (local r = 0; r < 2; r++) foreach (v in a) { if (v == 3) "
     "break; s += v }\n"
     "return s",
     "1212"},
    {"instances as values",
     "class C { function _tostring() { return \"c\" } }\n"
     "local a = [C(), C()]\nlocal s = \"\"\nforeach (v in a) s += v\nreturn s",
     "cc"},
};

class ForeachFastPathTest : public ::testing::TestWithParam<ForeachCase> {};

TEST_P(ForeachFastPathTest, StepsAsTheGeneralLoopDoes)
{
    Machine m;
    // The name is added to the message because the generated test names carry just an index.
    EXPECT_EQ(m.eval(GetParam().script), GetParam().result) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeachFastPathTest, ::testing::ValuesIn(kForeachCases));

TEST(FastPathTest, ShortStringsMadeAgainAfterTheirReleaseKeepTheirText)
{
    // Strings of every short length are made, released and made again with
    // other text, so that the later ones take the blocks of the earlier.
    Machine m;
    // In each of four rounds the script builds 81 strings, of length 0 to 80, adding one digit at
    // a time, so shorter strings are released along the way. Digit i is (i + round) % 10: in round
    // 3 the string of length 8 is "34567890". The shift makes a leftover from an earlier round
    // visible as a wrong digit. All strings of a round are kept in made and checked only after the
    // last is built, so a block handed out twice would show too.
    EXPECT_EQ(m.eval("local bad = 0\n"
                     "for (local round = 0; round < 4; round++) {\n"
                     "  local made = []\n"
                     "  for (local n = 0; n <= 80; n++) {\n"
                     "    local s = \"\"\n"
                     "    for (local i = 0; i < n; i++) s += (i + round) % 10\n"
                     "    made.append(s)\n"
                     "  }\n"
                     "  foreach (n, s in made) {\n"
                     "    if (s.len() != n) bad++\n"
                     "    for (local i = 0; i < n; i++) if (s[i] != '0' + (i + round) % 10) bad++\n"
                     "  }\n"
                     "}\n"
                     "return bad"),
              "0");
}

// Shared by several suites, and result means something different in each: the returned text for
// the eval tests, the printed text for threads and generators, and a place such as "line [4]" for
// the error tests.
struct ScriptCase {
    const char* name;
    const char* script;
    const char* result;
};

// A null value still counts as a present key, while the integer 1 and the float 1.0 are different
// keys. In the last case k0 to k49 are in the table and k50 to k99 are not, so a freshly joined
// name must match the stored key of the same text, giving 50.
const ScriptCase kExistsCases[] = {
    {"a key of a table", "local t = {a = 1}\nreturn (\"a\" in t) + \" \" + (\"b\" in t)", "true false"},
    {"a key whose value is null", "local t = {a = null}\nreturn \"a\" in t", "true"},
    {"a null key", "local t = {a = 1}\nreturn null in t", "false"},
    {"integer and float keys differ", "local t = {}\nt[1] <- 0\nreturn (1 in t) + \" \" + (1.0 in t)",
     "true false"},
    {"a key of the table's delegate",
     "local t = delegate {a = 1} : {b = 2}\nreturn (\"a\" in t) + \" \" + (\"b\" in t)", "true true"},
    {"a key built by joining a name and a number",
     "local t = {}\nfor (local i = 0; i < 50; i++) t[\"k\" + i] <- i\n"
     "local n = 0\nfor (local i = 0; i < 100; i++) if ((\"k\" + i) in t) n++\nreturn n",
     "50"},
};

class ExistsFastPathTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ExistsFastPathTest, AnswersAsTheGeneralTestDoes)
{
    Machine m;
    EXPECT_EQ(m.eval(GetParam().script), GetParam().result) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExistsFastPathTest, ::testing::ValuesIn(kExistsCases));

// suspend(), thread.wakeup() and thread.getstatus() run inside the call
// instruction: values pass, errors are raised and objects are freed as when
// the natives ran through the general native call. tag(name) makes a value
// that prints ~name when it is freed, so the output shows the order.
SQInteger printNameOnRelease(SQUserPointer p, SQInteger)
{
    // Writes straight into the text that the script's print also reaches, so a release shows up
    // between the prints it happened between.
    printed() += "~";
    printed() += static_cast<const char*>(p);
    return 1;
}

// The script's argument is at index 2, since index 1 holds the call's this.
SQInteger tagNative(HSQUIRRELVM v)
{
    const SQChar* name = "";
    sq_getstring(v, 2, &name);
    // One more byte for the terminator, because the release hook reads the block as a C string.
    const size_t size = std::strlen(name) + 1;
    // The name is copied into the user data itself, so it is still readable at release even if the
    // script's string has gone by then.
    std::memcpy(sq_newuserdata(v, size), name, size);
    // The new user data is on top of the stack, at -1; it stays there and becomes the return
    // value.
    sq_setreleasehook(v, -1, printNameOnRelease);
    return 1;
}

// In the first case ~ret stands between [idle] and [end], which shows that the returned value
// lives until r is set to null. In the case of a thread waking another, ::b first suspends with 1;
// a wakes it with 1 * 10 and gets 11, then with 110 and gets 111, then with 1110 and gets 1111. In
// the last case a script function replaces ::suspend, so the call must find the new value: it
// returns "not 4" and the thread ends idle.
const ScriptCase kThreadCases[] = {
    {"values through suspensions and wake-ups, in the order they are freed",
     "local th = newthread(function(a) {\n"
     "  local w = suspend(tag(\"s1\"))\n"
     "  w = null\n"
     "  suspend()\n"
     "  suspend(tag(\"s2\"), tag(\"s3\"))\n"
     "  local u = suspend(tag(\"s4\"))\n"
     "  return tag(\"ret\")\n"
     "})\n"
     "print(\"[\" + th.getstatus() + \"]\")\n"
     "local r = th.call(tag(\"arg\"))\n"
     "print(\"[\" + th.getstatus() + \"]\")\n"
     "r = th.wakeup(tag(\"w1\"))\n"
     "print(\"[1]\")\n"
     "r = th.wakeup()\n"
     "print(\"[2]\")\n"
     "r = th.wakeup(tag(\"w2\"))\n"
     "print(\"[3]\")\n"
     "r = th.wakeup(tag(\"w3\"))\n"
     "print(\"[\" + th.getstatus() + \"]\")\n"
     "r = null\n"
     "print(\"[end]\")\n",
     "[idle][suspended]~s1~w1[1][2]~s2~s3~w2[3]~arg~s4~w3[idle]~ret[end]"},
    {"errors of the thread and of waking it",
     "local th = newthread(function() { suspend(1); throw \"bad\" })\n"
     "th.call()\n"
     "try { th.wakeup() } catch (e) { print(e + \" \" + th.getstatus()) }\n"
     "try { th.wakeup() } catch (e) { print(\" / \" + e) }\n"
     "::me <- newthread(function() {\n"
     "  try { ::me.wakeup() } catch (e) { print(\" / \" + e) }\n"
     "  suspend(2)\n"
     "  try { ::me.getstatus().wakeup() } catch (e) { print(\" / \" + e) }\n"
     "})\n"
     "::me.call()\n"
     "::me.wakeup()\n"
     "print(\" \" + ::me.getstatus())\n",
     "bad idle / cannot wakeup a idle thread / cannot wakeup a running thread / the index 'wakeup' does "
     "not exist idle"},
    {"suspensions refused inside natives and metamethods",
     "::d <- { _get = function(k) { return suspend(k) } }\n"
     "local th = newthread(function() { local t = delegate ::d : {}; return t.x })\n"
     "try { th.call() } catch (e) { print(e + \" \" + th.getstatus()) }\n"
     "local th2 = newthread(function() { [2, 1].sort(function(x, y) { return suspend(x) }) })\n"
     "try { th2.call() } catch (e) { print(\" / \" + e) }\n",
     "the index 'x' does not exist idle / cannot suspend through native calls/metamethods"},
    {"a thread waking another, suspended in turn",
     "::b <- newthread(function() { local v = 0; while (true) v = suspend(v + 1) })\n"
     "local a = newthread(function() {\n"
     "  local r = ::b.call()\n"
     "  while (true) { r = ::b.wakeup(r * 10); suspend(r) }\n"
     "})\n"
     "print(a.call() + \" \" + a.wakeup() + \" \" + a.wakeup() + \" \" + ::b.getstatus() + \" \" + "
     "a.getstatus())\n",
     "11 111 1111 suspended suspended"},
    {"the replaced and the bound natives",
     "local th = newthread(function() { local s = suspend.bindenv({}); s(1); s(); return 3 })\n"
     "print(th.call() + \" \" + th.wakeup() + \" \" + th.wakeup.call(th))\n"
     "try { th.wakeup.call(th) } catch (e) { print(\" / \" + e) }\n"
     "::suspend <- function(v) { return \"not \" + v }\n"
     "local t2 = newthread(function() { return suspend(4) })\n"
     "print(\" \" + t2.call() + \" \" + t2.getstatus())\n",
     "1 (null : 0x0000000000000000) 3 / cannot wakeup a idle thread not 4 idle"},
};

class ThreadFastPathTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ThreadFastPathTest, RunsAsTheGeneralNativeCallDoes)
{
    {
        // The inner block destroys the machine before the comparison, so values freed only at
        // closing are in the text as well.
        Machine m;
        // The count 2 includes this; in the mask, the dot accepts any this and s asks for a
        // string, which tagNative relies on.
        m.defineFunction("tag", tagNative, 2, ".s");
        // The outcome of run is not checked here: a script that fails early shows up as missing
        // output below.
        m.run(GetParam().script);
    }
    EXPECT_EQ(printed(), GetParam().result) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadFastPathTest, ::testing::ValuesIn(kThreadCases));

// A check set from the host must hold even where wakeup runs without the general native call. The
// thread is left suspended in an endless loop, so it can still be woken after the two refused
// calls.
TEST(ThreadFastPathTest, ParameterChecksSetByTheHostApply)
{
    Machine m;
    ASSERT_TRUE(m.run("::th <- newthread(function() { while (true) suspend(1) })\n::th.call()\n"));
    // Every thread's wakeup made to take one integer.
    sq_pushroottable(m.v);
    // sq_get replaces the key with the value found, so after both lookups the stack holds the root
    // table, the thread and the wakeup closure.
    sq_pushstring(m.v, "th", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(m.v, -2)));
    sq_pushstring(m.v, "wakeup", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(m.v, -2)));
    // Exactly two parameters, this included: v wants a thread as this and i an integer.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_setparamscheck(m.v, 2, "vi")));
    // Removes the root table, the thread and the closure, so the script below starts from a
    // balanced stack.
    sq_pop(m.v, 3);
    // The first call fails on the count, the second on the type. Only the third reaches the
    // thread, which goes round its loop and suspends with 1 again.
    m.run(
        "try { ::th.wakeup() } catch (e) { print(e + \";\") }\n"
        "try { ::th.wakeup(\"x\") } catch (e) { print(e + \";\") }\n"
        "print(::th.wakeup(2) + \" \" + ::th.getstatus())\n");
    EXPECT_EQ(m.output(),
              "wrong number of parameters;parameter 1 has an invalid type 'string' ; expected: 'integer';1 "
              "suspended");
}

// A suspension records the traps of the thread's frames that it leaves set
// (a saved thread keeps the count), whether suspend() runs inside the call
// instruction or, bound to an environment, through the general native call.
struct TrapCase {
    const char* name;
    const char* body;  // SUSPEND stands for the suspending function
    // How many traps must be recorded as still set at the moment of suspension, over all of the
    // thread's frames.
    SQInteger traps;
};

// In the case of two frames, f has one try and the thread's function has two around the call,
// which makes 3. In the last case the first try has ended before the suspension, so its trap is
// gone and only 1 counts.
const TrapCase kTrapCases[] = {
    {"no trap", "SUSPEND(1)", 0},
    {"two traps of the thread's function", "try { try { SUSPEND(1) } catch (e) {} } catch (e) {}", 2},
    {"traps of two frames",
     "local f = function(s) { try { s(1) } catch (e) {} }\ntry { try { f(SUSPEND) } catch (e) {} } catch (e) "
     "{}",
     3},
    {"a trap left before the suspension", "try { local x = 1 } catch (e) {}\ntry { SUSPEND(1) } catch (e) {}",
     1},
};

TEST(ThreadFastPathTest, SuspensionsCountTheTrapsLeftSet)
{
    for (const TrapCase& c : kTrapCases) {
        // Both spellings must give the same count: the plain name can run inside the call
        // instruction, the bound closure goes through the general call.
        for (const std::string suspend : {"suspend", "suspend.bindenv({})"}) {
            std::string body = c.body;
            // Replaces each occurrence, searching from the start every time. It ends because the
            // replacement is in lower case and so does not contain the marker.
            for (size_t at = body.find("SUSPEND"); at != std::string::npos; at = body.find("SUSPEND"))
                body.replace(at, 7, suspend);
            Machine m;
            ASSERT_TRUE(m.run("::th <- newthread(function() {\n" + body + "\n})\n::th.call()\n"))
                << c.name << "\n"
                << m.output();
            sq_pushroottable(m.v);
            sq_pushstring(m.v, "th", -1);
            ASSERT_TRUE(SQ_SUCCEEDED(sq_get(m.v, -2)));
            // A bare handle that adds no reference of its own. The thread stays alive through the
            // root table's slot th.
            HSQOBJECT thread;
            sq_getstackobj(m.v, -1, &thread);
            // Read while the thread is still on the stack; the parts are then checked after the
            // stack has been cleared.
            const SQThreadParts parts = sq_threadparts(thread);
            sq_pop(m.v, 2);
            EXPECT_TRUE(parts.suspended) << c.name << " " << suspend;
            EXPECT_EQ(parts.suspendedTraps, c.traps) << c.name << " " << suspend;
        }
    }
}

// A generator resumed by foreach or `resume` and yielding takes the interpreter's
// own resume and yield unless a debug hook is set, which sends both through
// the generator's general ones: each script prints the same, in particular the
// order in which the values of its frames are freed, either way. Frames of
// every size up to past the ones moved without a loop are made with
// compilestring.
const ScriptCase kGeneratorCases[] = {
    {"frames of every size, driven by foreach to their end",
     "for (local n = 0; n <= 11; n++) {\n"
     "  local src = \"return function(k) { \"\n"
     "  for (local j = 0; j < n; j++) src += \"local x\" + j + \" = tag(\\\"\" + n + \".\" + j + \"\\\"); "
     "\"\n"
     "  src += \"for (local i = 0; i < k; i++) yield i * 100 + \" + n + \" }\"\n"
     "  local s = \"\"\n"
     "  foreach (key, v in compilestring(src)()(3)) s += key + \"=\" + v + \",\"\n"
     "  print(\"[\" + s + \"]\")\n"
     "}\n",
     "[0=0,1=100,2=200,]~1.0[0=1,1=101,2=201,]~2.0~2.1[0=2,1=102,2=202,]~3.0~3.1~3.2[0=3,1=103,2=203,]"
     "~4.0~4.1~4.2~4.3[0=4,1=104,2=204,]~5.0~5.1~5.2~5.3~5.4[0=5,1=105,2=205,]~6.0~6.1~6.2~6.3~6.4~6.5"
     "[0=6,1=106,2=206,]~7.0~7.1~7.2~7.3~7.4~7.5~7.6[0=7,1=107,2=207,]~8.0~8.1~8.2~8.3~8.4~8.5~8.6~8.7"
     "[0=8,1=108,2=208,]~9.0~9.1~9.2~9.3~9.4~9.5~9.6~9.7~9.8[0=9,1=109,2=209,]"
     "~10.0~10.1~10.2~10.3~10.4~10.5~10.6~10.7~10.8~10.9[0=10,1=110,2=210,]"
     "~11.0~11.1~11.2~11.3~11.4~11.5~11.6~11.7~11.8~11.9~11.10[0=11,1=111,2=211,]"},
    {"frames dropped while suspended release their registers first to last",
     "function small() { local a = tag(\"a\"); yield 1; yield 2 }\n"
     "function large() {\n"
     "  local a = tag(\"A\"), b = tag(\"B\"), c = tag(\"C\"), d = tag(\"D\"), e = tag(\"E\")\n"
     "  local f = tag(\"F\"), g = tag(\"G\"), h = tag(\"H\"), i = tag(\"I\"), j = tag(\"J\")\n"
     "  yield 1; yield 2\n"
     "}\n"
     "local g = small()\nprint(resume g)\nprint(resume g)\ng = null\nprint(\"|\")\n"
     "g = large()\nprint(resume g)\nforeach (v in g) { print(v); break }\ng = null\nprint(\"|\")\n",
     "12~a|12~A~B~C~D~E~F~G~H~I~J|"},
    {"yielded values and yields without one",
     "function gen() { yield tag(\"y1\"); yield; local t = tag(\"y2\"); yield t; t = null; yield \"s\" }\n"
     "foreach (k, v in gen()) print(\"[\" + k + \" \" + typeof v + \"]\")\n"
     "print(\"|\")\n"
     "local g = gen()\n"
     "print(typeof resume g)\nprint(typeof resume g)\nprint(typeof resume g)\nprint(resume g)\n"
     "print(\"|\")\n",
     "[0 userdata][1 null]~y1[2 userdata]~y2[3 string]|userdatanull~y1userdata~y2s|"},
    {"generators nested in foreach and resume",
     "function inner(n) { for (local i = 0; i < n; i++) yield i }\n"
     "function outer(n) { foreach (v in inner(n)) { local s = 0; foreach (w in inner(v + 1)) s += w; yield s "
     "} }\n"
     "local r = \"\"\nforeach (v in outer(5)) r += v + \" \"\n"
     "local o = outer(3)\nr += (resume o) + \",\" + (resume o) + \",\" + (resume o)\n"
     "print(r)\n",
     "0 1 3 6 10 0,1,3"},
};

// The parameter is a script that prints; it is run both with and without a hook.
class GeneratorFastPathTest : public ::testing::TestWithParam<ScriptCase> {};

// Both rounds are held to the same fixed text, not just to each other, so a change that alters
// both paths alike is noticed. With one local, for example, the generator yields 1, 101 and 201,
// and its tag 1.0 is freed as the generator ends, before the collected line is printed: hence
// "~1.0[0=1,1=101,2=201,]".
TEST_P(GeneratorFastPathTest, RunsAsTheGeneralResumeAndYieldDo)
{
    // The empty string leaves the interpreter's own path in use. The other line sets a hook that
    // does nothing, which is enough to switch to the general path.
    for (const char* hook : {"", "setdebughook(function(type, source, line, name) {})\n"}) {
        {
            // A new machine each round, so the hook does not carry over. Each comparison expects
            // the output of its own round alone, so printed() has to start empty with the machine.
            Machine m;
            m.defineFunction("tag", tagNative, 2, ".s");
            m.run(std::string(hook) + GetParam().script);
        }
        EXPECT_EQ(printed(), GetParam().result) << GetParam().name << (*hook ? " (hooked)" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GeneratorFastPathTest, ::testing::ValuesIn(kGeneratorCases));

// A generator resumed by the host yields to the host's call: the value it
// yields is the host's result, and the values it frees go as with `resume`.
TEST(GeneratorFastPathTest, YieldsToTheHostAsTheGeneralYieldDoes)
{
    for (const char* hook : {"", "setdebughook(function(type, source, line, name) {})\n"}) {
        {
            Machine m;
            m.defineFunction("tag", tagNative, 2, ".s");
            ASSERT_TRUE(
                m.run(std::string(hook) +
                      "function gen() { local a = tag(\"a\"); yield tag(\"v1\"); yield; return \"end\" }\n"
                      "::g <- gen()\n"));
            // The steps are, in turn: the yield of a user data, the yield without a value, the
            // return of "end", and a resume of a generator that has already finished, which must
            // fail.
            for (int step = 0; step < 4; ++step) {
                sq_pushroottable(m.v);
                sq_pushstring(m.v, "g", -1);
                ASSERT_TRUE(SQ_SUCCEEDED(sq_get(m.v, -2)));
                // SQTrue asks for the result to be left on the stack, where its type is read and
                // from where it is popped. SQFalse keeps the expected failure of the last step
                // from being reported as an error.
                if (SQ_SUCCEEDED(sq_resume(m.v, SQTrue, SQFalse))) {
                    const SQObjectType type = sq_gettype(m.v, -1);
                    printed() += type == OT_USERDATA ? "(userdata)" : type == OT_NULL ? "(null)" : "(other)";
                    sq_pop(m.v, 1);
                } else {
                    printed() += "(error)";
                }
                // Takes off the generator and the root table pushed at the start of the step.
                sq_pop(m.v, 2);
            }
        }
        // ~v1 comes after (null), so the first yielded value is still held when the second result
        // is read. ~a comes before (other), so the generator's local is freed before the host sees
        // the returned string.
        EXPECT_EQ(printed(), "(userdata)(null)~v1~a(other)(error)") << (*hook ? "hooked" : "");
    }
}

// A comparison followed by the jump that tests it, and a loop's step followed
// by its jump back, take both at once: loops and branches go where the two
// instructions one by one would send them.
const ScriptCase kLoopCases[] = {
    {"counting up with <", "local s = 0\nfor (local i = 0; i < 5; i++) s += i\nreturn s", "10"},
    {"counting down with >=", "local s = \"\"\nfor (local i = 3; i >= 0; i--) s += i\nreturn s", "3210"},
    {"steps of a prefix increment", "local s = \"\"\nfor (local i = 0; i <= 6; ++i) s += i\nreturn s",
     "0123456"},
    {"a loop that never runs", "local n = 0\nfor (local i = 5; i < 5; i++) n++\nreturn n", "0"},
    {"nested loops", "local n = 0\nfor (local i = 0; i < 4; i++) for (local j = i; j > 0; j--) n++\nreturn n",
     "6"},
    {"if and else on each comparison",
     "local s = \"\"\nforeach (p in [[1, 2], [2, 1], [2, 2]]) {\n"
     "  local a = p[0], b = p[1]\n"
     "  if (a < b) s += \"<\"; else s += \".\"\n  if (a <= b) s += \"l\"; else s += \".\"\n"
     "  if (a > b) s += \">\"; else s += \".\"\n  if (a >= b) s += \"g\"; else s += \".\"\n}\nreturn s",
     "<l....>g.l.g"},
    {"a comparison kept in a local and tested later",
     "local a = 1, b = 2\nlocal c = a < b\nlocal d = a > b\nif (c && !d) return c + \",\" + d\nreturn \"no\"",
     "true,false"},
    {"a while loop with break and continue",
     "local i = 0, s = 0\nwhile (i < 10) { i++\n  if (i > 7) break\n  if (i < 3) continue\n  s += i }\n"
     "return s",
     "25"},
    {"bounds past the integer range of a step",
     "local n = 0\nfor (local i = 2147483645; i > 0 && i <= 2147483647; i++) n++\nreturn n", "3"},
};

class LoopFastPathTest : public ::testing::TestWithParam<ScriptCase> {};

// The expected texts can be worked out by hand. The while loop skips 1 and 2 and breaks at 8, so
// it adds 3 + 4 + 5 + 6 + 7 = 25. In the comparison case the pair [1, 2] gives "<l..", [2, 1]
// gives "..>g" and [2, 2] gives ".l.g". The loop up to 2147483647 has two conditions, so it stops
// after 3 turns whether the next step wraps below zero or goes on above the bound.
TEST_P(LoopFastPathTest, BranchesAsTheInstructionsOneByOneDo)
{
    Machine m;
    EXPECT_EQ(m.eval(GetParam().script), GetParam().result) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LoopFastPathTest, ::testing::ValuesIn(kLoopCases));

// Errors raised where a register-only instruction leaves its fast path name
// the line of that instruction, after several such instructions ran.
const ScriptCase kErrorLineCases[] = {
    {"arithmetic", "local c = {}\nlocal x = 1\nx += 2\nlocal y = c + x\n", "line [4]"},
    {"a missing key", "local t = {}\nlocal x = 1\nx = x * 3\nlocal y = t.nothing\n", "line [4]"},
    {"a comparison", "local t = {}\nlocal x = 1\nx = x - 1\nif (t < x) x = 0\n", "line [4]"},
    {"a bitwise operation", "local t = {}\nlocal x = 1\nx = x + 1\nlocal y = t & x\n", "line [4]"},
    {"an increment", "local t = {}\nlocal x = 1\nx = x + 1\nt++\n", "line [4]"},
    {"an assignment to a missing key", "local t = {}\nlocal x = 1\nx = x + 1\nt.y = x\n", "line [4]"},
    {"iterating a number", "local x = 1\nx = x + 1\nlocal y = x\nforeach (v in y) x++\n", "line [4]"},
    {"in a function called after register work",
     "function f(v) {\n  local w = v * 2\n  return w.missing\n}\nlocal x = 1\nx += 1\nf(x)\n", "line [3]"},
};

// Here result is the place the error output must name, not the output of a script.
class ErrorLineTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ErrorLineTest, NamesTheLineOfTheFailingInstruction)
{
    Machine m;
    // The script has to fail; if it ran through, there would be no error line to look for.
    EXPECT_FALSE(m.run(GetParam().script));
    EXPECT_NE(m.output().find(std::string("test.nut ") + GetParam().result), std::string::npos)
        << GetParam().name << "\n"
        << m.output();
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorLineTest, ::testing::ValuesIn(kErrorLineCases));

}  // namespace
