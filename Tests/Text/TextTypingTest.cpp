// The text typesetter over box glyphs: the token walk, ruby placement,
// margins and the record bookkeeping, then the pixel pass with its shadow,
// outline bands and the texture sizes it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "FontFakes.h"
#include "Script/STextTextureParameters.h"
#include "Text/CTextTyping.h"
#include "Text/LineBreakTables.h"
#include "Text/TextTextureTyping.h"
#include "TypesetFakes.h"

namespace {

using Vaskel::CTextTyping;
using Vaskel::Squirrel::STextTextureParameters;

// A glyph position in pixels. The defaulted equality lets whole vectors of points be compared in
// one EXPECT_EQ.
struct SPoint {
    int x, y;
    bool operator==(const SPoint&) const = default;
};

// Found by the test library through the namespace of SPoint, so failures print coordinates and not
// raw bytes.
std::ostream& operator<<(std::ostream& out, const SPoint& p)
{
    return out << "(" << p.x << ", " << p.y << ")";
}

// One typesetter with its fakes; the loader makes box faces of the text
// and ruby sizes (32 and 12 by default).
class TextTypingTest : public testing::Test {
protected:
    // Runs once for each suite on this fixture, so also for TextTypingRubyTest. The tables are
    // global and are filled only while empty.
    static void SetUpTestSuite()
    {
        if (Vaskel::ngCodeHeadOfLine.empty()) Vaskel::initLineBreakTables();
    }
    // The typesetter goes first, because its end hands glyph records back to the loader's faces.
    // Only then does the test give up its own references.
    void TearDown() override
    {
        typing.reset();
        loader->Release();
        device->Release();
    }

    // Each call builds a new typesetter on the same loader and device, so the counters in the
    // fakes run on from one call to the next. The settings are applied before the pen is reset and
    // the text laid out. A failed layout is only noted in result; the caller has to check it.
    CTextTyping& make(const STextTextureParameters& settings)
    {
        typing = std::make_unique<CTextTyping>(loader, device);
        Vaskel::Squirrel::configureTyping(*typing, settings);
        typing->resetPen();
        result = typing->layout(settings.textSize, settings.rubySize, settings.weight,
                                static_cast<int>(settings.alphaBias), "face", settings.text);
        return *typing;
    }
    CTextTyping& make(const std::string& text)
    {
        STextTextureParameters settings;
        settings.text = text;
        return make(settings);
    }

    std::vector<SPoint> basePositions() const
    {
        std::vector<SPoint> points;
        for (const auto& glyph : typing->context.glyphs) points.push_back({glyph.record.x, glyph.record.y});
        return points;
    }
    // Joins the readings of all runs into one list, in the order of the runs.
    std::vector<SPoint> rubyPositions() const
    {
        std::vector<SPoint> points;
        for (const auto& run : typing->context.rubyRuns)
            for (const auto& glyph : run.rubyGlyphs) points.push_back({glyph.record.x, glyph.record.y});
        return points;
    }
    // Keeps the low 16 bits of each code, which is enough for the letters used here.
    std::u16string baseText() const
    {
        std::u16string text;
        for (const auto& glyph : typing->context.glyphs) text += static_cast<char16_t>(glyph.code());
        return text;
    }

    TypesetFakes::CBoxLoader* loader = new TypesetFakes::CBoxLoader;
    FontFakes::CFakeDevice* device = new FontFakes::CFakeDevice;
    std::unique_ptr<CTextTyping> typing;
    // What the latest layout returned: 0 for success, -1 for a failure.
    int result = 0;
};

// Two boxes of 32 side by side need 64 x 32. They cover the whole texture, so with white as the
// default colour every byte is 0xFF, alpha included.
TEST_F(TextTypingTest, DefaultsGiveWhiteGlyphsInATextureAsLargeAsTheLine)
{
    make("ab");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(basePositions(), (std::vector<SPoint>{{0, 0}, {32, 0}}));
    Vurne::ITexture* texture = typing->renderToTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetSize()[0], 64);
    EXPECT_EQ(texture->GetSize()[1], 32);
    const auto& pixels = device->made.back()->m_pixels;
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], 0xFF) << "byte " << i;
    texture->Release();
}

