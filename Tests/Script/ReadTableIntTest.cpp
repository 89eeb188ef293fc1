// readTableInt: integer keys of script tables, whatever type the script gave.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Script/ReadTableInt.h"
#include "ScriptBindingTestVm.h"

using Vaskel::Squirrel::readTableInt;

namespace {

TEST(ReadTableInt, ConvertsEveryValueTypeAndKeepsOutWhenAbsent)
{
    ScriptBindingTestVm vm;
    // huge is 1e20, still finite but far beyond an int, so it ends at the int limit; a bare C++
    // cast of such a value is undefined.
    ASSERT_EQ(vm.run(R"(
        base <- { inherited = 8 }
        values <- { yes = true, no = false, whole = -7, cut = -2.9, huge = 10000000000.0 * 10000000000.0,
                    tiny = -10000000000.0 * 10000000000.0, nan = 0.0 / 0.0, text = "5", nothing = null }
    )"),
              "");
    auto values = vm.global("values");
    values.SetDelegate(vm.global("base"));  // keys are looked up with delegation
    const std::pair<const char*, int> cases[] = {
        {"yes", 1},
        {"no", 0},
        {"whole", -7},
        {"cut", -2},
        {"huge", std::numeric_limits<int>::max()},
        {"tiny", std::numeric_limits<int>::min()},
        {"nan", 0},
        {"text", 0},
        {"nothing", 0},
        {"inherited", 8},
    };
    for (const auto& [key, expected] : cases) {
        // 99 is none of the expected results, so a call that returns 1 without storing anything
        // fails.
        int out = 99;
        EXPECT_EQ(readTableInt(values, key, out), 1) << key;
        EXPECT_EQ(out, expected) << key;
    }
    // Shared by the two calls that must return 0; the last check shows that neither wrote to it.
    // The second passes an integer where a table belongs.
    int out = 99;
    EXPECT_EQ(readTableInt(values, "missing", out), 0);
    EXPECT_EQ(readTableInt(vm.global("base").GetValue("inherited"), "x", out), 0);  // not a table
    EXPECT_EQ(out, 99);
}

}  // namespace
