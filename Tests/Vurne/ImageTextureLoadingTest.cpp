// Image textures made from picture files: whole pictures and clipped parts
// of them, the loader's error texts, and textures of one file that stay
// apart from each other.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Render/CTexture.h"
#include "Render/ImageTextureLoading.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/ImageCodec.h"

using namespace Vurne;

namespace {

// Writes a small patterned PNG into a temporary folder for each test, loads it through
// LoadImageTexture and compares the texture byte for byte with pixels computed from the same
// pattern. patternPixels is the one reference: the fixture encodes it, and patternPart cuts the
// expected rectangles out of it. The fixture also keeps the encoded bytes, from which the failure
// test builds its truncated file. Loaded textures are handed back with Release once their pixels
// have been compared.
constexpr int kWidth = 13;
constexpr int kHeight = 9;

std::vector<uint8_t> patternPixels()
{
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    // The i / 7 term stops the bytes from repeating every 256: 11 * 256 wraps to 0, so without it
    // bytes 0 and 256 would be equal. With it byte 256 is 36, and a shifted row or column shows
    // up.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 11 + i / 7);
    return rgba;
}

// The pixels of the part x, y, w, h of the pattern.
std::vector<uint8_t> patternPart(int x, int y, int w, int h)
{
    const std::vector<uint8_t> all = patternPixels();
    std::vector<uint8_t> part;
    for (int row = y; row < y + h; ++row) {
        // Nothing is clipped here, so the part must lie inside the pattern. For 3, 2, 4, 5 the
        // first row starts at byte (2 * 13 + 3) * 4 = 116, and 16 bytes are taken from each of
        // five rows.
        const auto begin = all.begin() + (static_cast<size_t>(row) * kWidth + x) * 4;
        part.insert(part.end(), begin, begin + static_cast<size_t>(w) * 4);
    }
    return part;
}

std::vector<uint8_t> pixelsOf(CTexture& texture)
{
    // The tests compare this copy with tightly packed rows, so padding between texture rows would
    // count as a mismatch.
    return std::vector<uint8_t>(texture.pixels(), texture.pixels() + texture.byteCount());
}

struct ImageTextureLoading : testing::Test {
    void SetUp() override
    {
        folder = TestPaths::makeTempDir("image-texture");
        const std::vector<uint8_t> rgba = patternPixels();
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on
        // without its picture.
        ASSERT_TRUE(EncodePng(rgba.data(), kWidth, kHeight, kWidth * 4, png));
        TestFiles::writeBytes(folder / "pattern.png", png);
    }
    std::string path(const char* name) const { return (folder / name).string(); }

    std::filesystem::path folder;
    std::vector<uint8_t> png;
};

TEST_F(ImageTextureLoading, WholePicturesAndClippedParts)
{
    struct SCase {
        const char* what;
        std::vector<int32_t> rect;  // empty: no rectangle
        int x, y, w, h;             // the part expected
    };
    // Rectangles are x, y, width, height. {10, 7, 8, 8} keeps 13 - 10 = 3 columns and 9 - 7 = 2
    // rows; negative starts are cut to 0.
    const SCase cases[] = {
        {"no rectangle", {}, 0, 0, kWidth, kHeight},
        {"the whole picture as a rectangle", {0, 0, kWidth, kHeight}, 0, 0, kWidth, kHeight},
        {"a rectangle beyond every edge", {-5, -5, 100, 100}, 0, 0, kWidth, kHeight},
        {"an inner part", {3, 2, 4, 5}, 3, 2, 4, 5},
        {"a part cut by the right and bottom edges", {10, 7, 8, 8}, 10, 7, 3, 2},
        {"one column", {0, 0, 1, kHeight}, 0, 0, 1, kHeight},
    };
    const std::string file = path("pattern.png");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        CTexture* texture =
            LoadImageTexture(nullptr, file.c_str(), c.rect.empty() ? nullptr : c.rect.data(), error);
        ASSERT_NE(texture, nullptr) << error;
        EXPECT_EQ(texture->width(), c.w);
        EXPECT_EQ(texture->height(), c.h);
        EXPECT_EQ(pixelsOf(*texture), patternPart(c.x, c.y, c.w, c.h));
        // The texture's name must be the whole path, so the temporary path has to fit in this
        // buffer with its terminator.
        char name[256];
        texture->GetName(name, sizeof(name));
        EXPECT_EQ(name, file);
        texture->Release();
    }
}

TEST_F(ImageTextureLoading, FailuresGiveTheReason)
{
    TestFiles::writeBytes(folder / "empty.png", {});
    TestFiles::writeBytes(folder / "text.png", {'h', 'e', 'l', 'l', 'o'});
    // The first half still holds the PNG signature, so the data is recognised as a PNG and fails
    // only while decoding.
    TestFiles::writeBytes(folder / "cut.png",
                          std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2));
    // Column 13 is the first one past the right edge, so clipping leaves no width.
    const int32_t outside[4] = {kWidth, 0, 4, 4};
    struct SCase {
        std::string file;
        const int32_t* rect;
        std::string error;  // the whole text, or its start when it ends in "..."
    };
    const SCase cases[] = {
        {path("missing.png"), nullptr, "not in any archive or folder"},
        {path("empty.png"), nullptr, "the file is empty or cannot be read"},
        {path("text.png"), nullptr, "not a PNG or JPEG picture"},
        {path("cut.png"), nullptr, "PNG: ..."},
        {path("cut.png"), outside, "PNG: ..."},  // the decode fails first
        {path("pattern.png"), outside, "empty rectangle"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.file);
        // A marker text, so that a failure which never sets the error is caught as well.
        std::string error = "unchanged";
        EXPECT_EQ(LoadImageTexture(nullptr, c.file.c_str(), c.rect, error), nullptr);
        if (c.error.ends_with("...")) {
            // Dropping the three dots leaves "PNG: " as the required start; the rest is the
            // decoder's own wording.
            EXPECT_TRUE(error.starts_with(c.error.substr(0, c.error.size() - 3))) << error;
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

// Every load makes a texture of its own: drawing into one (as a surface
// sprite's restored picture does through its pixels) leaves the other as
// the file has it.
TEST_F(ImageTextureLoading, TexturesOfOneFileStayApart)
{
    const std::string file = path("pattern.png");
    std::string error;
    CTexture* first = LoadImageTexture(nullptr, file.c_str(), nullptr, error);
    CTexture* second = LoadImageTexture(nullptr, file.c_str(), nullptr, error);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The second texture was loaded before this write, so pixels shared between the two would show
    // 0x5A.
    std::memset(first->GetData(), 0x5A, first->byteCount());
    EXPECT_EQ(pixelsOf(*second), patternPixels());
    // Loading again after the write also catches a cache that would hand out the altered pixels.
    CTexture* third = LoadImageTexture(nullptr, file.c_str(), nullptr, error);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(pixelsOf(*third), patternPixels());
    first->Release();
    second->Release();
    third->Release();
}

}  // namespace
