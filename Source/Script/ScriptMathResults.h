#pragma once
// The math registers as the engine's script classes use them: vector results
// go to SQMATH_RET_1..3 with SQMATH_RET_4 cleared, and shake amplitudes are
// read from SQMATH_V3_1_* and SQMATH_V3_2_*. Without a script host nothing
// is written and every register reads 0.
#include "Script/ScriptMath.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

void writeScriptVector(const Vurne::Vector3D& value);
void writeScriptPair(float first, float second);
// Four results as they are (a colour and its fade, for one).
void writeScriptValues(float first, float second, float third, float fourth);
float readMathRegister(Squirrel::SMathRegisters::Index index);

}  // namespace Vaskel
