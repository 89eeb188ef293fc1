// The column layout and the word-wrapping layout over box fonts, and the
// factory that picks them. Body font: narrow glyphs 8 wide (advance 10),
// wide glyphs 16 (advance 18 along a line or a column), all 16 high; ruby
// glyphs 6 x 8 (advance 7 along a line, 9 down a column), ruby maximum 8 x 8.
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "Text/CTextEnglish.h"
#include "Text/CTextVertical.h"
#include "Text/TextFactory.h"
#include "TextFixture.h"

using Vaskel::CText;

namespace {

using Points = std::vector<std::pair<float, float>>;

struct SVariantCase {
    const char* name;
    int kind;  // 1 words, 2 columns
    const char* markup;
    const char* printed;  // appended with print, or null
    int fieldWidth, fieldHeight, fieldType;
    int pitchFull, pitchHalf, rowSpace, rubyOffset;
    Points body;
    Points ruby;
    int lineCount;
};

// あ U+3042, い U+3044, う U+3046, え U+3048, 。 U+3002, 漢 U+6F22, 字 U+5B57,
// よ U+3088, み U+307F.
const SVariantCase kVariantCases[] = {
    // Columns: mirrored from the right edge, 16 wide glyphs at x = 100 - 16.
    {"column_with_hanging_full_stop_then_next_column",
     2,
     "\u3042\u3044\u3046\u3002\u3048",
     nullptr,
     100,
     54,
     0,
     0,
     0,
     0,
     0,
     {{84, 0}, {84, 18}, {84, 36}, {84, 54}, {68, 0}},
     {},
     2},
    {"second_column_a_column_pitch_and_row_space_left",
     2,
     "\u3042\n\u3044",
     nullptr,
     100,
     54,
     0,
     0,
     0,
     8,
     0,
     {{84, 0}, {60, 0}},
     {},
     2},
    {"narrow_glyph_centred_on_the_average_width",
     2,
     "a\u3042",
     nullptr,
     100,
     54,
     0,
     0,
     0,
     0,
     0,
     {{90, 0}, {86, 18}},
     {},
     1},
    {"wrapping_field_lays_the_third_column_over_the_first",
     2,
     "\u3042\n\u3044\n\u3046",
     nullptr,
     40,
     54,
     1,
     0,
     0,
     0,
     0,
     {{24, 0}, {8, 0}, {24, 0}},
     {},
     3},
    {"equal_ruby_right_of_its_base_and_no_ruby_offset",
     2,
     "#{\u3088}\u6F22#",
     nullptr,
     100,
     54,
     0,
     0,
     0,
     0,
     5,
     {{84, 0}},
     {{102, 5}},
     1},
    {"spread_ruby_over_a_shorter_base",
     2,
     "#{\u3088\u307F}\u6F22#",
     nullptr,
     100,
     54,
     0,
     0,
     0,
     0,
     0,
     {{84, 0}},
     {{102, -1}, {102, 8}},
     1},
    {"spread_ruby_with_gaps_along_a_longer_base",
     2,
     "#{\u3088\u307F}\u6F22\u5B57\u5B57#",
     nullptr,
     100,
     60,
     0,
     0,
     0,
     0,
     0,
     {{84, 0}, {84, 18}, {84, 36}},
     {{102, 4}, {102, 39}},
     1},
    {"print_continues_the_column_two_pitches_on",
     2,
     "\u3042",
     "\u3044",
     100,
     100,
     0,
     4,
     2,
     0,
     0,
     {{84, 0}, {84, 26}},
     {},
     1},
    // Words.
    {"word_moves_to_the_next_line",
     1,
     "Hello world",
     nullptr,
     70,
     100,
     0,
     0,
     0,
     0,
     0,
     {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}, {0, 16}, {10, 16}, {20, 16}, {30, 16}, {40, 16}},
     {},
     2},
    {"full_stop_and_quote_hang",
     1,
     "a abc.\"",
     nullptr,
     55,
     100,
     0,
     0,
     0,
     0,
     0,
     {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}, {60, 0}},
     {},
     1},
    {"third_trailing_mark_does_not_hang",
     1,
     "a abc.\"!",
     nullptr,
     55,
     100,
     0,
     0,
     0,
     0,
     0,
     {{0, 0}, {10, 0}, {0, 16}, {10, 16}, {20, 16}, {30, 16}, {40, 16}, {50, 16}},
     {},
     2},
    {"wide_run_has_no_letters_and_is_cut_at_the_edge",
     1,
     "\u3042\u3044\u3046\u3048",
     nullptr,
     40,
     100,
     0,
     0,
     0,
     0,
     0,
     {{0, 0}, {18, 0}, {0, 16}, {18, 16}},
     {},
     2},
    {"glyph_wider_than_the_field_stays_alone_on_its_line",
     1,
     "\u3042\u3044",
     nullptr,
     10,
     100,
     0,
     0,
     0,
     0,
     0,
     {{0, 0}, {0, 16}},
     {},
     3},
    {"inline_ruby_shows_only_the_base",
     1,
     "#{\u3088\u307F}\u6F22\u5B57#",
     nullptr,
     100,
     100,
     0,
     0,
     0,
     0,
     0,
     {{0, 0}, {18, 0}},
     {},
     1},
    {"accented_letters_make_a_word_that_wraps",
     1,
     "\u00E9\u00E9 \u00FC\u00FC\u00E9",
     nullptr,
     40,
     100,
     0,
     0,
     0,
     0,
     0,
     {{0, 0}, {10, 0}, {20, 0}, {0, 16}, {10, 16}, {20, 16}},
     {},
     2},
    {"latin1_signs_are_no_letters_and_do_not_wrap",
     1,
     "\u00D7\u00D7 \u00F7\u00F7\u00F7",
     nullptr,
     40,
     100,
     0,
     0,
     0,
     0,
     0,
     {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}},
     {},
     1},
    {"small_text_from_the_ruby_font",
     1,
     "a<SMALL>bc</SMALL>d",
     nullptr,
     100,
     100,
     0,
     0,
     0,
     0,
     3,
     {{0, 0}, {10, 0}, {17, 0}, {24, 0}},
     {},
     1},
};

