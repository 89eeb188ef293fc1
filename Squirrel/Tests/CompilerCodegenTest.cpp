// Code shapes the reference scripts do not cover: constants and enums, wide
// integer literals, debug line marks, loops whose test is the first
// instruction, and the limits that keep hostile source from breaking the
// compiler.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CompilerTestSupport.h"

namespace {

using compiler_test::compileText;
using compiler_test::listing;
using compiler_test::MapConstants;
using Listing = std::vector<std::string>;

struct Compiled {
    bool ok = false;
    SQCompileResult result;
};

Compiled compile(const std::string& text, MapConstants& constants, bool lineinfo = false)
{
    Compiled c;
    c.ok = compileText(text, "gen.nut", c.result, constants, lineinfo);
    return c;
}

Compiled compile(const std::string& text, bool lineinfo = false)
{
    MapConstants constants;
    return compile(text, constants, lineinfo);
}

SQInt32 floatBits(float f)
{
    SQInt32 bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

TEST(CompilerCodegenTest, ConstantsAndEnumsAreSubstituted)
{
    MapConstants constants;
    const Compiled c = compile(
        "const A = 5; const S = \"s\"; const F = 1.5; const N = -3\n"
        "enum E { X, Y = 10, Z }\n"
        "local a = A, s = S, f = F, n = N, z = E.Z",
        constants);
    ASSERT_TRUE(c.ok) << c.result.error;
    const auto& main = *c.result.main;
    EXPECT_EQ(listing(main), (Listing{"LOADINT 1 5 0 0", "LOAD 2 0 0 0",
                                      "LOADFLOAT 3 " + std::to_string(floatBits(1.5f)) + " 0 0",
                                      "LOAD 4 1 0 0", "LOADINT 5 1 0 0", "RETURN 255 0 0 0"}));
    ASSERT_EQ(main.literals.size(), 2u);
    EXPECT_EQ(main.literals[0].text, "s");
    EXPECT_EQ(main.literals[1].kind, SQCompiledValue::Kind::Integer);
    EXPECT_EQ(main.literals[1].integer, -3);
    // Unnumbered enum members count on from 0 whatever the numbered ones are.
    ASSERT_EQ(constants.enums["E"].size(), 3u);
    EXPECT_EQ(constants.enums["E"][2].second.integer, 1);

    // Later compilations in the same machine see them too.
    const Compiled later = compile("return A", constants);
    ASSERT_TRUE(later.ok);
    EXPECT_EQ(listing(*later.result.main)[0], "LOADINT 1 5 0 0");
}

TEST(CompilerCodegenTest, WideIntegersGoThroughTheLiteralTable)
{
    const Compiled c = compile("local a = 0x7FFFFFFF, b = 0xFFFFFFFF, c = 2147483648");
    ASSERT_TRUE(c.ok) << c.result.error;
    EXPECT_EQ(listing(*c.result.main),
              (Listing{"LOADINT 1 2147483647 0 0", "DLOAD 2 0 3 1", "RETURN 255 0 0 0"}));
    ASSERT_EQ(c.result.main->literals.size(), 2u);
    EXPECT_EQ(c.result.main->literals[0].integer, -1);
    EXPECT_EQ(c.result.main->literals[1].integer, INT32_MIN);
}

TEST(CompilerCodegenTest, DebugInfoAddsLineMarks)
{
    const Compiled plain = compile("local a = 1\n\nlocal b = 2\n");
    const Compiled debug = compile("local a = 1\n\nlocal b = 2\n", true);
    ASSERT_TRUE(plain.ok && debug.ok);
    EXPECT_EQ(listing(*plain.result.main),
              (Listing{"LOADINT 1 1 0 0", "LOADINT 2 2 0 0", "RETURN 255 0 0 0"}));
    EXPECT_EQ(listing(*debug.result.main), (Listing{"LINE 0 1 0 0", "LOADINT 1 1 0 0", "LINE 0 3 0 0",
                                                    "LOADINT 2 2 0 0", "LINE 0 4 0 0", "RETURN 255 0 0 0"}));
    const auto& lines = debug.result.main->lineinfos;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].line, 3);
    EXPECT_EQ(lines[1].op, 2);
}

TEST(CompilerCodegenTest, LoopTestAtTheStartOfAFunctionStillLeavesTheLoop)
{
    const Compiled c = compile("function f(x) { for (; x; ) x-- }");
    ASSERT_TRUE(c.ok) << c.result.error;
    ASSERT_EQ(c.result.main->functions.size(), 1u);
    // JZ at 0 jumps over the body and the backward jump.
    EXPECT_EQ(listing(*c.result.main->functions[0]),
              (Listing{"JZ 1 2 0 0", "PINCL 2 1 0 255", "JMP 0 -3 0 0", "RETURN 255 0 0 0"}));
}

TEST(CompilerCodegenTest, ReturnedCallsBecomeTailCallsOnlyInsideFunctions)
{
    const Compiled c = compile("return f()\nfunction g() { return f() }");
    ASSERT_TRUE(c.ok) << c.result.error;
    EXPECT_EQ(listing(*c.result.main)[1], "CALL 1 1 2 1");
    EXPECT_EQ(listing(*c.result.main->functions[0])[1], "TAILCALL 1 1 2 1");
}

TEST(CompilerCodegenTest, StatementTerminators)
{
    // A `;` right after a closing brace is an empty statement at the top
    // level, which then needs its own terminator; inside a block it is fine.
    EXPECT_FALSE(compile("local t = {}; local u = 2").ok);
    EXPECT_TRUE(compile("{ local t = {}; local u = 2 }").ok);
    EXPECT_TRUE(compile("if (a) b(); else c()").ok);
    EXPECT_TRUE(compile("f(1 2)\nlocal a = [1 2 3,]\nlocal t = {a = 1 b = 2,}").ok);
    EXPECT_FALSE(compile("f(1, 2,)").ok);
}

