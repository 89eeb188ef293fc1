// The system and math libraries.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "StdlibTestVm.h"
#include "TestPaths.h"

namespace {

// Draws count numbers after seeding. The checks are EXPECT because ASSERT can't be used in a
// function that returns a value.
std::vector<SQInteger> randSequence(StdlibTestVm& vm, SQInteger seed, int count)
{
    EXPECT_TRUE(vm.call("srand", {seed}));
    std::vector<SQInteger> values;
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(vm.call("rand"));
        values.push_back(vm.integer());
        // Drops the number just read and, in the first round, what the srand call left below it.
        vm.reset();
    }
    return values;
}

TEST(StdlibMathTest, RandFollowsThePlatformGeneratorAfterSrand)
{
    StdlibTestVm vm;
    EXPECT_EQ(randSequence(vm, 1, 8),
              (std::vector<SQInteger>{41, 18467, 6334, 26500, 19169, 15724, 11478, 29358}));
    EXPECT_EQ(randSequence(vm, 42, 8),
              (std::vector<SQInteger>{175, 400, 17869, 30056, 16083, 12879, 8016, 7644}));
    // Comes after seed 42, so getting 41 again shows that srand discards the earlier state.
    EXPECT_EQ(randSequence(vm, 1, 2), (std::vector<SQInteger>{41, 18467}))
        << "reseeding restarts the sequence";
}

TEST(StdlibMathTest, ConstantsAreRegistered)
{
    StdlibTestVm vm;
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, "RAND_MAX", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm.v, -2)));
    EXPECT_EQ(vm.integer(), 32767);
    // Popping the value puts the root table back on top, so that it is at -2 again once the next
    // key is pushed.
    sq_pop(vm.v, 1);
    sq_pushstring(vm.v, "PI", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm.v, -2)));
    ASSERT_EQ(vm.type(), OT_FLOAT);
    EXPECT_EQ(vm.number(), 3.14159265358979f);
}

struct MathCase {
    const char* function;
    std::vector<Arg> args;
    float expected;
};

class StdlibMathFunctionTest : public ::testing::TestWithParam<MathCase> {};

// The result has to be a float even when the arguments are integers: pow of 2 and 10 gives 1024.0,
// floor of 3 gives 3.0. EXPECT_FLOAT_EQ allows a difference of four units in the last place.
TEST_P(StdlibMathFunctionTest, ReturnsAFloatOfTheCResult)
{
    const MathCase& c = GetParam();
    StdlibTestVm vm;
    ASSERT_TRUE(vm.call(c.function, c.args)) << vm.lastError();
    ASSERT_EQ(vm.type(), OT_FLOAT);
    EXPECT_FLOAT_EQ(vm.number(), c.expected);
}

// The atan2 case depends on the argument order: y = 1 and x = -1 give 2.356, while swapped they
// would give -0.785.
INSTANTIATE_TEST_SUITE_P(
    Functions, StdlibMathFunctionTest,
    ::testing::Values(MathCase{"sqrt", {SQInteger{2}}, 1.41421356f}, MathCase{"sin", {0.5f}, 0.47942554f},
                      MathCase{"cos", {0.5f}, 0.87758256f}, MathCase{"tan", {0.5f}, 0.54630249f},
                      MathCase{"asin", {0.5f}, 0.52359878f}, MathCase{"acos", {0.5f}, 1.04719755f},
                      MathCase{"atan", {1.0f}, 0.78539816f}, MathCase{"atan2", {1.0f, -1.0f}, 2.35619449f},
                      MathCase{"log", {10.0f}, 2.30258509f}, MathCase{"log10", {1000.0f}, 3.0f},
                      MathCase{"exp", {1.0f}, 2.71828183f},
                      MathCase{"pow", {SQInteger{2}, SQInteger{10}}, 1024.0f},
                      MathCase{"floor", {-1.5f}, -2.0f}, MathCase{"ceil", {-1.5f}, -1.0f},
                      MathCase{"fabs", {-3.25f}, 3.25f}, MathCase{"floor", {SQInteger{3}}, 3.0f}));

TEST(StdlibMathTest, AbsIsAnIntegerAndTruncatesFloats)
{
    StdlibTestVm vm;
    // -5.7 loses its fraction and gives the integer 5. INT_MIN comes back unchanged because
    // 2147483648 does not fit 32 bits.
    const std::vector<std::pair<Arg, SQInteger>> cases = {
        {SQInteger{-5}, 5}, {SQInteger{5}, 5}, {SQFloat{-5.7f}, 5}, {SQInteger{INT_MIN}, INT_MIN}};
    for (const auto& [argument, expected] : cases) {
        ASSERT_TRUE(vm.call("abs", {argument}));
        ASSERT_EQ(vm.type(), OT_INTEGER);
        EXPECT_EQ(vm.integer(), expected);
        vm.reset();
    }
}

