// Markup layout over box fonts: pitches, line breaks and hanging
// characters, ruby placement, centring, relayout and the position-fix rules.
// Body font: narrow glyphs 8 wide (advance 10), wide glyphs 16 (advance 18),
// all 16 high; ruby glyphs 6 x 8 (advance 7), ruby maximum height 8.
#include <utility>
#include <vector>

#include "TextFixture.h"

using Vaskel::CText;
using Vaskel::STextGlyph;

namespace {

using Points = std::vector<std::pair<float, float>>;

struct SLayoutCase {
    const char* name;
    // "#{ruby}base#" sets ruby over a base, so "#{xy}ab#" puts x and y over a and b. Ruby
    // characters are listed apart from the body and never take part in the body's points.
    const char* markup;
    // A width of 36 holds two wide characters of 18. Closing marks and small kana may hang beyond
    // it, at 36 and 54, but a third one breaks, as does the same small kana repeated. With type 1
    // a height of 32 holds two lines, and the third starts again at y = 0.
    int fieldWidth, fieldHeight, fieldType;
    // The half pitch goes before a character, even the first: with 3, "abc" starts at 3, then 3 +
    // 10 + 3 = 16, then 29. Between two wide characters the full pitch applies instead: with 5 and
    // 1 the second stands at 1 + 18 + 5 = 24, and the narrow one after it at 24 + 18 + 1 = 43.
    int pitchFull, pitchHalf;
    // Limits how far ruby is spread over a longer base. Over "abc", which reaches from 0 to 28,
    // rate 0 puts two units at the ends, 0 and 28 - 7 = 21. Rate 0.5 keeps them side by side, 14
    // wide and centred, starting at (28 - 14) / 2 = 7.
    float marginRate;
    // Centring leaves out the space after the last character: "ab" is 18 wide and starts at (100 -
    // 18) / 2 = 41. Four letters are 38 wide and would start at 31, but six letters before them
    // already reach 60, so the centred segment takes the next line.
    Points body;  // positions of the body glyphs
    // Ruby wider than its base sticks out on both sides: two units of 7 over one box of 8 start at
    // (8 - 14) / 2 = -3. Over a base that wraps, the units left over go on above the next line.
    Points ruby;  // positions of the ruby glyphs
    // Counts the lines begun, so a field that wraps back to its top still reports 3 for nine
    // letters in rows of three.
    int lineCount;
};

// Japanese characters written as escapes: あ U+3042, 。 U+3002, っ U+3063,
// ゃ U+3083, 「 U+300C.
const SLayoutCase kLayoutCases[] = {
    {"one_line", "abc", 100, 100, 0, 0, 0, 0.0f, {{0, 0}, {10, 0}, {20, 0}}, {}, 1},
    {"half_pitch_before_every_character", "abc", 100, 100, 0, 0, 3, 0.0f, {{3, 0}, {16, 0}, {29, 0}}, {}, 1},
    {"full_pitch_between_wide_characters",
     "\u3042\u3042a",
     100,
     100,
     0,
     5,
     1,
     0.0f,
     {{1, 0}, {24, 0}, {43, 0}},
     {},
     1},
    {"narrow_break", "abcd", 30, 100, 0, 0, 0, 0.0f, {{0, 0}, {10, 0}, {20, 0}, {0, 16}}, {}, 2},
    {"full_stop_hangs_past_the_edge",
     "\u3042\u3042\u3002",
     36,
     100,
     0,
     0,
     0,
     0.0f,
     {{0, 0}, {18, 0}, {36, 0}},
     {},
     1},
    {"third_hanging_character_breaks",
     "\u3042\u3042\u3002\u3002\u3002",
     36,
     100,
     0,
     0,
     0,
     0.0f,
     {{0, 0}, {18, 0}, {36, 0}, {54, 0}, {0, 16}},
     {},
     2},
    {"repeated_small_kana_breaks",
     "\u3042\u3042\u3063\u3063",
     36,
     100,
     0,
     0,
     0,
     0.0f,
     {{0, 0}, {18, 0}, {36, 0}, {0, 16}},
     {},
     2},
    {"different_small_kana_hang",
     "\u3042\u3042\u3063\u3083",
     36,
     100,
     0,
     0,
     0,
     0.0f,
     {{0, 0}, {18, 0}, {36, 0}, {54, 0}},
     {},
     1},
    {"opening_bracket_moves_to_the_next_line",
     "\u3042\u3042\u300C\u3042",
     54,
     100,
     0,
     0,
     0,
     0.0f,
     {{0, 0}, {18, 0}, {0, 16}, {18, 16}},
     {},
     2},
    {"line_feed", "ab\ncd", 100, 100, 0, 0, 0, 0.0f, {{0, 0}, {10, 0}, {0, 16}, {10, 16}}, {}, 2},
    {"crlf_is_one_line_end",
     "ab\r\ncd",
     100,
     100,
     0,
     0,
     0,
     0.0f,
     {{0, 0}, {10, 0}, {0, 16}, {10, 16}},
     {},
     2},
    {"field_type_1_wraps_to_the_top",
     "abcdefghi",
     30,
     32,
     1,
     0,
     0,
     0.0f,
     {{0, 0}, {10, 0}, {20, 0}, {0, 16}, {10, 16}, {20, 16}, {0, 0}, {10, 0}, {20, 0}},
     {},
     3},
    {"italic_end_takes_back_the_slant", "<I>a</I>b", 100, 100, 0, 0, 0, 0.0f, {{0, 0}, {8, 0}}, {}, 1},
    {"equal_ruby_one_unit_per_base",
     "#{xy}ab#",
     100,
     100,
     0,
     0,
     0,
     0.0f,
     {{0, 0}, {10, 0}},
     {{2, -3}, {12, -3}},
     1},
    {"spread_ruby_two_units_over_one_base",
     "#{xy}a#",
     100,
     100,
     0,
     0,
     0,
     0.0f,
     {{0, 0}},
     {{-3, -3}, {4, -3}},
     1},
    {"one_unit_centred_over_two_bases", "#{x}ab#", 100, 100, 0, 0, 0, 0.0f, {{0, 0}, {10, 0}}, {{5, -3}}, 1},
    {"spread_ruby_fills_the_base",
     "#{xy}abc#",
     100,
     100,
     0,
     0,
     0,
     0.0f,
     {{0, 0}, {10, 0}, {20, 0}},
     {{0, -3}, {21, -3}},
     1},
    {"margin_rate_keeps_the_ruby_together",
     "#{xy}abc#",
     100,
     100,
     0,
     0,
     0,
     0.5f,
     {{0, 0}, {10, 0}, {20, 0}},
     {{7, -3}, {14, -3}},
     1},
    {"ruby_over_a_wrapped_base_continues_below",
     "#{vwxyz}abcd#",
     30,
     100,
     0,
     0,
     0,
     0.0f,
     {{0, 0}, {10, 0}, {20, 0}, {0, 16}},
     {{0, -3}, {7, -3}, {14, -3}, {21, -3}, {1, 12}},
     2},
    {"ruby_tag_without_text_places_nothing",
     "<RUBY>ab</RUBY>",
     100,
     100,
     0,
     0,
     0,
     0.0f,
     {{0, 0}, {10, 0}},
     {},
     1},
    {"centred_word", "<CENTER>ab</CENTER>", 100, 100, 0, 0, 0, 0.0f, {{41, 0}, {51, 0}}, {}, 1},
    {"centred_segment_moves_to_its_own_line",
     "abcdef<CENTER>ghij</CENTER>",
     100,
     100,
     0,
     0,
     0,
     0.0f,
     {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}, {31, 16}, {41, 16}, {51, 16}, {61, 16}},
     {},
     2},
    {"text_after_a_centred_segment_follows_it",
     "<CENTER>ab</CENTER>c",
     100,
     100,
     0,
     0,
     0,
     0.0f,
     {{41, 0}, {51, 0}, {61, 0}},
     {},
     1},
    {"other_tags_lay_out_their_value", "<SIZE=9>", 100, 100, 0, 0, 0, 0.0f, {{0, 0}}, {}, 1},
};

