// The compiler behind the machine's API: sq_compilebuffer output written
// with sq_writeclosure matches the reference streams, compile errors reach
// the compile-error handler, constants carry over between compilations,
// and the '@' instruction runs (also from a closure stream).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "TestPaths.h"
#include "squirrel.h"

namespace {

using TestFiles::readBytes;

// Holds the latest report passed to recordCompileError, while calls counts the reports of the
// whole test. The count lets a test show that a later failure did not reach the handler, which the
// other fields alone could not tell.
struct CompileErrorRecord {
    int calls = 0;
    std::string desc;
    std::string source;
    SQInteger line = 0;
    SQInteger column = 0;
};

// The handler's signature has no user pointer, so it finds the running test's record through this
// global. The fixture sets it in SetUp and clears it in TearDown; while it is null, reports are
// dropped.
CompileErrorRecord* g_errors = nullptr;

void recordCompileError(HSQUIRRELVM, const SQChar* desc, const SQChar* source, SQInteger line,
                        SQInteger column)
{
    if (!g_errors) return;
    g_errors->calls++;
    g_errors->desc = desc;
    g_errors->source = source;
    g_errors->line = line;
    g_errors->column = column;
}

// Write callback for sq_writeclosure: `up` is the vector handed over there, and each chunk is
// added at its end. Returning the full size reports the chunk as written; the machine takes any
// other count as a write failure.
SQInteger appendBytes(SQUserPointer up, SQUserPointer data, SQInteger size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(up);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return size;
}

// Read position in a closure stream. The vector is only pointed to, so it must outlive the cursor
// and stay unchanged while sq_readclosure runs.
struct StreamCursor {
    const std::vector<uint8_t>* bytes;
    size_t pos = 0;
};

// Read callback for sq_readclosure, the counterpart of appendBytes. It hands out at most what is
// left and returns that count: with 10 bytes, pos 8 and a request for 4, it copies 2, and the next
// call returns 0.
SQInteger readBytesFrom(SQUserPointer up, SQUserPointer data, SQInteger size)
{
    auto* cursor = static_cast<StreamCursor*>(up);
    // The clamp keeps pos from passing the vector's size, and that in turn keeps this unsigned
    // subtraction from wrapping to a huge count.
    const size_t n = std::min(static_cast<size_t>(size), cursor->bytes->size() - cursor->pos);
    std::memcpy(data, cursor->bytes->data() + cursor->pos, n);
    cursor->pos += n;
    return static_cast<SQInteger>(n);
}

// Gives every test a machine of its own. Within one test, the constants and root table slots made
// by one run() are still there for the next; nothing carries over to another test.
class CompilerMachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        v = sq_open(1024);
        sq_setcompilererrorhandler(v, &recordCompileError);
        g_errors = &errors;
    }
    void TearDown() override
    {
        // Cleared while `errors` still exists, so the global does not point to a destroyed record
        // once the fixture is gone.
        g_errors = nullptr;
        sq_close(v);
    }

    // On success the closure is left on the top of the stack, for the caller to run, write or pop.
    // `raise` decides whether a failure also calls the handler; the last error is set either way.
    // The length comes from the string, so a NUL byte inside the text is passed on to the
    // compiler.
    bool compile(const std::string& text, const char* source = "test.nut", bool raise = true)
    {
        return SQ_SUCCEEDED(sq_compilebuffer(v, text.data(), static_cast<SQInteger>(text.size()), source,
                                             raise ? SQTrue : SQFalse));
    }

    // Runs the closure on the top with the root table as `this` and
    // returns its result as text (or the error message).
    std::string runTopClosure()
    {
        // The root table is the one argument that sq_call counts here. Its last flag is off, so a
        // runtime error comes back as a failed call without going through the error handler. The
        // arguments are gone after a failure, so one pop removes the closure.
        sq_pushroottable(v);
        if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) {
            sq_pop(v, 1);
            return "error: " + lastError();
        }
        const SQChar* s = nullptr;
        // The text is copied before the pop, since `s` points into a string that the machine owns.
        // A result of another type gives "(not a string)", which is why the scripts end in an
        // expression such as `n + ""`.
        std::string text = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "(not a string)";
        // Two slots go here, the result and the closure below it, so repeated runs do not fill the
        // stack.
        sq_pop(v, 2);
        return text;
    }

    // Compiles and runs in one step. Both kinds of failure come back as text with their own
    // prefix, so a comparison with the expected result fails and shows the message.
    std::string run(const std::string& text)
    {
        if (!compile(text)) return "compile error: " + lastError();
        return runTopClosure();
    }

    // sq_getlasterror pushes the error value, so it is popped again after the copy. An error that
    // is not a string, such as a thrown table, gives "(no message)".
    std::string lastError()
    {
        sq_getlasterror(v);
        const SQChar* s = nullptr;
        std::string text = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "(no message)";
        sq_pop(v, 1);
        return text;
    }

    HSQUIRRELVM v = nullptr;
    CompileErrorRecord errors;
};

