/*
 * Keeps the tweened settings for screen effects, fog and one directional light, and sends the
 * light to the scene of the task's default render target. Script setters start tweens, update
 * advances them, and prepareRender turns the light's rotation, distance and colour into shadow
 * directions and shader constants. The on and off switches for effects are not kept here: they go
 * into the application's system state, which all scene objects share. Most setters and getters are
 * templates over a member pointer, so one body serves many fields and the method table picks the
 * field.
 */
#include "Scene/SQScene.h"

#include <algorithm>
#include <cmath>

#include "App/CApp.h"
#include "App/CAppSystemState.h"
#include "App/CTask.h"
#include "Scene/CScene.h"
#include "Scene/SceneMath.h"
#include "Script/ScriptMathResults.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Vurne/ICamera.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel::Squirrel {

namespace {

using Vurne::Matrix4x4;
using Vurne::Vector3D;

constexpr int kLightBuffer = 1;  // pixel bank
// Each write below is four floats, 16 bytes, so the direction and the colour take up 32 of these
// 2048 bytes.
constexpr int kLightBufferBytes = 2048;
constexpr int kLightDirectionRegister = 0;
constexpr int kLightColourRegister = 1;
// This is 180 divided by pi: acos gives about 1.5708 for a right angle, which becomes 90.
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kSmallestDepthOfField = 0.001f;

// Gives a tween the same start and target with no duration, so it stands still at that value.
void rest(CTweenValue1D& tween, float value)
{
    tween.start(value, value, 0u, 0);
}

void rest(CTweenValue3D& tween, const Vector3D& value)
{
    tween.start(value, value, 0u, 0);
}

// The scene that the light goes to: the default target's, once initialised.
CScene* initialisedScene(const CTask* task)
{
    // A missing task, target or scene leads to null, and so does a scene that is not yet
    // initialised. Callers take null to mean that there is nothing to light for now.
    CSpriteRenderTarget* target = task ? CSpriteRenderTarget::of(task->getDefaultRenderTarget()) : nullptr;
    CScene* scene = target ? target->getScene() : nullptr;
    return scene && scene->initialized ? scene : nullptr;
}

// The member pointer lets the five switch setters share one null check. The flag is stored as
// given, without being reduced to 0 or 1. A call made before the application or its system state
// exists is dropped and not repeated later.
void storeSwitch(int32_t CAppSystemState::*field, int flag)
{
    CApp* app = CApp::instance;
    if (app && app->systemState) app->systemState->*field = flag;
}

}  // namespace

// Sets the values that hold until a script changes them, and makes the light's constant buffer if
// the scene is ready by then.
SQScene::SQScene(const std::string& name) : SQRenderingObject(name)
{
    rest(softFocusBlurPower, 4.0f);
    rest(softFocusBlendPower, 0.5f);
    rest(dofMiddle, 50.0f);
    rest(dofFar, 100.0f);
    rest(hdrBrightPassLowLimit, 1.2f);
    rest(hdrBrightPower, 5.0f);
    rest(hdrBloom, 1.5f);
    rest(toneMappingBias, 0.8f);
    rest(toneMappingDarkClamp, 0.3f);
    rest(toneMappingLightClamp, 0.4f);
    rest(lightLookAt, {0.0f, 0.0f, 1.0f});
    rest(lightRotation, {});
    // With no rotation and this distance the light starts out at (0, 20, 0), straight above the
    // origin.
    rest(lightDistance, 20.0f);
    rest(lightColor, {1.0f, 1.0f, 1.0f});
    rest(fogNear, 1000.0f);
    rest(fogFar, 2000.0f);
    rest(fogColor, {1.0f, 1.0f, 1.0f});
    rest(radialBlurPower, 0.0f);
    if (CScene* scene = initialisedScene(getTask())) {
        // The buffer is asked for here once. As prepareRender fetches it again each time and tests
        // for null, it can run without one and still set the shadow directions.
        if (scene->constants) scene->constants->CreatePixelBuffer(kLightBuffer, kLightBufferBytes);
    }
}

void SQScene::setEffectTimeScale(float scale)
{
    for (CTweenValue1D* t :
         {&softFocusBlurPower, &softFocusBlendPower, &dofMiddle, &dofFar, &hdrBrightPassLowLimit,
          &hdrBrightPower, &hdrBloom, &toneMappingBias, &toneMappingDarkClamp, &toneMappingLightClamp,
          &fogNear, &fogFar, &radialBlurPower})
        t->m_rate = scale;
    // Set apart from the loop because it is a three-part tween and the list above holds pointers
    // to single-value ones.
    fogColor.m_rate = scale;
}