class TextLayoutTest : public TextFixture, public testing::WithParamInterface<SLayoutCase> {};

void expectPositions(const std::vector<STextGlyph*>& glyphs, const Points& expected, const char* what)
{
    // A size mismatch must end this helper before the loop indexes the glyphs. It ends only the
    // helper, so the calling test goes on to its next check.
    ASSERT_EQ(glyphs.size(), expected.size()) << what;
    for (size_t k = 0; k < expected.size(); ++k) {
        // The positions are whole numbers, so exact comparison is meant, without a tolerance.
        EXPECT_EQ(glyphs[k]->position.x, expected[k].first) << what << " " << k;
        EXPECT_EQ(glyphs[k]->position.y, expected[k].second) << what << " " << k;
    }
}

TEST_P(TextLayoutTest, PlacesEveryGlyph)
{
    const SLayoutCase& c = GetParam();
    CText* text = addText(c.fieldWidth, c.fieldHeight);
    // addText has already set a field, but with type 0, so the case's own type has to be set
    // before the text is laid out.
    text->setField(c.fieldWidth, c.fieldHeight, c.fieldType);
    text->setPitchSpace(c.pitchFull, c.pitchHalf);
    text->setRubyMarginRate(c.marginRate);
    ASSERT_EQ(text->setText(c.markup), 0);
    expectPositions(text->bodyGlyphs, c.body, "body");
    expectPositions(text->rubyGlyphs, c.ruby, "ruby");
    EXPECT_EQ(text->lineCount, c.lineCount);

    // A relayout over an unchanged field places every glyph where the
    // first layout did. (A relayout starts at a line start, so the pitch a
    // new text puts before its first character is not repeated there.)
    if (c.pitchFull != 0 || c.pitchHalf != 0) return;
    text->setRowSpace(0);
    expectPositions(text->bodyGlyphs, c.body, "relaid body");
    expectPositions(text->rubyGlyphs, c.ruby, "relaid ruby");
}