// Four faces are loaded, text and ruby each upright and italic, and type 2 asks for all of them as
// vertical. failingCall counts from 0: the third call fails and the fourth is never made, hence
// three calls.
TEST_F(TextTypingTest, FacesComeInTheirOrderAndTheFirstMissingOneStops)
{
    STextTextureParameters settings;
    settings.text = "a";
    settings.typingType = 2;
    make(settings);
    EXPECT_EQ(loader->verticalFlags, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(loader->face(32, 1)->rendered, 0u) << "upright text";

    TypesetFakes::CBoxLoader* failing = new TypesetFakes::CBoxLoader;
    failing->failingCall = 2;
    // TearDown releases whatever loader points to, so the swap leaves it the new one, and the
    // first loader has to be released here.
    std::swap(loader, failing);
    settings.typingType = 0;
    settings.typingArea[0] = settings.typingArea[1] = 5;
    make(settings);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(loader->calls, 3);
    EXPECT_TRUE(typing->context.glyphs.empty());
    Vurne::ITexture* margins = typing->renderToTexture();
    ASSERT_NE(margins, nullptr) << "the margins alone still make a texture";
    // No glyph was placed, so only the margins count: 5 + 5 = 10 each way.
    EXPECT_EQ(margins->GetSize()[0], 10);
    EXPECT_EQ(margins->GetSize()[1], 10);
    margins->Release();
    // Comes after make(), which has already dropped the typesetter that used this first loader.
    failing->Release();
}

// The margin counts twice and the first glyph starts after it: 20 + 64 + 20 = 104 and 10 + 32 + 10
// = 52, or 84 and 72 with the two margins exchanged. The second case shows that x and y are not
// mixed up.
TEST_F(TextTypingTest, MarginsWidenTheTextureOnBothSides)
{
    struct SMarginCase {
        int areaX, areaY;
        int width, height;
        SPoint first;
    };
    for (const SMarginCase& c :
         {SMarginCase{20, 10, 104, 52, {20, 10}}, SMarginCase{10, 20, 84, 72, {10, 20}}}) {
        STextTextureParameters settings;
        settings.text = "ab";
        settings.typingArea[0] = c.areaX;
        settings.typingArea[1] = c.areaY;
        make(settings);
        EXPECT_EQ(basePositions().front(), c.first);
        EXPECT_EQ(typing->context.maxX, c.width);
        EXPECT_EQ(typing->context.maxY, c.height);
    }
}

TEST_F(TextTypingTest, TagsSteerTheWalk)
{
    struct STagCase {
        const char* text;
        std::u16string glyphs;
        size_t rubyRuns;
    };
    const STagCase cases[] = {
        {"</RUBY>ab</CENTER>c", u"abc", 0},  // a stray close changes nothing
        {"<X=abc>", u"abc", 0},              // a tag's own value is text
        {"<RUBY>a</RUBY>", u"a", 0},         // no reading, no run
        {"a<I>b</I>c", u"abc", 0},
    };
    for (const STagCase& c : cases) {
        make(c.text);
        EXPECT_EQ(result, 0) << c.text;
        EXPECT_EQ(baseText(), c.glyphs) << c.text;
        EXPECT_EQ(typing->context.rubyRuns.size(), c.rubyRuns) << c.text;
    }
    make("</RUBY>ab</CENTER>c");
    EXPECT_EQ(basePositions(), (std::vector<SPoint>{{0, 0}, {32, 0}, {64, 0}}));
    // The loop above has already drawn italics with this loader, so only the difference is
    // meaningful.
    const uint32_t italics = loader->face(32, 1)->rendered;
    make("a<I>b</I>c");
    EXPECT_EQ(loader->face(32, 1)->rendered, italics + 1) << "only b in italics";
}

// The closing # is missing. The layout fails as a whole and does not keep the glyphs it could have
// placed.
TEST_F(TextTypingTest, AnUnterminatedRubyPlacesNothing)
{
    make("#{かんじ}漢字");
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(typing->context.glyphs.empty());
}

// One reading over its base. areaWidth is the width at which lines wrap, and ruby lists the
// expected corners in reading order.
struct SRubyCase {
    const char* what;
    int typingType;
    int areaWidth;
    float marginRate;
    const char* text;
    std::vector<SPoint> ruby;
};

class TextTypingRubyTest : public TextTypingTest, public testing::WithParamInterface<SRubyCase> {};

// Names a failing case by its text where the library would otherwise print its bytes.
void PrintTo(const SRubyCase& c, std::ostream* out)
{
    *out << c.what;
}

// Bases are 32 x 32 boxes, ruby glyphs 12 x 12.
TEST_P(TextTypingRubyTest, PlacesTheReading)
{
    const SRubyCase& c = GetParam();
    STextTextureParameters settings;
    settings.text = c.text;
    settings.typingType = c.typingType;
    settings.typingArea[2] = c.areaWidth;
    settings.rubyMarginRate = c.marginRate;
    make(settings);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(rubyPositions(), c.ruby);
}

// A single reading glyph is centred: (32 - 12) / 2 = 10 over one base, (64 - 12) / 2 = 26 over
// two. Three spread from 0 to 64 - 12 = 52 with 26 between. Rate 0.5 keeps (64 - 36) * 0.5 = 14
// free at each end. A width of 48 holds one base, so the second stands on the next line: 26 and 52
// become 26 - 32 = -6 and 20, and -4 becomes 28. Vertical text exchanges the axes.
const SRubyCase kRubyCases[] = {
    {"one to one: centred over its base", 0, 512, 0.0f, "#{か}漢#", {{10, -3}}},
    {"spread over the base run", 0, 512, 0.0f, "#{かんじ}漢字#", {{0, -4}, {26, -4}, {52, -4}}},
    {"the margin rate keeps the ends free", 0, 512, 0.5f, "#{かんじ}漢字#", {{14, -4}, {26, -4}, {38, -4}}},
    {"a wrapped base run carries the reading to the next line",
     0,
     48,
     0.0f,
     "#{かんじ}漢字#",
     {{0, -4}, {-6, 28}, {20, 28}}},
    {"one reading glyph over two bases is centred", 0, 512, 0.0f, "#{か}漢字#", {{26, -4}}},
    {"vertical one to one: right of its base", 2, 512, 0.0f, "#{か}漢#", {{-3, 10}}},
    {"vertical spread", 2, 512, 0.0f, "#{かんじ}漢字#", {{-3, 0}, {-3, 26}, {-3, 52}}},
    {"an unclosed ruby has no base and is not drawn", 0, 512, 0.0f, "<RUBY text='か'>", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextTypingRubyTest, testing::ValuesIn(kRubyCases));

// The space counts as a base glyph, so c and d have indices 3 and 4, and endBase is one past the
// last. Their boxes start at 96 and 128, and each reading glyph is centred 10 further on.
TEST_F(TextTypingTest, WordWrapRubyStandsOverItsOwnWord)
{
    STextTextureParameters settings;
    settings.text = "ab #{xy}cd# ";
    settings.typingType = 1;
    make(settings);
    ASSERT_EQ(typing->context.rubyRuns.size(), 1u);
    EXPECT_EQ(typing->context.rubyRuns[0].firstBase, 3);
    EXPECT_EQ(typing->context.rubyRuns[0].endBase, 5);
    EXPECT_EQ(rubyPositions(), (std::vector<SPoint>{{106, -3}, {138, -3}}));
}

// The text passes through ruby, centring, a line break and italics, so all four faces take part.
// Records go back when the typesetter ends, so it is reset before the counts are read. A missing
// release shows in the size, a double one in the times.
TEST_F(TextTypingTest, EveryRecordGoesBackToItsFaceOnce)
{
    STextTextureParameters settings;
    settings.text = "a#{かな}仮名#<CENTER>b\nc</CENTER><I>#{z}d#</I>";
    make(settings);
    typing.reset();
    for (const auto& [size, variant] : {std::pair{32, 0}, {32, 1}, {12, 0}, {12, 1}}) {
        TypesetFakes::CBoxFace* face = loader->face(size, variant);
        EXPECT_EQ(face->releases.size(), face->rendered) << size << "/" << variant;
        for (const auto& [serial, times] : face->releases) EXPECT_EQ(times, 1) << serial;
        EXPECT_EQ(face->GetRefCount(), 1) << "only the loader holds the face";
    }
    EXPECT_GT(loader->face(12, 1)->rendered, 0u) << "the italic ruby face was used";
}

// Each layout type meets both ends of the int range and 0 in every spacing, margin and shadow
// field, with a margin rate that is not a finite number. The layout must still succeed. A texture
// may or may not result, as the size can be refused, so null is accepted.
TEST_F(TextTypingTest, HugeParametersNeitherOverflowNorHang)
{
    STextTextureParameters settings;
    settings.text = std::string(2000, 'a') + "\n#{かな}仮名#<CENTER>bc d</CENTER>";
    for (int type : {0, 1, 2}) {
        for (int value : {INT32_MAX, INT32_MIN, 0}) {
            settings.typingType = type;
            settings.rowSpace = settings.pitchFull = settings.pitchHalf = settings.rubyOffset = value;
            for (int& field : settings.typingArea) field = value;
            settings.shadowOffset = value;
            settings.shadowType = 15;
            settings.rubyMarginRate = value == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                 : -std::numeric_limits<float>::infinity();
            make(settings);
            EXPECT_EQ(result, 0);
            Vurne::ITexture* texture = typing->renderToTexture();
            if (texture) texture->Release();
        }
    }
}

// Pixel pass ------------------------------------------------------------------------

uint32_t pixelAt(FontFakes::CFakeTexture* texture, int x, int y)
{
    // Rows follow each other without padding, four bytes to a pixel.
    const uint8_t* p = texture->m_pixels.data() + (static_cast<size_t>(y) * texture->GetSize()[0] + x) * 4;
    // Byte 0 ends up lowest and alpha in the top eight bits. The cast is needed because an alpha
    // of 128 or more shifted by 24 does not fit a signed int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The type is a set of direction bits: 9 joins left (1) and down (8), 3 joins left and right. With
// an offset of 2, type 9 moves the shadow to [2, 6) x [6, 10), so (2, 9) is its lower left corner.
TEST_F(TextTypingTest, ShadowsStampAtTheirDirection)
{
    // One 4 x 4 glyph inside margins of 4: the glyph covers [4, 8) x [4, 8).
    struct SShadowCase {
        int type;
        SPoint shadowPixel;  // a pixel of the shadow outside the glyph, or the glyph's own corner
        uint32_t expected;
    };
    const SShadowCase cases[] = {
        {9, {2, 9}, 0x80563412u},  // left and down: shadow colour at the power's alpha
        {9, {8, 4}, 0x00563412u},  // nothing right of the glyph
        {3, {3, 4}, 0x00563412u},  // left and right cancel: no displacement
        {0, {0, 0}, 0x00563412u},  // no shadow: transparent texels carry the shadow colour
        {0, {4, 4}, 0xFF0000FFu},  // the text in its colour
    };
    for (const SShadowCase& c : cases) {
        STextTextureParameters settings;
        settings.text = "a";
        settings.textSize = 4;
        settings.typingArea[0] = settings.typingArea[1] = 4;
        settings.shadowType = c.type;
        settings.shadowOffset = 2;
        settings.shadowColour = 0x563412;
        settings.shadowAlpha = 0x80;
        settings.fontColour = 0x0000FF;
        make(settings);
        Vurne::ITexture* texture = typing->renderToTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(pixelAt(device->made.back(), c.shadowPixel.x, c.shadowPixel.y), c.expected)
            << "type " << c.type << " at " << c.shadowPixel;
        texture->Release();
    }
}

// Type 15 draws an outline with the offset as its radius. The glyph covers [3, 5) x [3, 5).
// Integer division rounds down at each step: the capped 255 becomes 254 after the power, and the
// diagonal pixel goes from 195 to 194.
TEST_F(TextTypingTest, OutlineSurroundsTheGlyphInTheShadowColour)
{
    STextTextureParameters settings;
    settings.text = "a";
    settings.textSize = 2;
    settings.typingArea[0] = settings.typingArea[1] = 3;
    settings.shadowType = 15;
    settings.shadowOffset = 1;
    settings.shadowColour = 0x0000FF;
    make(settings);
    Vurne::ITexture* texture = typing->renderToTexture();
    ASSERT_NE(texture, nullptr);
    FontFakes::CFakeTexture* pixels = device->made.back();
    EXPECT_EQ(pixelAt(pixels, 3, 3), 0xFFFFFFFFu) << "the text over the outline";
    // Left of the 2 x 2 glyph two neighbours sum above 255 and are capped;
    // diagonally off its corner one neighbour at distance 2 counts.
    EXPECT_EQ(pixelAt(pixels, 2, 3) >> 24, 255u * 255 / 256);
    EXPECT_EQ(pixelAt(pixels, 2, 2) >> 24, (255u * 196 / 256) * 255 / 256);
    EXPECT_EQ(pixelAt(pixels, 2, 3) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(pixelAt(pixels, 0, 0) >> 24, 0u) << "beyond the radius";
    texture->Release();
}

// The first two sizes must be turned down before the device is asked, so its count of textures
// stays as it was. Only the last case gets as far as the device.
TEST_F(TextTypingTest, SizesWithoutATextureGiveNone)
{
    struct SSizeCase {
        const char* what;
        int width, height;
        bool refuse;
    };
    const SSizeCase cases[] = {
        {"an empty text area", 0, 0, false},
        {"a width above the device's limit", 16385, 8, false},
        {"a device that refuses", 8, 8, true},
    };
    for (const SSizeCase& c : cases) {
        STextTextureParameters settings;
        // With no requested width the size is fitted to the text, and a lone line break leaves
        // nothing to fit.
        settings.text = c.width ? "a" : "\n";
        settings.width = c.width;
        settings.height = c.height;
        device->refuseTextures = c.refuse;
        make(settings);
        const size_t made = device->made.size();
        EXPECT_EQ(typing->renderToTexture(), nullptr) << c.what;
        if (!c.refuse) {
            EXPECT_EQ(device->made.size(), made) << c.what << ": nothing asked of the device";
        }
    }
}

// The two glyphs need only 64 x 32, but the requested width of 100 stands.
TEST_F(TextTypingTest, RequestedSizesWinOverTheFittedOnes)
{
    STextTextureParameters settings;
    settings.text = "ab";
    settings.width = 100;
    settings.height = -3;
    make(settings);
    Vurne::ITexture* texture = typing->renderToTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetSize()[0], 100);
    EXPECT_EQ(texture->GetSize()[1], 32) << "0 or less fits the content";
    texture->Release();
}

// Outline bands ---------------------------------------------------------------------

TEST(TextTypingOutlineTest, BandsSplitTheRowsInFour)
{
    using Rows = std::array<std::array<int, 2>, 4>;
    // Band k covers the rows from rows * k / 4 up to, but not including, rows * (k + 1) / 4,
    // rounded down. For 10 rows the bounds are 0, 2, 5, 7, 10, so no row is missed or done twice.
    EXPECT_EQ(CTextTyping::outlineBandRows(10), (Rows{{{0, 2}, {2, 5}, {5, 7}, {7, 10}}}));
    // With fewer rows than bands one band is empty, here the first.
    EXPECT_EQ(CTextTyping::outlineBandRows(3), (Rows{{{0, 0}, {0, 1}, {1, 2}, {2, 3}}}));
}

// The filter over a 9 x 9 copy holding one opaque pixel at its centre.
std::vector<int> outlineOfOnePixel(int radius, uint32_t scale)
{
    // Around the centre (4, 4) even the largest radius of 3 stays between 1 and 7, so the edges of
    // the copy play no part.
    constexpr int size = 9;
    std::vector<uint8_t> source(size * size * 4, 0), destination(size * size * 4, 0);
    source[(4 * size + 4) * 4 + 3] = 255;
    CTextTyping::outlineBand(
        {radius, scale, 0, size, destination.data(), size * 4, source.data(), size, size});
    std::vector<int> alphas;
    for (int i = 0; i < size * size; ++i) alphas.push_back(destination[static_cast<size_t>(i) * 4 + 3]);
    return alphas;
}

// The opaque pixel weighs 255 at distance 0, 239 at 1 and 195 at 2, and the scale of 128 halves
// this to 127, 119 and 97. The diagonal neighbour is at distance 2 yet inside radius 1, so the
// radius bounds x and y separately.
TEST(TextTypingOutlineTest, WeightsFallWithTheManhattanDistance)
{
    const std::vector<int> alphas = outlineOfOnePixel(1, 128);
    auto at = [&](int x, int y) { return alphas[static_cast<size_t>(y * 9 + x)]; };
    EXPECT_EQ(at(4, 4), 255 * 128 / 256);
    EXPECT_EQ(at(3, 4), 239 * 128 / 256);
    EXPECT_EQ(at(4, 5), 239 * 128 / 256);
    EXPECT_EQ(at(5, 5), 195 * 128 / 256);
    EXPECT_EQ(at(6, 4), 0) << "beyond radius 1";

    const std::vector<int> own = outlineOfOnePixel(0, 200);
    EXPECT_EQ(own[4 * 9 + 4], 255 * 200 / 256) << "radius 0: the glyph's own alpha times the power";
    // 81 pixels in all, so 80 zeros mean that only the centre is set.
    EXPECT_EQ(std::count(own.begin(), own.end(), 0), 80);
    EXPECT_EQ(outlineOfOnePixel(5, 255), outlineOfOnePixel(3, 255)) << "the radius stops at 3";
    const std::vector<int> none = outlineOfOnePixel(-2, 255);
    EXPECT_EQ(std::count(none.begin(), none.end(), 0), 81) << "a negative radius samples nothing";
}

}  // namespace