// Lets a script slow down or stop the light without touching the effects; setTimeScale covers both
// groups.
void SQScene::setLightTimeScale(float scale)
{
    lightLookAt.m_rate = scale;
    lightRotation.m_rate = scale;
    lightDistance.m_rate = scale;
    lightColor.m_rate = scale;
}

void SQScene::setTimeScale(float scale)
{
    setEffectTimeScale(scale);
    setLightTimeScale(scale);
}

void SQScene::setHDRBloomEnable(int flag)
{
    storeSwitch(&CAppSystemState::hdrBloomEnable, flag);
}

void SQScene::setDOFEnable(int flag)
{
    storeSwitch(&CAppSystemState::dofEnable, flag);
}

void SQScene::setToneMappingEnable(int flag)
{
    storeSwitch(&CAppSystemState::toneMappingEnable, flag);
}

void SQScene::setSoftFocusEnable(int flag)
{
    storeSwitch(&CAppSystemState::softFocusEnable, flag);
}

void SQScene::setFogEnable(int flag)
{
    storeSwitch(&CAppSystemState::fogEnable, flag);
}

// Turns a position into a rotation of the y axis, which is the form prepareRender works from. Only
// the direction is kept; how far away the light stands still comes from lightDistance. The look-at
// point is read once, during this call, so a later change to it does not turn the light: set the
// look-at first, then the position.
void SQScene::setLightPosition(float x, float y, float z)
{
    Vector3D d = Vector3D{x, y, z} - lightLookAt.m_scaledValue;
    // On the look-at point there is no direction to turn to.
    if (d.LengthSq() == 0.0f) return;
    // The length cannot be zero here because of the return above.
    d.Normalize();
    const Vector3D yAxis{0.0f, 1.0f, 0.0f};
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos would give
    // NaN, so it is clamped first. For example, a light at (0, 0, 5) with the look-at at (0, 0, 1)
    // gives d = (0, 0, 1), a dot product of 0 and an angle of 90 degrees.
    const float angle = std::acos(std::clamp(yAxis.Dot(d), -1.0f, 1.0f)) * kDegreesPerRadian;
    Vector3D axis;
    // The cross product is the axis that carries y onto d. In the example above it is (1, 0, 0),
    // so the light is tipped by 90 degrees about x.
    axis.Cross(yAxis, d);
    // Straight below (or above) the look-at point any axis across y serves.
    if (axis.LengthSq() == 0.0f) axis = {1.0f, 0.0f, 0.0f};
    // The light's rotation is kept as three angles in degrees, so that rotateLight can tween the
    // same value; the matrix is therefore taken apart again.
    const Vector3D e = matrixToEulerDegrees(Matrix4x4::RotationAxis(angle, axis));
    lightRotation.start(lightRotation.m_value, e, 0u, 0);
}

void SQScene::setLightLookAt(float x, float y, float z)
{
    lightLookAt.start(lightLookAt.m_value, {x, y, z}, 0u, 0);
}

// The centre changes at once, and only the power is tweened. A script that moves the centre during
// a blur will see it jump.
void SQScene::setRadialBlur(float centreX, float centreY, float power, int durationMs, int easing)
{
    radialBlurCenter = {centreX, centreY};
    radialBlurPower.start(radialBlurPower.m_value, power, static_cast<unsigned>(durationMs), easing);
}

// Sets the three fog values with no duration. For a gradual change scripts have moveFogNear,
// moveFogFar and setFogColor, which start the same tweens with a duration.
void SQScene::setFogParameter(float nearZ, float farZ, float r, float g, float b)
{
    fogNear.start(fogNear.m_value, nearZ, 0u, 0);
    fogFar.start(fogFar.m_value, farZ, 0u, 0);
    fogColor.start(fogColor.m_value, {r, g, b}, 0u, 0);
}

void SQScene::getRadialBlurCenter()
{
    writeScriptPair(radialBlurCenter.x, radialBlurCenter.y);
}

// Each field used as the template argument yields a separate method with its own address, which is
// what the method table needs. The duration is cast to unsigned and must not be negative.
template <CTweenValue1D SQScene::*Tween>
void SQScene::setFloat(float value, int durationMs, int easing)
{
    CTweenValue1D& tween = this->*Tween;
    tween.start(tween.m_value, value, static_cast<unsigned>(durationMs), easing);
}

