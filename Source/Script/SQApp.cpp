/*
 * Connects the script class SQApp to the running application: clock, window, tasks, physics worlds
 * and system settings. The methods look up the application anew when called and, when it or the
 * part they need is absent, do nothing or answer a neutral value such as 0, -1 or an empty string.
 * Configuration setters only write fields of the shared system state; a separate pending flag,
 * raised by the apply calls and by a changed full-screen flag, asks for those fields to take
 * effect. Results made of two numbers travel through the script host's math registers instead of a
 * return value. Registration binds the script names to the member functions.
 */
#include "Script/SQApp.h"

#include <cstring>

#include "App/CApp.h"
#include "App/CAppSystemState.h"
#include "App/CTask.h"
#include "Script/CSquirrel.h"
#include "Script/CTaskCallbackFunctionCall.h"
#include "Script/SQAppShared.h"
#include "Script/ScriptCall.h"
#include "Vurne/ICore.h"

namespace Vaskel::Squirrel {

namespace {

// Null both when there is no application and when it has no system state, so callers need a single
// test.
CAppSystemState* settings()
{
    CApp* app = CApp::instance;
    return app ? app->systemState : nullptr;
}

// Like settings(), this folds a missing application and a missing core into one null result.
Vurne::ICore* core()
{
    CApp* app = CApp::instance;
    return app ? app->core : nullptr;
}

// Channel byte of a colour value: value * 255 truncated, low 8 bits (no clamping).
uint8_t channelByte(float value)
{
    // 1.0 gives 255 and 0.5 gives 127 (127.5 truncated). Values outside 0..1 wrap: 2.0 becomes
    // 510, whose low byte is 254.
    return static_cast<uint8_t>(static_cast<int>(value * 255.0f) & 0xFF);
}

}  // namespace

// Hands two numbers back to the script through registers the script host owns, for methods that
// themselves return nothing. Without an application or script host, nothing is written.
void writeMathPair(float first, float second)
{
    CApp* app = CApp::instance;
    if (!app || !app->scriptHost) return;
    SMathRegisters& registers = app->scriptHost->mathRegisters;
    registers[SMathRegisters::RET_1] = first;
    registers[SMathRegisters::RET_2] = second;
    // The unused registers are zeroed so that the script does not read leftovers of an earlier
    // result next to this pair.
    registers[SMathRegisters::RET_3] = 0.0f;
    registers[SMathRegisters::RET_4] = 0.0f;
}

// Time and frames ----------------------------------------------------------

float SQApp::getFrameSpeed()
{
    return CApp::instance ? CApp::instance->getFrameStep() : 0.0f;
}

int SQApp::getMilliTime()
{
    return core() ? static_cast<int>(core()->GetTime()) : 0;
}

int SQApp::getSystemTime()
{
    return core() ? static_cast<int>(core()->GetSystemTime()) : 0;
}

int SQApp::setFrameRate(int rate)
{
    return core() ? core()->SetFrameRate(rate) : -1;
}

int SQApp::getFrameRate()
{
    // The core answers with a pointer that may be null; that case and a missing core both read as
    // 0.
    const int* rate = core() ? core()->GetFrameRate() : nullptr;
    return rate ? *rate : 0;
}

// A negative elapsed time is left alone; a negative limit replaces it;
// otherwise the frame lasts at least the given milliseconds.
void SQApp::setMaxFrameTime(float milliseconds)
{
    CApp* app = CApp::instance;
    if (!app) return;
    const float elapsed = app->getElapsedTime();
    if (elapsed < 0.0f) return;
    // With 16 ms elapsed, an argument of 33 gives 33; with 50 ms elapsed it stays 50; an argument
    // of -1 gives -1 in either case.
    const float result =
        milliseconds < 0.0f ? milliseconds : (elapsed > milliseconds ? elapsed : milliseconds);
    // The current frame step is passed back in, so only the time argument carries a new value.
    app->setFrameTime(app->getFrameStep(), result);
}

// Screen and window ---------------------------------------------------------

void SQApp::fadeoutScreen(int durationMs)
{
    CApp* app = CApp::instance;
    // The fade is skipped altogether when the application has no screen sprite.
    if (!app || !app->screenSprite) return;
    const uint8_t black[4] = {0, 0, 0, 255};
    app->fadeoutScreen(static_cast<uint32_t>(durationMs), 0, black, 1);
}

void SQApp::fadeoutColor(int durationMs, float r, float g, float b)
{
    CApp* app = CApp::instance;
    if (!app || !app->screenSprite) return;
    // The three script components are fractions of 1, converted separately; the fourth byte is
    // fixed at 255. The call below also differs from fadeoutScreen in its second and last
    // arguments, 1 and 0 in place of 0 and 1.
    const uint8_t colour[4] = {channelByte(r), channelByte(g), channelByte(b), 255};
    app->fadeoutScreen(static_cast<uint32_t>(durationMs), 1, colour, 0);
}

int SQApp::setWindowTitle(const char* title)
{
    return CApp::instance ? CApp::instance->setWindowTitle(title) : -1;
}

// Recorded only: the next idle turn applies the settings.
int SQApp::setFullScreen(int flag)
{
    CAppSystemState* state = settings();
    // Only a real change raises the pending flag, so repeating the same call does not ask for the
    // settings to be applied again. The comparison is numeric: 2 after 1 counts as a change.
    if (state && state->fullScreen != flag) {
        state->fullScreen = flag;
        state->applyPending = 1;
    }
    return 0;
}

int SQApp::isFullScreen()
{
    // Asks the core for its present mode, not the recorded setting. Between setFullScreen and the
    // moment the settings are applied, this can therefore differ from getConfig_FullScreen.
    return core() ? core()->IsFullScreen() : 0;
}

int SQApp::showMessageBox(const char* caption, const char* text, int flags)
{
    return CApp::instance ? CApp::instance->showMessageBox(caption, text, flags) : 0;
}

// Tasks and lifetime ----------------------------------------------------------

// Recorded only: the next frame's task transition pushes the task.
int SQApp::callTask(const char* name)
{
    // There is one request slot, so a second call before the transition replaces the first name.
    // The answer is 0 whether or not an application exists to take the request.
    if (CApp::instance) CApp::instance->requestedTaskName = name;
    return 0;
}

// The close callback is cleared first, so that the close request the core
// posts is not turned back to the script.
void SQApp::exit()
{
    CApp* app = CApp::instance;
    if (!app) return;
    // The task and the core are tested separately: an empty task stack does not prevent the exit
    // request, and a missing core does not prevent the callback from being cleared.
    if (CTask* task = app->topTask()) task->setCloseCallback(nullptr);
    if (app->core) app->core->RequestExit();
}

void SQApp::setCloseCallback(SquirrelObject callback)
{
    CApp* app = CApp::instance;
    // The callback belongs to the task on top at the time of the call, not to the application; a
    // task pushed later does not receive it. With no task, the callback is dropped.
    CTask* task = app ? app->topTask() : nullptr;
    if (!task) return;
    // A null script value removes the callback. Other values are accepted here without a check
    // that they can be called.
    if (callback.IsNull()) {
        task->setCloseCallback(nullptr);
        return;
    }
    // The wrapper keeps its own copy of the script object, so the function stays referenced after
    // this by-value parameter is gone.
    auto* call = new CTaskCallbackFunctionCall(callback);
    task->setCloseCallback(call);
    // Gives up the reference that came with new, leaving the object's lifetime to the task. It has
    // to follow setCloseCallback, and the pointer must not be used afterwards.
    call->release();
}

// System information and physics worlds ---------------------------------------

const char* SQApp::getPlatformName()
{
    // A null name from the core is replaced by an empty string, so the script side receives a
    // valid C string in both cases.
    const char* name = core() ? core()->GetPlatformName() : nullptr;
    return name ? name : "";
}

const char* SQApp::getProductName()
{
    return CApp::instance ? CApp::instance->getName().c_str() : "";
}

int SQApp::createPhysicsWorld(int id)
{
    // The answer is the application's own; -1 also stands for there being no application.
    return CApp::instance ? CApp::instance->createPhysicsWorld(id) : -1;
}

int SQApp::deletePhysicsWorld(int id)
{
    return CApp::instance ? CApp::instance->deletePhysicsWorld(id) : -1;
}

// System settings ---------------------------------------------------------------

int SQApp::saveSystemConfig()
{
    return CApp::instance ? CApp::instance->saveSystemConfig() : -1;
}

int SQApp::loadSystemConfig()
{
    return CApp::instance ? CApp::instance->loadSystemConfig() : -1;
}

void SQApp::applySystemConfig()
{
    // The setConfig_ methods leave the pending flag alone, so a script can change several settings
    // and then call this once to have them applied together.
    if (CAppSystemState* state = settings()) state->applyPending = 1;
}

void SQApp::applyPresetConfig(int preset)
{
    CAppSystemState* state = settings();
    if (!state) return;
    // The preset is put into the state before the flag is raised, so the pending apply covers its
    // values. Unlike the single setters, no separate applySystemConfig call is needed.
    state->applyPresetConfig(preset);
    state->applyPending = 1;
}

int SQApp::isExistUserSetting()
{
    return settings() ? settings()->userSettingExists : 0;
}

void SQApp::setConfig_ScreenSize(int width, int height)
{
    CAppSystemState* state = settings();
    if (!state) return;
    // Both values are stored as given, without a range check, and wait for an apply request.
    state->width = width;
    state->height = height;
}

void SQApp::getConfig_ScreenSize()
{
    CAppSystemState* state = settings();
    // Width goes to RET_1 and height to RET_2, as floats: 1280 by 720 reads back as 1280.0 and
    // 720.0. Without settings, the registers keep whatever they held before.
    if (state) writeMathPair(static_cast<float>(state->width), static_cast<float>(state->height));
}

namespace {

// The pointer to member selects the field, so the one-value setters share a single null check. A
// value is silently dropped when there are no settings, and the pending flag is not touched.
void store(int32_t CAppSystemState::*field, int value)
{
    if (CAppSystemState* state = settings()) state->*field = value;
}

// Counterpart of store. A 0 can mean either a stored zero or absent settings; callers cannot tell
// the two apart.
int load(int32_t CAppSystemState::*field)
{
    return settings() ? settings()->*field : 0;
}

}  // namespace

void SQApp::setConfig_FullScreen(int value)
{
    // Writes the same field as setFullScreen but without requesting an apply. A following
    // setFullScreen with the same value finds no difference and requests nothing either, so
    // applySystemConfig is the way to make this take effect.
    store(&CAppSystemState::fullScreen, value);
}
int SQApp::getConfig_FullScreen()
{
    return load(&CAppSystemState::fullScreen);
}
void SQApp::setConfig_FixedAspect(int value)
{
    store(&CAppSystemState::fixedAspect, value);
}
int SQApp::getConfig_FixedAspect()
{
    return load(&CAppSystemState::fixedAspect);
}
void SQApp::setConfig_FrameRate(int value)
{
    store(&CAppSystemState::frameRate, value);
}
int SQApp::getConfig_FrameRate()
{
    return load(&CAppSystemState::frameRate);
}

// Multisample counts run from 0 to 16; anything else is ignored.
void SQApp::setConfig_AntiAliasType(int value)
{
    // A rejected count keeps the earlier one instead of being clamped: after 4, a call with 32
    // still leaves 4.
    if (value >= 0 && value <= 16) store(&CAppSystemState::antiAliasType, value);
}
int SQApp::getConfig_AntiAliasType()
{
    return load(&CAppSystemState::antiAliasType);
}
void SQApp::setConfig_SceneDegreeSizeRatio(int value)
{
    store(&CAppSystemState::sceneDegreeSizeRatio, value);
}
int SQApp::getConfig_SceneDegreeSizeRatio()
{
    return load(&CAppSystemState::sceneDegreeSizeRatio);
}
void SQApp::setConfig_UseSoftFocus(int value)
{
    // Stored as given, not reduced to 0 or 1, so the getter returns the very number that was set.
    store(&CAppSystemState::useSoftFocus, value);
}
int SQApp::getConfig_UseSoftFocus()
{
    return load(&CAppSystemState::useSoftFocus);
}
void SQApp::setConfig_UseHDR(int value)
{
    store(&CAppSystemState::useHDR, value);
}
int SQApp::getConfig_UseHDR()
{
    return load(&CAppSystemState::useHDR);
}
void SQApp::setConfig_UseDOF(int value)
{
    store(&CAppSystemState::useDOF, value);
}
int SQApp::getConfig_UseDOF()
{
    return load(&CAppSystemState::useDOF);
}
void SQApp::setConfig_UseToneMapping(int value)
{
    store(&CAppSystemState::useToneMapping, value);
}
int SQApp::getConfig_UseToneMapping()
{
    return load(&CAppSystemState::useToneMapping);
}
void SQApp::setConfig_ShadowQuality(int value)
{
    // No range is enforced here, in contrast to the multisample and point light counts.
    store(&CAppSystemState::shadowQuality, value);
}
int SQApp::getConfig_ShadowQuality()
{
    return load(&CAppSystemState::shadowQuality);
}
void SQApp::setConfig_UseShadow(int value)
{
    store(&CAppSystemState::useShadow, value);
}
int SQApp::getConfig_UseShadow()
{
    return load(&CAppSystemState::useShadow);
}
void SQApp::setConfig_UseSelfShadow(int value)
{
    // Stored independently of useShadow, so the choice survives shadows being switched off and on
    // again.
    store(&CAppSystemState::useSelfShadow, value);
}

// Self shadows need shadows: the answer is 1 only when both are on.
int SQApp::getConfig_UseSelfShadow()
{
    // The result is normalised to 0 or 1, unlike the plain getters. With useShadow 0 and
    // useSelfShadow 1 the answer is 0, though the stored field remains 1.
    return load(&CAppSystemState::useShadow) != 0 && load(&CAppSystemState::useSelfShadow) != 0 ? 1 : 0;
}

// At most 16 point lights; the count is taken as unsigned, so a negative one gives 16.
void SQApp::setConfig_PointLightNum(int value)
{
    // 8 stays 8 and 20 becomes 16; -1 converts to 4294967295 and so also becomes 16. One
    // comparison thus covers both ends of the range.
    store(&CAppSystemState::pointLightNum, static_cast<unsigned>(value) > 16u ? 16 : value);
}
int SQApp::getConfig_PointLightNum()
{
    return load(&CAppSystemState::pointLightNum);
}

// Registration --------------------------------------------------------------------

void SQApp::registerClass(HSQUIRRELVM v)
{
    // Pairs the name scripts use with the member function behind it; the strings are the script
    // interface, so changing one breaks scripts that call it. Being static, the table is built
    // once, outlives this call and serves later registrations too.
    static const SScriptMethod<SQApp> methods[] = {
        {"getFrameSpeed", &SQApp::getFrameSpeed},
        {"getMilliTime", &SQApp::getMilliTime},
        {"getSystemTime", &SQApp::getSystemTime},
        {"setFrameRate", &SQApp::setFrameRate},
        {"getFrameRate", &SQApp::getFrameRate},
        {"setMaxFrameTime", &SQApp::setMaxFrameTime},
        {"callTask", &SQApp::callTask},
        {"exit", &SQApp::exit},
        {"setCloseCallback", &SQApp::setCloseCallback},
        {"getPlatformName", &SQApp::getPlatformName},
        {"getProductName", &SQApp::getProductName},
        {"createPhysicsWorld", &SQApp::createPhysicsWorld},
        {"deletePhysicsWorld", &SQApp::deletePhysicsWorld},
        {"isKeyDown", &SQApp::isKeyDown},
        {"isKeyUp", &SQApp::isKeyUp},
        {"getKeyState", &SQApp::getKeyState},
        {"getCursorPosition", &SQApp::getCursorPosition},
        {"setCursorPosition", &SQApp::setCursorPosition},
        {"getMouseButtonStateL", &SQApp::getMouseButtonStateL},
        {"getMouseButtonStateR", &SQApp::getMouseButtonStateR},
        {"getMouseWheelState", &SQApp::getMouseWheelState},
        {"getMouseMove", &SQApp::getMouseMove},
        {"clearMouseInput", &SQApp::clearMouseInput},
        {"getTouchContactNum", &SQApp::getTouchContactNum},
        {"getTouchState", &SQApp::getTouchState},
        {"isTouchMoving", &SQApp::isTouchMoving},
        {"getTouchMove", &SQApp::getTouchMove},
        {"getTouchPosition", &SQApp::getTouchPosition},
        {"getTouchTime", &SQApp::getTouchTime},
        {"getTouchVelocity", &SQApp::getTouchVelocity},
        {"clearTouchInput", &SQApp::clearTouchInput},
        {"isButtonDown", &SQApp::isButtonDown},
        {"getGamepadButtonState", &SQApp::getGamepadButtonState},
        {"getGamepadTriggerValue", &SQApp::getGamepadTriggerValue},
        {"getGamepadThumbValue", &SQApp::getGamepadThumbValue},
        {"setGamepadVibration", &SQApp::setGamepadVibration},
        {"loadTexture", &SQApp::loadTexture},
        {"loadTextTexture", &SQApp::loadTextTexture},
        {"unloadTexture", &SQApp::unloadTexture},
        {"loadFont", &SQApp::loadFont},
        {"loadSystemFont", &SQApp::loadSystemFont},
        {"clearFontCache", &SQApp::clearFontCache},
        {"unloadFont", &SQApp::unloadFont},
        {"showCursor", &SQApp::showCursor},
        {"setCursor", &SQApp::setCursor},
        {"getCursor", &SQApp::getCursor},
        {"fadeoutScreen", &SQApp::fadeoutScreen},
        {"fadeoutColor", &SQApp::fadeoutColor},
        {"setWindowTitle", &SQApp::setWindowTitle},
        {"setFullScreen", &SQApp::setFullScreen},
        {"isFullScreen", &SQApp::isFullScreen},
        {"showMessageBox", &SQApp::showMessageBox},
        {"defineSoundGroup", &SQApp::defineSoundGroup},
        {"setSoundTypeVolume", &SQApp::setSoundTypeVolume},
        {"setSoundGroupVolume", &SQApp::setSoundGroupVolume},
        {"injectSoundFile", &SQApp::injectSoundFile},
        {"ejectSoundFile", &SQApp::ejectSoundFile},
        {"loadParticle", &SQApp::loadParticle},
        {"unloadParticle", &SQApp::unloadParticle},
        {"getParticleNameList", &SQApp::getParticleNameList},
        {"getParticleFileList", &SQApp::getParticleFileList},
        {"getParticleParameter", &SQApp::getParticleParameter},
        {"setParticleDebugDrawEnable", &SQApp::setParticleDebugDrawEnable},
        {"saveSystemConfig", &SQApp::saveSystemConfig},
        {"loadSystemConfig", &SQApp::loadSystemConfig},
        {"applySystemConfig", &SQApp::applySystemConfig},
        {"applyPresetConfig", &SQApp::applyPresetConfig},
        {"isExistUserSetting", &SQApp::isExistUserSetting},
        {"setConfig_ScreenSize", &SQApp::setConfig_ScreenSize},
        {"getConfig_ScreenSize", &SQApp::getConfig_ScreenSize},
        {"setConfig_FullScreen", &SQApp::setConfig_FullScreen},
        {"getConfig_FullScreen", &SQApp::getConfig_FullScreen},
        {"setConfig_FixedAspect", &SQApp::setConfig_FixedAspect},
        {"getConfig_FixedAspect", &SQApp::getConfig_FixedAspect},
        {"setConfig_FrameRate", &SQApp::setConfig_FrameRate},
        {"getConfig_FrameRate", &SQApp::getConfig_FrameRate},
        {"setConfig_AntiAliasType", &SQApp::setConfig_AntiAliasType},
        {"getConfig_AntiAliasType", &SQApp::getConfig_AntiAliasType},
        {"setConfig_SceneDegreeSizeRatio", &SQApp::setConfig_SceneDegreeSizeRatio},
        {"getConfig_SceneDegreeSizeRatio", &SQApp::getConfig_SceneDegreeSizeRatio},
        {"setConfig_UseSoftFocus", &SQApp::setConfig_UseSoftFocus},
        {"getConfig_UseSoftFocus", &SQApp::getConfig_UseSoftFocus},
        {"setConfig_UseHDR", &SQApp::setConfig_UseHDR},
        {"getConfig_UseHDR", &SQApp::getConfig_UseHDR},
        {"setConfig_UseDOF", &SQApp::setConfig_UseDOF},
        {"getConfig_UseDOF", &SQApp::getConfig_UseDOF},
        {"setConfig_UseToneMapping", &SQApp::setConfig_UseToneMapping},
        {"getConfig_UseToneMapping", &SQApp::getConfig_UseToneMapping},
        {"setConfig_ShadowQuality", &SQApp::setConfig_ShadowQuality},
        {"getConfig_ShadowQuality", &SQApp::getConfig_ShadowQuality},
        {"setConfig_UseShadow", &SQApp::setConfig_UseShadow},
        {"getConfig_UseShadow", &SQApp::getConfig_UseShadow},
        {"setConfig_UseSelfShadow", &SQApp::setConfig_UseSelfShadow},
        {"getConfig_UseSelfShadow", &SQApp::getConfig_UseSelfShadow},
        {"setConfig_PointLightNum", &SQApp::setConfig_PointLightNum},
        {"getConfig_PointLightNum", &SQApp::getConfig_PointLightNum},
        {"mountFile", &SQApp::mountFile},
        {"unmountFile", &SQApp::unmountFile},
        {"isMounted", &SQApp::isMounted},
        {"createDirectory", &SQApp::createDirectory},
        {"getFileTime", &SQApp::getFileTime},
    };
    // Registration applies to the machine passed in, so another machine needs its own call.
    RegisterScriptClass<SQApp>(v, "SQApp", {methods});
}

}  // namespace Vaskel::Squirrel
