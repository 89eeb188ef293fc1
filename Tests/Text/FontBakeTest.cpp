// The fontbake tool: what it writes loads as a bitmap font with inked pages;
// glyphs over 255 pixels, families that are not installed and empty
// character lists are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "CChildProcess.h"
#include "TestPaths.h"
#include "Text/CBitmapFont.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"
#include "Vurne/RenderDeviceFactory.h"

namespace fs = std::filesystem;

namespace {

// Runs the built tool as a child process under the current environment and returns its exit status
// together with its output. The argument list is taken by value, so putting the program path in
// front leaves the caller's list alone.
SChildRun runFontBakeWithOutput(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), (TestPaths::binaryDir() / "Tools" / "fontbake").string());
    return runChild(arguments, CChildProcess::currentEnvironment());
}

// For calls where only the exit status matters; 0 means the font was baked.
int runFontBake(std::vector<std::string> arguments)
{
    return runFontBakeWithOutput(std::move(arguments)).status;
}

TEST(FontBakeTest, BakedFontsLoadWithInkedPictures)
{
    const fs::path folder = TestPaths::makeTempDir("fontbake");
    ASSERT_EQ(runFontBake({"DejaVu Sans", "40", "AbA g", folder.string(), "baked"}), 0);
    Vurne::IRenderDevice* device = Vurne::CreateCpuRenderDevice(16, 16, nullptr, nullptr);
    auto* font = new Vaskel::CBitmapFont(0, device);
    ASSERT_EQ(font->load("baked", folder.string()), 0);
    EXPECT_EQ(font->pageCount(), 1);
    int width = 0, height = 0;
    font->getMaxGlyphSize(width, height);
    // The furthest edges reached by the glyphs on the page. The baked text "AbA g" holds four
    // different characters, and the loop visits each of them once, so these edges cover the whole
    // content of the page.
    int usedRight = 0, usedBottom = 0;
    for (uint16_t code : {'A', 'b', ' ', 'g'}) {
        const Vaskel::SGlyphInfo glyph = font->getGlyph(code, 0);
        ASSERT_NE(glyph.texture, nullptr) << code;
        usedRight = std::max(usedRight, glyph.x + glyph.width);
        usedBottom = std::max(usedBottom, glyph.y + glyph.height);
        EXPECT_EQ(glyph.height, height) << "every picture spans the cell height";
        ASSERT_GE(glyph.texture->Lock(6, 0), 0);
        int ink = 0;
        // Sums the fourth byte of every four-byte pixel in the glyph's box, so pixel x = 2 is read
        // at byte 11 of its row. Rows are stepped by the pitch, which need not equal width times
        // 4.
        for (int y = glyph.y; y < glyph.y + glyph.height; ++y)
            for (int x = glyph.x; x < glyph.x + glyph.width; ++x)
                ink += glyph.texture->GetData()[y * glyph.texture->GetPitch() + x * 4 + 3];
        glyph.texture->Unlock();
        // A space must sum to exactly 0 and every other character to more, so a picture cut from
        // the wrong place shows up here.
        EXPECT_EQ(ink > 0, code != ' ') << code;
        EXPECT_GT(glyph.width, 0) << "the space keeps its advance";
    }
    // The size is read through a pointer taken from the page texture, so this comes before the
    // font is released.
    const int32_t* pageSize = font->getGlyph('A', 0).texture->GetSize();
    EXPECT_EQ(pageSize[0], usedRight) << "the page is cut to its glyphs";
    EXPECT_EQ(pageSize[1], usedBottom) << "the page is cut to its glyphs";
    EXPECT_EQ(font->getGlyph('c', 0).texture, nullptr) << "only the characters asked for";
    font->release();
    device->Release();
    fs::remove_all(folder);
}

TEST(FontBakeTest, RefusesGlyphsOver255PixelsAndBadArguments)
{
    const fs::path folder = TestPaths::makeTempDir("fontbake-refused");
    EXPECT_NE(runFontBake({"DejaVu Sans", "400", "W", folder.string(), "big"}), 0);
    // A refusal must also leave no file behind, which the exit status alone would not show.
    EXPECT_FALSE(fs::exists(folder / "big.bin"));
    EXPECT_NE(runFontBake({"DejaVu Sans", "0", "W", folder.string(), "zero"}), 0);
    // A font name with a path in it would write outside the output folder.
    EXPECT_NE(runFontBake({"DejaVu Sans", "20", "W", folder.string(), "../escape"}), 0);
    // The folder and the font name are left out here.
    EXPECT_NE(runFontBake({"DejaVu Sans", "20", "W"}), 0);
    fs::remove_all(folder);
}

// Nothing is baked in a stand-in face for a family that is not installed,
// nor from a character list with no character in it; each says why, in one
// line.
TEST(FontBakeTest, RefusesAMissingFamilyAndAnEmptyCharacterList)
{
    const fs::path folder = TestPaths::makeTempDir("fontbake-missing");
    // The text in said must occur somewhere in the output. The last list is not empty, yet must be
    // answered like the empty one.
    const struct {
        const char* name;
        std::string family, chars, said;
    } cases[] = {
        {"missing family", "No Such Family Here", "Ab",
         "fontbake: the font family \"No Such Family Here\" is not installed; nothing is baked\n"},
        {"empty list", "DejaVu Sans", "", "CHARS holds no character"},
        {"nothing usable", "DejaVu Sans", "\xF0\x9F\x98\x80\xFF", "CHARS holds no character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The size and the folder are good in each case, so only the family or the characters can
        // cause the refusal.
        const SChildRun run = runFontBakeWithOutput({c.family, "20", c.chars, folder.string(), "font"});
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        // Only what happened: no stand-in face is spoken of.
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_FALSE(fs::exists(folder / "font.bin"));
    }
    // The family's name in another letter case is the same family.
    EXPECT_EQ(runFontBake({"dejavu sans", "20", "Ab", folder.string(), "font"}), 0);
    // Removed last, since all the bakes above write to the same folder.
    fs::remove_all(folder);
}

}  // namespace