INSTANTIATE_TEST_SUITE_P(Cases, TextLayoutTest, testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

using TextLayoutBehaviour = TextFixture;

TEST_F(TextLayoutBehaviour, SizeIsTheFurthestPenAndTheLastLine)
{
    CText* text = addText(100, 100);
    ASSERT_EQ(text->setText("abc\nd"), 0);
    // The width is three advances of 10, including the space after c, and comes from the longer
    // first line. The height is two lines of 16.
    EXPECT_EQ(text->getTextSize().x, 30.0f);
    EXPECT_EQ(text->getTextSize().y, 32.0f);
}

TEST_F(TextLayoutBehaviour, TypingOffsetsCountEveryCharacterButRuby)
{
    CText* text = addText(100, 100);
    // Units a, b, line end, c (the CR LF pair counts once); the ruby run
    // takes the offsets of its bases.
    ASSERT_EQ(text->setText("ab\r\n#{xy}c#"), 0);
    ASSERT_EQ(text->bodyGlyphs.size(), 3u);
    EXPECT_EQ(text->bodyGlyphs[0]->typingOffset, 0.0f);
    // Each unit lies 48 further back than the one before. The line end is unit 2 and has no glyph,
    // so c is unit 3 and gets -3 x 48 = -144.
    EXPECT_EQ(text->bodyGlyphs[1]->typingOffset, -48.0f);
    EXPECT_EQ(text->bodyGlyphs[2]->typingOffset, -144.0f);
    ASSERT_EQ(text->rubyGlyphs.size(), 2u);
    EXPECT_EQ(text->rubyGlyphs[0]->typingOffset, -144.0f);
    EXPECT_EQ(text->rubyGlyphs[1]->typingOffset, -144.0f);
}

TEST_F(TextLayoutBehaviour, PrintContinuesTwoPitchesAfterTheLastCharacter)
{
    CText* text = addText(100, 100);
    // The pitch must be set before the text, because the first positions already contain it: a at
    // 3 and b at 3 + 10 + 3 = 16.
    text->setPitchSpace(0, 3);
    ASSERT_EQ(text->setText("ab"), 0);
    ASSERT_EQ(text->print("cd"), 0);
    ASSERT_EQ(text->bodyGlyphs.size(), 4u);
    // b ends at 16 + 10 = 26; print adds a pitch and the parse another.
    EXPECT_EQ(text->bodyGlyphs[2]->position.x, 32.0f);
    EXPECT_EQ(text->text, "abcd");
    // An empty print is refused with -1 but, unlike a missing font, leaves the stored text alone.
    EXPECT_EQ(text->print(""), -1);
    EXPECT_EQ(text->text, "abcd");
}

TEST_F(TextLayoutBehaviour, PrintAfterClearActsAsSetText)
{
    CText* text = addText(100, 100);
    ASSERT_EQ(text->setText("abc"), 0);
    text->clear();
    // Clearing an already empty text must be harmless. The print that follows starts at 0, not
    // where the cleared "abc" had ended.
    text->clear();
    ASSERT_EQ(text->print("xy"), 0);
    ASSERT_EQ(text->bodyGlyphs.size(), 2u);
    EXPECT_EQ(text->bodyGlyphs[0]->position.x, 0.0f);
    EXPECT_EQ(text->text, "xy");
}

TEST_F(TextLayoutBehaviour, NewFieldWidthRewrapsWithoutNewGlyphsOrNewTyping)
{
    CText* text = addText(100, 100);
    ASSERT_EQ(text->setText("abcdef"), 0);
    // Some typing progress is made first, so that a relayout which restarted the reveal would be
    // caught.
    text->typingTween.setTimer(100.0f);
    const float duration = text->typingTween.m_duration;
    // Three advances of 10 fill the new width, which sends d to the second line.
    text->setField(30, 100, 0);
    ASSERT_EQ(text->glyphs.size(), 6u);
    EXPECT_EQ(text->bodyGlyphs[3]->position.x, 0.0f);
    EXPECT_EQ(text->bodyGlyphs[3]->position.y, 16.0f);
    EXPECT_EQ(text->lineCount, 2);
    EXPECT_EQ(text->typingTween.m_timer, 100.0f);
    EXPECT_EQ(text->typingTween.m_duration, duration);
}

TEST_F(TextLayoutBehaviour, MissingFontClearsTheText)
{
    CText* text = addText(100, 100);
    ASSERT_EQ(text->setText("abc"), 0);
    // Only the ruby font is missing and the text uses no ruby, yet both fonts are required. The
    // failing print also throws away the "abc" set before, and even an empty text is refused.
    text->rubyFontName = "absent";
    EXPECT_EQ(text->print("d"), -1);
    EXPECT_TRUE(text->glyphs.empty());
    EXPECT_TRUE(text->text.empty());
    EXPECT_EQ(text->setText("abc"), -1);
    EXPECT_EQ(text->setText(""), -1);
}

TEST_F(TextLayoutBehaviour, UnterminatedRubyLaysOutNothingAndKeepsEarlierPrints)
{
    CText* text = addText(100, 100);
    ASSERT_EQ(text->setText("ab"), 0);
    // The closing '#' is missing. The print must be refused as a whole, before any glyph or stored
    // character is added.
    EXPECT_EQ(text->print("#{x}c"), -1);
    EXPECT_EQ(text->bodyGlyphs.size(), 2u);
    EXPECT_EQ(text->text, "ab");
}

// Relayout tokenizes the stored text again, which can join printed strings
// into other markup; every glyph index is checked (ASan watches).
struct SRelayoutCase {
    const char* name;
    // The strings are printed one after another, each parsed by itself, while a relayout reads
    // them as one.
    std::vector<const char*> prints;
};

// In the first case neither "a#" nor "{b}c#" is a ruby alone, but joined they read "a#{b}c#", with
// b over c. The relayout then meets other tokens than those the glyphs were made from.
const SRelayoutCase kRelayoutCases[] = {
    {"prints_join_into_a_ruby", {"a#", "{b}c#"}},
    {"prints_join_into_a_tag", {"a<RUBY text='", "xyz'>b</RUBY>"}},
    {"centre_close_before_any_glyph", {"<CENTER></CENTER>abc"}},
    {"centre_across_prints", {"<CENTER>ab", "cd</CENTER>e"}},
    {"ruby_close_without_base", {"<RUBY text='ab'></RUBY>c"}},
};

class TextRelayoutTest : public TextFixture, public testing::WithParamInterface<SRelayoutCase> {};

TEST_P(TextRelayoutTest, PlacesOnlyExistingGlyphsAndKeepsTheText)
{
    CText* text = addText(100, 100);
    std::string all;
    for (const char* markup : GetParam().prints) {
        // The result is left unchecked on purpose, because the test asks only that whatever glyphs
        // and text result survive the relayouts.
        text->print(markup);
        all += markup;
    }
    const size_t body = text->bodyGlyphs.size();
    const size_t ruby = text->rubyGlyphs.size();
    const std::string stored = text->text;
    // Narrowing and widening again forces two relayouts, the first with different line breaks.
    text->setField(40, 100, 0);
    text->setField(100, 100, 0);
    EXPECT_EQ(text->bodyGlyphs.size(), body);
    EXPECT_EQ(text->rubyGlyphs.size(), ruby);
    EXPECT_EQ(text->text, stored);
}

INSTANTIATE_TEST_SUITE_P(Joins, TextRelayoutTest, testing::ValuesIn(kRelayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextLayoutBehaviour, FixRuleStretchesTheFirstGlyphOfAPairOnOneLine)
{
    CText* text = addText(100, 100);
    // The rule widens an 'a' directly followed by 'b' by 4 and leaves all positions alone.
    text->addPositionFixRule('a', 'b', 4.0f);
    ASSERT_EQ(text->setText("abab\nab"), 0);
    const float halfW = 50.0f;
    // Corners 1 and 3 are the right ones. The lambda looks the glyph up at each call, so it stays
    // usable after the second setText has made new glyphs.
    auto rightEdge = [&](int k) { return text->bodyGlyphs[static_cast<size_t>(k)]->corners[1].x; };
    // In numbers, 0 + 8 - 50 + 4 = -38. The line feed has no glyph, so the second line starts at
    // index 4.
    EXPECT_EQ(rightEdge(0), 0.0f + 8.0f - halfW + 4.0f);
    EXPECT_EQ(text->bodyGlyphs[0]->corners[3].x, rightEdge(0));
    EXPECT_EQ(rightEdge(1), 10.0f + 8.0f - halfW) << "b followed by a has no rule";
    EXPECT_EQ(rightEdge(3), 30.0f + 8.0f - halfW) << "the last b of the line";
    EXPECT_EQ(rightEdge(4), 0.0f + 8.0f - halfW + 4.0f) << "the pair on the second line";

    // An amount of 0 removes the rule instead of storing one without effect, which the empty list
    // confirms.
    text->addPositionFixRule('a', 'b', 0.0f);
    ASSERT_EQ(text->setText("ab"), 0);
    EXPECT_EQ(rightEdge(0), 8.0f - halfW);
    EXPECT_TRUE(text->positionFixRules.empty());
}

TEST_F(TextLayoutBehaviour, GlyphCornersAreRelativeToTheFieldCentre)
{
    CText* text = addText(100, 60);
    ASSERT_EQ(text->setText("a"), 0);
    const STextGlyph& a = *text->bodyGlyphs[0];
    EXPECT_EQ(a.corners[0].x, -50.0f);
    // Corner y points upwards from the centre: the top edge is 30 - 0 and the bottom edge 30 - 16
    // = 14.
    EXPECT_EQ(a.corners[0].y, 30.0f);
    EXPECT_EQ(a.corners[3].x, -42.0f);
    EXPECT_EQ(a.corners[3].y, 14.0f);
    EXPECT_EQ(a.pivot.x, -46.0f);
    // The pivot is the middle of the glyph, but its y points downwards: 8 - 30 = -22, where the
    // corners would give +22.
    EXPECT_EQ(a.pivot.y, -22.0f);
}

}  // namespace
