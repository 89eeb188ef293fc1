// The sprite's tweened parameters: set and seek rules, phases, the time
// scale and the order of work in the per-frame update.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "SpriteFixture.h"
#include "Tween/CEffectShake.h"

using Vaskel::CSprite;
using Vurne::Vector2D;
using Vurne::Vector3D;

namespace {

// Drives sprites through update alone, without drawing. play sets the frame's timing first and
// then updates, so every update works with its own 25 ms.
class SpriteParametersTest : public SpriteFixture {
protected:
    // Plays frames of 25 ms (1.5 frame steps) through the sprite's update.
    void play(CSprite& sprite, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            nextFrame(25);
            sprite.update();
        }
    }
    CSprite& textured()
    {
        m_texture = makeQuarters();
        CSprite* sprite = addSprite(m_texture);
        // The sprite's reference keeps the texture alive from here on; m_texture is only a
        // borrowed pointer.
        m_texture->Release();
        return *sprite;
    }
    Vurne::ITexture* m_texture = nullptr;
};

TEST_F(SpriteParametersTest, FadeRunsAndSeeks)
{
    CSprite& sprite = textured();
    sprite.setFade(0.0f, 1000, 0);
    // 20 frames of 25 ms are 500 of the 1000 ms, so the fade from 1 to 0 stands at 0.5.
    play(sprite, 20);
    EXPECT_NEAR(sprite.fade.m_scaledValue, 0.5f, 1e-5f);
    // The seek sets the position in the tween and not a step from it: 250 ms of 1000 gives 0.75.
    // The 40 frames below then run to 1250 ms, past the end, where the value must be exactly 0 and
    // the tween at rest.
    sprite.setFadeTimer(250.0f);
    EXPECT_NEAR(sprite.fade.m_scaledValue, 0.75f, 1e-5f);
    EXPECT_EQ(sprite.dirty, 1);
    play(sprite, 40);
    EXPECT_EQ(sprite.fade.m_scaledValue, 0.0f);
    EXPECT_EQ(sprite.fade.m_active, 0);
}

TEST_F(SpriteParametersTest, CornerIndices)
{
    CSprite& sprite = textured();
    sprite.cornerColorDirty = 0;
    // Index 4 is past the last corner: no tween may change, though the dirty flag is set all the
    // same. Index -1 below stands for all four corners.
    sprite.setColor(4, 1.0f, 0.0f, 0.0f, 0, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sprite.cornerColorTweens[i].m_scaledValue, Vector3D(1, 1, 1));
    EXPECT_EQ(sprite.cornerColorDirty, 1) << "still marked for repacking";
    sprite.setColor(-1, 1.0f, 0.0f, 0.0f, 0, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sprite.cornerColorTweens[i].m_scaledValue, Vector3D(1, 0, 0));
    sprite.setColor(2, 0.0f, 0.0f, 1.0f, 0, 0);
    EXPECT_EQ(sprite.getColor(2), Vurne::Vector4D(0, 0, 1, 1));
    EXPECT_EQ(sprite.getColor(5), Vurne::Vector4D()) << "queries outside 0..3 answer zeros";

    sprite.moveVertex(4, 5.0f, 5.0f, 0, 0);
    // Here -2 reaches all four corners, while the 4 above changes none. The end values are
    // compared because a 100 ms tween has not moved yet.
    sprite.moveVertex(-2, 1.0f, 2.0f, 100, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sprite.vertexOffsets[i].m_end, Vector2D(1, 2));
    // There is no result to check; the call only must not reach past the four tweens.
    sprite.setColorTimer(7, 50.0f);  // ignored
}

