// Displacement maps and shade masks from scripts: sizes that follow the
// target, the neutral clear colours, on-demand rendering and its cycles,
// the clamped and animated shading, and what they do to the picture.
#include <gtest/gtest.h>

#include "App/CTask.h"
#include "ScriptSpriteFixture.h"
#include "Sprite/CSprite.h"
#include "Sprite/CSpriteDisplacementMap.h"
#include "Sprite/CSpriteShadeMask.h"
#include "Sprite/SQDisplacementMap.h"
#include "Sprite/SQShadeMask.h"
#include "Sprite/SQSprite.h"
#include "Vurne/ITexture.h"

using Vaskel::Squirrel::SQDisplacementMap;
using Vaskel::Squirrel::SQShadeMask;

namespace {

class EffectTargetTest : public ScriptSpriteFixture {
protected:
    SQDisplacementMap* map(const char* name) { return object<SQDisplacementMap>(name); }
    SQShadeMask* shade(const char* name) { return object<SQShadeMask>(name); }
    Vaskel::CSprite* sprite(const char* name) { return object<Vaskel::Squirrel::SQSprite>(name)->sprite(); }
    float innerPower(const char* name) { return shade(name)->getMask()->innerSprite->shadingPower.m_value; }
};

struct SCallCase {
    const char* name;
    const char* setup;
    const char* expression;
    const char* expected;
};

class EffectTargetCallTest : public EffectTargetTest, public testing::WithParamInterface<SCallCase> {};

// "map" is created 256 x 128, "big" is a 1280 x 720 render target, "sm" a
// created shade mask, "noMap" and "noShade" never created.
const SCallCase kCallCases[] = {
    {"MapSize", "map.getSize();",
     "SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + SQMATH_RET_3 + \",\" + SQMATH_RET_4", "256,128,0,0"},
    {"MapFollowsItsTarget", "map.setSurface(\"big\"); map.getSize();",
     "SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + SQMATH_RET_3 + \",\" + SQMATH_RET_4", "1280,720,0,0"},
    {"MapOnTheScreen", "map.setSurface(\"big\"); map.setSurface(\"\"); map.getSize();",
     "SQMATH_RET_1 + \",\" + SQMATH_RET_2", "160,120"},
    {"MapOnANonTarget", "map.setSurface(\"s\"); map.getSize();", "SQMATH_RET_1 + \",\" + SQMATH_RET_2",
     "160,120"},
    {"MapOwnNameKeepsTheSize", "map.setSurface(\"map\"); map.getSize();",
     "SQMATH_RET_1 + \",\" + SQMATH_RET_2", "256,128"},
    {"MapBeforeCreate", "noMap.setSurface(\"big\"); noMap.getSize();", "SQMATH_RET_1 + \",\" + SQMATH_RET_2",
     "0,0"},
    {"MapRefusedSize", "map.create(0.0, 8.0); map.getSize();", "SQMATH_RET_1 + \",\" + SQMATH_RET_2", "0,0"},
    {"MapIntForFloat", "", "fails(function() { map.create(256, 128) })", "Incorrect function argument"},
    {"MapHasOnlyItsOwnMethods", "", "fails(function() { map.fade(1.0, 0, 0) })",
     "the index 'fade' does not exist"},
    {"MapCreateAnswersZero", "", "map.create(8.0, 8.0)", "0"},
    {"ShadeLevelAndDensity", "sm.setShadingParameter(3, 0.5);",
     "sm.getShadingLevel() + \",\" + sm.getShadingDensity()", "3,0.5"},
    {"ShadeOwnPowerStaysZero", "sm.setShadingPower(0.5, 0, 0);", "sm.getShadingPower()", "0"},
    {"ShadeBeforeCreate", "noShade.setShadingParameter(3, 0.5); noShade.setShadingPower(1.0, 0, 0);",
     "noShade.getShadingLevel() + \",\" + noShade.getShadingDensity() + \",\" + noShade.getShadingPower() + "
     "\",\" + noShade.getShadingPowerTimer()",
     "0,0,0,0"},
    {"ShadeIntForFloat", "", "fails(function() { sm.setShadingPower(1, 0, 0) })",
     "Incorrect function argument"},
    {"ShadeHasOnlyItsOwnMethods", "", "fails(function() { sm.setSurface(\"big\") })",
     "the index 'setSurface' does not exist"},
};

TEST_P(EffectTargetCallTest, AnswersAsExpected)
{
    ASSERT_EQ(run("big <- SQSpriteRenderTarget(\"big\"); big.create(1280, 720, 0);"
                  "map <- SQDisplacementMap(\"map\"); map.create(256.0, 128.0);"
                  "sm <- SQShadeMask(\"sm\"); sm.create();"
                  "s <- SQSprite(\"s\"); s.createColor(4, 4, 1.0, 1.0, 1.0);"
                  "noMap <- SQDisplacementMap(\"noMap\"); noShade <- SQShadeMask(\"noShade\");"),
              "");
    EXPECT_EQ(eval(GetParam().setup, GetParam().expression), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Calls, EffectTargetCallTest, testing::ValuesIn(kCallCases),
                         [](const testing::TestParamInfo<SCallCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(EffectTargetTest, EmptyMapIsNeutralGreyAndItsInnerSpriteIsNotDrawn)
{
    ASSERT_EQ(run("map <- SQDisplacementMap(\"map\"); map.create(32.0, 16.0);"), "");
    Vaskel::CSpriteDisplacementMap* engineMap = map("map")->getMap();
    EXPECT_EQ(engineMap->innerSprite->fade.m_value, 0.75f);
    Vurne::ITexture* screen = frame();
    for (uint32_t texel : pixels(engineMap->getTexture())) ASSERT_EQ(texel, 0xFF808080u);
    EXPECT_EQ(pixels(screen)[0], 0xFF000000u);
}

// The map follows its target's size, and those drawn into it are told.
TEST_F(EffectTargetTest, MapRaisesTargetChangedWhenItsSizeFollows)
{
    ASSERT_EQ(run("rt <- SQSpriteRenderTarget(\"rt\"); rt.create(64, 32, 0);"
                  "map <- SQDisplacementMap(\"map\"); map.create(64.0, 32.0);"),
              "");
    Vaskel::CSpriteDisplacementMap* engineMap = map("map")->getMap();
    ASSERT_EQ(run("map.setSurface(\"rt\");"), "");
    engineMap->targetChanged = 0;
    ASSERT_EQ(run("map.setSurface(\"rt\");"), "");  // via the screen size and back
    EXPECT_EQ(engineMap->targetChanged, 1);
    ASSERT_EQ(run("map.setSurface(\"\");"), "");
    engineMap->targetChanged = 0;
    ASSERT_EQ(run("map.setSurface(\"\");"), "");
    EXPECT_EQ(engineMap->targetChanged, 0);  // the same size
    int rect[4];
    engineMap->getRect(rect);
    EXPECT_EQ(rect[2], kScreenWidth);
    EXPECT_EQ(rect[3], kScreenHeight);
}

// Maps drawn into themselves or into each other, and a sprite that shows a
// target while drawn into it: the frame ends.
TEST_F(EffectTargetTest, CyclesEnd)
{
    ASSERT_EQ(run("a <- SQDisplacementMap(\"a\"); a.create(32.0, 16.0);"
                  "b <- SQDisplacementMap(\"b\"); b.create(32.0, 16.0);"
                  "a.setSurface(\"b\"); b.setSurface(\"a\"); a.setSurface(\"a\");"
                  "rt <- SQSpriteRenderTarget(\"rt\"); rt.create(32, 16, 0);"
                  "s <- SQSprite(\"s\"); s.create(\"suf://rt\", -1, 0, 0, 0); s.setSurface(\"rt\");"),
              "");
    frame();
    EXPECT_EQ(map("b")->getRenderTarget(), map("a")->getMap());
    ASSERT_EQ(run("b.setSurface(\"\"); a.setSurface(\"b\"); b.setSurface(\"a\");"), "");
    frame();
    EXPECT_GE(map("a")->getMap()->renderedCount, 1);
    EXPECT_GE(map("b")->getMap()->renderedCount, 1);
}

// A sprite painted into the map offsets the pixels of a sprite that uses it:
// red 0.625 moves the samples by about 4 pixels, one stripe.
TEST_F(EffectTargetTest, DisplacedSprite)
{
    // Vertical stripes, 4 pixels each, red and blue.
    Vurne::ITexture* stripes =
        makeTexture(160, 60, [](int x, int) { return (x / 4) % 2 ? 0xFFFF0000u : 0xFF0000FFu; });
    mainTask().addResource("stripes", stripes);
    stripes->Release();
    ASSERT_EQ(
        run("map <- SQDisplacementMap(\"map\"); map.create(160.0, 120.0);"
            "paint <- SQSprite(\"paint\"); paint.createColor(80, 120, 0.625, 0.5, 0.5); "
            "paint.setSurface(\"map\");"
            "pic <- SQSprite(\"pic\"); pic.create(\"stripes\", -1, 0, 0, 0); pic.setDisplacementMap(\"map\");"
            "plain <- SQSprite(\"plain\"); plain.create(\"stripes\", -1, 0, 0, 0);"),
        "");
    EXPECT_EQ(sprite("pic")->displacementMap, map("map")->getMap());
    sprite("plain")->move(0.0f, 60.0f, 0, 0);
    Vurne::ITexture* screen = frame();
    const std::vector<uint32_t> picture = pixels(screen);
    // Left half displaced, right half and the plain copy not.
    EXPECT_NE(picture[10 * kScreenWidth + 20], picture[70 * kScreenWidth + 20]);
    EXPECT_EQ(picture[10 * kScreenWidth + 120], picture[70 * kScreenWidth + 120]);
    expectGolden("displaced_sprite", screen);
}

TEST_F(EffectTargetTest, ShadingPowerIsClampedAndAnimates)
{
    ASSERT_EQ(run("sm <- SQShadeMask(\"sm\"); sm.setTimeScale(0.5); sm.create();"), "");
    EXPECT_EQ(shade("sm")->getMask()->timeScale, 0.5f);
    struct SPower {
        const char* call;
        float inner;
    } powers[] = {
        {"sm.setShadingPower(1.5, 0, 0)", 1.0f},
        {"sm.setShadingPower(-0.2, 0, 0)", 0.0f},
        {"sm.setShadingPower(0.25, 0, 0)", 0.25f},
    };
    for (const SPower& power : powers) {
        SCOPED_TRACE(power.call);
        ASSERT_EQ(run(power.call), "");
        EXPECT_EQ(innerPower("sm"), power.inner);
        EXPECT_EQ(eval("", "sm.getShadingPower()"), "0");
    }
    // A timed power moves with the mask's frames, at the mask's speed.
    ASSERT_EQ(run("sm.setShadingPower(1.0, 160, 0);"), "");
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_GT(innerPower("sm"), 0.25f);
    EXPECT_LT(innerPower("sm"), 1.0f);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(innerPower("sm"), 1.0f);
    // The timer methods address the mask's own tween.
    ASSERT_EQ(run("sm.setShadingPowerTimer(50.0);"), "");
    EXPECT_EQ(eval("", "sm.getShadingPowerTimer()"), "0");
}

// The shade mask shades what was drawn before it where its mask was
// painted red ("dark"); "late" stays unshaded. Erased, its mask is still
// rendered but no shaded copy is drawn.
TEST_F(EffectTargetTest, ShadeMaskShadesWhatLiesBeneathIt)
{
    ASSERT_EQ(
        run("under <- SQSprite(\"under\"); under.createColor(160, 120, 0.5, 0.5, 0.5); under.setPriority(1);"
            "sm <- SQShadeMask(\"sm\"); sm.create(); sm.setPriority(2);"
            "sm.setShadingParameter(1, 1.0); sm.setShadingPower(1.0, 0, 0);"
            "dark <- SQSprite(\"dark\"); dark.createColor(40, 40, 1.0, 0.0, 0.0); dark.setSurface(\"sm\");"
            "late <- SQSprite(\"late\"); late.createColor(20, 20, 1.0, 1.0, 1.0); late.setPriority(3);"),
        "");
    sprite("dark")->move(60.0f, 40.0f, 0, 0);
    sprite("late")->move(130.0f, 90.0f, 0, 0);
    Vurne::ITexture* screen = frame();
    const std::vector<uint32_t> picture = pixels(screen);
    const uint32_t plain = picture[10 * kScreenWidth + 10];
    EXPECT_NE(picture[60 * kScreenWidth + 80], plain);
    EXPECT_LT(picture[60 * kScreenWidth + 80] & 0xFFu, plain & 0xFFu);
    EXPECT_EQ(picture[100 * kScreenWidth + 140], 0xFFFFFFFFu);
    EXPECT_EQ(shade("sm")->getMask()->renderedCount, 1);
    expectGolden("shade_mask", screen);

    ASSERT_EQ(run("sm.setErase(1);"), "");
    const std::vector<uint32_t> erased = pixels(frame());
    EXPECT_EQ(erased[60 * kScreenWidth + 80], plain);
    EXPECT_EQ(shade("sm")->getMask()->renderedCount, 1);
}

}  // namespace
