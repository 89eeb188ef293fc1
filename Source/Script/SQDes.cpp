/*
 * Registers the development helper with the script machine and implements those of its methods
 * that reach the application. Each of them copes without an application: reset then changes only
 * the object's own run state, drawDebugString draws nothing and getDetectFps answers 0. Methods
 * missing from the table in registerClass cannot be called by scripts.
 */
#include "Script/SQDes.h"

#include "App/CApp.h"
#include "App/CAppSystemState.h"
#include "Script/ScriptCall.h"
#include "Vurne/ICore.h"

namespace Vaskel::Squirrel {

namespace {

// Cuts off the fraction and keeps the low eight bits, so 0.5 gives 127 and 1.0 gives 255. Values
// above 1 wrap instead of saturating: 2.0 makes 510, which leaves 254.
uint8_t channelByte(float value)
{
    return static_cast<uint8_t>(static_cast<int>(value * 255.0f) & 0xFF);
}

}  // namespace

void SQDes::registerClass(HSQUIRRELVM v)
{
    static const SScriptMethod<SQDes> methods[] = {
        {"reset", &SQDes::reset},
        {"setRunFileName", &SQDes::setRunFileName},
        {"isDroppedFile", &SQDes::isDroppedFile},
        {"getDroppedFileName", &SQDes::getDroppedFileName},
        {"getLatestDroppedFileName", &SQDes::getLatestDroppedFileName},
        {"setLatestDroppedFileName", &SQDes::setLatestDroppedFileName},
        {"clearLog", &SQDes::clearLog},
        {"getRunStates", &SQDes::getRunStates},
        {"drawDebugString", &SQDes::drawDebugString},
        {"getDetectFps", &SQDes::getDetectFps},
        {"printLogWarning", &SQDes::printLogWarning},
        {"printLogError", &SQDes::printLogError},
    };
    RegisterScriptClass<SQDes>(v, "SQDes", {methods});
}

// Only recorded: the main loop resets after the frame has been rendered.
void SQDes::reset()
{
    m_runState = 1;
    if (CApp* app = CApp::instance; app && app->systemState) app->systemState->softResetRequested = 1;
}

void SQDes::drawDebugString(int x, int y, float r, float g, float b, const char* text)
{
    CApp* app = CApp::instance;
    if (!app) return;
    const int position[2] = {x, y};
    const uint8_t colour[4] = {channelByte(r), channelByte(g), channelByte(b), 255};
    app->drawDebugText(position, colour, "%s", text);  // the text is never a format
}

float SQDes::getDetectFps()
{
    CApp* app = CApp::instance;
    return app && app->core ? app->core->GetDetectedFrameRate() : 0.0f;
}

}  // namespace Vaskel::Squirrel
