// The tokenizer: every operator, number form, escape and comment, and the
// errors it reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CompilerTestSupport.h"
#include "sqlexer.h"

namespace {

using compiler_test::TextReader;

// Feeds short texts to the lexer and checks the tokens, values, line numbers and error messages
// that come back. Lex is called once per token and returns 0 at the end of the text; the value of
// the latest token is left in a field of the lexer, so it has to be read before the next call.
// Errors arrive as SQCompileError exceptions. Tests that need only token codes or messages use
// tokensOf and errorOf, while those that check values or lines keep a lexer of their own.
std::vector<SQInteger> tokensOf(const std::string& text)
{
    TextReader reader{&text};
    SQLexer lexer(&TextReader::Read, &reader);
    std::vector<SQInteger> tokens;
    for (SQInteger t = lexer.Lex(); t != 0; t = lexer.Lex()) tokens.push_back(t);
    return tokens;
}

// Reads the whole text, so an error behind valid tokens is found as well. If nothing is thrown the
// result is empty, which equals none of the expected messages, so a case that stops failing is
// reported.
std::string errorOf(const std::string& text)
{
    try {
        tokensOf(text);
    } catch (const SQCompileError& e) {
        return e.message;
    }
    return "";
}

TEST(CompilerLexerTest, ReadsEveryOperator)
{
    // This list must stay in the same order as the text below. Single-character operators are
    // returned as their own character code. The spaces in the text matter, since adjacent
    // characters join into longer operators: `<` directly followed by `-` would be read as `<-`.
    const std::vector<SQInteger> expected = {TK_EQ,
                                             TK_NE,
                                             TK_LE,
                                             TK_GE,
                                             TK_NEWSLOT,
                                             TK_SHIFTL,
                                             TK_SHIFTR,
                                             TK_USHIFTR,
                                             TK_ATTR_OPEN,
                                             TK_ATTR_CLOSE,
                                             TK_DOUBLE_COLON,
                                             TK_VARPARAMS,
                                             TK_PLUSPLUS,
                                             TK_MINUSMINUS,
                                             TK_PLUSEQ,
                                             TK_MINUSEQ,
                                             TK_MULEQ,
                                             TK_DIVEQ,
                                             TK_MODEQ,
                                             TK_AND,
                                             TK_OR,
                                             '=',
                                             '<',
                                             '>',
                                             '!',
                                             '+',
                                             '-',
                                             '*',
                                             '/',
                                             '%',
                                             '&',
                                             '|',
                                             '^',
                                             '~',
                                             '.',
                                             ':',
                                             '?',
                                             ',',
                                             ';',
                                             '(',
                                             ')',
                                             '[',
                                             ']',
                                             '{',
                                             '}',
                                             '@'};
    EXPECT_EQ(tokensOf("== != <= >= <- << >> >>> </ /> :: ... ++ -- += -= *= /= %= && || "
                       "= < > ! + - * / % & | ^ ~ . : ? , ; ( ) [ ] { } @"),
              expected);
}

TEST(CompilerLexerTest, KeywordsAndIdentifiers)
{
    const char* keywords[] = {
        "while",    "do",    "if",     "else",    "break",   "continue",    "return",     "null",
        "function", "local", "for",    "foreach", "in",      "typeof",      "delegate",   "delete",
        "try",      "catch", "throw",  "clone",   "yield",   "resume",      "switch",     "case",
        "default",  "this",  "parent", "class",   "extends", "constructor", "instanceof", "vargc",
        "vargv",    "true",  "false",  "static",  "enum",    "const"};
    for (const char* k : keywords) {
        const auto tokens = tokensOf(k);
        // An ASSERT, because tokens[0] is read next.
        ASSERT_EQ(tokens.size(), 1u) << k;
        EXPECT_NE(tokens[0], TK_IDENTIFIER) << k;
        // The test above only rules out an identifier; turning the token back into text shows that
        // it is the right keyword.
        EXPECT_STREQ(SQLexer::Tok2Str(tokens[0]), k);
    }
    // Not keywords in this language version.
    for (const char* id : {"base", "rawcall", "__LINE__", "whilex", "_if", "If"}) {
        // A keyword must match the whole word and its case, so `whilex`, `_if` and `If` are plain
        // identifiers.
        EXPECT_EQ(tokensOf(id), std::vector<SQInteger>{TK_IDENTIFIER}) << id;
    }
}

// Only the value that fits the token is compared: `integer` for TK_INTEGER, `real` for TK_FLOAT.
// The other one is a filler.
struct NumberCase {
    const char* text;
    SQInteger token;
    SQInteger integer;
    SQFloat real;
};

TEST(CompilerLexerTest, ReadsNumbers)
{
    // Decimal integers wrap at 32 bits: 2147483648 becomes INT32_MIN, 4294967295 becomes -1 and
    // 4294967296 becomes 0. A leading 0 followed by an octal digit starts an octal number, so 017
    // is 1 * 8 + 7 = 15, but 08 is read as decimal 8. The exponent forms here all have a dot,
    // because 15e2 is an error. A character constant is a signed byte, hence -1 for '\xFF'.
    const NumberCase cases[] = {
        {"0", TK_INTEGER, 0, 0},
        {"123", TK_INTEGER, 123, 0},
        {"2147483647", TK_INTEGER, 2147483647, 0},
        {"2147483648", TK_INTEGER, INT32_MIN, 0},
        {"4294967295", TK_INTEGER, -1, 0},
        {"4294967296", TK_INTEGER, 0, 0},
        {"0x1F", TK_INTEGER, 31, 0},
        {"0XfF", TK_INTEGER, 255, 0},
        {"0xFFFFFFFF", TK_INTEGER, -1, 0},
        {"017", TK_INTEGER, 15, 0},
        {"08", TK_INTEGER, 8, 0},
        {"1.5", TK_FLOAT, 0, 1.5f},
        {"5.", TK_FLOAT, 0, 5.0f},
        {"0.1", TK_FLOAT, 0, 0.1f},
        {"2.5e2", TK_FLOAT, 0, 250.0f},
        {"1.5E-2", TK_FLOAT, 0, 0.015f},
        {"1.e+3", TK_FLOAT, 0, 1000.0f},
        {"'a'", TK_INTEGER, 'a', 0},
        {"'\\n'", TK_INTEGER, '\n', 0},
        {"'\\xFF'", TK_INTEGER, -1, 0},
        {"'\\x41'", TK_INTEGER, 'A', 0},
    };
    for (const NumberCase& c : cases) {
        // The reader points at this string, so it has to be a named variable that lives as long as
        // the lexer.
        std::string text = c.text;
        TextReader reader{&text};
        SQLexer lexer(&TextReader::Read, &reader);
        ASSERT_EQ(lexer.Lex(), c.token) << c.text;
        if (c.token == TK_INTEGER) {
            EXPECT_EQ(lexer._nvalue, c.integer) << c.text;
        } else {
            // Compared without tolerance: 0.1 and 0.015 have no exact binary form, so the lexer
            // must round them to the same value as the C++ literal.
            EXPECT_EQ(lexer._fvalue, c.real) << c.text;
        }
        // Nothing may be left over, which shows that the number took up the whole text.
        EXPECT_EQ(lexer.Lex(), 0) << c.text;
    }
}

TEST(CompilerLexerTest, NumberFollowedByDotIsAFloat)
{
    // The number takes the dot with it, so no '.' token appears between the two and this is not a
    // member access on an integer.
    EXPECT_EQ(tokensOf("5.tostring"), (std::vector<SQInteger>{TK_FLOAT, TK_IDENTIFIER}));
}

// The expected value is a std::string, not a char pointer, so that it can hold the zero byte of
// the `\0` case and be compared at its full length.
struct StringCase {
    const char* text;
    std::string value;
};

TEST(CompilerLexerTest, ReadsStringsAndEscapes)
{
    // `\x` reads up to four hex digits and keeps the low byte: 4142 gives 0x42, which is "B". With
    // 414243 the first four digits give "B" again and the remaining "43" is ordinary text. A
    // character that is not a hex digit ends the escape early, as the `g` does.
    const StringCase cases[] = {
        {"\"plain\"", "plain"},
        {"\"\"", ""},
        {"\"\\t\\a\\b\\n\\r\\v\\f\\\\\\\"\\'\"", "\t\a\b\n\r\v\f\\\"'"},
        {"\"a\\0b\"", std::string("a\0b", 3)},
        {"\"\\x41\"", "A"},
        {"\"\\x4142\"", "B"},  // four digits at most, one byte kept
        {"\"\\x414243\"", "B43"},
        {"\"\\x41g\"", "Ag"},
        {"$\"a\\b\"", "a\\b"},
        {"$\"say \"\"hi\"\"\"", "say \"hi\""},
        {"$\"two\nlines\"", "two\nlines"},
    };
    for (const StringCase& c : cases) {
        std::string text = c.text;
        TextReader reader{&text};
        SQLexer lexer(&TextReader::Read, &reader);
        ASSERT_EQ(lexer.Lex(), TK_STRING_LITERAL) << c.text;
        EXPECT_EQ(lexer._svalue, c.value) << c.text;
    }
}

TEST(CompilerLexerTest, CommentsAndLines)
{
    std::string text = "a // comment\n/* block\ncomment */ b\n\nc /**/ d";
    TextReader reader{&text};
    SQLexer lexer(&TextReader::Read, &reader);
    EXPECT_EQ(lexer.Lex(), TK_IDENTIFIER);
    EXPECT_EQ(lexer._currentline, 1);
    EXPECT_EQ(lexer.Lex(), TK_IDENTIFIER);
    EXPECT_EQ(lexer._svalue, "b");
    EXPECT_EQ(lexer._currentline, 3);
    // Line breaks are not returned as tokens. They only show up here, as the token before the
    // current one.
    EXPECT_EQ(lexer._prevtoken, '\n');
    EXPECT_EQ(lexer.Lex(), TK_IDENTIFIER);
    EXPECT_EQ(lexer._currentline, 5);
    EXPECT_EQ(lexer.Lex(), TK_IDENTIFIER);
    EXPECT_EQ(lexer._svalue, "d");
    // The block comment held no line break, so d continues c's line.
    EXPECT_EQ(lexer._prevtoken, TK_IDENTIFIER);
    EXPECT_EQ(lexer.Lex(), 0);
}

TEST(CompilerLexerTest, ReportsErrors)
{
    // Near misses of valid input. Eight hex digits are accepted, so the first case has nine. A
    // quote with nothing after it has a different message from a string that breaks off after some
    // text. The `$` must touch its quote, so a space between them is an error.
    const std::pair<const char*, const char*> cases[] = {
        {"0x123456789", "too many digits for an Hex number"},
        {"019", "invalid octal number"},
        {"15e2", "invalid numeric format"},
        {"1.5e", "exponent expected"},
        {"1.5e+x", "exponent expected"},
        {"a .. b", "invalid token '..'"},
        {"/* open", "missing \"*/\" in comment"},
        {"\"abc", "unfinished string"},
        {"\"", "error parsing the string"},
        {"$\"", "error parsing the string"},
        {"\"a\nb\"", "newline in a constant"},
        {"\"\\q\"", "unrecognised escaper char"},
        {"\"\\x\"", "hexadecimal number expected"},
        {"''", "empty constant"},
        {"'ab'", "constant too long"},
        {"a \x01 b", "unexpected character(control)"},
        {"$x", "string expected"},
        {"$", "string expected"},
        {"$ \"a\"", "string expected"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(errorOf(text), message) << text;
}

TEST(CompilerLexerTest, ReadFunctionValuesOutsideBytesAreInvalid)
{
    // The lambda captures nothing, as a plain read function cannot, so its call count is kept here
    // and reached through the user pointer.
    SQInteger calls = 0;
    auto read = [](SQUserPointer up) -> SQInteger {
        auto* n = static_cast<SQInteger*>(up);
        // The first call returns a valid byte and every later one 0x1234, which does not fit in a
        // byte.
        return (*n)++ == 0 ? 'a' : 0x1234;
    };
    try {
        // The constructor is inside the try as well, so the error is caught whether it is raised
        // there or in Lex.
        SQLexer lexer(read, &calls);
        lexer.Lex();
        // Without this line the test would pass when nothing is thrown.
        FAIL() << "no error";
    } catch (const SQCompileError& e) {
        EXPECT_EQ(e.message, "Invalid character");
    }
}

}  // namespace
