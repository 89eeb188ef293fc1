// The glyph atlas: packing, sharing of cells, growth in steps of 512 and
// the repaint after a lost texture.
#include <algorithm>
#include <string>
#include <vector>

#include "TextFixture.h"
#include "Vurne/TestRender.h"

using Vaskel::CText;
using Vaskel::STextGlyph;

namespace {

// One run of the packing test. The texts go through the same CText, so an atlas grown by an
// earlier text is still there for the last one, which is the one measured.
struct SAtlasCase {
    const char* name;
    std::vector<std::pair<uint16_t, SBox>> boxes;  // body font overrides
    std::vector<const char*> texts;                // laid out one after the other
    int usedWidth, usedHeight;                     // packed extent of the last text
    int atlasWidth, atlasHeight;
    size_t cells;
};

// Pictures of 20 x 20, which take cells of 24 x 24 with a margin of 2 on each side.
std::vector<std::pair<uint16_t, SBox>> tenDigits()
{
    std::vector<std::pair<uint16_t, SBox>> boxes;
    for (uint16_t code = '0'; code <= '9'; ++code) boxes.push_back({code, {20, 20, 0, 2}});
    return boxes;
}

// Ten cells of 24 pack into four columns and three rows, 96 x 72. The picture of 596 x 96 needs
// 600 x 100 with its margins; 600 is over 512, so the width steps up to 1024 while the height
// stays at 512.
const SAtlasCase kAtlasCases[] = {
    // Columns and rows alternate while the packed area stays about square.
    {"ten_cells_of_24", tenDigits(), {"0123456789"}, 96, 72, 512, 512, 10},
    {"a_repeat_shares_its_cell", {}, {"aaa"}, 12, 20, 512, 512, 1},
    {"ruby_and_italic_get_their_own_cells", {}, {"#{a}a#<I>a</I>"}, 24, 20 + 12, 512, 512, 3},
    {"a_larger_text_grows_the_atlas",
     {{'W', {196, 196, 0, 2}}, {'X', {596, 96, 0, 2}}},
     {"W", "X"},
     600,
     100,
     1024,
     512,
     1},
    {"a_smaller_text_keeps_the_larger_atlas", {{'W', {596, 96, 0, 2}}}, {"W", "a"}, 12, 20, 1024, 512, 1},
};

class TextAtlasTest : public TextFixture, public testing::WithParamInterface<SAtlasCase> {};

TEST_P(TextAtlasTest, PacksTheDistinctPictures)
{
    const SAtlasCase& c = GetParam();
    // The boxes must be in place before setText, which lays the glyphs out.
    for (const auto& [code, box] : c.boxes) bodyFont->overrides[code] = box;
    CText* text = addText(2000, 100);
    for (const char* markup : c.texts) ASSERT_EQ(text->setText(markup), 0);

    int usedWidth = 0;
    int usedHeight = 0;
    for (const STextGlyph& glyph : text->glyphs) {
        // The 2 is the margin after the picture, so this finds the outer edge of the furthest
        // cell.
        usedWidth = std::max(usedWidth, glyph.atlasX + glyph.width + 2);
        usedHeight = std::max(usedHeight, glyph.atlasY + glyph.height + 2);
        // Glyphs with the same key share one entry, so each of them must carry that entry's
        // position. A missing key makes at() throw, which fails the test.
        const Vaskel::SAtlasEntry& entry = text->atlasMap.at(CText::glyphKey(glyph));
        EXPECT_EQ(entry.destination[0], glyph.atlasX);
        EXPECT_EQ(entry.destination[1], glyph.atlasY);
    }
    EXPECT_EQ(usedWidth, c.usedWidth);
    EXPECT_EQ(usedHeight, c.usedHeight);
    ASSERT_NE(text->atlas, nullptr);
    EXPECT_EQ(text->atlas->GetSize()[0], c.atlasWidth);
    EXPECT_EQ(text->atlas->GetSize()[1], c.atlasHeight);
    EXPECT_EQ(text->atlasMap.size(), c.cells);
    // Every glyph is counted either as body or as ruby, and none twice.
    EXPECT_EQ(text->bodyGlyphCount + text->rubyGlyphCount, static_cast<int>(text->glyphs.size()));
}

// Test names may hold only letters, digits and underscores, so the case names must keep to these.
INSTANTIATE_TEST_SUITE_P(Cases, TextAtlasTest, testing::ValuesIn(kAtlasCases),
                         [](const auto& info) { return std::string(info.param.name); });

using TextAtlasRepaint = TextFixture;

TEST_F(TextAtlasRepaint, ALostAtlasIsRepaintedWholeAtTheNextDraw)
{
    CText* text = addText(100, 40);
    ASSERT_EQ(text->setText("ab#{c}d#"), 0);
    text->redraw();
    const std::vector<uint32_t> painted = pixels(text->atlas);
    ASSERT_NE(std::count(painted.begin(), painted.end(), 0xFFFFFFFFu), 0) << "the pictures were copied";

    const uint32_t black = 0xFF000000u;
    // Spoils the atlas without reporting a loss. The next redraw must leave it so, which shows
    // that pictures are not copied again on every draw.
    device().ClearTexture(text->atlas, &black);
    text->redraw();
    EXPECT_NE(pixels(text->atlas), painted) << "content that was not reported lost stays";

    // Now the loss is reported, and one redraw must bring back exactly the first painting.
    Vurne::SimulateContentLossForTests(&device(), text->atlas);
    text->redraw();
    EXPECT_EQ(pixels(text->atlas), painted);
}

TEST_F(TextAtlasRepaint, PagesOutliveTheirFont)
{
    CText* text = addText(100, 40);
    ASSERT_EQ(text->setText("ab"), 0);
    Vurne::ITexture* page = bodyFont->pageTexture;
    // The count includes the font's reference, so it must fall by exactly one when the font lets
    // go.
    const int held = page->GetRefCount();
    // The font goes away with its page; the text still repaints from it.
    Vurne::SafeRelease(bodyFont->pageTexture);
    EXPECT_EQ(page->GetRefCount(), held - 1);
    // Forces the copy to run again, now that the page is no longer held by the font.
    text->atlasDirty = 1;
    text->redraw();
    EXPECT_EQ(text->glyphs[0].texture.get(), page);
}

TEST_F(TextAtlasRepaint, GlyphsWithoutPictureStillGetACell)
{
    // Done before the text is set, so its glyphs are laid out without a page to copy from.
    Vurne::SafeRelease(bodyFont->pageTexture);
    CText* text = addText(100, 40);
    ASSERT_EQ(text->setText("ab"), 0);
    EXPECT_EQ(text->atlasMap.size(), 2u);
    text->redraw();
    // The mark must be cleared even with nothing to copy, or every later draw would repaint the
    // atlas again.
    EXPECT_EQ(text->atlasDirty, 0);
}

}  // namespace
