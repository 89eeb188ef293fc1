#pragma once
// Helpers shared by the files of the script class SQApp.

namespace Vaskel::Squirrel {

// A two-number result: SQMATH_RET_1 and SQMATH_RET_2 get the pair,
// SQMATH_RET_3 and SQMATH_RET_4 are cleared.
void writeMathPair(float first, float second);

}  // namespace Vaskel::Squirrel
