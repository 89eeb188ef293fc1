// SQScene: defaults, tweens and their clamps, the switches, the do-nothing
// group, and the light push into an initialised scene (never into one
// without constants).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "App/CAppSystemState.h"
#include "Scene/SQScene.h"
#include "SceneTestApp.h"
#include "Vurne/IConstantBufferSet.h"

namespace {

using Vaskel::Squirrel::SQScene;
using Vurne::Vector3D;

// Script helpers put in front of the test scripts that compare values. A thrown message ends the
// script and comes back as the string run returns, so comparing that with "" fails the test and
// prints what differed. expect compares exactly; near allows 0.001 for values that went through
// float arithmetic.
const char* const kPrelude =
    "function expect(actual, wanted, what) {\n"
    "  if (actual != wanted) throw what + \": got \" + actual + \", wanted \" + wanted\n"
    "}\n"
    "function near(actual, wanted, what) {\n"
    "  if (fabs(actual - wanted) > 0.001) throw what + \": got \" + actual + \", wanted \" + wanted\n"
    "}\n";

// The whole check is one script, and its order matters. The clamp to 0.001 leaves the start value
// for the next tween, so seeking 500 into 1000 on the way to 10 gives 0.001 + 9.999 * 0.5 =
// 5.0005. Packing the blur centre as x * 10 + y makes 34 stand for 3 and 4 in that order. An
// integer where a float is expected raises a script error, which the script catches and compares.
TEST(SceneSettingsTest, DefaultsAndClamps)
{
    SceneTestApp testApp;
    ASSERT_EQ(testApp.run(
                  std::string(kPrelude) +
                  "s <- SQScene(\"s\")\n"
                  "local defaults = [[\"getHDRBrightPassLowLimit\", 1.2], [\"getHDRBrightPower\", 5.0],\n"
                  "  [\"getHDRBloom\", 1.5], [\"getDOFMiddle\", 50.0], [\"getDOFFar\", 100.0],\n"
                  "  [\"getToneMappingBias\", 0.8], [\"getToneMappingDarkClamp\", 0.3],\n"
                  "  [\"getToneMappingLightClamp\", 0.4], [\"getSoftFocusBlurPower\", 4.0],\n"
                  "  [\"getSoftFocusBlendPower\", 0.5], [\"getFogNear\", 1000.0], [\"getFogFar\", 2000.0],\n"
                  "  [\"getRadialBlurPower\", 0.0]]\n"
                  "foreach (d in defaults) near(s[d[0]](), d[1], d[0])\n"
                  "s.getLightColor(); expect(SQMATH_RET_1 + SQMATH_RET_2 + SQMATH_RET_3, 3.0, \"colour\")\n"
                  "expect(SQMATH_RET_4, 0.0, \"ret 4\")\n"
                  "s.getMoveLightLookAt(); expect(SQMATH_RET_3, 1.0, \"look-at z\")\n"
                  "s.setDOFMiddle(0.0, 0, 0); near(s.getDOFMiddle(), 0.001, \"middle clamp\")\n"
                  "s.setDOFFar(-5.0, 0, 0); near(s.getDOFFar(), 0.001, \"far clamp\")\n"
                  "s.setDOFMiddle(10.0, 1000, 0); s.setDOFMiddleTimer(500.0)\n"
                  "near(s.getDOFMiddle(), 5.0005, \"half way from the clamped value\")\n"
                  "s.setRadialBlur(3.0, 4.0, 2.0, 0, 0); s.getRadialBlurCenter()\n"
                  "expect(SQMATH_RET_1 * 10 + SQMATH_RET_2, 34.0, \"centre\"); near(s.getRadialBlurPower(), "
                  "2.0, \"p\")\n"
                  "s.setFogParameter(1.0, 2.0, 0.5, 0.25, 0.125); s.getFogColor()\n"
                  "expect(SQMATH_RET_3, 0.125, \"fog colour\"); near(s.getFogFar(), 2.0, \"fog far\")\n"
                  "local failed = false; try { s.setHDRBloom(1, 0, 0) } catch (e) { failed = e }\n"
                  "expect(failed, \"Incorrect function argument\", \"integer value\")\n"),
              "");
}

TEST(SceneSettingsTest, TimerSeekOnALinearTween)
{
    SceneTestApp testApp;
    // No earlier setter runs here, so the tween starts from the default 50: 50 + (10 - 50) * 0.5 =
    // 30. The timer must then read back the position it was set to.
    ASSERT_EQ(testApp.run(std::string(kPrelude) +
                          "s <- SQScene(\"s\"); s.setDOFMiddle(10.0, 1000, 0); s.setDOFMiddleTimer(500.0)\n"
                          "near(s.getDOFMiddle(), 30.0, \"half way from 50 to 10\")\n"
                          "near(s.getDOFMiddleTimer(), 500.0, \"timer\")\n"),
              "");
}

TEST(SceneSettingsTest, SwitchesTimeScalesAndTheIgnoredGroup)
{
    SceneTestApp testApp;
    // An empty result also shows that the calls of the ignored group accept these arguments
    // without raising an error.
    ASSERT_EQ(
        testApp.run(
            "s <- SQScene(\"s\"); s.setHDRBloomEnable(1); s.setDOFEnable(2); s.setToneMappingEnable(3)\n"
            "s.setSoftFocusEnable(4); s.setFogEnable(5); s.setEffectTimeScale(0.5); "
            "s.setLightTimeScale(2.0)\n"
            "s.setShadowMapDistance(1.0); s.setKeepSubstanceRenderingResult(1); s.setHDRParameter(1.0, 2.0)\n"
            "s.setShadowMapCenterBone(\"a\", \"b\"); s.transformFromScreenToWorld(1.0, 2.0, 3.0)\n"
            "s.setSceneStateShadow(1, 2, 3)"),
        "");
    // The switches end up in the application's system state, while the time scales are read from
    // the tweens of the SQScene object.
    const Vaskel::CAppSystemState& state = *testApp.app->systemState;
    // Every switch was given a different value and has its own decimal digit, so a switch stored
    // in the wrong field shows up: bloom and depth of field swapped would give 21345.
    EXPECT_EQ(state.hdrBloomEnable * 10000 + state.dofEnable * 1000 + state.toneMappingEnable * 100 +
                  state.softFocusEnable * 10 + state.fogEnable,
              12345);
    // findObject looks up the name given to the script constructor. The cast yields null for
    // another type, so the assertion has to come before the first member access.
    auto* scene = dynamic_cast<SQScene*>(testApp.task->findObject("s"));
    ASSERT_NE(scene, nullptr);
    // The effect time scale reaches the fog tween and the light time scale reaches the light
    // tweens, each as the rate of the tween.
    EXPECT_EQ(scene->fogColor.m_rate, 0.5f);
    EXPECT_EQ(scene->lightColor.m_rate, 2.0f);
    EXPECT_EQ(scene->lightDistance.m_rate, 2.0f);
    EXPECT_EQ(scene->dofFar.m_scaledValue, 100.0f) << "the ignored group changes nothing";
    // Calls that change nothing still check their argument types: the same setSceneStateShadow
    // call passed above with an integer 3 and is refused with 3.0.
    EXPECT_EQ(testApp.run("s.setShadowMapFov(1)"), "Incorrect function argument");
    EXPECT_EQ(testApp.run("s.setSceneStateShadow(1, 2, 3.0)"), "Incorrect function argument");
}

// The light as the initialised scene receives it.
struct SLightCase {
    const char* name;
    // Angles in degrees handed to rotateLight.
    Vector3D rotation;
    // Extra angles in degrees handed to setShadowMapOffsetRotate; they affect only the drop
    // shadow.
    Vector3D offset;
    Vector3D selfDirection;  // unit direction the self shadow's light shines in
    // Unit direction for the drop shadow's light, with rotation and offset both applied.
    Vector3D dropDirection;
};

TEST(SceneSettingsTest, LightPushIntoAnInitialisedScene)
{
    // With these arguments the scene comes up initialised; the default-constructed application
    // leaves it uninitialised.
    SceneTestApp testApp(64, 48, 1);
    Vaskel::CScene* scene = testApp.scene();
    ASSERT_EQ(scene->initialized, 1);
    ASSERT_EQ(testApp.run("s <- SQScene(\"s\")"), "");
    auto* settings = dynamic_cast<SQScene*>(testApp.task->findObject("s"));
    ASSERT_NE(scene->constants->GetPixelBuffer(1), nullptr) << "the constructor asked for the light buffer";
    // The unrotated light vector points up and the light shines the opposite way. An offset of 90
    // about z turns (0, 1, 0) to (-1, 0, 0), hence the drop direction (1, 0, 0). The case rotated
    // about x must stay last, because the constants read after the loop are the ones it pushed.
    const SLightCase cases[] = {
        {"default_from_above", {0, 0, 0}, {0, 0, 0}, {0, -1, 0}, {0, -1, 0}},
        {"offset_turns_only_the_drop_shadow", {0, 0, 0}, {0, 0, 90}, {0, -1, 0}, {1, 0, 0}},
        {"rotated_both", {90, 0, 0}, {0, 0, 0}, {0, 0, -1}, {0, 0, -1}},
    };
    for (const SLightCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Rotation and offset are both set on every pass, so nothing carries over from the case
        // before. With no duration the rotation applies at once, and prepareRender then pushes it
        // to the scene.
        settings->rotateLight(c.rotation.x, c.rotation.y, c.rotation.z, 0, 0);
        settings->setShadowMapOffsetRotate(c.offset.x, c.offset.y, c.offset.z);
        settings->prepareRender();
        EXPECT_NEAR((scene->selfShadow.direction - c.selfDirection).Length(), 0.0f, 1e-5f);
        EXPECT_NEAR((scene->dropShadow.direction - c.dropDirection).Length(), 0.0f, 1e-5f);
    }
    float constants[8];
    // Eight floats are two four-component vectors: the light direction in view space, then the
    // light colour.
    std::memcpy(constants, scene->constants->GetPixelBuffer(1)->GetData(), sizeof constants);
    // Rotated 90 about x, the light vector is (0, 0, 20); the default scene
    // camera looks along +z, so in view space it points along +z too.
    EXPECT_NEAR(constants[2], 1.0f, 1e-5f);
    EXPECT_EQ(constants[3], 0.0f);
    EXPECT_EQ(constants[4] + constants[5] + constants[6] + constants[7], 4.0f) << "white light, alpha 1";
    // Turning the light back to zero after this would change the constants, so an unchanged commit
    // count shows that prepareRender skipped the push and not merely that it had the same values
    // to send.
    const int commits = scene->constants->GetCommitCount();
    settings->setEnable(0);
    settings->rotateLight(0, 0, 0, 0, 0);
    settings->prepareRender();
    EXPECT_EQ(scene->constants->GetCommitCount(), commits) << "disabled: what was pushed stays";
}

TEST(SceneSettingsTest, NothingReachesASceneWithout3D)
{
    SceneTestApp testApp;
    Vaskel::CScene* scene = testApp.scene();
    ASSERT_EQ(scene->initialized, 0);
    // The rotation matters: a push would set the self shadow's direction to (0, 0, -1), which
    // cannot be mistaken for the untouched default vector compared below.
    ASSERT_EQ(testApp.run("s <- SQScene(\"s\"); s.rotateLight(90.0, 0.0, 0.0, 0, 0)"), "");
    dynamic_cast<SQScene*>(testApp.task->findObject("s"))->prepareRender();
    EXPECT_EQ(scene->selfShadow.direction, (Vector3D{})) << "no light push with 3D off";
}

TEST(SceneSettingsTest, LightPosition)
{
    SceneTestApp testApp;
    // With the look-at point at the origin, a light position is also the vector from that point to
    // the light, so the expected directions are simply the normalised positions.
    ASSERT_EQ(testApp.run("s <- SQScene(\"s\"); s.setLightLookAt(0.0, 0.0, 0.0)"), "");
    auto* settings = dynamic_cast<SQScene*>(testApp.task->findObject("s"));
    struct SCase {
        const char* name;
        Vector3D position;
        Vector3D lightDirection;  // where (0, 1, 0) turns to
    };
    // The slanted position has length 5, so (0, 4, 3) becomes (0, 0.8, 0.6). Straight below is the
    // half-turn case, where the direction is exactly opposite to the unrotated light vector.
    const SCase cases[] = {
        {"above", {0, 5, 0}, {0, 1, 0}},
        {"side", {3, 0, 0}, {1, 0, 0}},
        {"slanted", {0, 4, 3}, {0, 0.8f, 0.6f}},
        {"straight_below", {0, -2, 0}, {0, -1, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setLightPosition(c.position.x, c.position.y, c.position.z);
        const Vector3D& r = settings->lightRotation.m_scaledValue;
        Vector3D turned{0, 1, 0};
        // The check turns the unrotated light vector by the stored angles and compares directions,
        // not angles, since different angle triples can describe the same direction.
        turned.TransformCoord(Vurne::Matrix4x4::RotationZXY(r.x, r.y, r.z));
        EXPECT_NEAR((turned - c.lightDirection).Length(), 0.0f, 1e-4f);
    }
    // This has to be a copy: a reference would follow the member and the comparison would hold
    // whatever the call did.
    const Vector3D before = settings->lightRotation.m_scaledValue;
    // Position and look-at point coincide, so there is no direction to derive angles from.
    settings->setLightPosition(0, 0, 0);
    EXPECT_EQ(settings->lightRotation.m_scaledValue, before) << "on the look-at point the rotation stays";
}

}  // namespace