TEST_F(SpriteParametersTest, SetOperationsNeedingASpriteObjectDoNothingWithoutOne)
{
    const int rect[4] = {0, 0, 8, 8};
    CSprite sprite(Vector2D(0, 0), rect);
    // createColor makes a colour object and leaves spriteObject null, which is the state these
    // calls have to cope with.
    ASSERT_EQ(sprite.createColor(1, 1, 1, 1), 0);
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"hue", [&] { sprite.setColorHue(30.0f, 0, 0); }},
        {"saturation", [&] { sprite.setColorSaturation(0.5f, 0, 0); }},
        {"brightness", [&] { sprite.setColorBrightness(0.5f, 0, 0); }},
        {"glow", [&] { sprite.setColorGlow(0.5f, 0, 0); }},
        {"shading", [&] { sprite.setShadingPower(0.5f, 0, 0); }},
        {"radial blur", [&] { sprite.setRadialBlur(0.5f, 0.5f, 1.0f, 2.0f, 0, 0); }},
        {"directional blur", [&] { sprite.setDirectionalBlur(1.0f, 0.0f, 1.0f, 2.0f, 0, 0); }},
        {"ripple", [&] { sprite.setRipple(0.5f, 0.5f, 1.0f, 2.0f, 3.0f, 0, 0); }},
        {"raster", [&] { sprite.setRaster(10.0f, 1.0f, 2.0f, 3.0f, 0, 0); }},
        {"lens", [&] { sprite.setLens(1.0f, 0.2f, 0, 0, Vector2D(0.5f, 0.5f)); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        call();
        // The ten tweens are added up as absolute values, so a call that changes another call's
        // tween is caught as well. All the calls pass no duration, so a value that was set would
        // show without an update.
        float sum = 0.0f;
        for (const Vaskel::CTweenValue1D* tween :
             {&sprite.hue, &sprite.saturation, &sprite.brightness, &sprite.glow, &sprite.shadingPower,
              &sprite.radialBlurPower, &sprite.directionalBlurPower, &sprite.ripplePower, &sprite.rasterPower,
              &sprite.lensPower})
            sum += std::fabs(tween->m_scaledValue);
        EXPECT_EQ(sum, 0.0f);
    }
}

TEST_F(SpriteParametersTest, TimeScaleDrivesEveryTweenTheShakeAndThePhases)
{
    CSprite& sprite = textured();
    sprite.shake(Vector3D(4, 0, 0), Vector3D(0, 0, 0), 100, 0, 1000, 0, 0);
    sprite.setTimeScale(0.5f);
    int tweens = 0;
    bool allHalf = true;
    // The tweens have different types, hence the generic parameter. The total of 45 must be raised
    // here when a sprite gains a tween that forEachTween visits.
    sprite.forEachTween([&](auto& tween) {
        ++tweens;
        allHalf = allHalf && tween.m_rate == 0.5f;
    });
    EXPECT_EQ(tweens, 45);
    EXPECT_TRUE(allHalf);
    sprite.setFade(0.0f, 1000, 0);  // a restart keeps the rate
    sprite.setRipple(0.5f, 0.5f, 1.0f, 1.0f, 0.1f, 0, 0);
    play(sprite, 20);
    EXPECT_NEAR(sprite.fade.m_scaledValue, 0.75f, 1e-5f) << "500 ms of frames move 250 ms";
    EXPECT_NEAR(sprite.shakeEffect->getTimer(), 250.0f, 1e-3f);
    // 20 frames of 1.5 steps at speed 0.1 and half rate add up to 1.5; the whole turn is dropped
    // and 0.5 stays.
    EXPECT_NEAR(sprite.ripplePhase, 20 * 1.5f * 0.1f * 0.5f - 1.0f, 1e-4f);
}