TEST_F(CompilerMachineTest, CompiledVectorsWriteTheReferenceStreams)
{
    const auto dir = TestPaths::dataDir() / "squirrel-vectors";
    for (const char* name :
         {"arith_int", "float_format", "string_methods", "tables_basic", "arrays_basic", "loops",
          "functions_basic", "free_variables", "generators", "exceptions", "classes_basic",
          "class_inheritance", "table_delegation", "stdlib_format", "runtime_error_uncaught"}) {
        const std::vector<uint8_t> source = readBytes(dir / (std::string(name) + ".nut"));
        const std::vector<uint8_t> expected = readBytes(dir / (std::string(name) + ".cnut"));
        // The source name is written into the closure stream, so it has to be the name the
        // reference was made with. A compile failure ends the whole test, while a difference in
        // the bytes below lets the remaining scripts go on.
        ASSERT_TRUE(compile(std::string(source.begin(), source.end()), (std::string(name) + ".nut").c_str()))
            << name << ": " << lastError();
        std::vector<uint8_t> written;
        ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(v, &appendBytes, &written))) << name;
        // Writing leaves the closure on the stack; without this pop each script would add one more
        // slot.
        sq_pop(v, 1);
        EXPECT_EQ(written, expected) << name;
    }
}

TEST_F(CompilerMachineTest, CompileErrorsGoToTheHandlerAndTheLastError)
{
    EXPECT_FALSE(compile("local a = 1\nlocal b = )", "bad.nut"));
    EXPECT_EQ(errors.calls, 1);
    EXPECT_EQ(errors.desc, "expression expected");
    EXPECT_EQ(errors.source, "bad.nut");
    EXPECT_EQ(errors.line, 2);
    // The offending `)` is the 11th character of its line, yet 12 is expected: the column reported
    // is one past the token.
    EXPECT_EQ(errors.column, 12);
    EXPECT_EQ(lastError(), "expression expected");

    // Without raising, only the last error is set.
    EXPECT_FALSE(compile("local s = \"\x80\"", "quiet.nut", false));
    // Still 1 from the first script, so the handler was not called for the second. That script
    // fails because 0x80 is a UTF-8 continuation byte with no lead byte before it.
    EXPECT_EQ(errors.calls, 1);
    EXPECT_EQ(lastError(), "invalid UTF-8 stream");
}

TEST_F(CompilerMachineTest, ConstantsCarryOverToLaterCompilations)
{
    EXPECT_EQ(run("const GREETING = \"hi\"\nenum Colour { RED, GREEN = 7, BLUE }\nreturn \"\""), "");
    // Works only if the first run's constants are known when this text is compiled. The explicit 7
    // of GREEN does not move the enum's counter: RED is 0 and BLUE is 1, so the parts join to "hi"
    // + 1 + 7. Counting on from GREEN would give "hi87".
    EXPECT_EQ(run("return GREETING + Colour.BLUE + Colour.GREEN"), "hi17");
}

TEST_F(CompilerMachineTest, ToStringOperatorConvertsValues)
{
    EXPECT_EQ(run("return @12"), "12");
    EXPECT_EQ(run("return @1.5"), "1.5");
    EXPECT_EQ(run("return @-0.0001"), "-0.0001");
    EXPECT_EQ(run("return @true"), "true");
    EXPECT_EQ(run("local s = \"text\"; return @s"), "text");
    EXPECT_EQ(run("local s = \"abc\"; return (@s == s) + \"\""), "true");
    // rfind with start position 0 can match only at the beginning, so this tests the prefix. The
    // rest is an address that changes from run to run.
    EXPECT_EQ(run("return @null").rfind("(null : 0x", 0), 0u);
    EXPECT_EQ(run("class P { function _tostring() { return \"a point\" } }\nreturn @P()"), "a point");
    // A _tostring that returns something other than a string is passed over, and the instance gets
    // the default text with its address.
    EXPECT_EQ(run("class Q { function _tostring() { return 5 } }\nreturn @Q()").rfind("(instance : 0x", 0),
              0u);
    // Pins how tightly `@` binds: after the member access and the call, but before the `+`. So 4
    // becomes "4" and then "41"; converting the whole sum would give "5".
    EXPECT_EQ(run("local t = { v = 4, function get() { return v } }\nreturn @t.get() + 1"), "41");
    // The operator is followed directly by an identifier made of multi-byte UTF-8 characters,
    // which has to be read as one name.
    EXPECT_EQ(run("local "
                  "\xE5\xA4\x89"
                  " = 3; return @"
                  "\xE5\xA4\x89"
                  " + \"\xE6\x97\xA5\""),
              "3\xE6\x97\xA5");
}

