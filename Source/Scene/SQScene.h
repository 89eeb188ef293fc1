#pragma once
// SQScene: the script class "SQScene", the script's handle on the light and
// the post-effect settings of the scene of its task's default render target.
// Every value is a tween advanced once a frame; of them only the light
// reaches the renderer: before drawing, the light vector (the point
// (0, distance, 0) turned by the light rotation, in degrees) goes to both
// directional shadows (the drop shadow's turned further by the offset
// rotation) and, in view space with the light colour, into the scene's
// pixel constants. An uninitialised scene (3D off) receives nothing. The
// effect switches are only recorded in the application's system state; a
// group of methods accepts its arguments and does nothing.
#include <string>

#include "Script/SQRenderingObject.h"
#include "Tween/CTweenValue.h"
#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

class SQScene : public SQRenderingObject {
public:
    explicit SQScene(const std::string& name);

    static void registerClass(HSQUIRRELVM v);

    void setEnable(int flag) { enabled = flag; }
    void setTimeScale(float scale);
    void setEffectTimeScale(float scale);
    void setLightTimeScale(float scale);
    void setHDRBloomEnable(int flag);
    void setDOFEnable(int flag);
    void setToneMappingEnable(int flag);
    void setSoftFocusEnable(int flag);
    void setFogEnable(int flag);
    // Turns the light so that it stands at (x, y, z) seen from the look-at
    // point; a position on the look-at point keeps the rotation.
    void setLightPosition(float x, float y, float z);
    void setLightLookAt(float x, float y, float z);
    void setShadowMapOffsetRotate(float x, float y, float z) { shadowOffsetRotation = {x, y, z}; }
    void setRadialBlur(float centreX, float centreY, float power, int durationMs, int easing);
    void setFogParameter(float nearZ, float farZ, float r, float g, float b);
    void getRadialBlurCenter();

    // One family of methods per tween (setter, getter, timer getter and setter).
    template <CTweenValue1D SQScene::*Tween>
    void setFloat(float value, int durationMs, int easing);
    template <CTweenValue1D SQScene::*Tween>
    void setDepthOfField(float value, int durationMs, int easing);
    template <CTweenValue1D SQScene::*Tween>
    float getFloat()
    {
        return (this->*Tween).m_scaledValue;
    }
    template <CTweenValue3D SQScene::*Tween>
    void setVector(float x, float y, float z, int durationMs, int easing);
    template <CTweenValue3D SQScene::*Tween>
    void getVector();
    void rotateLight(float x, float y, float z, int durationMs, int easing)
    {
        setVector<&SQScene::lightRotation>(x, y, z, durationMs, easing);
    }
    template <class T, CTweenValue<T> SQScene::*Tween>
    float getTimer()
    {
        return (this->*Tween).m_timer;
    }
    template <class T, CTweenValue<T> SQScene::*Tween>
    void setTimer(float ms)
    {
        (this->*Tween).setTimer(ms);
    }

    // The methods that accept their arguments and do nothing.
    void ignoreFloat(float) {}
    void ignoreInt(int) {}
    void ignoreTwoFloats(float, float) {}
    void ignoreTwoStrings(const char*, const char*) {}
    void ignoreThreeFloats(float, float, float) {}
    void ignoreThreeInts(int, int, int) {}

    int update() override;
    // The light push; 0.
    int prepareRender() override;

    int enabled = 1;
    CTweenValue1D softFocusBlurPower;
    CTweenValue1D softFocusBlendPower;
    CTweenValue1D dofMiddle;
    CTweenValue1D dofFar;
    CTweenValue1D hdrBrightPassLowLimit;
    CTweenValue1D hdrBrightPower;
    CTweenValue1D hdrBloom;
    CTweenValue1D toneMappingBias;
    CTweenValue1D toneMappingDarkClamp;
    CTweenValue1D toneMappingLightClamp;
    CTweenValue3D lightLookAt;
    CTweenValue3D lightRotation;
    CTweenValue1D lightDistance;
    CTweenValue3D lightColor;
    Vurne::Vector3D shadowOffsetRotation;
    CTweenValue1D fogNear;
    CTweenValue1D fogFar;
    CTweenValue3D fogColor;
    CTweenValue1D radialBlurPower;
    Vurne::Vector2D radialBlurCenter;
};

}  // namespace Vaskel::Squirrel