// Raises the target to at least 0.001 before starting the tween: 0 and -3 both become 0.001, while
// 5 stays 5. Both depth of field distances are set through this, so neither is sent towards zero
// or below.
template <CTweenValue1D SQScene::*Tween>
void SQScene::setDepthOfField(float value, int durationMs, int easing)
{
    setFloat<Tween>(value <= kSmallestDepthOfField ? kSmallestDepthOfField : value, durationMs, easing);
}

// The three-part counterpart of setFloat, used for the light's rotation, look-at point and colour
// and for the fog colour.
template <CTweenValue3D SQScene::*Tween>
void SQScene::setVector(float x, float y, float z, int durationMs, int easing)
{
    CTweenValue3D& tween = this->*Tween;
    tween.start(tween.m_value, {x, y, z}, static_cast<unsigned>(durationMs), easing);
}

template <CTweenValue3D SQScene::*Tween>
void SQScene::getVector()
{
    writeScriptVector((this->*Tween).m_scaledValue);
}

// Does not look at the enabled flag, which matters only in prepareRender. Tweens therefore run on
// while the object is disabled, and the light shows their later values once it is enabled again.
int SQScene::update()
{
    softFocusBlurPower.update();
    softFocusBlendPower.update();
    dofMiddle.update();
    dofFar.update();
    hdrBrightPassLowLimit.update();
    hdrBrightPower.update();
    hdrBloom.update();
    toneMappingBias.update();
    toneMappingDarkClamp.update();
    toneMappingLightClamp.update();
    fogNear.update();
    fogFar.update();
    fogColor.update();
    radialBlurPower.update();
    lightLookAt.update();
    lightRotation.update();
    lightColor.update();
    return 0;
}

// Sends the light out in a fixed order: the self shadow, the view-space direction, the drop
// shadow, the colour, and last the commit. Without an initialised scene it does nothing and still
// answers 0.
int SQScene::prepareRender()
{
    if (!enabled) return 0;
    CScene* scene = initialisedScene(getTask());
    if (!scene) return 0;
    const Vector3D& r = lightRotation.m_scaledValue;
    const Vector3D up{0.0f, lightDistance.m_scaledValue, 0.0f};
    Vector3D light = up;
    // Swings the point that lies lightDistance up the y axis around the origin. The look-at point
    // is not added, so the result serves as a direction with a length.
    light.TransformCoord(Matrix4x4::RotationZXY(r.x, r.y, r.z));
    scene->selfShadow.setLightDirection(light, {});
    Vurne::IConstantBuffer* buffer =
        scene->constants ? scene->constants->GetPixelBuffer(kLightBuffer) : nullptr;
    // The direction needs the camera's view and is skipped without a camera; the colour further
    // down needs only the buffer.
    if (buffer && scene->camera) {
        // Works on a copy, because the next line changes the matrix and the camera must keep its
        // own.
        Matrix4x4 view = *scene->camera->GetViewMatrix();
        // With the translation left in, the result would depend on where the camera stands,
        // although a direction must change only with the way it faces.
        view[12] = view[13] = view[14] = 0.0f;  // rotation only
        Vector3D inView = light;
        // Takes out the distance, so the shader gets a unit vector: (0, 20, 0) under an unrotated
        // camera is written as (0, 1, 0, 0).
        inView.TransformCoord(view).Normalize();
        const float direction[4] = {inView.x, inView.y, inView.z, 0.0f};
        buffer->Write(kLightDirectionRegister, 0, direction, sizeof direction);
    }
    // The drop shadow may fall at another angle than the light itself. The offset is added angle
    // by angle, so a rotation of (30, 0, 0) with an offset of (10, 0, 0) gives (40, 0, 0). The
    // self shadow and the shader's direction keep the rotation without the offset.
    const Vector3D dropRotation = r + shadowOffsetRotation;
    Vector3D dropLight = up;
    dropLight.TransformCoord(Matrix4x4::RotationZXY(dropRotation.x, dropRotation.y, dropRotation.z));
    scene->dropShadow.setLightDirection(dropLight, {});
    if (buffer) {
        const Vector3D& c = lightColor.m_scaledValue;
        const float colour[4] = {c.x, c.y, c.z, 1.0f};
        buffer->Write(kLightColourRegister, 0, colour, sizeof colour);
    }
    // Must stay after both writes, so that the direction and the colour go out together for this
    // frame.
    if (scene->constants) scene->constants->Commit();
    return 0;
}