TEST_F(CompilerMachineTest, ToStringInstructionRunsFromAClosureStream)
{
    ASSERT_TRUE(compile("local n = 40; return @(n + 2) + \"!\""));
    std::vector<uint8_t> stream;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(v, &appendBytes, &stream)));
    // Drops the compiled closure, so that the one run below can only be the one sq_readclosure
    // pushes. With n = 40 it converts 42 and appends "!".
    sq_pop(v, 1);
    StreamCursor cursor{&stream};
    ASSERT_TRUE(SQ_SUCCEEDED(sq_readclosure(v, &readBytesFrom, &cursor))) << lastError();
    EXPECT_EQ(runTopClosure(), "42!");
}

TEST_F(CompilerMachineTest, ForStepWithShortCircuitKeepsItsJumps)
{
    // The step code moves behind the body; its jumps must still land.
    const char* script =
        "local x = null, t = [5], k = 0\n"
        "for (local n = 0; n < 1; n++, x = y || t[k]) {}\n"
        "return x + \"\"";
    // The loop body runs once, so the step runs once too. With y = 7 the `||` jumps over `t[k]`
    // and x becomes 7; with y = null it falls through and x becomes t[0], 5. The two runs cover
    // both ways through the moved jump.
    EXPECT_EQ(run(std::string("local y = 7\n") + script), "7");
    EXPECT_EQ(run(std::string("local y = null\n") + script), "5");
}

// One script and the text it must return. A script that returns a number would give "(not a
// string)" and fail.
struct RunCase {
    const char* script;
    const char* result;
};

