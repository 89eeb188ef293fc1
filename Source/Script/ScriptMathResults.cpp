/*
 * Passes numbers between engine code and scripts through the math registers of the application's
 * script host, which is looked up on every call.
 */
#include "Script/ScriptMathResults.h"

#include "App/CApp.h"
#include "Script/CSquirrel.h"

namespace Vaskel {

namespace {

using Squirrel::SMathRegisters;

SMathRegisters* registers()
{
    CApp* app = CApp::instance;
    return app && app->scriptHost ? &app->scriptHost->mathRegisters : nullptr;
}

// All four are written each time, so nothing is left over from an earlier result: the pair 3 and 4
// gives 3, 4, 0, 0.
void writeFour(float a, float b, float c, float d)
{
    if (SMathRegisters* r = registers()) {
        (*r)[SMathRegisters::RET_1] = a;
        (*r)[SMathRegisters::RET_2] = b;
        (*r)[SMathRegisters::RET_3] = c;
        (*r)[SMathRegisters::RET_4] = d;
    }
}

}  // namespace

void writeScriptVector(const Vurne::Vector3D& value)
{
    writeFour(value.x, value.y, value.z, 0.0f);
}

void writeScriptPair(float first, float second)
{
    writeFour(first, second, 0.0f, 0.0f);
}

void writeScriptValues(float first, float second, float third, float fourth)
{
    writeFour(first, second, third, fourth);
}

float readMathRegister(SMathRegisters::Index index)
{
    const SMathRegisters* r = registers();
    return r ? r->values[index] : 0.0f;
}

}  // namespace Vaskel