class TextLayoutVariantsTest : public TextFixture, public testing::WithParamInterface<SVariantCase> {};

TEST_P(TextLayoutVariantsTest, Positions)
{
    const SVariantCase& c = GetParam();
    CText* text = addText(c.fieldWidth, c.fieldHeight, c.kind);
    text->setField(c.fieldWidth, c.fieldHeight, c.fieldType);
    text->setPitchSpace(c.pitchFull, c.pitchHalf);
    text->setRowSpace(c.rowSpace);
    text->setRubyOffset(c.rubyOffset);
    ASSERT_EQ(text->setText(c.markup), 0);
    if (c.printed) {
        ASSERT_EQ(text->print(c.printed), 0);
    }

    auto check = [&](const char* when) {
        ASSERT_EQ(text->bodyGlyphs.size(), c.body.size()) << when;
        for (size_t k = 0; k < c.body.size(); ++k) {
            EXPECT_EQ(text->bodyGlyphs[k]->position.x, c.body[k].first) << when << " body " << k;
            EXPECT_EQ(text->bodyGlyphs[k]->position.y, c.body[k].second) << when << " body " << k;
        }
        ASSERT_EQ(text->rubyGlyphs.size(), c.ruby.size()) << when;
        for (size_t k = 0; k < c.ruby.size(); ++k) {
            EXPECT_EQ(text->rubyGlyphs[k]->position.x, c.ruby[k].first) << when << " ruby " << k;
            EXPECT_EQ(text->rubyGlyphs[k]->position.y, c.ruby[k].second) << when << " ruby " << k;
        }
    };
    check("laid out");
    if (!c.printed) {
        EXPECT_EQ(text->lineCount, c.lineCount);
    }
    // A relayout with the same settings puts every glyph back in place.
    text->setField(c.fieldWidth, c.fieldHeight, c.fieldType);
    if (!c.printed) {
        check("relaid out");
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TextLayoutVariantsTest, testing::ValuesIn(kVariantCases),
                         [](const testing::TestParamInfo<SVariantCase>& info) { return info.param.name; });

using TextVariantsTest = TextFixture;

TEST_F(TextVariantsTest, FactoryPicksTheLayoutByKind)
{
    for (int kind : {-1, 0, 1, 2, 3}) {
        CText* text = Vaskel::createText(kind);
        const bool english = dynamic_cast<Vaskel::CTextEnglish*>(text) != nullptr;
        const bool vertical = dynamic_cast<Vaskel::CTextVertical*>(text) != nullptr;
        EXPECT_EQ(english, kind == 1) << kind;
        EXPECT_EQ(vertical, kind == 2) << kind;
        EXPECT_EQ(text->fieldWidth, kScreenWidth) << kind;
        text->release();
    }
}

TEST_F(TextVariantsTest, SmallGlyphsAreRaisedByTheRubyOffset)
{
    CText* text = addText(100, 100, 1);
    text->setRubyOffset(3);
    text->addPositionFixRule('a', 'b', 5.0f);
    ASSERT_EQ(text->setText("ab<SMALL>c</SMALL>"), 0);
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_EQ(text->bodyGlyphs[0]->cornerOffsets[corner].x, 0.0f) << "no position-fix rules";
        EXPECT_EQ(text->bodyGlyphs[2]->cornerOffsets[corner].y, 3.0f) << corner;
        EXPECT_EQ(text->bodyGlyphs[1]->cornerOffsets[corner].y, 0.0f) << corner;
    }
    EXPECT_EQ(text->bodyGlyphs[2]->small, 1);
    EXPECT_EQ(text->bodyGlyphs[2]->width, 6) << "a picture of the ruby font";
}

