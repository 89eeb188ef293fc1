#pragma once
// SQApp: the script class through which scripts reach the application:
// frame timing, the task stack, the window, the player's settings, input
// devices, named textures, fonts, sound groups, particle definitions and the
// file system. The object keeps no state of its own; every method acts on
// CApp::instance or on the task that was on top when the script built it
// (its owner task). Task switches, settings changes and fade captures are
// only recorded here; the main loop carries them out.
//
// Methods that yield two numbers return nothing: they write SQMATH_RET_1 and
// SQMATH_RET_2 and clear SQMATH_RET_3 and SQMATH_RET_4.
#include <string>

#include "App/CTaskObject.h"
#include "Script/SquirrelObject.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

class SQApp : public CTaskObject {
public:
    explicit SQApp(const std::string& name) : CTaskObject(name) {}

    // Defines the script class "SQApp" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);

    // Time and frames.
    float getFrameSpeed();
    int getMilliTime();
    int getSystemTime();
    int setFrameRate(int rate);
    int getFrameRate();
    void setMaxFrameTime(float milliseconds);

    // Screen and window.
    void fadeoutScreen(int durationMs);
    void fadeoutColor(int durationMs, float r, float g, float b);
    int setWindowTitle(const char* title);
    int setFullScreen(int flag);
    int isFullScreen();
    int showMessageBox(const char* caption, const char* text, int flags);

    // Tasks and lifetime.
    int callTask(const char* name);
    void exit();
    void setCloseCallback(SquirrelObject callback);

    // System information and physics worlds.
    const char* getPlatformName();
    const char* getProductName();
    int createPhysicsWorld(int id);
    int deletePhysicsWorld(int id);

    // System settings.
    int saveSystemConfig();
    int loadSystemConfig();
    void applySystemConfig();
    void applyPresetConfig(int preset);
    int isExistUserSetting();
    void setConfig_ScreenSize(int width, int height);
    void getConfig_ScreenSize();
    void setConfig_FullScreen(int value);
    int getConfig_FullScreen();
    void setConfig_FixedAspect(int value);
    int getConfig_FixedAspect();
    void setConfig_FrameRate(int value);
    int getConfig_FrameRate();
    void setConfig_AntiAliasType(int value);
    int getConfig_AntiAliasType();
    void setConfig_SceneDegreeSizeRatio(int value);
    int getConfig_SceneDegreeSizeRatio();
    void setConfig_UseSoftFocus(int value);
    int getConfig_UseSoftFocus();
    void setConfig_UseHDR(int value);
    int getConfig_UseHDR();
    void setConfig_UseDOF(int value);
    int getConfig_UseDOF();
    void setConfig_UseToneMapping(int value);
    int getConfig_UseToneMapping();
    void setConfig_ShadowQuality(int value);
    int getConfig_ShadowQuality();
    void setConfig_UseShadow(int value);
    int getConfig_UseShadow();
    void setConfig_UseSelfShadow(int value);
    int getConfig_UseSelfShadow();
    void setConfig_PointLightNum(int value);
    int getConfig_PointLightNum();

    // Keyboard, mouse, touch and gamepads of the owner task.
    int isKeyDown(int key, int repeatMs);
    int isKeyUp(int key);
    int getKeyState(int key);
    void getCursorPosition();
    void setCursorPosition(int x, int y);
    int getMouseButtonStateL();
    int getMouseButtonStateR();
    int getMouseWheelState();
    void getMouseMove();
    void clearMouseInput();
    int getTouchContactNum();
    int getTouchState(int contact);
    int isTouchMoving(int contact);
    void getTouchMove(int contact);
    void getTouchPosition(int contact);
    int getTouchTime(int contact);
    void getTouchVelocity(int contact);
    void clearTouchInput();
    int isButtonDown(int pad, int button, int repeatMs);
    int getGamepadButtonState(int pad, int button);
    float getGamepadTriggerValue(int pad, int trigger);
    void getGamepadThumbValue(int pad, int stick);
    void setGamepadVibration(int pad, float strength, int durationMs);

    // Cursor.
    void showCursor(int flag);
    void setCursor(int kind);
    int getCursor();

    // Textures of the owner task.
    int loadTexture(const char* name);
    int loadTextTexture(const char* face, SquirrelObject parameters, const char* name);
    void unloadTexture(const char* name);

    // Fonts of the application's pool.
    int loadFont(const char* name, const char* directory);
    int loadSystemFont(SquirrelObject parameters);
    void clearFontCache(const char* name);
    void unloadFont(const char* name);

    // Sound groups and sound files.
    void defineSoundGroup(const char* name);
    void setSoundTypeVolume(int type, float volume, float durationMs, int easing);
    void setSoundGroupVolume(const char* name, float volume, float durationMs, int easing);
    int injectSoundFile(const char* name);
    int ejectSoundFile(const char* name);

    // Particle definitions.
    int loadParticle(const char* name);
    int unloadParticle(const char* name);
    SquirrelObject getParticleNameList(const char* name);
    SquirrelObject getParticleFileList();
    SquirrelObject getParticleParameter(const char* name);
    void setParticleDebugDrawEnable(int, int);

    // File system.
    int mountFile(const char* archive, const char* keyText);
    int unmountFile(const char* archive);
    int isMounted(const char* archive);
    int createDirectory(const char* path);
    SquirrelObject getFileTime(const char* path);
};

}  // namespace Vaskel::Squirrel
