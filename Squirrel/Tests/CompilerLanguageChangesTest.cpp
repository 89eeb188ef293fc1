// The engine's changes to the language: UTF-8 identifiers, UTF-8 kept whole
// in literals, "$" verbatim strings, and the prefix '@' to-string operator.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CompilerTestSupport.h"
#include "sqlexer.h"

namespace {

using compiler_test::compileText;
using compiler_test::listing;
using compiler_test::MapConstants;
using compiler_test::TextReader;
using Listing = std::vector<std::string>;

// Checks the engine's own syntax at two levels: the tokens the lexer returns and the code the
// compiler produces from them. The lexer tests use firstToken, or drive an SQLexer by hand when a
// second token or the line count matters. The others compile a script and look at the main
// function's literals, local names, line entries or instruction listing. A result's main function
// is read only after an ASSERT that the compilation succeeded. Each compilation has its own
// constant table, so the tests are independent.
struct Compiled {
    bool ok = false;
    SQCompileResult result;
};

Compiled compile(const std::string& text)
{
    MapConstants constants;
    Compiled c;
    c.ok = compileText(text, "test.nut", c.result, constants);
    return c;
}

// Keeps the order of the literal table but drops entries of other kinds, so positions here can
// differ from the indexes used by instructions.
std::vector<std::string> literalTexts(const SQCompiledFunction& f)
{
    std::vector<std::string> out;
    for (const auto& l : f.literals) {
        if (l.kind == SQCompiledValue::Kind::String) out.push_back(l.text);
    }
    return out;
}

// Entries the compiler adds itself, such as `this`, are listed too, and the order follows the
// debug entries, so look names up with contains rather than by position.
std::vector<std::string> localNames(const SQCompiledFunction& f)
{
    std::vector<std::string> out;
    for (const auto& l : f.localvarinfos) out.push_back(l.name);
    return out;
}

bool contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

// One token and its text.
std::pair<SQInteger, std::string> firstToken(const std::string& text)
{
    // The reader holds a pointer to the text, so the string must outlive the lexer.
    TextReader reader{&text};
    SQLexer lexer(&TextReader::Read, &reader);
    const SQInteger token = lexer.Lex();
    // The pair takes its own copy of the text, since the lexer that holds it ends with this call.
    return {token, lexer._svalue};
}

// The two names share their first five bytes. A lexer or a lookup that cut a name short, or
// ignored its last byte, would take them for the same variable.
const std::string kHensuu = "\xE5\xA4\x89\xE6\x95\xB0";   // three-byte characters
const std::string kHenteki = "\xE5\xA4\x89\xE6\x95\xB1";  // differs in the last byte

TEST(CompilerLanguageChangesTest, Utf8IdentifiersNameLocalsFunctionsSlotsAndMembers)
{
    // The locals take registers 1, 2 and 3 in order of declaration, which is what the MOVE check
    // at the end relies on.
    const Compiled c = compile("local " + kHensuu + " = 1\nlocal " + kHenteki + " = 2\nlocal x_" + kHensuu +
                               "9 = " + kHensuu + "\n" + "function " + kHensuu + "f() {}\n" +
                               "::t <- {}\nt." + kHensuu + " <- 3\n" + "class K { " + kHenteki + "m = 1 }\n");
    ASSERT_TRUE(c.ok) << c.result.error;
    const auto locals = localNames(*c.result.main);
    EXPECT_TRUE(contains(locals, kHensuu));
    EXPECT_TRUE(contains(locals, kHenteki));
    EXPECT_TRUE(contains(locals, "x_" + kHensuu + "9"));
    // Names of functions, slots and class members are keys, so they are expected among the string
    // literals, whereas locals are found by their debug entries.
    const auto literals = literalTexts(*c.result.main);
    EXPECT_TRUE(contains(literals, kHensuu + "f"));
    EXPECT_TRUE(contains(literals, kHensuu));
    EXPECT_TRUE(contains(literals, kHenteki + "m"));
    // The third local is initialised from the first one, not the second.
    EXPECT_EQ(listing(*c.result.main)[2], "MOVE 3 1 0 0");
}

TEST(CompilerLanguageChangesTest, IdentifiersStartWithAnyLeadByte)
{
    // Each text is paired with the identifier expected from it; where a byte follows the name, it
    // must be left out. The 0xF8 case shows that the bytes after a lead byte are not examined: 1,
    // 2 and 3 are control characters, which are an error on their own, yet here they become part
    // of the name.
    const std::pair<std::string, std::string> cases[] = {
        {"\xC3\xA9t\xC3\xA9 ", "\xC3\xA9t\xC3\xA9"},               // two-byte start
        {kHensuu + "_1+", kHensuu + "_1"},                         // three-byte start
        {"\xF0\x9F\x98\x80x;", "\xF0\x9F\x98\x80x"},               // four-byte start
        {"\xF8\x01\x02\x03y)", std::string("\xF8\x01\x02\x03y")},  // 0xF8-0xFF count as four
        {"if" + kHensuu, "if" + kHensuu},                          // not the keyword
        {"a\xC3\xA9", "a\xC3\xA9"},
    };
    for (const auto& [text, id] : cases) {
        const auto [token, value] = firstToken(text);
        EXPECT_EQ(token, TK_IDENTIFIER) << text;
        EXPECT_EQ(value, id) << text;
    }
}

TEST(CompilerLanguageChangesTest, ContinuationByteIsNotAnIdentifier)
{
    // A byte 0x80-0xBF ends an identifier and is a token of its own ...
    EXPECT_EQ(firstToken("\xA9").first, 0xA9);
    std::string text = "ab\x80";
    TextReader reader{&text};
    SQLexer lexer(&TextReader::Read, &reader);
    EXPECT_EQ(lexer.Lex(), TK_IDENTIFIER);
    EXPECT_EQ(lexer._svalue, "ab");
    // The token is the byte's unsigned value, 128. A sign-extended char would give -128 instead.
    EXPECT_EQ(lexer.Lex(), 0x80);
    // ... which the compiler rejects.
    const Compiled c = compile("local a = \x80x");
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.result.error, "expression expected");
}

