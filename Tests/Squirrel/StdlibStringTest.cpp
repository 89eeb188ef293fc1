// The string library: format, strip, split.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "StdlibTestVm.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace {

// The test body puts the format string in front of args, so args holds just the values. A case
// that leaves out the last member must succeed.
struct FormatCase {
    const char* format;
    std::vector<Arg> args;
    std::string expected;  // the text, or the error message when `fails`
    bool fails = false;
};

class StdlibFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StdlibFormatTest, FormatsOrReportsTheError)
{
    const FormatCase& c = GetParam();
    StdlibTestVm vm;
    std::vector<Arg> args{c.format};
    args.insert(args.end(), c.args.begin(), c.args.end());
    bool ok = vm.call("format", args);
    if (c.fails) {
        ASSERT_FALSE(ok);
        EXPECT_EQ(vm.lastError(), c.expected);
    } else {
        ASSERT_TRUE(ok) << vm.lastError();
        EXPECT_EQ(vm.string(), c.expected);
    }
}

// Written as a subtraction because 2147483648 does not fit a 32-bit int and the minus sign is not
// part of a literal.
const SQInteger kMinInt = -2147483647 - 1;
const char* const kLongText =
    "0123456789012345678901234567890123456789012345678901234567890123456789"
    "0123456789012345678901234567890123456789012345678901234567890123456789";

// Numbers convert both ways: %d cuts 7.9 and -7.9 to 7 and -7, and %f prints the integer 2 as
// 2.000000, while %d refuses strings and booleans. The float in the %99.99f case is 2 to the power
// 100: 31 digits, the point and 99 zeros make 131 characters, more than the width, so nothing is
// padded. Error texts are compared character for character and must match the library's spelling.
INSTANTIATE_TEST_SUITE_P(
    Cases, StdlibFormatTest,
    ::testing::Values(
        FormatCase{
            "[%d] [%5d] [%-5d] [%05d] [%+d]", {42, 42, 42, 42, 42}, "[42] [   42] [42   ] [00042] [+42]"},
        FormatCase{"%x %X %o %c %u %i", {255, 255, 8, 65, 7, -3}, "ff FF 10 A 7 -3"},
        FormatCase{"%x %u", {-1, -1}, "ffffffff 4294967295"}, FormatCase{"%d", {kMinInt}, "-2147483648"},
        FormatCase{"%#x|% d|%#o", {255, 5, 8}, "0xff| 5|010"}, FormatCase{"%d %d", {7.9f, -7.9f}, "7 -7"},
        FormatCase{
            "%f|%.2f|%8.3f|%-8.1f|", {2, 3.14159f, 3.14159f, 2.5f}, "2.000000|3.14|   3.142|2.5     |"},
        FormatCase{"%e %.3E %g %g %G",
                   {31415.9f, 0.000123f, 0.0001f, 1000000.0f, 1.0e-10f},
                   "3.141590e+04 1.230E-04 0.0001 1e+06 1E-10"},
        FormatCase{"[%s] [%10s] [%-10s] [%.2s]",
                   {"abc", "abc", "abc", "abc"},
                   "[abc] [       abc] [abc       ] [ab]"},
        FormatCase{"%99d|", {1}, std::string(98, ' ') + "1|"}, FormatCase{"%.10f", {0.5f}, "0.5000000000"},
        // Conversions longer than a short scratch buffer, alone and between others.
        FormatCase{"<%5s>", {kLongText}, "<" + std::string(kLongText) + ">"},
        FormatCase{"%d%99.99f%d",
                   {1, 1267650600228229401496703205376.0f, 2},
                   "11267650600228229401496703205376." + std::string(99, '0') + "2"},
        FormatCase{"100%% sure, %d%%", {50}, "100% sure, 50%"},
        FormatCase{"no conversions", {}, "no conversions"},
        FormatCase{"extra args ignored", {1, 2}, "extra args ignored"}, FormatCase{"", {}, ""},
        FormatCase{"%d", {"x"}, "integer expected for the specified format", true},
        FormatCase{"%d", {true}, "integer expected for the specified format", true},
        FormatCase{"%s", {1}, "string expected for the specified format", true},
        FormatCase{"%s", {Null{}}, "string expected for the specified format", true},
        FormatCase{"%f", {"x"}, "float expected for the specified format", true},
        FormatCase{"%d %d", {1}, "not enough paramters for the given format string", true},
        FormatCase{"%z", {1}, "invalid format", true}, FormatCase{"%ld", {1}, "invalid format", true},
        FormatCase{"%n", {1}, "invalid format", true}, FormatCase{"abc%", {1}, "invalid format", true},
        FormatCase{"%1234d", {1}, "width format too long", true},
        FormatCase{"%.123f", {1.0f}, "precision format too long", true},
        FormatCase{"%-----------------------d", {1}, "format too long", true}));

