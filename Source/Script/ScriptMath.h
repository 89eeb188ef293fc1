#pragma once
// The math registers and the SQMATH_* functions. Scripts write operands into
// 30 global floats, call a function without arguments and read the result
// back from the same globals. A function writes only its result registers
// (RET_1 onward); every other register keeps its value.
#include <array>

#include "squirrel.h"

namespace Vaskel::Squirrel {

struct SMathRegisters {
    enum Index {
        V3_1_X,
        V3_1_Y,
        V3_1_Z,
        V3_2_X,
        V3_2_Y,
        V3_2_Z,
        Q_1_X,
        Q_1_Y,
        Q_1_Z,
        Q_1_W,
        Q_2_X,
        Q_2_Y,
        Q_2_Z,
        Q_2_W,
        RET_1,
        RET_2,
        RET_3,
        RET_4,
        RET_5,
        RET_6,
        RET_7,
        RET_8,
        RET_9,
        RET_10,
        RET_11,
        RET_12,
        RET_13,
        RET_14,
        RET_15,
        RET_16,
        Count
    };
    std::array<float, Count> values{};

    float& operator[](Index i) { return values[i]; }
};

// Binds every register as the read-write script global of its name
// ("SQMATH_V3_1_X", ..., "SQMATH_RET_16") in the current binding machine.
void bindMathRegisters(SMathRegisters& registers);
// Registers the 22 SQMATH_* functions, which work on `registers`. 0.
int registerMathFunctions(HSQUIRRELVM v, SMathRegisters& registers);

}  // namespace Vaskel::Squirrel
