// Effects scripts start on a text: per-glyph colours and tweens, the shadow
// offsets, the typing speed and skip, the time scale and the glyph
// rectangles.
#include <cmath>
#include <string>
#include <vector>

#include "Text/CFontPool.h"
#include "TextFixture.h"
#include "Tween/CEffectShake.h"

using Vaskel::CText;

namespace {

using TextEffectsTest = TextFixture;

// Colours are packed with red in the lowest byte and alpha in the highest: green (0, 1, 0) becomes
// 0xFF00FF00 and red (1, 0, 0) becomes 0xFF0000FF.
TEST_F(TextEffectsTest, OwnGlyphColourWinsOverTheFontColour)
{
    CText* text = addText(100, 40);
    ASSERT_EQ(text->setText("ab"), 0);
    // Corner -1 sets all the corners of the glyph, which the loop below confirms.
    text->setCharacterColor(0, -1, Vurne::Vector3D(0.0f, 1.0f, 0.0f), 0u, 0);
    for (uint32_t colour : text->bodyGlyphs[0]->colors) EXPECT_EQ(colour, 0xFF00FF00u);
    // Set after the glyph's own colour, so that a font colour written over every glyph would show
    // up on glyph 0.
    text->setFontColor(-1, Vurne::Vector3D(1.0f, 0.0f, 0.0f), 0u, 0);
    // Typing is ended by hand so that the reveal has no part in the alpha of the built colours.
    text->typingDone = 1;
    text->prepareRender();
    EXPECT_EQ(text->bodyGlyphs[0]->instance.colours[0], 0xFF00FF00u);
    EXPECT_EQ(text->bodyGlyphs[1]->instance.colours[0], 0xFF0000FFu);
    // Out of range: nothing, also no own colours.
    text->setCharacterColor(2, -1, Vurne::Vector3D(0.0f, 0.0f, 1.0f), 0u, 0);
    // The text has no ruby, so even index 0 is out of range here.
    text->setRubyColor(0, -1, Vurne::Vector3D(0.0f, 0.0f, 1.0f), 0u, 0);
    EXPECT_EQ(text->bodyGlyphs[1]->colorOn, 0);
}

// The setters take corner -1 for all corners, but a query needs a single one, so -1 answers zeros
// just as 4 does.
TEST_F(TextEffectsTest, ColourQueriesAnswerZerosOutsideTheCorners)
{
    CText* text = addText(100, 40);
    for (int corner : {-1, 4, 1000}) {
        const Vurne::Vector4D font = text->getFontColor(corner);
        const Vurne::Vector4D shadow = text->getShadowColor(corner);
        EXPECT_EQ(font, Vurne::Vector4D(0.0f, 0.0f, 0.0f, 0.0f)) << corner;
        EXPECT_EQ(shadow, Vurne::Vector4D(0.0f, 0.0f, 0.0f, 0.0f)) << corner;
    }
    // The defaults inside the range are opaque white for the font and opaque black for the shadow,
    // so zero alpha tells a refused corner from a real colour.
    EXPECT_EQ(text->getFontColor(2), Vurne::Vector4D(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(text->getShadowColor(3), Vurne::Vector4D(0.0f, 0.0f, 0.0f, 1.0f));
}

struct SShadowCase {
    const char* name;
    // The type adds up directions: 1 left, 2 right, 4 up, 8 down. So 5 is up and left, with size 2
    // giving (-2, -2), and 10 is down and right. 15 is not a sum of moves but an outline, and 16
    // holds no direction at all.
    int type, size;
    int fontMaxHeight;
    std::vector<Vurne::Vector2D> first;  // the first offsets
    // The full number of offsets, which may exceed those listed in first. An outline of radius 3
    // has 24 stamps, while one of radius 1 or 1.5 has 8.
    size_t count;
    // Share of each stamp: 24 stamps weigh 1/3 each, which together equals the 8 stamps of weight
    // 1 in the thinner outlines.
    float weight;
};

const SShadowCase kShadowCases[] = {
    {"outline_radius_3", 15, 3, 40, {{-3.0f, 0.0f}}, 24, 1.0f / 3.0f},
    {"outline_capped_by_the_font", 15, 3, 10, {{-1.5f, 0.0f}}, 8, 1.0f},
    {"outline_at_least_1", 15, 0, 40, {{-1.0f, 0.0f}}, 8, 1.0f},
    {"up_left", 5, 2, 40, {{-2.0f, -2.0f}}, 1, 1.0f},
    {"down_right", 10, 2, 40, {{2.0f, 2.0f}}, 1, 1.0f},
    {"left_wins_over_right", 3, 2, 40, {{-2.0f, 0.0f}}, 1, 1.0f},
    {"down", 8, 2, 40, {{0.0f, 2.0f}}, 1, 1.0f},
    {"no_direction", 16, 2, 40, {}, 0, 1.0f},
};

class TextShadowTest : public TextFixture, public testing::WithParamInterface<SShadowCase> {};

TEST_P(TextShadowTest, StampOffsets)
{
    const SShadowCase& c = GetParam();
    // The maximum height is the input under test, as it limits the outline radius: size 3 stays 3
    // with a height of 40 but shrinks to 1.5 with 10. No device is given, since nothing is drawn.
    auto* font = new CBoxFont({8, 16, 0, 2}, {16, 16, 0, 2}, 4, 16, c.fontMaxHeight, nullptr);
    // There is no addRef as in the fixture: the test keeps no hold on this font and leaves it to
    // the pool.
    app().fontPool->addFont("tall", font);
    CText* text = addText(100, 40);
    // The font has to be chosen before setShadow, which works out the offsets from the font's
    // height at once.
    text->fontName = "tall";
    text->setShadow(c.type, c.size, 0.5f, 1.0f);
    ASSERT_EQ(text->shadowOffsets.size(), c.count);
    for (size_t k = 0; k < c.first.size(); ++k) {
        EXPECT_NEAR(text->shadowOffsets[k].x, c.first[k].x, 1e-5f);
        EXPECT_NEAR(text->shadowOffsets[k].y, c.first[k].y, 1e-5f);
    }
    EXPECT_FLOAT_EQ(text->shadowWeight, c.weight);
    // No case has type 0, so every one expects a batchable text, also type 16 with its empty
    // offset list.
    EXPECT_EQ(text->isBatchable(), c.type != 0);
    if (c.type == 15) {
        // The points lie on one circle around the glyph.
        for (const Vurne::Vector2D& offset : text->shadowOffsets)
            EXPECT_NEAR(std::hypot(offset.x, offset.y), std::fabs(c.first[0].x), 1e-4f);
    } else {
        // A direction yields the same number of stamps for ruby as for body. The ruby count is not
        // compared for outlines.
        EXPECT_EQ(text->rubyShadowOffsets.size(), c.count);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextShadowTest, testing::ValuesIn(kShadowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextEffectsTest, TypingSpeedKeepsTheRevealedFraction)
{
    CText* text = addText(150, 40);
    ASSERT_EQ(text->setText("abcdefghij"), 0);
    const float duration = text->typingTween.m_duration;
    // Half the time is spent before the speed changes. The duration may then shrink, but timer and
    // value must stay at the halfway point, or glyphs already shown would jump.
    text->typingTween.setTimer(duration * 0.5f);
    text->setTypingSpeed(0.1f);  // speed 0 is the fastest rate, 1 the slowest
    EXPECT_LT(text->typingTween.m_duration, duration) << "faster";
    EXPECT_NEAR(text->typingTween.m_timer / text->typingTween.m_duration, 0.5f, 0.01f);
    // The tween's end is 687: the tenth character starts 9 x 48 = 432 units after the first and
    // needs 255 more to reach full alpha.
    EXPECT_NEAR(text->typingTween.m_value, 687.0f * 0.5f, 687.0f * 0.01f);
    text->setTypingSpeed(0.0f);
    EXPECT_EQ(text->typingTween.m_duration, 0.0f) << "speed 0 has no rate";
    EXPECT_EQ(text->typingTween.m_active, 0);
}

TEST_F(TextEffectsTest, PushAllShowsEveryGlyphAtTheNextBuild)
{
    CText* text = addText(150, 40);
    CRecordingSpriteObject* body = nullptr;
    CRecordingSpriteObject* ruby = nullptr;
    // Recording starts before the text is set, so the next build lands in the recorder's
    // instances.
    record(*text, body, ruby);
    ASSERT_EQ(text->setText("abcdefghij"), 0);
    text->pushAll();
    text->prepareRender();
    ASSERT_EQ(body->instances.size(), 10u);
    // The top byte of a packed colour is its alpha, and 255 means fully revealed.
    for (const Vaskel::SDrawInstance& instance : body->instances) EXPECT_EQ(instance.colours[0] >> 24, 255u);
    EXPECT_EQ(text->typingTween.m_timer, text->typingTween.m_duration);
}

// The fade takes the text's time scale as its tween rate, while the shadow colour tween keeps rate
// 1.
TEST_F(TextEffectsTest, TimeScaleSlowsGlyphEffectsButNotTheShadowColour)
{
    CText* text = addText(150, 40);
    ASSERT_EQ(text->setText("ab"), 0);
    text->setTimeScale(0.5f);
    text->fadeCharacter(0, 0.0f, 100u, 0);
    text->setShadowColor(0, Vurne::Vector3D(1.0f, 1.0f, 1.0f), 100u, 0);
    EXPECT_EQ(text->bodyGlyphs[0]->fadeTween.m_rate, 0.5f);
    EXPECT_EQ(text->shadowColorTweens[0].m_rate, 1.0f);
    EXPECT_EQ(text->bodyGlyphs[0]->fadeOn, 1);
    EXPECT_EQ(text->bodyGlyphs[0]->dirty, 1);

    text->shakeCharacter(1, Vurne::Vector3D(2.0f, 2.0f, 0.0f), Vurne::Vector3D(0.0f, 0.0f, 0.0f), 50u, 0,
                         200u, 0, 0);
    ASSERT_NE(text->bodyGlyphs[1]->shake, nullptr);
    EXPECT_EQ(text->bodyGlyphs[1]->dirty, 0) << "a shake marks nothing when it starts";
    // These three calls address glyphs that do not exist: the text has no ruby, and -1 is no
    // character. Nothing is checked afterwards, since coming back without touching memory is the
    // result.
    text->randomShakeRuby(0, Vurne::Vector3D(), Vurne::Vector3D(), 50u, 0, 200u, 0, 0, 7u);
    text->fadeCharacter(-1, 0.0f, 0u, 0);
    text->moveRuby(3, 1.0f, 1.0f, 0u, 0);
}

TEST_F(TextEffectsTest, GlyphRectanglesFollowMovesAndScales)
{
    CText* text = addText(150, 40);
    // Body glyphs are a, b and c with indices 0 to 2, and x is ruby glyph 0. Index 3 is therefore
    // the first one out of range.
    ASSERT_EQ(text->setText("ab#{x}c#"), 0);
    // Start and end are equal and the time is zero, so both tweens hold their value at once,
    // without a frame passing.
    text->moveTween.start(Vurne::Vector2D(10.0f, 20.0f), Vurne::Vector2D(10.0f, 20.0f), 0u, 0);
    text->scaleTween.start(Vurne::Vector2D(2.0f, 1.0f), Vurne::Vector2D(2.0f, 1.0f), 0u, 0);
    text->moveCharacter(1, 3.0f, 4.0f, 0u, 0);
    const Vurne::Vector4D b = text->getCharacterRect(1);
    // The text's move and the glyph's own add up: x is 10 + 10 + 3 = 23 and y is 20 + 4 = 24. The
    // width is the advance, 8 + 2, doubled to 20, whereas the ruby below counts only its box, 6
    // doubled to 12.
    EXPECT_EQ(b, Vurne::Vector4D(10.0f + 10.0f + 3.0f, 20.0f + 4.0f, 2.0f * 10.0f, 16.0f));
    const Vurne::Vector4D x = text->getRubyRect(0);
    EXPECT_EQ(x.z, 12.0f);
    EXPECT_EQ(x.w, 8.0f);
    EXPECT_EQ(text->getCharacterRect(3), Vurne::Vector4D(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(text->getRubyRect(-1), Vurne::Vector4D(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(TextEffectsTest, ExpiredGlyphShakesAreReleased)
{
    CText* text = addText(150, 40);
    ASSERT_EQ(text->setText("ab"), 0);
    text->shakeCharacter(0, Vurne::Vector3D(2.0f, 0.0f, 0.0f), Vurne::Vector3D(), 20u, 0, 32u, 0, 0);
    // Ten frames of 16 ms make 160 ms, past both times given to the shake, 20 and 32. The clock
    // moves before each update so that the update sees the elapsed time.
    for (int frame = 0; frame < 10; ++frame) {
        nextFrame(16);
        text->update();
    }
    EXPECT_EQ(text->bodyGlyphs[0]->shake, nullptr);
}

}  // namespace

#include "Text/SQText.h"
#include "Tween/CEffectRandomShake.h"

namespace {

using Vaskel::Squirrel::SQText;

using TextScriptValues = TextFixture;

TEST_F(TextScriptValues, TypingTimesRatesAndThreshold)
{
    auto* object = new SQText("values");
    object->setMinTypingTime(0.02f);
    object->setMaxTypingTime(0.8f);
    // The rate is 4.25 divided by the time: 4.25 / 0.02 = 212.5 and 4.25 / 0.8 = 5.3125. The
    // shorter time gives the faster rate, and the getters must invert the division.
    EXPECT_FLOAT_EQ(object->engineText().typingRateFast, 212.5f);
    EXPECT_FLOAT_EQ(object->engineText().typingRateSlow, 5.3125f);
    EXPECT_FLOAT_EQ(object->getMinTypingTime(), 0.02f);
    EXPECT_FLOAT_EQ(object->getMaxTypingTime(), 0.8f);
    object->setTypingThreshold(0.5f);
    // The fraction is scaled to 255 and cut off: 0.5 x 255 = 127.5 gives 127. Converting an
    // oversized float such as 1e30 straight to int would be undefined, hence the limit checked
    // next.
    EXPECT_EQ(object->engineText().typingThreshold, 127);
    object->setTypingThreshold(1e30f);
    EXPECT_EQ(object->engineText().typingThreshold, 2147483647) << "saturates instead of overflowing";
    object->release();
}

TEST_F(TextScriptValues, PackedShakeEasingsSplitIntoTheirDigits)
{
    auto* object = new SQText("shakes");
    Vaskel::CText& text = object->engineText();
    text.fontName = "body";
    text.rubyFontName = "ruby";
    ASSERT_EQ(object->create("ab"), 0);
    Vurne::Vector3D from(4.0f, 0.0f, 0.0f);
    Vurne::Vector3D to(0.0f, 0.0f, 0.0f);
    // Two easings share one number: 1203 % 100 = 3 goes to the amplitude and 1203 / 100 = 12 to
    // the swing.
    object->shakeCharacter(0, from, to, 100, 0, 400, 12 * 100 + 3);
    ASSERT_NE(text.bodyGlyphs[0]->shake, nullptr);
    EXPECT_EQ(text.bodyGlyphs[0]->shake->m_amplitudeTween.m_easing, 3);
    EXPECT_EQ(text.bodyGlyphs[0]->shake->m_swingTween.m_easing, 12);

    // The random shake packs a seed on top: 50302 splits into amplitude easing 2, swing easing 3
    // and seed 5.
    object->randomShakeCharacter(1, from, to, 100, 0, 400, 5 * 10000 + 3 * 100 + 2);
    auto* made = dynamic_cast<Vaskel::CEffectRandomShake*>(text.bodyGlyphs[1]->shake);
    ASSERT_NE(made, nullptr);
    Vaskel::CEffectRandomShake expected;
    // Seeding must come before start, because start draws the swing's random end. The same seed
    // and arguments then give the same end as the effect made through the script object.
    expected.m_random.Seed(5);
    expected.start(from, to, 100u, 0, 400u, 2, 3);
    EXPECT_EQ(made->m_amplitudeTween.m_easing, 2);
    EXPECT_EQ(made->m_swingTween.m_easing, 3);
    EXPECT_EQ(made->m_swingTween.m_end, expected.m_swingTween.m_end) << "seeded with 5";

    // A null amplitude counts as none; colour timers of other corners.
    object->shake(nullptr, nullptr, 100, 0, 400, 0, 0);
    EXPECT_EQ(object->isShaking(), 1);
    object->setFontColor(0, 1.0f, 0.0f, 0.0f, 300, 0);
    object->setColorTimer(0, 100.0f);
    // A negative corner reads back the timer that was set on corner 0, while 4, past the last
    // corner, answers 0.
    EXPECT_EQ(object->getColorTimer(-2), 100.0f);
    EXPECT_EQ(object->getColorTimer(4), 0.0f);
    object->release();
}

}  // namespace
