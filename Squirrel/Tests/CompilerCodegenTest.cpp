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

TEST(CompilerCodegenTest, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    for (const char* unit :
         {"(", "{", "-", "[", "return function(){", "a[", "if(1)", "@", "{a=", "while(1)", "a+(", "[1,"}) {
        std::string text;
        for (int i = 0; i < 100000; ++i) text += unit;
        const Compiled c = compile(text);
        EXPECT_FALSE(c.ok) << unit;
        EXPECT_EQ(c.result.error, "script too deeply nested") << unit;
    }
    // Nesting that needs registers at every level runs out of them first.
    for (const char* unit : {"x=", "f("}) {
        std::string text;
        for (int i = 0; i < 100000; ++i) text += unit;
        const Compiled c = compile(text);
        EXPECT_FALSE(c.ok) << unit;
        EXPECT_EQ(c.result.error, "internal compiler error: too many locals") << unit;
    }
    // Ordinary nesting is well within the limit.
    std::string text = "local a = ";
    for (int i = 0; i < 50; ++i) text += "(";
    text += "1";
    for (int i = 0; i < 50; ++i) text += ")";
    EXPECT_TRUE(compile(text).ok);
}

}  // namespace
