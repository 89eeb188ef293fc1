// System fonts over a recording face: the cell arithmetic, the flush with
// one lock per page run, the records' round trip, and the blank answers.
#include <gtest/gtest.h>

#include "FontFakes.h"
#include "Text/CSystemFont.h"

using FontFakes::CFakeDevice;
using FontFakes::CFakeLoader;
using FontFakes::CFakeTexture;
using FontFakes::CRecordingFace;
using Vaskel::CSystemFont;
using Vaskel::SGlyphInfo;

namespace {

// One system font over recording faces. A test makes the font with makeFont or by itself, and
// whatever was not made stays null and is skipped in TearDown.
class SystemFontTest : public testing::Test {
protected:
    void SetUp() override
    {
        device = new CFakeDevice();
        loader = new CFakeLoader();
    }
    void TearDown() override
    {
        // The font is released before the loader, the device and the faces it works with.
        if (font) font->release();
        loader->Release();
        device->Release();
        // This is the reference from new, which the loader's plain pointers do not take over.
        if (upright) upright->Release();
        if (italic) italic->Release();
    }
    // A font over faces with the given cell; italic only when asked.
    void makeFont(int cellWidth, int cellHeight, bool withItalic = true)
    {
        upright = new CRecordingFace(cellWidth, cellHeight);
        loader->upright = upright;
        if (withItalic) loader->italic = italic = new CRecordingFace(cellWidth, cellHeight);
        font = new CSystemFont(0, loader, device);
        // Charset, size, weight and bias all differ, so two arguments in swapped order would show
        // in the recorded call.
        Vaskel::SSystemFontSettings settings;
        settings.face = "Gothic";
        settings.size = 30;
        settings.weight = 700;
        settings.charset = 128;
        settings.vertical = 1;
        settings.noAntialiasing = 1;
        settings.alphaBias = 127;
        ASSERT_EQ(font->create(settings), 0);
    }
    // The cast holds because every page comes from the fake device, which makes nothing but
    // CFakeTexture.
    CFakeTexture* page(int index) const { return static_cast<CFakeTexture*>(font->page(index)); }

    CFakeDevice* device = nullptr;
    CFakeLoader* loader = nullptr;
    CRecordingFace* upright = nullptr;
    CRecordingFace* italic = nullptr;
    CSystemFont* font = nullptr;
};

TEST_F(SystemFontTest, CreatePassesTheSettingsForBothVariants)
{
    makeFont(48, 40);
    ASSERT_EQ(loader->calls.size(), 2u);
    for (int variant : {0, 1}) {
        // The calls are indexed by variant, so the upright face must be asked for before the
        // italic one.
        const CFakeLoader::SCall& call = loader->calls[static_cast<size_t>(variant)];
        EXPECT_EQ(call.name, "Gothic");
        EXPECT_EQ(call.charset, 128);
        EXPECT_EQ(call.size, 30);
        EXPECT_EQ(call.weight, 700);
        EXPECT_EQ(call.vertical, 1);
        EXPECT_EQ(call.variant, variant);
        EXPECT_EQ(call.bias, 127);
    }
    int width = 0, height = 0;
    font->getMaxGlyphSize(width, height);
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 40);
    // The antialiasing setting is not an argument of CreateFont. It reaches the face only with a
    // glyph, so one is asked for first.
    font->getGlyph('a', 0);
    EXPECT_EQ(upright->lastNoAA, 1);
}