TEST(CompilerLanguageChangesTest, StringsKeepUtf8SequencesWhole)
{
    // 0xE3 announces three bytes, so the two after it belong to the character. In the third case
    // they are a quote and a backslash, and only the next quote closes the string. In the last
    // case they are two quotes, which therefore stay two instead of being merged into one as a
    // doubled quote would be.
    const std::pair<std::string, std::string> cases[] = {
        {"\"" + kHensuu + "\"", kHensuu},
        {"\"a" + kHensuu + "\\n\"", "a" + kHensuu + "\n"},
        // The bytes a lead byte announces are taken unexamined: a quote,
        // backslash or line feed among them neither ends nor escapes.
        {"\"\xE3\"\\\"", "\xE3\"\\"},
        {"\"\xE3\n\x41\"", "\xE3\n\x41"},
        {"$\"" + kHensuu + "\\\"", kHensuu + "\\"},
        {"$\"\xE3\"\"\"", "\xE3\"\""},
    };
    for (const auto& [text, value] : cases) {
        const auto [token, lexed] = firstToken(text);
        EXPECT_EQ(token, TK_STRING_LITERAL) << text;
        EXPECT_EQ(lexed, value) << text;
    }
    // The line feed inside a sequence is not a new line.
    std::string text = "\"\xE3\n\x41\" x";
    TextReader reader{&text};
    SQLexer lexer(&TextReader::Read, &reader);
    lexer.Lex();
    lexer.Lex();
    EXPECT_EQ(lexer._currentline, 1);
}

TEST(CompilerLanguageChangesTest, StrayContinuationBytesInLiteralsAreErrors)
{
    // A character constant holds a single byte, so the three bytes of one UTF-8 character are
    // refused as too long, while a lone continuation byte is refused as bad UTF-8.
    const std::pair<std::string, std::string> cases[] = {
        {"local s = \"a\x80\"", "invalid UTF-8 stream"},   {"local s = \"\xBF\"", "invalid UTF-8 stream"},
        {"local s = $\"a\x9F\"", "invalid UTF-8 stream"},  {"local c = '\x80'", "invalid UTF-8 stream"},
        {"local c = '\xE3\x81\x82'", "constant too long"},
    };
    for (const auto& [text, message] : cases) {
        const Compiled c = compile(text);
        EXPECT_FALSE(c.ok) << text;
        EXPECT_EQ(c.result.error, message) << text;
    }
}