void SQScene::registerClass(HSQUIRRELVM v)
{
    using S = SQScene;
    // A tweened field usually has four entries: set, get, get timer and set timer. The timer
    // templates also name the value type, float or Vector3D, which has to match the field's tween.
    // Names tied to an ignore method can be called by scripts but change nothing.
    static const SScriptMethod<SQScene> methods[] = {
        {"setEnable", &S::setEnable},
        {"setTimeScale", &S::setTimeScale},
        {"setEffectTimeScale", &S::setEffectTimeScale},
        {"setLightTimeScale", &S::setLightTimeScale},
        {"setHDRBloomEnable", &S::setHDRBloomEnable},
        {"setDOFEnable", &S::setDOFEnable},
        {"setToneMappingEnable", &S::setToneMappingEnable},
        {"setSoftFocusEnable", &S::setSoftFocusEnable},
        {"setFogEnable", &S::setFogEnable},
        {"setLightPosition", &S::setLightPosition},
        {"setLightLookAt", &S::setLightLookAt},
        {"setShadowMapOffsetRotate", &S::setShadowMapOffsetRotate},
        {"setHDRBrightPassLowLimit", &S::setFloat<&S::hdrBrightPassLowLimit>},
        {"getHDRBrightPassLowLimit", &S::getFloat<&S::hdrBrightPassLowLimit>},
        {"getHDRBrightPassLowLimitTimer", &S::getTimer<float, &S::hdrBrightPassLowLimit>},
        {"setHDRBrightPassLowLimitTimer", &S::setTimer<float, &S::hdrBrightPassLowLimit>},
        {"setHDRBrightPower", &S::setFloat<&S::hdrBrightPower>},
        {"getHDRBrightPower", &S::getFloat<&S::hdrBrightPower>},
        {"getHDRBrightPowerTimer", &S::getTimer<float, &S::hdrBrightPower>},
        {"setHDRBrightPowerTimer", &S::setTimer<float, &S::hdrBrightPower>},
        {"setHDRBloom", &S::setFloat<&S::hdrBloom>},
        {"getHDRBloom", &S::getFloat<&S::hdrBloom>},
        {"getHDRBloomTimer", &S::getTimer<float, &S::hdrBloom>},
        {"setHDRBloomTimer", &S::setTimer<float, &S::hdrBloom>},
        {"setDOFMiddle", &S::setDepthOfField<&S::dofMiddle>},
        {"getDOFMiddle", &S::getFloat<&S::dofMiddle>},
        {"getDOFMiddleTimer", &S::getTimer<float, &S::dofMiddle>},
        {"setDOFMiddleTimer", &S::setTimer<float, &S::dofMiddle>},
        {"setDOFFar", &S::setDepthOfField<&S::dofFar>},
        {"getDOFFar", &S::getFloat<&S::dofFar>},
        {"getDOFFarTimer", &S::getTimer<float, &S::dofFar>},
        {"setDOFFarTimer", &S::setTimer<float, &S::dofFar>},
        {"setToneMappingBias", &S::setFloat<&S::toneMappingBias>},
        {"getToneMappingBias", &S::getFloat<&S::toneMappingBias>},
        {"getToneMappingBiasTimer", &S::getTimer<float, &S::toneMappingBias>},
        {"setToneMappingBiasTimer", &S::setTimer<float, &S::toneMappingBias>},
        {"setToneMappingDarkClamp", &S::setFloat<&S::toneMappingDarkClamp>},
        {"getToneMappingDarkClamp", &S::getFloat<&S::toneMappingDarkClamp>},
        {"getToneMappingDarkClampTimer", &S::getTimer<float, &S::toneMappingDarkClamp>},
        {"setToneMappingDarkClampTimer", &S::setTimer<float, &S::toneMappingDarkClamp>},
        {"setToneMappingLightClamp", &S::setFloat<&S::toneMappingLightClamp>},
        {"getToneMappingLightClamp", &S::getFloat<&S::toneMappingLightClamp>},
        {"getToneMappingLightClampTimer", &S::getTimer<float, &S::toneMappingLightClamp>},
        {"setToneMappingLightClampTimer", &S::setTimer<float, &S::toneMappingLightClamp>},
        {"setSoftFocusBlurPower", &S::setFloat<&S::softFocusBlurPower>},
        {"getSoftFocusBlurPower", &S::getFloat<&S::softFocusBlurPower>},
        {"getSoftFocusBlurPowerTimer", &S::getTimer<float, &S::softFocusBlurPower>},
        {"setSoftFocusBlurPowerTimer", &S::setTimer<float, &S::softFocusBlurPower>},
        {"setSoftFocusBlendPower", &S::setFloat<&S::softFocusBlendPower>},
        {"getSoftFocusBlendPower", &S::getFloat<&S::softFocusBlendPower>},
        {"getSoftFocusBlendPowerTimer", &S::getTimer<float, &S::softFocusBlendPower>},
        {"setSoftFocusBlendPowerTimer", &S::setTimer<float, &S::softFocusBlendPower>},
        {"moveFogNear", &S::setFloat<&S::fogNear>},
        {"getFogNear", &S::getFloat<&S::fogNear>},
        {"getFogNearTimer", &S::getTimer<float, &S::fogNear>},
        {"setFogNearTimer", &S::setTimer<float, &S::fogNear>},
        {"moveFogFar", &S::setFloat<&S::fogFar>},
        {"getFogFar", &S::getFloat<&S::fogFar>},
        {"getFogFarTimer", &S::getTimer<float, &S::fogFar>},
        {"setFogFarTimer", &S::setTimer<float, &S::fogFar>},
        {"setRadialBlur", &S::setRadialBlur},
        {"getRadialBlurPower", &S::getFloat<&S::radialBlurPower>},
        {"getRadialBlurPowerTimer", &S::getTimer<float, &S::radialBlurPower>},
        {"setRadialBlurPowerTimer", &S::setTimer<float, &S::radialBlurPower>},
        {"rotateLight", &S::setVector<&S::lightRotation>},
        {"getRotateLight", &S::getVector<&S::lightRotation>},
        {"getRotateLightTimer", &S::getTimer<Vector3D, &S::lightRotation>},
        {"setRotateLightTimer", &S::setTimer<Vector3D, &S::lightRotation>},
        {"moveLightLookAt", &S::setVector<&S::lightLookAt>},
        {"getMoveLightLookAt", &S::getVector<&S::lightLookAt>},
        {"getMoveLightLookAtTimer", &S::getTimer<Vector3D, &S::lightLookAt>},
        {"setMoveLightLookAtTimer", &S::setTimer<Vector3D, &S::lightLookAt>},
        {"setLightColor", &S::setVector<&S::lightColor>},
        {"getLightColor", &S::getVector<&S::lightColor>},
        {"getLightColorTimer", &S::getTimer<Vector3D, &S::lightColor>},
        {"setLightColorTimer", &S::setTimer<Vector3D, &S::lightColor>},
        {"setFogColor", &S::setVector<&S::fogColor>},
        {"getFogColor", &S::getVector<&S::fogColor>},
        {"getFogColorTimer", &S::getTimer<Vector3D, &S::fogColor>},
        {"setFogColorTimer", &S::setTimer<Vector3D, &S::fogColor>},
        {"setFogParameter", &S::setFogParameter},
        {"getRadialBlurCenter", &S::getRadialBlurCenter},
        {"setShadowMapDistance", &S::ignoreFloat},
        {"setShadowMapFov", &S::ignoreFloat},
        {"setProjectionShadowFov", &S::ignoreFloat},
        {"setShadowMapFarClip", &S::ignoreFloat},
        {"setShadowMapNearClip", &S::ignoreFloat},
        {"setProjectionShadowFarClip", &S::ignoreFloat},
        {"setProjectionShadowNearClip", &S::ignoreFloat},
        {"setBloomParameter", &S::ignoreFloat},
        {"setSoftParticleLength", &S::ignoreFloat},
        {"setKeepSubstanceRenderingResult", &S::ignoreInt},
        {"setHDRParameter", &S::ignoreTwoFloats},
        {"setDOFParameter", &S::ignoreTwoFloats},
        {"setSoftFocusParameter", &S::ignoreTwoFloats},
        {"setShadowMapCenterBone", &S::ignoreTwoStrings},
        {"setProjectionShadowCenterBone", &S::ignoreTwoStrings},
        {"setShadowMapCenterPosition", &S::ignoreThreeFloats},
        {"setProjectionShadowOffsetRotate", &S::ignoreThreeFloats},
        {"setToneMappingParameter", &S::ignoreThreeFloats},
        {"setRadialBlurParameter", &S::ignoreThreeFloats},
        {"transformFromScreenToWorld", &S::ignoreThreeFloats},
        {"transformFromWorldToScreen", &S::ignoreThreeFloats},
        {"setSceneStateShadow", &S::ignoreThreeInts},
    };
    // Unlike the point light and the rigid body, this class does not pass the shared
    // rendering-object list, so a method that scripts need has to be named in the table above, as
    // setEnable is.
    RegisterScriptClass<SQScene>(v, "SQScene", {methods});
}

}  // namespace Vaskel::Squirrel