TEST_F(TextVariantsTest, ClearedColumnTextStartsWithoutPitch)
{
    CText* text = addText(100, 100, 2);
    text->setPitchSpace(4, 2);
    ASSERT_EQ(text->setText("\u3042"), 0);
    text->clear();
    EXPECT_EQ(text->lineStart, 1);
    ASSERT_EQ(text->print("\u3044"), 0);
    EXPECT_EQ(text->bodyGlyphs[0]->position.y, 0.0f);
}

TEST_F(TextVariantsTest, ColumnWidthStartsAfreshWithEveryNewText)
{
    // A narrow glyph after a wide one, through create and through clear
    // and print: the size is that of the narrow glyph alone.
    CText* fresh = addText(100, 100, 2);
    ASSERT_EQ(fresh->setText("a"), 0);
    const Vurne::Vector2D expected = fresh->getTextSize();
    EXPECT_EQ(expected.x, 8.0f);

    CText* recreated = addText(100, 100, 2);
    ASSERT_EQ(recreated->setText("\u3042"), 0);
    ASSERT_EQ(recreated->setText("a"), 0);
    EXPECT_EQ(recreated->getTextSize(), expected) << "create after create";

    CText* reprinted = addText(100, 100, 2);
    ASSERT_EQ(reprinted->setText("\u3042"), 0);
    reprinted->clear();
    ASSERT_EQ(reprinted->print("a"), 0);
    EXPECT_EQ(reprinted->getTextSize(), expected) << "print after clear";
}