TEST_F(SpriteParametersTest, PhasesWrapAndStop)
{
    struct SCase {
        const char* name;
        float power;
        float speed;
        float phase;  // after two frames of 1.5 steps
    };
    // Two frames make 3 steps. Speed 2.5 adds 3.75 a frame: 0.75 stays after the first, then 4.5
    // leaves 0.5. Speed -0.5 reaches -1.5 and keeps its sign as -0.5. An infinite sum has no
    // usable fraction, so the phase goes back to 0.
    const SCase cases[] = {
        {"no speed keeps the phase", 1.0f, 0.0f, 0.0f},
        {"no power: no advance", 0.0f, 2.5f, 0.0f},
        {"only the fraction stays", 1.0f, 0.5f, 0.5f},
        {"negative speeds stay in (-1, 0]", 1.0f, -0.5f, -0.5f},
        {"any speed", 1.0f, 2.5f, 0.5f},
        {"an infinite speed starts again", 1.0f, INFINITY, 0.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sprite for each case, so that both phases start from 0.
        CSprite& sprite = textured();
        sprite.setRipple(0.5f, 0.5f, c.power, 1.0f, c.speed, 0, 0);
        sprite.setRaster(0.0f, c.power, 1.0f, c.speed, 0, 0);
        play(sprite, 2);
        EXPECT_NEAR(sprite.ripplePhase, c.phase, 1e-5f);
        EXPECT_NEAR(sprite.rasterPhase, c.phase, 1e-5f);
    }
}

TEST_F(SpriteParametersTest, ScrollMovesTheTextureOncePerUpdate)
{
    CSprite& sprite = textured();
    sprite.scroll(0.01f, 0.0f, 0, 0);
    play(sprite, 3);
    // Three updates add 0.01 each. The amount isn't scaled by the 1.5 frame steps, which would
    // give 0.045.
    EXPECT_NEAR(sprite.uvOffset.x, 0.03f, 1e-6f);
    sprite.update();  // a second update in the same frame still scrolls
    EXPECT_NEAR(sprite.uvOffset.x, 0.04f, 1e-6f);
}

TEST_F(SpriteParametersTest, PathsAndMoves)
{
    CSprite& sprite = textured();
    sprite.spline.addKey(0.0f, 1.0f, Vector3D(0, 0, 0));
    sprite.spline.addKey(1.0f, 1.0f, Vector3D(100, 0, 0));
    sprite.beginSpline(1000, 0);
    // 100 of the 1000 ms have passed, so the sprite is on its way from the first key to the
    // second.
    play(sprite, 4);
    EXPECT_GT(sprite.position.m_scaledValue.x, 0.0f);
    sprite.move(10.0f, 20.0f, 0, 0);
    // A spline still running would overwrite the position in these frames. A segment of -1 marks
    // it as stopped.
    play(sprite, 4);
    EXPECT_EQ(sprite.position.m_scaledValue, Vector3D(10, 20, 0)) << "move stops the spline";
    EXPECT_EQ(sprite.spline.m_segment, -1);
}

TEST_F(SpriteParametersTest, BlurSettings)
{
    CSprite& sprite = textured();
    sprite.blurMode = 1;
    // The count of -3 becomes 0, and the interval of 5 ms is raised to 16.
    sprite.setBlur(1, -3, 5, 0.5f, 1, 0);
    EXPECT_EQ(sprite.blurHistory.count, 0u) << "a negative count is no trail";
    EXPECT_EQ(sprite.blurHistory.intervalMs, 16u);
    EXPECT_EQ(sprite.blurHistory.mode, 1);
    // The first argument switches the trail: with 0 the count stays 0 although 3 is asked for.
    sprite.setBlur(0, 3, 100, 0.5f, 1, 0);
    EXPECT_EQ(sprite.blurHistory.count, 0u);
    sprite.setBlur(1, 3, 100, 0.5f, 1, 0);
    EXPECT_EQ(sprite.blurHistory.count, 3u);
    EXPECT_EQ(sprite.blurHistory.intervalMs, 100u);
    EXPECT_EQ(sprite.instanceCountDirty, 1);
}

TEST_F(SpriteParametersTest, SplitTimeKeepsItsLastSpeedButNeverDividesByZero)
{
    CSprite& sprite = textured();
    sprite.splitContinue = 1;
    // A tween without duration has no speed to go on with, as 100 / 0 would be infinite. The extra
    // time has to stay 0.
    sprite.splitTime.start(0.0f, 100.0f, 0u, 0);  // no duration
    play(sprite, 3);
    EXPECT_EQ(sprite.splitExtraTime, 0.0f);
    sprite.splitTime.start(0.0f, 100.0f, 50u, 0);
    play(sprite, 3);  // 75 ms: the tween ends in the second frame
    // Only the third frame adds time, at the tween's speed of 100 / 50 = 2 per ms. A step counts
    // as 16 ms here, so 1.5 steps are 24 ms and the extra time is 48.
    EXPECT_NEAR(sprite.splitExtraTime, 1.5f * 16.0f * 100.0f / 50.0f, 1e-3f);
    EXPECT_EQ(sprite.splitPoseDirty, 1);
}

}  // namespace
