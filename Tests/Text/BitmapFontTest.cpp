// Bitmap fonts: the glyph table file and its numbered pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FontFakes.h"
#include "TestPaths.h"
#include "Text/BitmapGlyphTable.h"
#include "Text/CBitmapFont.h"

using Vaskel::CBitmapFont;
using Vaskel::SBitmapGlyphRecord;
namespace fs = std::filesystem;

namespace {

// One glyph table, the pages that exist for it and what the font must then answer. The largest
// sizes cover only the records that took effect: they are 0 after a failed load, and a repeated
// code's later record does not count.
struct STableCase {
    const char* name;
    std::vector<SBitmapGlyphRecord> records;
    size_t strayBytes;              // appended after the records
    std::vector<int> pagesPresent;  // page files the device can load
    int expectedResult;
    // Counts the requests made, the failing one included.
    int expectedPageRequests;
    // Expected answers: code -> x of its picture (-1: blank).
    std::vector<std::pair<uint16_t, int>> glyphs;
    int maxWidth, maxHeight;
};

// Codes 'A' to 'J', 30 pixels apart on page 0: 'J' is i = 9, so its x is 270 and its width 19, the
// largest.
std::vector<SBitmapGlyphRecord> tenRecords()
{
    std::vector<SBitmapGlyphRecord> records;
    for (uint16_t i = 0; i < 10; ++i)
        records.push_back(
            {static_cast<uint16_t>('A' + i), static_cast<uint8_t>(10 + i), 20, uint16_t(i * 30), 0, 0});
    return records;
}

// Pages are asked for from 0 up to the highest page byte, so a record on page 2 makes three
// requests even though none names page 1. Loading stops at the first page that fails: with pages 0
// and 2 present, the request for page 1 is the second and last, and 'a' turns blank although its
// own page loaded.
const STableCase kTableCases[] = {
    {"TenRecordsAndFourStrayBytes", tenRecords(), 4, {0}, 0, 1, {{'A', 0}, {'J', 270}, {'K', -1}}, 19, 20},
    {"PagesUpToTheHighestPageByte",
     {{'a', 8, 9, 1, 2, 0}, {'c', 8, 9, 5, 6, 2}},
     0,
     {0, 1, 2},
     0,
     3,
     {{'a', 1}, {'c', 5}},
     8,
     9},
    {"AMissingPageFails", {{'a', 8, 9, 1, 2, 0}, {'c', 8, 9, 5, 6, 2}}, 0, {0, 2}, -1, 2, {{'a', -1}}, 0, 0},
    {"TheFirstRecordOfACodeWins",
     {{'q', 3, 4, 100, 0, 0}, {'q', 9, 9, 200, 0, 0}},
     0,
     {0},
     0,
     1,
     {{'q', 100}},
     3,
     4},
    {"AnEmptyTableStillNeedsPage0", {}, 0, {0}, 0, 1, {{'a', -1}}, 0, 0},
    {"AnEmptyTableWithoutPage0Fails", {}, 0, {}, -1, 1, {}, 0, 0},
    {"APartialRecordAloneIsAnEmptyTable", {}, 8, {0}, 0, 1, {{0, -1}}, 0, 0},
};

class BitmapFontTableTest : public testing::TestWithParam<STableCase> {};

TEST_P(BitmapFontTableTest, LoadsTheTableAndItsPages)
{
    const STableCase& c = GetParam();
    const fs::path folder = TestPaths::makeTempDir("bitmap-font");
    std::vector<uint8_t> bytes = Vaskel::WriteBitmapGlyphTable(c.records);
    // The stray bytes, 4 or 8 of them, are fewer than the 9 of one record, so they must not become
    // a glyph.
    bytes.insert(bytes.end(), c.strayBytes, 0x7E);
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before load reads it.
    std::ofstream(folder / "main.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto* device = new FontFakes::CFakeDevice();
    const std::string prefix = folder.string() + "/main";
    for (int page : c.pagesPresent) device->existingPages.insert(prefix + std::to_string(page) + ".png");

    auto* font = new CBitmapFont(0, device);
    EXPECT_EQ(font->load("main", folder.string()), c.expectedResult) << "the folder gets its slash";
    EXPECT_EQ(static_cast<int>(device->loadRequests.size()), c.expectedPageRequests);
    // The position in the list is the page number, which also checks that pages are asked for in
    // rising order.
    for (size_t i = 0; i < device->loadRequests.size(); ++i)
        EXPECT_EQ(device->loadRequests[i], prefix + std::to_string(i) + ".png");
    for (const auto& [code, x] : c.glyphs) {
        const Vaskel::SGlyphInfo info = font->getGlyph(code, 0);
        if (x < 0) {
            EXPECT_EQ(info.texture, nullptr) << code;
            EXPECT_EQ(info.width, c.maxWidth) << "the blank answer has the largest size";
            EXPECT_EQ(info.height, c.maxHeight);
        } else {
            EXPECT_NE(info.texture, nullptr) << code;
            EXPECT_EQ(info.x, x) << code;
            EXPECT_EQ(font->getGlyph(code, 1).texture, nullptr) << "bitmap fonts hold no second variant";
        }
    }
    // Starting from -1 shows a call that leaves its outputs alone, as 0 is a valid answer in some
    // cases.
    int width = -1, height = -1;
    font->getMaxGlyphSize(width, height);
    EXPECT_EQ(width, c.maxWidth);
    EXPECT_EQ(height, c.maxHeight);
    font->release();
    // The device is released only after this loop, since its list holds the one reference left on
    // each page.
    for (FontFakes::CFakeTexture* page : device->made)
        EXPECT_EQ(page->GetRefCount(), 1) << "the font gave back every reference";
    device->Release();
    fs::remove_all(folder);
}

// GoogleTest takes only letters, digits and underscores in these names, and they must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, BitmapFontTableTest, testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both loads must fail before a page is requested, and the font must still answer a glyph query
// afterwards, with a blank.
TEST(BitmapFontTest, AMissingOrUnreadableTableFails)
{
    const fs::path folder = TestPaths::makeTempDir("bitmap-font-missing");
    fs::create_directories(folder / "dir.bin");  // opens, but reads nothing
    auto* device = new FontFakes::CFakeDevice();
    auto* font = new CBitmapFont(0, device);
    EXPECT_EQ(font->load("none", folder.string() + "/"), -1);
    EXPECT_EQ(font->load("dir", folder.string()), -1);
    EXPECT_TRUE(device->loadRequests.empty()) << "no page is asked for";
    EXPECT_EQ(font->getGlyph('a', 0).texture, nullptr);
    font->release();
    device->Release();
    fs::remove_all(folder);
}

// Follows one page's reference count through load, clear and release, with an outside holder
// keeping the page alive.
TEST(BitmapFontTest, PagesLiveWhileAGlyphHolderKeepsThem)
{
    const fs::path folder = TestPaths::makeTempDir("bitmap-font-pages");
    const auto bytes = Vaskel::WriteBitmapGlyphTable({{'a', 8, 9, 1, 2, 0}});
    // One record takes 9 bytes, so this writes the whole table.
    std::ofstream(folder / "f.bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 9);
    auto* device = new FontFakes::CFakeDevice();
    device->existingPages.insert(folder.string() + "/f0.png");
    auto* font = new CBitmapFont(0, device);
    // An ASSERT, since the lines below dereference the page, which would be null after a failed
    // load.
    ASSERT_EQ(font->load("f", folder.string()), 0);
    Vurne::ITexture* page = font->getGlyph('a', 0).texture;
    EXPECT_EQ(page->GetRefCount(), 3) << "the fake device's list, the font's page list, the glyph";
    // Taken before clear(), which drops the font's two references: 3 + 1 - 2 leaves 2.
    page->AddRef();
    font->clear();
    EXPECT_EQ(page->GetRefCount(), 2) << "the holder's and the fake device's";
    font->release();
    page->Release();
    device->Release();
    fs::remove_all(folder);
}

}  // namespace