// Constructs whose code the reference scripts do not pin, run through the
// machine and checked against what the language defines. (At the top level
// a `;` right after a `}` needs its own terminator, hence the line feeds.)
TEST_F(CompilerMachineTest, ConstructsRunAsTheLanguageDefines)
{
    // Some results worth tracing: the compound assignments go 2, 5, 20, 19, 9, 1. The do loop adds
    // 1, 3 and 4, skipping 2 and stopping at 5, which gives 8. `-16 >>> 28` is 15 and 0xFFFFFFFF
    // is -1 only where integers have 32 bits. 0 counts as false but the empty string as true, so
    // `!""` is false. In the switch, case 1 falls through into case 2 and gives "ab".
    const RunCase cases[] = {
        {"local a = 5, b = 0; return (a && b) + \",\" + (a || b) + \",\" + (b || \"x\") + \",\" + (b && "
         "\"y\")",
         "0,5,x,0"},
        {"return (1 != 2) + \",\" + (6 & 3) + \",\" + (6 | 3) + \",\" + (6 ^ 3) + \",\" + (1 << 4) + \",\" + "
         "(-16 >> 2) + \",\" + (-16 >>> 28)",
         "true,2,7,5,16,-4,15"},
        {"return (!0) + \",\" + (!\"\") + \",\" + ~5", "true,false,-6"},
        {"local i = 1; local t = {n = 1}\nlocal r = (++i) + \",\" + (--t.n) + \",\" + (t.n++) + \",\" + "
         "(i--);"
         "return r + \",\" + i + \",\" + t.n",
         "2,0,0,2,1,1"},
        {"local t = {n = 2}\nt.n += 3; t.n *= 4; t.n -= 1; t.n /= 2; t.n %= 4; return t.n + \"\"", "1"},
        {"function f(...) { return vargc + \":\" + vargv[1] } return f(1, 2, 3)", "3:2"},
        {"local a = [1]; local b = clone a; b.append(2); return a.len() + \",\" + b.len()", "1,2"},
        {"::g <- 4; local g = 1; return ::g + g + \"\"", "5"},
        {"function s(x) { local r = \"\"; switch (x) { case 1: r += \"a\"; case 2: r += \"b\"; break;"
         " case \"s\": r += \"s\"; break; default: r += \"d\" } return r }"
         "return s(1) + s(2) + s(\"s\") + s(9)",
         "abbsd"},
        {"local i = 0, n = 0; do { i++; if (i == 2) continue; if (i == 5) break; n += i } while (i < 10);"
         "return n + \"\"",
         "8"},
        {"local s = 0; for (local i = 0; i < 5; i++) { if (i == 2) continue; s += i } return s + \"\"", "8"},
        {"local s = 0; foreach (i, v in [4, 5, 6]) { if (i == 1) continue; s += v } return s + \"\"", "10"},
        // Leaving a try by break, continue or return drops its trap, so a
        // later error reaches the right handler.
        {"try { while (true) { try { break } catch (e) {} } throw \"x\" } catch (e) { return e }", "x"},
        {"local n = 0; try { for (local i = 0; i < 3; i++) { try { continue } catch (e) {} } throw \"y\" }"
         "catch (e) { return e }",
         "y"},
        {"function f() { try { return 1 } catch (e) {} } try { f(); throw \"after\" } catch (e) { return e }",
         "after"},
        {"function f(a, b = 10) { return a + b } return f(1) + \",\" + f(1, 2)", "11,3"},
        {"class A </ tag = \"t\" /> { </ m = 1 /> x = 1; static s = 5; function get() { return s } }"
         "return A.getattributes(null).tag + A.getattributes(\"x\").m + A.s + A().get()",
         "t155"},
        {"class B { v = 1 } class C extends B { function get() { return v + 1 } } return C().get() + \"\"",
         "2"},
        {"local d = { v = 7 }\nlocal t = delegate d : {}\nreturn t.v + \",\" + (t.parent == d)", "7,true"},
        {"local t = {a = 1}\nlocal r = delete t.a; return r + \",\" + (\"a\" in t)", "1,false"},
        {"local x = (1, 2, 3); return x + \"\"", "3"},
        {"local t = { [1 + 1] = \"two\", function f() { return \"f\" } }\nreturn t[2] + t.f()", "twof"},
        {"local a = 1 ? 2 ? \"x\" : \"y\" : \"z\"; return a", "x"},
        {"local t = {}\nt.f <- function() : (t) { return this == t }\nreturn t.f() + \"\"", "true"},
        {"function g() { yield 1; yield 2 } local s = \"\"; foreach (v in g()) s += v; return s", "12"},
        {"local s = \"\"; local i = 3; while (i--) s += i; return s", "210"},
        {"class \xE3\x82\xAF { \xE5\x80\xA4 = 2; function \xE6\xB3\x95() { return \xE5\x80\xA4 * 3 } }\n"
         "function \xE9\x96\xA2(x) { return x + 1 }\n"
         "local t = { \xE5\x90\x8D = 4 }\n"
         "return \xE3\x82\xAF().\xE6\xB3\x95() + \xE9\x96\xA2(t.\xE5\x90\x8D) + \"\"",
         "11"},
        {"local a = 0xFFFFFFFF, b = 017, c = 'A', d = 1.5e1; return a + \",\" + b + \",\" + c + \",\" + d",
         "-1,15,65,15"},
    };
    // The cases share one machine, so functions and classes they define at the top level stay in
    // the root table. Names such as f and g are used again, so a new case has to define what it
    // calls and not rely on an earlier one.
    for (const RunCase& c : cases) EXPECT_EQ(run(c.script), c.result) << c.script;
}

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// pick(n) runs the branch of an if with `branches - 1` else ifs whose test
// is n == i and answers "b<i>."; every other branch is a block with a local
// of its own. With an else, other numbers answer "else.", without one
// "none.".
std::string elseIfChain(int branches, bool withElse)
{
    std::string text = "function pick(n) {\n  local r = \"none\"\n  if (n == 0) r = \"b0\"\n";
    for (int i = 1; i < branches; ++i) {
        const std::string k = std::to_string(i);
        // Odd branches are a plain assignment, even ones a block with a local. Both answer alike:
        // for i = 2, k is 2 and r becomes "b2". With 3,000 branches there are 1,499 such locals,
        // far more than the registers of a function, so each must give up its register when its
        // block ends.
        text += i % 2 ? "  else if (n == " + k + ") r = \"b" + k + "\"\n"
                      : "  else if (n == " + k + ") { local k = " + k + "; r = \"b\" + k }\n";
    }
    if (withElse) text += "  else r = \"else\"\n";
    // The dot ends each answer, so that several pick() results joined in one string can be told
    // apart.
    return text + "  return r + \".\"\n}\n";
}