TEST(CompilerCodegenTest, TooManyRegistersIsAnError)
{
    std::string text;
    for (int i = 0; i < 300; ++i) text += "local v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    const Compiled c = compile(text);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.result.error, "internal compiler error: too many locals");

    std::string args = "f(";
    for (int i = 0; i < 300; ++i) args += "1,";
    args += "1)";
    const Compiled call = compile(args);
    EXPECT_FALSE(call.ok);
    EXPECT_EQ(call.result.error, "internal compiler error: too many locals");
}

// A chain of else ifs: each JZ skips its branch and the JMP after it to the
// next test, and every JMP lands past the whole chain; each if after an
// else starts a line mark of its own; the locals of a branch end with it.
TEST(CompilerCodegenTest, ElseIfChainsJumpPastTheWholeChain)
{
    const Compiled c = compile(
        "local x = 0\n"
        "if (x == 1) x = 10\n"
        "else if (x == 2) { local y = 2; x = y }\n"
        "else if (x == 3) x = 30\n"
        "else x = 40\n"
        "if (x) x = 1; else if (!x) x = 2\n"
        "return x",
        true);
    ASSERT_TRUE(c.ok) << c.result.error;
    EXPECT_EQ(
        listing(*c.result.main),
        (Listing{
            "LINE 0 1 0 0",     "LOADINT 1 0 0 0",  "LINE 0 2 0 0",    "LOADINT 2 1 0 0", "EQ 2 2 1 0",
            "JZ 2 3 0 0",       "LOADINT 2 10 0 0", "MOVE 1 2 0 0",    "JMP 0 17 0 0",    "LINE 0 3 0 0",
            "LOADINT 2 2 0 0",  "EQ 2 2 1 0",       "JZ 2 3 0 0",      "LOADINT 2 2 0 0", "MOVE 1 2 0 0",
            "JMP 0 10 0 0",     "LINE 0 4 0 0",     "LOADINT 2 3 0 0", "EQ 2 2 1 0",      "JZ 2 3 0 0",
            "LOADINT 2 30 0 0", "MOVE 1 2 0 0",     "JMP 0 3 0 0",     "LINE 0 5 0 0",    "LOADINT 2 40 0 0",
            "MOVE 1 2 0 0",     "LINE 0 6 0 0",     "JZ 1 3 0 0",      "LOADINT 2 1 0 0", "MOVE 1 2 0 0",
            "JMP 0 4 0 0",      "NOT 2 1 0 0",      "JZ 2 2 0 0",      "LOADINT 2 2 0 0", "MOVE 1 2 0 0",
            "LINE 0 7 0 0",     "RETURN 1 1 0 0",   "LINE 0 7 0 0",    "RETURN 255 0 0 0"}));
    std::vector<std::string> locals;
    for (const SQCompiledLocal& l : c.result.main->localvarinfos)
        locals.push_back(l.name + " " + std::to_string(l.start_op) + "-" + std::to_string(l.end_op));
    EXPECT_EQ(locals, (Listing{"y 14-14", "x 2-36", "this 0-38"}));
}

// Nesting ends with an error, not a crash, however deep it goes: where the
// C stack left ends ("stack overflow"), where one function's registers run
// out (a level that keeps a value in one), or where functions nest deeper
// than closure streams hold them.
TEST(CompilerCodegenTest, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    struct Case {
        const char* unit;
        const char* error;
    };
    const Case cases[] = {
        {"(", "stack overflow"},
        {"{", "stack overflow"},
        {"-", "stack overflow"},
        {"@", "stack overflow"},
        {"if(1)", "stack overflow"},
        {"while(1)", "stack overflow"},
        {"try{", "stack overflow"},
        {"[", "internal compiler error: too many locals"},
        {"[1,", "internal compiler error: too many locals"},
        {"a[", "internal compiler error: too many locals"},
        {"{a=", "internal compiler error: too many locals"},
        {"a+(", "internal compiler error: too many locals"},
        {"x=", "internal compiler error: too many locals"},
        {"f(", "internal compiler error: too many locals"},
        {"return function(){", "script too deeply nested"},
        {"function f(){", "script too deeply nested"},
        {"class A { function f() {", "script too deeply nested"},
    };
    for (const Case& c : cases) {
        std::string text;
        for (int i = 0; i < 100000; ++i) text += c.unit;
        const Compiled compiled = compile(text);
        EXPECT_FALSE(compiled.ok) << c.unit;
        EXPECT_EQ(compiled.result.error, c.error) << c.unit;
    }
    // Ordinary nesting is well within the limits.
    std::string text = "local a = ";
    for (int i = 0; i < 50; ++i) text += "(";
    text += "1";
    for (int i = 0; i < 50; ++i) text += ")";
    EXPECT_TRUE(compile(text).ok);
}

// Functions nest as deep as closure streams hold them, and no deeper.
TEST(CompilerCodegenTest, FunctionsNestAsDeepAsClosureStreamsHoldThem)
{
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "return function() { ";
        text += "return 1";
        for (int i = 0; i < depth; ++i) text += " }";
        return text;
    };
    const Compiled deepest = compile(nested(SQ_MAX_FUNCTION_NESTING));
    ASSERT_TRUE(deepest.ok) << deepest.result.error;
    const Compiled deeper = compile(nested(SQ_MAX_FUNCTION_NESTING + 1));
    EXPECT_FALSE(deeper.ok);
    EXPECT_EQ(deeper.result.error, "script too deeply nested");
}

}  // namespace