TEST(StdlibMathTest, NonNumbersAreRefused)
{
    StdlibTestVm vm;
    EXPECT_FALSE(vm.call("sqrt", {"4"}));
    EXPECT_FALSE(vm.call("pow", {2.0f}));
    EXPECT_FALSE(vm.call("srand", {Null{}}));
}

TEST(StdlibSystemTest, SystemNeverRunsACommand)
{
    auto dir = TestPaths::makeTempDir("stdlib-system");
    auto marker = dir / "ran";
    StdlibTestVm vm;
    // The command would leave a file behind if a shell ran it, so the missing marker is the proof.
    // The string needs a name of its own because Arg holds just the pointer.
    std::string command = "touch " + marker.string();
    ASSERT_TRUE(vm.call("system", {command.c_str()}));
    SQInteger result = 0;
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getinteger(vm.v, -1, &result)));
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(StdlibSystemTest, GetenvGivesTheValueOrNull)
{
    ::setenv("VASKEL_STDLIB_TEST", "value 1", 1);
    ::unsetenv("VASKEL_STDLIB_TEST_UNSET");
    StdlibTestVm vm;
    ASSERT_TRUE(vm.call("getenv", {"VASKEL_STDLIB_TEST"}));
    EXPECT_EQ(vm.string(), "value 1");
    // The new result goes on top of the earlier one, so type() sees this one without a reset() in
    // between.
    ASSERT_TRUE(vm.call("getenv", {"VASKEL_STDLIB_TEST_UNSET"}));
    EXPECT_EQ(vm.type(), OT_NULL);
}

TEST(StdlibSystemTest, ClockAndTime)
{
    StdlibTestVm vm;
    ASSERT_TRUE(vm.call("clock"));
    ASSERT_EQ(vm.type(), OT_FLOAT);
    EXPECT_GE(vm.number(), 0.0f);
    // Taken before the script asks, so the script's time can't be smaller; the upper bound leaves
    // five seconds for a slow run.
    SQInteger before = static_cast<SQInteger>(std::time(nullptr));
    ASSERT_TRUE(vm.call("time"));
    ASSERT_EQ(vm.type(), OT_INTEGER);
    EXPECT_GE(vm.integer(), before);
    EXPECT_LE(vm.integer(), before + 5);
}

TEST(StdlibSystemTest, DateInUtcHasTheCalendarFields)
{
    StdlibTestVm vm;
    // 2001-09-09 01:46:40 UTC, a Sunday, day 251 of the year.
    ASSERT_TRUE(vm.call("date", {SQInteger{1000000000}, SQInteger{'u'}})) << vm.lastError();
    EXPECT_EQ(vm.field(-1, "sec"), 40);
    EXPECT_EQ(vm.field(-1, "min"), 46);
    EXPECT_EQ(vm.field(-1, "hour"), 1);
    EXPECT_EQ(vm.field(-1, "day"), 9);
    // Months count from 0, so September is 8. The day of the year does too: 243 days up to the end
    // of August plus 9 is the 252nd day, number 251.
    EXPECT_EQ(vm.field(-1, "month"), 8);
    EXPECT_EQ(vm.field(-1, "year"), 2001);
    EXPECT_EQ(vm.field(-1, "wday"), 0);
    EXPECT_EQ(vm.field(-1, "yday"), 251);
    // The current date changes from run to run, so there is just a lower bound to check.
    ASSERT_TRUE(vm.call("date"));
    EXPECT_GE(vm.field(-1, "year"), 2024);
}

TEST(StdlibSystemTest, RemoveAndRenameFiles)
{
    auto dir = TestPaths::makeTempDir("stdlib-system-files");
    auto from = dir / "a.txt";
    auto to = dir / "b.txt";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is renamed.
    std::ofstream(from) << "x";
    StdlibTestVm vm;
    ASSERT_TRUE(vm.call("rename", {from.c_str(), to.c_str()})) << vm.lastError();
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_TRUE(std::filesystem::exists(to));
    ASSERT_TRUE(vm.call("remove", {to.c_str()})) << vm.lastError();
    EXPECT_FALSE(std::filesystem::exists(to));
    // Both files are gone by now, which is what makes this remove and the rename below fail.
    EXPECT_FALSE(vm.call("remove", {to.c_str()}));
    EXPECT_EQ(vm.lastError(), "remove() failed");
    EXPECT_FALSE(vm.call("rename", {from.c_str(), to.c_str()}));
    EXPECT_EQ(vm.lastError(), "rename() failed");
}

}  // namespace