// Long chains and deep nesting as generated scripts have them compile on the
// main thread and run: an else-if chain of 3,000 branches, and 200 levels
// of parentheses, arrays, blocks, ifs and functions (also functions in
// tables, which take the most stack a level). Tables and calls need two of
// a function's 255 registers a level and nest 120 deep.
TEST_F(CompilerMachineTest, LongChainsAndDeepNestingCompileAndRun)
{
    // Two hundred functions, each returning the next one and the innermost returning 7. Every call
    // peels off one level, so the loop `f = f()` needs exactly 200 rounds to reach the number.
    const std::string functions =
        "local f = " + repeated("function() { return ", 200) + "7" + repeated(" }", 200);
    // The scripts are put together at run time, so this table holds std::string where RunCase
    // holds pointers. Each script counts its own depth: 200 parentheses add 200 to 1 and give 201,
    // and the array loop counts 200 levels before it finds 7. A chain of 3,000 branches tests 0 to
    // 2999, so pick(3000) is the first number to reach the else, or to keep "none" without one.
    const struct {
        std::string script;
        std::string result;
    } cases[] = {
        {elseIfChain(3000, true) +
             "return pick(0) + pick(1) + pick(1500) + pick(2999) + pick(3000) + pick(-1)",
         "b0.b1.b1500.b2999.else.else."},
        {elseIfChain(3000, false) + "return pick(2998) + pick(3000)", "b2998.none."},
        {"return " + repeated("(", 200) + "1" + repeated(" + 1)", 200) + " + \"\"", "201"},
        {"local a = " + repeated("[", 200) + "7" + repeated("]", 200) +
             "\nlocal d = 0\nwhile (typeof a == \"array\") { a = a[0]; d++ }\nreturn d + \":\" + a",
         "200:7"},
        {"local x = 0\n" + repeated("{ x++; ", 200) + repeated("}", 200) + "\nreturn x + \"\"", "200"},
        {"local x = 0\n" + repeated("if (x >= 0) { x++; ", 200) + repeated("}", 200) + "\nreturn x + \"\"",
         "200"},
        {functions + "\nfor (local i = 0; i < 200; i++) f = f()\nreturn f + \"\"", "7"},
        {"local t = " + repeated("{ f = function() { return ", 200) + "7" + repeated(" } }", 200) +
             "\nfor (local i = 0; i < 200; i++) t = t.f()\nreturn t + \"\"",
         "7"},
        {"local t = " + repeated("{ a = ", 120) + "7" + repeated(" }", 120) +
             "\nfor (local i = 0; i < 120; i++) t = t.a\nreturn t + \"\"",
         "7"},
        {"function f(x) { return x + 1 }\nreturn " + repeated("f(", 120) + "0" + repeated(")", 120) +
             " + \"\"",
         "120"},
    };
    // Only the first 80 characters name a failing case, as these scripts are very long.
    for (const auto& c : cases) EXPECT_EQ(run(c.script), c.result) << c.script.substr(0, 80);

    // Functions nested as deep as the compiler takes them go through a
    // closure stream and back.
    ASSERT_TRUE(compile(functions + "\nfor (local i = 0; i < 200; i++) f = f()\nreturn f + \"\""))
        << lastError();
    std::vector<uint8_t> stream;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(v, &appendBytes, &stream))) << lastError();
    // As above, only the closure read back from the stream may be left to run.
    sq_pop(v, 1);
    StreamCursor cursor{&stream};
    ASSERT_TRUE(SQ_SUCCEEDED(sq_readclosure(v, &readBytesFrom, &cursor))) << lastError();
    EXPECT_EQ(runTopClosure(), "7");
}

TEST_F(CompilerMachineTest, BufferEndsAtANulByte)
{
    // The explicit length keeps the NUL and the text after it in the string. Without it the
    // constructor would stop at the NUL, and the compiler would never be given the part it has to
    // ignore.
    const std::string text("return \"ok\"\0 this is not compiled )(", 35);
    EXPECT_EQ(run(text), "ok");
}

}  // namespace