TEST(CompilerLanguageChangesTest, DollarVerbatimStrings)
{
    const Compiled c =
        compile("local a = $\"a\\b\"\nlocal b = $\"q\"\"q\"\nlocal c = $\"x\ny\"\nlocal d = 1");
    ASSERT_TRUE(c.ok) << c.result.error;
    // A backslash is an ordinary character in these strings, a doubled quote stands for one quote,
    // and a line feed is kept.
    EXPECT_EQ(literalTexts(*c.result.main), (std::vector<std::string>{"a\\b", "q\"q", "x\ny"}));
    // The line feed inside the verbatim string counts: `d` is on line 5.
    ASSERT_EQ(c.result.main->lineinfos.size(), 5u);
    EXPECT_EQ(c.result.main->lineinfos[2].line, 3);
    EXPECT_EQ(c.result.main->lineinfos[3].line, 5);

    const Compiled bad = compile("local a = $'x'");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.result.error, "string expected");
}

TEST(CompilerLanguageChangesTest, AtSignBeforeAQuoteIsTheOperatorOnAnOrdinaryString)
{
    // `\p` is not a known escape. The error proves that the string after `@` is read with escapes;
    // read verbatim, it would be accepted.
    const Compiled escaped = compile("local s = @\"a\\pb\"");
    EXPECT_FALSE(escaped.ok);
    EXPECT_EQ(escaped.result.error, "unrecognised escaper char");

    const Compiled ok = compile("local s = @\"a\\\\b\"");
    ASSERT_TRUE(ok.ok) << ok.result.error;
    EXPECT_EQ(literalTexts(*ok.result.main), (std::vector<std::string>{"a\\b"}));
    // The conversion is emitted even though the operand is already a string, and it works in place
    // on register 1.
    EXPECT_EQ(listing(*ok.result.main), (Listing{"LOAD 1 0 0 0", "TOSTRING 1 1 0 0", "RETURN 255 0 0 0"}));
}

struct AtCase {
    const char* source;
    Listing code;
};

TEST(CompilerLanguageChangesTest, AtSignCompilesToTheToStringInstruction)
{
    // The operand of TOSTRING is its third column. With `@a` it is the local's own register, 1,
    // and the result goes straight to 2 without a MOVE. For 1.5 the operand of LOADFLOAT is the
    // float's bit pattern as an integer: 127 * 2^23 + 2^22 = 1069547520. A doubled `@` gives two
    // conversions; they are not folded into one.
    const AtCase cases[] = {
        {"local a = @12", {"LOADINT 1 12 0 0", "TOSTRING 1 1 0 0", "RETURN 255 0 0 0"}},
        {"local a = 1; local b = @a", {"LOADINT 1 1 0 0", "TOSTRING 2 1 0 0", "RETURN 255 0 0 0"}},
        // A member call: the call's result is converted.
        {"local a = @o.f()",
         {"GETK 1 0 0 0", "PREPCALLK 1 1 1 2", "CALL 1 1 2 1", "TOSTRING 1 1 0 0", "RETURN 255 0 0 0"}},
        // Binds tighter than the addition.
        {"local a = @1.5 + 2",
         {"LOADFLOAT 1 1069547520 0 0", "TOSTRING 1 1 0 0", "LOADINT 2 2 0 0", "ARITH 1 2 1 43",
          "RETURN 255 0 0 0"}},
        {"local a = @null", {"LOADNULLS 1 1 0 0", "TOSTRING 1 1 0 0", "RETURN 255 0 0 0"}},
        {"local a = @@true",
         {"LOADBOOL 1 1 0 0", "TOSTRING 1 1 0 0", "TOSTRING 1 1 0 0", "RETURN 255 0 0 0"}},
    };
    for (const AtCase& c : cases) {
        const Compiled compiled = compile(c.source);
        ASSERT_TRUE(compiled.ok) << c.source << ": " << compiled.result.error;
        EXPECT_EQ(listing(*compiled.result.main), c.code) << c.source;
    }
}

TEST(CompilerLanguageChangesTest, AtSignNeedsAnOperand)
{
    // The end of the source counts as a missing operand and gives the same message as a token that
    // cannot start an expression.
    const Compiled c = compile("local a = @");
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.result.error, "expression expected");
}

}  // namespace