struct StripCase {
    const char* function;
    const char* input;
    const char* expected;
};

class StdlibStripTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StdlibStripTest, RemovesWhiteSpaceFromTheRightEnds)
{
    const StripCase& c = GetParam();
    StdlibTestVm vm;
    ASSERT_TRUE(vm.call(c.function, {c.input})) << vm.lastError();
    EXPECT_EQ(vm.string(), c.expected);
}

// Blanks inside the text stay, and \v and \f count as white space too. Blank-only and empty inputs
// both give an empty string.
INSTANTIATE_TEST_SUITE_P(Cases, StdlibStripTest,
                         ::testing::Values(StripCase{"strip", " \t\r\n a b \v\f ", "a b"},
                                           StripCase{"lstrip", "  a b  ", "a b  "},
                                           StripCase{"rstrip", "  a b  ", "  a b"},
                                           StripCase{"strip", "    ", ""}, StripCase{"lstrip", "", ""},
                                           StripCase{"rstrip", "abc", "abc"}));

// Expects the array on the top of the stack and leaves it there for the caller to drop.
std::vector<std::string> splitResult(StdlibTestVm& vm)
{
    std::vector<std::string> pieces;
    for (SQInteger i = 0; i < sq_getsize(vm.v, -1); ++i) {
        // The index on top moves the array to -2. sq_get replaces the index with the element, and
        // popping that puts the array back at -1 for the loop condition.
        sq_pushinteger(vm.v, i);
        sq_get(vm.v, -2);
        pieces.push_back(vm.string());
        sq_pop(vm.v, 1);
    }
    return pieces;
}

TEST(StdlibSplitTest, SplitsAtAnySeparatorAndDropsEmptyPieces)
{
    StdlibTestVm vm;
    // Each character of the second string is a separator by itself: comma, blank and semicolon.
    // The seven separators cut the text into eight pieces, of which the five empty ones are
    // dropped.
    ASSERT_TRUE(vm.call("split", {",,a, b;;c,", ", ;"})) << vm.lastError();
    EXPECT_EQ(splitResult(vm), (std::vector<std::string>{"a", "b", "c"}));
    vm.reset();
    ASSERT_TRUE(vm.call("split", {"whole", ","}));
    EXPECT_EQ(splitResult(vm), (std::vector<std::string>{"whole"}));
    vm.reset();
    ASSERT_TRUE(vm.call("split", {",,,", ","}));
    EXPECT_TRUE(splitResult(vm).empty());
}

TEST(StdlibSplitTest, RefusesEmptySeparators)
{
    StdlibTestVm vm;
    EXPECT_FALSE(vm.call("split", {"a b", ""}));
    EXPECT_EQ(vm.lastError(), "empty separators string");
}

TEST(StdlibSplitTest, ChecksArgumentTypes)
{
    StdlibTestVm vm;
    EXPECT_FALSE(vm.call("split", {"a b"}));
    EXPECT_FALSE(vm.call("strip", {1}));
    EXPECT_FALSE(vm.call("format", {}));
}

