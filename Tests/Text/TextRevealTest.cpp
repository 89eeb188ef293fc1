// The typing reveal and the drawing: which glyphs a build hands to the
// sprite objects at which alpha, the reuse of unchanged instances, the fade,
// the shadow batch and golden images of a reveal.
#include <string>
#include <vector>

#include "TextFixture.h"

using Vaskel::CText;

namespace {

uint32_t alphaOf(const Vaskel::SDrawInstance& instance)
{
    return instance.colours[0] >> 24;
}

class TextRevealTest : public TextFixture {
protected:
    // Ten body glyphs at the default typing speed, drawn through recorders.
    CText* tenGlyphs()
    {
        CText* text = addText(150, 40);
        record(*text, body, ruby);
        EXPECT_EQ(text->setText("abcdefghij"), 0);
        text->updateWorldMatrix();
        return text;
    }
    // One build at the given typing progress.
    void buildAt(CText& text, float progress)
    {
        text.typingTween.m_scaledValue = progress;
        text.prepareRender();
    }

    CRecordingSpriteObject* body = nullptr;
    CRecordingSpriteObject* ruby = nullptr;
};

TEST_F(TextRevealTest, TenGlyphsEndAt687)
{
    CText* text = tenGlyphs();
    EXPECT_EQ(text->typingTween.m_end, 687.0f);
    EXPECT_EQ(text->typingTween.m_start, 0.0f);
    EXPECT_EQ(text->typingRunning, 1);
}

struct SProgressCase {
    const char* name;
    int threshold;
    float progress;
    size_t drawn;    // glyphs handed to the body sprite
    size_t probe;    // a drawn glyph
    uint32_t alpha;  // its alpha byte
};

const SProgressCase kProgressCases[] = {
    {"nothing_at_0", -1, 0.0f, 0, 0, 0},
    {"glyph_3_not_yet_at_144", -1, 144.0f, 3, 2, 48},
    {"glyph_3_appears_after_144", -1, 145.0f, 4, 3, 1},
    {"glyph_2_opaque_at_351", -1, 96.0f + 255.0f, 8, 2, 255},
    {"glyph_3_fading_at_351", -1, 96.0f + 255.0f, 8, 3, 207},
    {"all_at_the_end", -1, 687.0f, 10, 9, 255},
    {"threshold_shows_the_first_at_once", 128, 0.0f, 1, 0, 255},
    {"threshold_hides_until_reached", 128, 48.0f, 1, 0, 255},
    {"threshold_shows_all_hard_at_the_end", 128, 687.0f, 10, 9, 255},
};

class TextProgressTest : public TextRevealTest, public testing::WithParamInterface<SProgressCase> {};

TEST_P(TextProgressTest, ShowsTheGlyphsWhoseTurnCame)
{
    const SProgressCase& c = GetParam();
    CText* text = tenGlyphs();
    text->typingThreshold = c.threshold;
    buildAt(*text, c.progress);
    ASSERT_EQ(body->instances.size(), c.drawn);
    if (c.drawn > 0) {
        EXPECT_EQ(alphaOf(body->instances[c.probe]), c.alpha);
    }
    if (c.threshold >= 0) {
        for (const Vaskel::SDrawInstance& instance : body->instances) EXPECT_EQ(alphaOf(instance), 255u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextProgressTest, testing::ValuesIn(kProgressCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextRevealTest, UnchangedGlyphsHandInTheirLastInstance)
{
    CText* text = tenGlyphs();
    buildAt(*text, 687.0f);
    buildAt(*text, 687.0f);  // carries the full rebuild of the first build
    ASSERT_EQ(text->lastBuildDirty, 0);
    // A marker in the stored instance shows whether it was rebuilt.
    const uint32_t marker = 0xFF123456u;
    text->bodyGlyphs[0]->instance.colours[0] = marker;
    text->bodyGlyphs[1]->instance.colours[0] = marker;
    text->bodyGlyphs[1]->dirty = 1;
    buildAt(*text, 687.0f);
    ASSERT_EQ(body->instances.size(), 10u);
    EXPECT_EQ(body->instances[0].colours[0], marker) << "unchanged: not rebuilt";
    EXPECT_EQ(body->instances[1].colours[0], 0xFFFFFFFFu) << "dirty: rebuilt";

    text->bodyGlyphs[0]->instance.colours[0] = marker;
    buildAt(*text, 600.0f);  // glyph 9 still fading in, glyph 0 not
    EXPECT_EQ(body->instances[0].colours[0], marker);
    EXPECT_EQ(alphaOf(body->instances[9]), static_cast<uint32_t>((600.0f - 432.0f) / 255.0f * 255.0f));
}

TEST_F(TextRevealTest, FadeZeroDrawsNothingButStillBuilds)
{
    CText* text = tenGlyphs();
    text->fadeTween.start(0.0f, 0.0f, 0u, 0);
    const size_t before = body->calls.size();
    buildAt(*text, 687.0f);
    text->render();
    const std::vector<std::string> calls = body->since(before);
    EXPECT_EQ(body->count("Draw"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "BeginInstances"), 1);
    EXPECT_EQ(ruby->count("Draw"), 0);

    text->fadeTween.start(1.0f, 1.0f, 0u, 0);
    text->render();
    EXPECT_EQ(body->count("Draw"), 1);
    EXPECT_EQ(ruby->count("Draw"), 1);
}

TEST_F(TextRevealTest, TypingEndsAtTheFirstBuildAfterTheTween)
{
    CText* text = tenGlyphs();
    text->typingTween.setTimer(text->typingTween.m_duration);
    text->typingTween.finish();
    text->prepareRender();
    EXPECT_EQ(text->typingDone, 1);
    text->typingTween.m_scaledValue = 0.0f;
    text->prepareRender();
    EXPECT_EQ(body->instances.size(), 10u) << "a finished reveal shows every glyph";
}

TEST_F(TextRevealTest, ShadowedTextsBatchUnderTheirShadingAndColourKey)
{
    CText* text = tenGlyphs();
    EXPECT_FALSE(text->isBatchable());
    Vaskel::BatchBuffer batch;
    text->beginBatch(batch);
    text->addToBatch(batch);
    text->flushBatch(batch);
    EXPECT_TRUE(batch.empty()) << "without a shadow the batch operations do nothing";

    text->shadowType = 15;
    EXPECT_TRUE(text->isBatchable());
    EXPECT_EQ(text->getBatchKey(), "CText:0_0_0_1_FF000000");
    text->shadingPower = 0.5f;
    text->shadowColor[0] = 0xFF0000FFu;
    EXPECT_EQ(text->getBatchKey(), "CText:0.5_0_0_1_FF0000FF");
}

TEST_F(TextRevealTest, ShadowBatchDrawsTheStampedRectangleGrownBy8)
{
    CText* text = tenGlyphs();
    text->shadowType = 1;
    text->shadowOffsets = {{1.0f, 1.0f}};
    CRecordingSpriteObject* shadow = new CRecordingSpriteObject();
    Vurne::SafeRelease(text->shadowSprite);
    text->shadowSprite = shadow;
    buildAt(*text, 687.0f);
    Vaskel::BatchBuffer batch;
    text->beginBatch(batch);
    text->addToBatch(batch);
    EXPECT_EQ(body->count("Draw"), 1) << "one stamp per offset";
    text->flushBatch(batch);
    EXPECT_EQ(shadow->count("Draw"), 1);
    EXPECT_EQ(shadow->count("AddInstance"), 1) << "the quad is made once";
    const float* bounds = text->drawnBounds;
    EXPECT_GT(bounds[2], 0.0f);
    // Nothing drawn by the batch: the flush draws nothing.
    text->fadeTween.start(0.0f, 0.0f, 0u, 0);
    text->beginBatch(batch);
    text->addToBatch(batch);
    text->flushBatch(batch);
    EXPECT_EQ(shadow->count("Draw"), 1);
}

// A text that no frame holds (a script's text never linked) computes its
// world matrix itself every frame, the screen standing in for the parent's
// size: unmoved, moved, scaled, rotated, shaken or on a path, it shows
// exactly where the same text held by the task shows.
TEST_F(TextRevealTest, UnlinkedTextIsPlacedLikeALinkedOne)
{
    using Vurne::Vector2D;
    using Vurne::Vector3D;
    struct SEffect {
        const char* name;
        void (*start)(CText&);
    };
    const SEffect effects[] = {
        {"nothing", [](CText&) {}},
        {"move", [](CText& t) { t.moveTween.start(Vector2D(30.0f, 20.0f), Vector2D(30.0f, 20.0f), 0u, 0); }},
        {"scale", [](CText& t) { t.scaleTween.start(Vector2D(1.0f, 1.0f), Vector2D(2.0f, 1.5f), 100u, 0); }},
        {"rotate",
         [](CText& t) {
             t.rotateTween.start(Vector3D(0.0f, 0.0f, 0.0f), Vector3D(0.0f, 0.0f, 30.0f), 0u, 0);
         }},
        {"shake",
         [](CText& t) {
             t.shakeText(Vector3D(6.0f, 4.0f, 0.0f), Vector3D(6.0f, 4.0f, 0.0f), 100u, 0, 1000u, 0, 0);
         }},
        {"path",
         [](CText& t) {
             for (float step : {0.0f, 10.0f, 20.0f, 30.0f}) t.bezier.addPoint(Vector3D(step, step, 0.0f));
             t.bezier.begin(100u, 0);
         }},
    };
    auto screenWith = [&](const SEffect& effect, bool linked) {
        CText* text = addText(100, 60);
        if (!linked) text->setParent(nullptr);
        EXPECT_EQ(text->setText("ab\u6F22c"), 0);
        text->pushAll();
        effect.start(*text);
        std::vector<uint32_t> shown;
        for (int frame = 0; frame < 3; ++frame) shown = pixels(drawFrame());
        text->clear();
        return shown;
    };
    const std::vector<uint32_t> unmoved = screenWith(effects[0], true);
    for (const SEffect& effect : effects) {
        const std::vector<uint32_t> linked = screenWith(effect, true);
        EXPECT_TRUE(screenWith(effect, false) == linked) << effect.name;
        if (&effect != &effects[0]) {
            EXPECT_FALSE(linked == unmoved) << effect.name << " shows";
        }
    }
}

// A reveal of two lines with equal and spread ruby, a centred heading and a
// hanging full stop, drawn by the task at three moments.
TEST_F(TextRevealTest, RevealGoldens)
{
    CText* text = addText(150, 110);
    text->moveTween.start(Vurne::Vector2D(5.0f, 12.0f), Vurne::Vector2D(5.0f, 12.0f), 0u, 0);
    text->setRowSpace(12);
    // Dark glyphs, so that the goldens show on a light viewer background.
    for (Vaskel::CTweenValue3D& colour : text->fontColorTweens)
        colour.start(Vurne::Vector3D(0.1f, 0.1f, 0.5f), Vurne::Vector3D(0.1f, 0.1f, 0.5f), 0u, 0);
    text->fontColorDirty = 1;
    ASSERT_EQ(text->setText("<CENTER>abc</CENTER>\n#{xy}de#f#{pqr}g#hi\n"
                            "\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3002"),
              0);
    const struct {
        int frames;
        const char* golden;
    } moments[] = {{4, "reveal_early"}, {12, "reveal_middle"}, {60, "reveal_done"}};
    int drawn = 0;
    for (const auto& moment : moments) {
        Vurne::ITexture* screen = nullptr;
        while (drawn < moment.frames) {
            screen = drawFrame();
            drawn += 1;
        }
        expectGolden(moment.golden, screen);
    }
    EXPECT_EQ(text->typingDone, 1);
}

}  // namespace
