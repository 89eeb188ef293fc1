// The typing states of the text typesetter over box glyphs: line breaks
// with hanging and carried characters, pitches, word wrap, centring and
// vertical columns. Positions are the glyphs' placed x and y (no margins).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Text/CTextTyping.h"
#include "Text/LineBreakTables.h"
#include "TypesetFakes.h"

namespace {

using Vaskel::CTextTyping;

struct SPoint {
    int x, y;
    // Lets EXPECT_EQ compare whole vectors of positions.
    bool operator==(const SPoint&) const = default;
};

// GoogleTest prints the points of a failed comparison through this.
std::ostream& operator<<(std::ostream& out, const SPoint& p)
{
    return out << "(" << p.x << ", " << p.y << ")";
}

struct SStateCase {
    const char* what;
    // In the cases 0 sets rows, 1 rows with word wrap and 2 vertical columns.
    int typingType;
    // Only the extent along the line is given: the width for rows, the height for columns. The
    // other is 0 in every case.
    int areaWidth, areaHeight;
    int cell;  // glyphs are cell x cell boxes without blanks
    // pitchHalf goes between two one-byte characters, pitchFull where either neighbour is wide:
    // with 2 and 5, a cell of 32 steps by 34 or 37.
    int pitchHalf, pitchFull;
    const char* text;
    // One point per glyph in text order. A blank has a point too; tabs, line ends and tags have
    // none.
    std::vector<SPoint> expected;
};

// Found by GoogleTest through the argument's namespace, so a failing case shows its description.
void PrintTo(const SStateCase& c, std::ostream* out)
{
    *out << c.what;
}

class TypingStatesTest : public testing::TestWithParam<SStateCase> {
protected:
    static void SetUpTestSuite()
    {
        // The tables are global to the process, so they are filled only if nothing has done so
        // yet.
        if (Vaskel::ngCodeHeadOfLine.empty()) Vaskel::initLineBreakTables();
    }
};

TEST_P(TypingStatesTest, PlacesGlyphs)
{
    const SStateCase& c = GetParam();
    auto* loader = new TypesetFakes::CBoxLoader;
    // A blank as a real face gives it: no picture, its advance in the right space.
    loader->face(c.cell, 0)->boxes[u' '] = {0, c.cell, 0, c.cell};
    {
        CTextTyping typing(loader, nullptr);
        typing.initialize(c.typingType, 0, 0, 0, 0, c.areaWidth, c.areaHeight);
        // The pitches must be in place before layout, which spaces the glyphs by them.
        typing.context.pitchHalf = c.pitchHalf;
        typing.context.pitchFull = c.pitchFull;
        typing.resetPen();
        // The cell is passed as the font size, which makes the loader answer with the face
        // prepared above.
        ASSERT_EQ(typing.layout(c.cell, 8, 400, 0, "face", c.text), 0);
        std::vector<SPoint> placed;
        for (const auto& glyph : typing.context.glyphs) placed.push_back({glyph.record.x, glyph.record.y});
        EXPECT_EQ(placed, c.expected);
    }
    // Given up only after the inner scope has destroyed typing, which was handed this loader.
    loader->Release();
}

// In an area of 100 with cells of 32, three glyphs end at 96; a fourth would end at 128, so it
// breaks unless it may hang there. A centred pair starts at (100 - 64) / 2 = 18. Three cells of 20
// with pitch 2 count one pitch of their two, 62 in all, and start at 19. In the centred word wrap
// the first line counts 50 without its closing blank and starts at 5, while the last counts 30
// with its blank and starts at 15. Columns have negative x, the first at -32.
const SStateCase kStateCases[] = {
    {"a line-start-forbidden character hangs past the edge",
     0,
     100,
     0,
     32,
     0,
     0,
     "あいう。",
     {{0, 0}, {32, 0}, {64, 0}, {96, 0}}},
    {"the character after a hanger breaks the line",
     0,
     100,
     0,
     32,
     0,
     0,
     "あいう。え",
     {{0, 0}, {32, 0}, {64, 0}, {96, 0}, {0, 32}}},
    {"a line-end-forbidden character moves to the new line",
     0,
     128,
     0,
     32,
     0,
     0,
     "あいう「え",
     {{0, 0}, {32, 0}, {64, 0}, {0, 32}, {32, 32}}},
    {"two hang, the third breaks",
     0,
     96,
     0,
     32,
     0,
     0,
     "あいう、、、",
     {{0, 0}, {32, 0}, {64, 0}, {96, 0}, {128, 0}, {0, 32}}},
    {"a small kana hangs when nothing hangs yet",
     0,
     96,
     0,
     32,
     0,
     0,
     "あいうぁ",
     {{0, 0}, {32, 0}, {64, 0}, {96, 0}}},
    {"a small kana after a hanger breaks",
     0,
     96,
     0,
     32,
     0,
     0,
     "あいう、ぁ",
     {{0, 0}, {32, 0}, {64, 0}, {96, 0}, {0, 32}}},
    {"line feed breaks, tab and carriage return are skipped",
     0,
     512,
     0,
     32,
     0,
     0,
     "あ\tい\r\nう",
     {{0, 0}, {32, 0}, {0, 32}}},
    {"two one-byte characters take the half pitch", 0, 512, 0, 32, 2, 5, "ab", {{0, 0}, {34, 0}}},
    {"a one-byte and a wide character take the full pitch", 0, 512, 0, 32, 2, 5, "aあ", {{0, 0}, {37, 0}}},
    {"two wide characters take the full pitch", 0, 512, 0, 32, 2, 5, "あい", {{0, 0}, {37, 0}}},
    {"a line's first character takes no pitch", 0, 512, 0, 32, 2, 5, "a\nb", {{0, 0}, {0, 32}}},
    {"word wrap moves a word that does not fit",
     1,
     60,
     0,
     10,
     0,
     0,
     "hello world",
     {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}, {0, 10}, {10, 10}, {20, 10}, {30, 10}, {40, 10}}},
    {"word wrap splits a word wider than the area",
     1,
     60,
     0,
     10,
     0,
     0,
     "abcdefgh",
     {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}, {0, 10}, {10, 10}}},
    {"a centred line sits at (area - length) / 2",
     0,
     100,
     0,
     32,
     0,
     0,
     "<CENTER>ab</CENTER>",
     {{18, 0}, {50, 0}}},
    {"a centred text too long for a line goes on centred",
     0,
     100,
     0,
     32,
     0,
     0,
     "<CENTER>abcd</CENTER>",
     {{2, 0}, {34, 0}, {66, 0}, {34, 32}}},
    {"a glyph wider than the area forms a centred line of its own",
     0,
     20,
     0,
     32,
     0,
     0,
     "<CENTER>あい</CENTER>",
     {{-6, 32}, {-6, 64}}},
    {"the centred length counts the pitches but the last",
     0,
     100,
     0,
     20,
     2,
     5,
     "<CENTER>abc</CENTER>",
     {{19, 0}, {41, 0}, {63, 0}}},
    {"a centred pair leaves out its pitch", 0, 100, 0, 32, 10, 10, "<CENTER>ab</CENTER>", {{18, 0}, {60, 0}}},
    {"centred word wrap ends lines at blanks",
     1,
     60,
     0,
     10,
     0,
     0,
     "<CENTER>ab cd ef </CENTER>",
     {{5, 0}, {15, 0}, {25, 0}, {35, 0}, {45, 0}, {55, 0}, {15, 10}, {25, 10}, {35, 10}}},
    {"vertical columns run leftwards", 2, 0, 64, 32, 0, 0, "あいう", {{-32, 0}, {-32, 32}, {-64, 0}}},
    {"vertical hanging at the column's end", 2, 0, 64, 32, 0, 0, "あい。", {{-32, 0}, {-32, 32}, {-32, 64}}},
    {"a centred column", 2, 0, 100, 32, 0, 0, "<CENTER>あい</CENTER>", {{-32, 18}, {-32, 50}}},
    {"a centred column leaves out its last pitch",
     2,
     0,
     100,
     32,
     0,
     10,
     "<CENTER>あい</CENTER>",
     {{-32, 18}, {-32, 60}}},
};

// Each row becomes a test of its own, numbered by its place in the table, so a row put in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, TypingStatesTest, testing::ValuesIn(kStateCases));

}  // namespace