TEST_F(SystemFontTest, CellsFillOneRowPerPage)
{
    makeFont(48, 40);  // pitch 64: 16 cells per page
    // Cells are 48 + 16 = 64 apart and a glyph starts 8 inside its cell, so the first is at x = 8
    // and the second at 64 + 8 = 72. A page 1024 wide takes 1024 / 64 = 16 of them.
    const SGlyphInfo first = font->getGlyph(0x3042, 0);
    const SGlyphInfo second = font->getGlyph(0x3044, 1);  // the variants share one numbering
    EXPECT_EQ(first.x, 8);
    EXPECT_EQ(first.y, 8);
    EXPECT_EQ(second.x, 72);
    EXPECT_EQ(second.y, 8);
    EXPECT_EQ(second.texture, first.texture);
    EXPECT_EQ(first.width, 24);
    EXPECT_EQ(first.height, 40);
    EXPECT_EQ(first.leftSpace, 1);
    EXPECT_EQ(first.rightSpace, 2);
    // With the two glyphs above, these 14 fill the 16 cells of page 0, so the next one has to open
    // page 1.
    for (uint16_t code = 'a'; code < 'a' + 14; ++code) font->getGlyph(code, 0);
    const SGlyphInfo seventeenth = font->getGlyph('Z', 0);
    ASSERT_EQ(font->pageCount(), 2);
    EXPECT_EQ(seventeenth.texture, font->page(1));
    EXPECT_EQ(seventeenth.x, 8);
    EXPECT_EQ(font->page(1)->GetSize()[0], 1024);
    EXPECT_EQ(font->page(1)->GetSize()[1], 56) << "one cell row: height + 16";
    EXPECT_EQ(font->getGlyph(0x3042, 0).x, 8) << "a known glyph is answered from the map";
    // The upright face rendered the first glyph, the 14 letters and 'Z', which makes 16. The
    // repeated ask just above added none.
    EXPECT_EQ(upright->rendered, 16u);
    EXPECT_EQ(italic->rendered, 1u);

    font->clearCache();
    EXPECT_EQ(font->pageCount(), 0);
    const SGlyphInfo restart = font->getGlyph('Z', 0);
    ASSERT_EQ(font->pageCount(), 1);
    EXPECT_EQ(restart.texture, font->page(0));
    EXPECT_EQ(restart.x, 8) << "numbering restarts on a new page 0";
}

TEST_F(SystemFontTest, NewPagesStartTransparent)
{
    makeFont(10, 10);
    font->getGlyph('a', 0);
    // Checked before any flush, so the zeros come from making the page and not from drawing.
    for (uint8_t byte : page(0)->m_pixels) ASSERT_EQ(byte, 0);
}

TEST_F(SystemFontTest, FlushLocksOncePerPageRunAndHandsEveryRecordBack)
{
    makeFont(48, 40);
    // The first 16 glyphs go to page 0 and the last to page 1. The sixth is italic, so the run on
    // page 0 changes face in the middle and must still need only one lock.
    for (uint16_t code = 0x4E00; code < 0x4E00 + 17; ++code) font->getGlyph(code, code == 0x4E05 ? 1 : 0);
    ASSERT_EQ(font->pageCount(), 2);
    font->flush();
    EXPECT_EQ(page(0)->lockCount, 1 + 1) << "zero-filled once, drawn once";
    EXPECT_EQ(page(1)->lockCount, 1 + 1);
    ASSERT_EQ(upright->draws.size(), 16u);
    ASSERT_EQ(italic->draws.size(), 1u) << "each glyph on the face of its variant";
    EXPECT_EQ(italic->draws[0].code, 0x4E05u);
    // The last upright draw is the seventeenth glyph, alone in the first cell of page 1.
    EXPECT_EQ(upright->draws.back().x, 8);
    EXPECT_EQ(upright->draws.back().y, 8);
    EXPECT_EQ(upright->draws.back().pixels, page(1)->m_pixels.data());
    for (CRecordingFace* face : {upright, italic}) {
        // The map is keyed by serial, so its size counts different records; the loop below then
        // rules out a record handed back twice.
        EXPECT_EQ(face->releases.size(), face->rendered);
        for (const auto& [serial, count] : face->releases) EXPECT_EQ(count, 1) << serial;
    }
    EXPECT_EQ(font->pendingCount(), 0);
    font->flush();
    EXPECT_EQ(page(0)->lockCount, 2) << "nothing queued: no lock";
}

