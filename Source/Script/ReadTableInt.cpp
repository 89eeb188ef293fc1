/*
 * Turns script table values into C++ ints: a key lookup hands the found value to a type switch,
 * which sends floats through a saturating truncation.
 */
#include "Script/ReadTableInt.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace Vaskel::Squirrel {

namespace {

// Truncation toward zero, saturating at the ends of the int range; NaN gives 0.
int saturatingTruncate(float number)
{
    // 2^31 is exact as a float while the largest int is not, so the range tests use it; they must
    // precede the cast, which is undefined out of range. 3e9 gives 2147483647, -2.7 gives -2.
    constexpr float kTwoToThe31 = 2147483648.0f;
    if (std::isnan(number)) return 0;
    if (number >= kTwoToThe31) return std::numeric_limits<int32_t>::max();
    if (number <= -kTwoToThe31) return std::numeric_limits<int32_t>::min();
    return static_cast<int>(number);
}

}  // namespace

int tableIntOf(const SquirrelObject& value)
{
    switch (value.GetType()) {
        case OT_BOOL:
            return value.GetObjectHandle()._unVal.nInteger != 0 ? 1 : 0;
        case OT_INTEGER:
            return value.ToInteger();
        case OT_FLOAT:
            return saturatingTruncate(value.ToFloat());
        default:
            return 0;
    }
}

int readTableInt(const SquirrelObject& table, const char* key, int& out)
{
    if (table.GetType() != OT_TABLE || !table.Exists(key)) return 0;
    out = tableIntOf(table.GetValue(key));
    return 1;
}

}  // namespace Vaskel::Squirrel
