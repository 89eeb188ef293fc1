// Compile errors name the message, the line, and the column of the byte the
// lexer looks at when the error is found (just after the offending token).
// Every byte counts one. The source's first byte is column 0; after a newline
// between tokens the next byte is column 1; a newline inside a block comment
// or a verbatim string does not restart the count.
#include <gtest/gtest.h>

#include <string>

#include "CompilerTestSupport.h"

namespace {

// Compiles short faulty scripts and checks that the compiler refuses each one with the expected
// message, line and column. A table pairs every source text with the three values to be reported,
// and one loop runs the table through compileText, which returns false and leaves the details in
// the result. Some cases fail while a token is still being read, others while statements are
// parsed or names are resolved. No state passes from case to case, so their order does not matter.
struct ErrorCase {
    const char* source;
    const char* message;
    SQInteger line;
    SQInteger column;
};

TEST(CompilerErrorTest, ReportsMessageLineAndColumn)
{
    // To work out a column, count bytes up to the one after the last token read. In "local x = ;"
    // the `;` is byte 10, so the error is at 11. In "x <- $\"a\nbc\" )" the line feed inside the
    // string moves the line to 2 but the count runs on: `)` is byte 13, giving 14. An error inside
    // a token stays on the byte that stopped it, as with the line feed at column 15 in the
    // "newline in a constant" case.
    const ErrorCase cases[] = {
        {")", "expression expected", 1, 1},
        {"local x = ;", "expression expected", 1, 11},
        {"local a = 1\nlocal b = )", "expression expected", 2, 12},
        {"x = 5;\n\n\t y = (1 + )", "expression expected", 3, 13},
        {"x <- \"abc", "unfinished string", 1, 9},
        {"if (x) {\n  local s = \"a\nb\"\n}", "newline in a constant", 2, 15},
        {"local q = 0x123456789", "too many digits for an Hex number", 1, 21},
        {"/* comment\nstill", "missing \"*/\" in comment", 2, 16},
        {"x <- 1 // note\n/* a\nb */ )", "expression expected", 3, 12},
        {"x <- $\"a\nbc\" )", "end of statement expected (; or lf)", 2, 14},
        {"local z = $x", "string expected", 1, 11},
        {"local t = {}; local u = 2", "end of statement expected (; or lf)", 1, 19},
        {"local x = 1 2", "end of statement expected (; or lf)", 1, 13},
        {"while (1) {}\nbreak", "'break' has to be in a loop block", 2, 6},
        {"continue", "'continue' has to be in a loop block", 1, 8},
        {"function f(a = 1, b) {}", "expected '='", 1, 20},
        {"function f(a = 1, ...) {}",
         "function with default parameters cannot have variable number of parameters", 1, 21},
        {"function f(a b) {}", "expected ')' or ','", 1, 14},
        {"foo(1, )", "expression expected, found ')'", 1, 8},
        {"local a = 1\n  a <- 2", "can't 'create' a local slot", 2, 9},
        {"(1) = 2", "can't assign expression", 1, 5},
        {"a.parent = 1", "parent cannot be set", 1, 10},
        {"local C = 1\nclass C {}", "cannot create a class in a local with the syntax(class <local>)", 2, 10},
        {"class 5 {}", "invalid class name", 1, 7},
        {"local x = {}\ndelete x", "cannot delete a local", 2, 9},
        {"delete 5", "can't delete an expression", 1, 8},
        {"enum E { A }\nlocal v = E.B", "invalid constant [E.B]", 2, 14},
        {"const C = foo", "scalar expected : integer,float or string", 1, 13},
        {"const C = -\"s\"", "scalar expected : integer,float", 1, 14},
        {"const C = 1\nC = 2", "free variables cannot be modified", 2, 6},
        {"local f = function() : (v) { v = 1 }", "free variables cannot be modified", 1, 36},
        {"local 変数 = )", "expression expected", 1, 16},
        {"foreach (a, b c) {}", "expected 'in'", 1, 15},
        {"try {} x", "expected 'catch'", 1, 8},
        {"local 5", "expected 'IDENTIFIER'", 1, 7},
        {"{ local a = 1", "expression expected", 1, 13},
        {"local a = [1, 2", "expression expected", 1, 15},
        {"t <- { [1] = 2\n [3] = 4 }", "cannot brake deref/or comma needed after [exp]=exp slot declaration",
         2, 3},
    };
    for (const ErrorCase& c : cases) {
        // A new table for each case, because several sources declare a constant C and entries in a
        // shared table are seen by later compilations.
        compiler_test::MapConstants constants;
        SQCompileResult result;
        // These are EXPECT checks, so one wrong case still reports all its differences, tagged
        // with its source, and the loop goes on.
        EXPECT_FALSE(compiler_test::compileText(c.source, "err.nut", result, constants)) << c.source;
        EXPECT_EQ(result.error, c.message) << c.source;
        EXPECT_EQ(result.line, c.line) << c.source;
        EXPECT_EQ(result.column, c.column) << c.source;
    }
}

}  // namespace