// "%f" and "%.Nf" of floats give the C library's text for the value: exact
// ties round to even, negative values that round to zero keep their sign, and
// values beyond the exact range of 64-bit arithmetic are still right.
TEST(StdlibFormatFixedTest, MatchesTheCLibrary)
{
    // Picked by hand for the edges: 0.125 and 0.375 are ties at two decimals (0.12 and 0.38),
    // -0.004 becomes -0.00 there, 16777217 is stored as 16777216, and the last two are the
    // smallest subnormal and the smallest normal float.
    std::vector<float> values{0.0f,    -0.0f,    0.125f,  0.375f,   2.5f,           -2.5f,       0.5f,
                              1.5f,    0.005f,   -0.004f, 99.995f,  1234.5678f,     16777217.0f, 8.5e9f,
                              3.0e10f, -1.0e30f, 1.0e-7f, 1.4e-45f, 1.17549435e-38f};
    uint32_t x = 12345;
    for (int i = 0; i < 2000; ++i) {
        x = x * 1103515245u + 12345u;
        // The seed is fixed, so each run tests the same values. The numerator stays below 2000000,
        // which a float holds exactly, and dividing by a power of two from 1 to 2^27 just moves
        // the binary point.
        values.push_back(static_cast<float>(static_cast<int32_t>(x >> 8) % 2000000) /
                         static_cast<float>(1u << (x % 28)));
        // Odd multiples of 1/16 are exact ties at three decimals: 0.0625 must give 0.062 and
        // 0.1875 must give 0.188.
        values.push_back(static_cast<float>(i) * 0.125f + 0.0625f);
    }
    const char* const specs[] = {"%f", "%.0f", "%.1f", "%.2f", "%.3f", "%.9f", "%.10f"};
    StdlibTestVm vm;
    for (float value : values) {
        for (const char* spec : specs) {
            // Large enough for the longest text: -1.0e30 with %.10f takes 43 characters.
            char expected[512];
            std::snprintf(expected, sizeof expected, spec, static_cast<double>(value));
            ASSERT_TRUE(vm.call("format", {spec, value})) << vm.lastError();
            EXPECT_EQ(vm.string(), expected) << spec << " of " << value;
            // The VM is shared by some 28,000 calls, so each result has to go or the stack would
            // keep growing.
            sq_pop(vm.v, 1);
        }
    }
}

std::string readVector(const char* name)
{
    return TestFiles::readText(TestPaths::dataDir() / "squirrel-vectors" / name);
}

TEST(StdlibStringScriptTest, FormatVectorPrintsItsExpectedOutput)
{
    StdlibTestVm vm;
    EXPECT_TRUE(vm.run(readVector("stdlib_format.nut"), "stdlib_format.nut")) << vm.lastError();
    EXPECT_EQ(vm.output, readVector("stdlib_format.out"));
}

TEST(StdlibStringScriptTest, RegexpFromScript)
{
    StdlibTestVm vm;
    // The four backslashes become two in the script source and one in the pattern, \w+. The count
    // of 3 is the whole match plus two groups, and capture() lists them in that order. The script
    // catches the error for "[" itself, so run() still succeeds.
    ASSERT_TRUE(
        vm.run("local text = \"mail bob@host now\"\n"
               "local r = regexp(\"(\\\\w+)@(\\\\w+)\")\n"
               "print(typeof r + \" \" + r.subexpcount() + \"\\n\")\n"
               "foreach (m in r.capture(text)) print(text.slice(m.begin, m.end) + \";\")\n"
               "try { regexp(\"[\") } catch (e) { print(\"\\n\" + e) }\n"))
        << vm.lastError();
    EXPECT_EQ(vm.output, "regexp 3\nbob@host;bob;host;\nunfinished range");
}

}  // namespace