TEST_F(SystemFontTest, ClearingTheCacheHandsTheQueuedRecordsBack)
{
    makeFont(20, 20);
    // The lowest bit of the code picks the variant: 'a', 'c' and 'e' are odd and go to the italic
    // face, 'b' and 'd' to the upright one. Both faces then have records waiting.
    for (uint16_t code = 'a'; code < 'a' + 5; ++code) font->getGlyph(code, code & 1);
    font->clearCache();
    EXPECT_TRUE(upright->draws.empty());
    for (CRecordingFace* face : {upright, italic}) {
        EXPECT_EQ(face->releases.size(), face->rendered);
        for (const auto& [serial, count] : face->releases) EXPECT_EQ(count, 1) << serial;
    }
}

TEST_F(SystemFontTest, AFailingLockStopsTheDrawingButReleasesEveryRecord)
{
    makeFont(48, 40);
    // Sixteen glyphs wait for page 0 and four for page 1, so the test also shows that the failure
    // on page 0 keeps page 1 from being drawn.
    for (uint16_t code = 0x4E00; code < 0x4E00 + 20; ++code) font->getGlyph(code, 0);
    // Set only now, because making a page locks it once to fill it with zeros.
    page(0)->failLock = true;
    font->flush();
    EXPECT_TRUE(upright->draws.empty()) << "the rest of the queue is not drawn";
    EXPECT_EQ(upright->releases.size(), 20u);
}

// The sound forms: no face, a cell too wide for a page, no page.
TEST_F(SystemFontTest, GlyphsWithoutACellAnswerBlank)
{
    struct SCase {
        const char* name;
        int cellWidth;
        bool withItalic;
        bool refusePages;
        int variant;
    };
    // Each case takes away one thing a glyph needs. In the second, 1009 + 16 = 1025 is one pixel
    // more than a page is wide.
    const SCase cases[] = {
        {"no italic face", 20, false, false, 1},
        {"a cell wider than 1008", 1009, true, false, 0},
        {"the device makes no page", 20, true, true, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a new fixture. SetUp renews only the device and the loader, so
        // the other pointers are cleared by hand; otherwise the next TearDown would release them a
        // second time.
        TearDown();
        upright = italic = nullptr;
        font = nullptr;
        SetUp();
        device->refuseTextures = c.refusePages;
        makeFont(c.cellWidth, 30, c.withItalic);
        const SGlyphInfo blank = font->getGlyph('x', c.variant);
        EXPECT_EQ(blank.texture, nullptr);
        // A blank is as wide as the whole cell, while a glyph rendered by the fake face is only
        // half as wide.
        EXPECT_EQ(blank.width, c.cellWidth);
        EXPECT_EQ(blank.height, 30);
        EXPECT_EQ(font->pendingCount(), 0);
        font->flush();
    }
    // Goes on with the font of the last case, whose device still refuses textures.
    const SGlyphInfo fits = font->getGlyph('x', 0);
    EXPECT_EQ(fits.texture, nullptr);
    device->refuseTextures = false;
    EXPECT_NE(font->getGlyph('x', 0).texture, nullptr) << "a blank is not kept: the next ask tries again";
}

TEST_F(SystemFontTest, ALoaderWithoutFacesMakesAFaultlessEmptyFont)
{
    // The loader has neither face, so create fails, and the calls after it must still work on the
    // font.
    font = new CSystemFont(0, loader, device);
    EXPECT_EQ(font->create({}), -1);
    EXPECT_EQ(font->getGlyph('a', 0).texture, nullptr);
    EXPECT_EQ(font->getGlyph('a', 1).texture, nullptr);
    font->flush();
    font->clearCache();
    // Without a loader there is no cell size either, so the blank has width 0. TearDown does not
    // know this font, so the test releases it.
    auto* orphan = new CSystemFont(1, nullptr, nullptr);
    EXPECT_EQ(orphan->create({}), -1);
    EXPECT_EQ(orphan->getGlyph('a', 0).width, 0);
    orphan->release();
}

}  // namespace