// Spacing and fields at the ends of the int range, in every layout, laid
// out and laid out again: the pens saturate far outside any field instead
// of overflowing (the sanitizer build watches), so no glyph and no size
// wraps around to the other end of the int range.
TEST_F(TextVariantsTest, HugeSpacingAndFieldsNeitherOverflowNorWrapAround)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr float kFar = 1 << 26;
    struct SHuge {
        const char* what;
        int fieldWidth, fieldHeight;
        int pitchFull, pitchHalf, rowSpace;
    };
    const SHuge cases[] = {
        {"pitches", 100, 100, kMax, kMax, 0},
        {"row space", 30, 100, 0, 0, kMax},
        {"field", kMax, kMax, kMax, kMax, kMax},
        {"negative", kMin, kMin, kMin, kMin, kMin},
    };
    const char* const markup =
        "ab cd\n<CENTER>ef gh</CENTER>#{xy}\u6F22\u5B57#<I>ij</I> \u3042\u3044\u3002.\"";
    auto expectNear = [&](float value, int kind, const char* what) {
        EXPECT_LE(std::abs(value), kFar) << kind << " " << what;
    };
    for (int kind : {0, 1, 2}) {
        for (const SHuge& c : cases) {
            CText* text = addText(100, 100, kind);
            ASSERT_EQ(text->setText(markup), 0);
            text->setField(c.fieldWidth, c.fieldHeight, 1);
            text->setField(c.fieldWidth, c.fieldHeight, 0);
            text->setPitchSpace(c.pitchFull, c.pitchHalf);
            text->setRowSpace(c.rowSpace);
            ASSERT_EQ(text->print("kl\nmn"), 0);
            text->setRowSpace(c.rowSpace);
            expectNear(static_cast<float>(text->textWidth), kind, c.what);
            expectNear(static_cast<float>(text->textHeight), kind, c.what);
            for (const Vaskel::STextGlyph& glyph : text->glyphs) {
                expectNear(glyph.position.x, kind, c.what);
                expectNear(glyph.position.y, kind, c.what);
            }
            text->clear();
        }
    }
}

TEST_F(TextVariantsTest, RelayoutOfJoinedMarkupOnlyPlacesGlyphsThatExist)
{
    // The printed strings join into other markup (an inline ruby, an empty
    // centred segment at the start): the relayout must stay inside the lists.
    for (int kind : {1, 2}) {
        CText* text = addText(60, 60, kind);
        ASSERT_EQ(text->setText("<CENTER></CENTER>a#"), 0);
        ASSERT_EQ(text->print("{b}c#d"), 0);
        const size_t body = text->bodyGlyphs.size();
        text->setField(40, 60, 0);
        EXPECT_EQ(text->bodyGlyphs.size(), body) << kind;
        EXPECT_EQ(text->text, "<CENTER></CENTER>a#{b}c#d") << kind;
    }
}

}  // namespace

namespace {

// The layouts drawn by the task over the box fonts, fully revealed: columns
// with equal and spread ruby and a full stop hanging at a column's end; a
// word-wrapped text with a hanging trailing mark; an outline (type 15) and
// a shadow (type 9, down and to the left).
TEST_F(TextVariantsTest, LayoutGoldens)
{
    struct SPicture {
        const char* golden;
        int kind;
        int fieldWidth, fieldHeight;
        const char* markup;
        int shadowType, shadowSize;
    };
    const SPicture pictures[] = {
        {"columns", 2, 120, 72, "#{\u3088}\u6F22#\u3042#{\u3088\u307F}\u5B57#\u3042\u3002\u3044\u3046", 0, 0},
        {"words", 1, 70, 100, "Hello wide world, a\u3042\u3042 abc.\"", 0, 0},
        {"outline", 0, 120, 60, "ab#{xy}\u6F22#c", 15, 2},
        {"shadow", 0, 120, 60, "ab#{xy}\u6F22#c", 9, 2},
    };
    for (const SPicture& p : pictures) {
        CText* text = addText(p.fieldWidth, p.fieldHeight, p.kind);
        text->moveTween.start(Vurne::Vector2D(10.0f, 10.0f), Vurne::Vector2D(10.0f, 10.0f), 0u, 0);
        for (Vaskel::CTweenValue3D& colour : text->fontColorTweens)
            colour.start(Vurne::Vector3D(0.1f, 0.1f, 0.5f), Vurne::Vector3D(0.1f, 0.1f, 0.5f), 0u, 0);
        text->fontColorDirty = 1;
        ASSERT_EQ(text->setText(p.markup), 0) << p.golden;
        if (p.shadowType != 0) {
            text->setShadow(p.shadowType, p.shadowSize, 1.0f, 1.0f);
            text->setShadowColor(-1, Vurne::Vector3D(1.0f, 0.6f, 0.0f), 0u, 0);
        }
        text->pushAll();
        Vurne::ITexture* screen = nullptr;
        for (int frame = 0; frame < 3; ++frame) screen = drawFrame();
        expectGolden(p.golden, screen);
        text->clear();
    }
}

}  // namespace
