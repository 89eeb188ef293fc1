// The FreeType font loader on the installed IPA Gothic and DejaVu fonts:
// where faces come from, the boxes of their pictures in both orientations,
// vertical forms, clipped drawing and the record handles.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/Archive/ArchiveKey.h"
#include "Vurne/Archive/CArchiveWriter.h"
#include "Vurne/FileSystemFactory.h"
#include "Vurne/FontFaceProbe.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/IFontLoader.h"
#include "Vurne/TestFont.h"

using namespace Vurne;
namespace fs = std::filesystem;

namespace {

// Packed into an archive as ipag.ttf by the test of added files; the other tests reach their fonts
// by family name.
const char* const kIpaGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
// Three UTF-8 bytes make one katakana here: E3 82 B4 is U+30B4, the first one after "IPA".
const char* const kIpaGothicJapanese = "IPA\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";  // IPAゴシック

// A face owned by the test.
struct SFace {
    IFontFace* face = nullptr;
    // Takes over the reference the loader handed out without adding one, so the release in the
    // destructor balances CreateFont.
    explicit SFace(IFontFace* made) : face(made) {}
    ~SFace() { SafeRelease(face); }
    // A copy would release the same face a second time.
    SFace(const SFace&) = delete;
    SFace& operator=(const SFace&) = delete;
};

// A drawn picture in an RGBA8 buffer.
struct SCanvas {
    int width, height;
    std::vector<uint8_t> pixels;
    // Starts at zero, so pixels a draw leaves alone count as no ink. The width is widened to
    // size_t before multiplying, which keeps the product out of int.
    SCanvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}
    // Alpha is the fourth byte of a pixel: on a canvas 20 wide, (3, 2) is at (2 * 20 + 3) * 4 + 3
    // = 175. There is no bounds check, so callers keep x and y inside the canvas.
    uint8_t alpha(int x, int y) const { return pixels[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

// Gives each test its own plain file system and loader. Faces held in a test body by SFace are
// released when the body ends, which is before TearDown lets the loader go.
class FontLoaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_fileSystem = CreatePlainFileSystem();
        m_loader = CreateFreeTypeFontLoader(m_fileSystem);
        // Nothing has been added yet, so a test starts with the installed fonts; the test of added
        // files commits a second time.
        m_loader->CommitFontFiles();
    }
    void TearDown() override
    {
        // The loader was made on the file system, so it goes first.
        SafeRelease(m_loader);
        SafeRelease(m_fileSystem);
    }
    // The order of arguments differs from CreateFont: here orientation and variant come before the
    // weight, so that most callers can leave the weight at 400. make(name, 20, 0, 0, 700) asks for
    // a bold, make(name, 30, 0, 1) for a slanted face. The caller owns the result, which is null
    // for a refused size.
    IFontFace* make(const char* name, int size, int vertical = 0, int variant = 0, int weight = 400,
                    int bias = 0)
    {
        return m_loader->CreateFont(name, 128, size, weight, vertical, variant, bias);
    }

    IFileSystem* m_fileSystem = nullptr;
    IFontLoader* m_loader = nullptr;
};

// Ink centre of a record's picture in its em box: horizontal pictures start
// at the left space, vertical ones at the top space.
std::pair<double, double> inkCentre(IFontFace& face, SGlyphRecord& record, bool vertical)
{
    // The canvas has exactly the size of the picture, which is drawn at its origin, so no ink is
    // clipped away.
    SCanvas canvas(record.width, record.height);
    face.DrawGlyph(record, canvas.pixels.data(), 0, 0, canvas.width * 4, canvas.height, 0xFFFFFFFF);
    double sumX = 0, sumY = 0, sum = 0;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const double a = canvas.alpha(x, y);
            // The left space shifts the picture along the line of writing. With a left space of 2,
            // a pixel at x = 3 counts as 5 in a horizontal picture; in a vertical one the same 2
            // is added to y instead.
            sumX += a * (x + (vertical ? 0 : record.leftSpace));
            sumY += a * (y + (vertical ? record.leftSpace : 0));
            sum += a;
        }
    // A picture without ink would divide by zero; it answers (-1, -1), and the test of the boxes
    // takes a negative first value as blank.
    return sum > 0 ? std::make_pair(sumX / sum, sumY / sum) : std::make_pair(-1.0, -1.0);
}

TEST_F(FontLoaderTest, SizesOutsideTheRangeMakeNoFace)
{
    // A refused size gives null rather than a face of the nearest allowed size.
    for (int size : {0, -3, 1025}) EXPECT_EQ(make("DejaVu Sans", size), nullptr) << size;
    // Both ends of the range are allowed themselves.
    for (int size : {1, 1024}) {
        SFace face(make("DejaVu Sans", size));
        EXPECT_NE(face.face, nullptr) << size;
    }
}

TEST_F(FontLoaderTest, InstalledFamiliesAndTheDefaultComeThroughFontconfig)
{
    SFace dejavu(make("DejaVu Sans", 20));
    ASSERT_NE(dejavu.face, nullptr);
    // The file name alone is compared, so the folder the fonts are installed in does not matter.
    EXPECT_EQ(fs::path(FontFaceSourcePath(dejavu.face)).filename(), "DejaVuSans.ttf");
    SFace fallback(make("No Such Family 7f3a", 20));
    SFace standard(make("", 20));
    ASSERT_NE(fallback.face, nullptr);
    ASSERT_NE(standard.face, nullptr);
    // Which font is the default depends on the machine, so the two paths are compared with each
    // other and not with a fixed name.
    EXPECT_EQ(FontFaceSourcePath(fallback.face), FontFaceSourcePath(standard.face))
        << "an unknown name gives the default";
    SFace bold(make("DejaVu Sans", 20, 0, 0, 700));
    EXPECT_EQ(fs::path(FontFaceSourcePath(bold.face)).filename(), "DejaVuSans-Bold.ttf")
        << "a real bold first";
}

// Whether a family is installed, asked without making a face: a missing one
// is not reported, as making its stand-in face would report it.
TEST_F(FontLoaderTest, InstalledFamiliesAreKnownWithoutAReport)
{
    // Upper and lower case make no difference to a match, and neither a generic name nor an empty
    // one counts as installed, although making a face for the empty name succeeds.
    const struct {
        const char* family;
        bool installed;
    } cases[] = {
        {"DejaVu Sans", true}, {"dejavu sans", true}, {"IPAGothic", true}, {"No Such Family 7f3a", false},
        {"sans-serif", false},  // a generic name, no family of its own
        {"", false},
    };
    for (const auto& c : cases) {
        // Captured anew for each family, so a stray report is pinned to the name that caused it.
        // The capture has to be ended by GetCapturedStderr before the next one may begin.
        testing::internal::CaptureStderr();
        EXPECT_EQ(InstalledFontHasFamily(m_loader, c.family), c.installed) << c.family;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.family;
    }
    // Without a loader the answer is no, not a crash.
    EXPECT_FALSE(InstalledFontHasFamily(nullptr, "DejaVu Sans"));
}

TEST_F(FontLoaderTest, AddedFilesAnswerToEveryFamilyNameThroughTheArchive)
{
    const fs::path folder = TestPaths::makeTempDir("font-archive");
    const std::string archive = (folder / "font.npk").string();
    {
        // The same key has to be given to Mount below, or the archive could not be read back.
        CArchiveWriter writer(developmentArchiveKey());
        std::string error;
        ASSERT_TRUE(writer.addData("ipag.ttf", TestFiles::readBytes(kIpaGothicFile), error)) << error;
        // 300 equal bytes are no font: this file is found in the archive but cannot be opened as a
        // face, while missing.ttf is not found at all.
        ASSERT_TRUE(writer.addData("broken.ttf", std::vector<uint8_t>(300, 0x5A), error)) << error;
        ASSERT_TRUE(writer.write(archive, error)) << error;
    }
    const ArchiveKey key = developmentArchiveKey();
    const uint32_t keyLength = 32;
    ASSERT_EQ(m_fileSystem->Mount(archive.c_str(), key.data(), &keyLength), 0);
    // The good file comes last, so a commit that gave up at the first bad file would leave it out
    // and fail the checks below.
    for (const char* file : {"broken.ttf", "missing.ttf", "ipag.ttf"}) m_loader->AddFontFile(file);
    m_loader->CommitFontFiles();  // the broken and missing files are skipped

    for (const char* name : {kIpaGothicJapanese, "IPAGothic", "ipagothic"}) {
        SFace face(make(name, 32));
        ASSERT_NE(face.face, nullptr) << name;
        // The source is the name as it was added, not a path under /usr/share/fonts, which shows
        // that the added file wins over an installed font of the same family.
        EXPECT_EQ(FontFaceSourcePath(face.face), "ipag.ttf") << name;
        SGlyphRecord record;
        EXPECT_EQ(face.face->RenderGlyph(record, 0x3042, 0), 0) << "renders from the archive's bytes";
        EXPECT_GT(record.width, 0);
        face.face->ReleaseGlyph(record);
    }
    // IPA Gothic has no Armenian: an installed face that has it stands in.
    SFace added(make("IPAGothic", 32));
    ASSERT_NE(added.face, nullptr);
    SGlyphRecord armenian;
    ASSERT_EQ(added.face->RenderGlyph(armenian, 0x0531, 0), 0);
    SCanvas canvas(armenian.width, armenian.height);
    added.face->DrawGlyph(armenian, canvas.pixels.data(), 0, 0, canvas.width * 4, canvas.height, 0xFFFFFFFF);
    // Sums the alpha of all pixels; a single faint one is enough to show that something was drawn.
    int ink = 0;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) ink += canvas.alpha(x, y);
    EXPECT_GT(ink, 0) << "a character the added face lacks comes from an installed one";
    added.face->ReleaseGlyph(armenian);
    // Unmounted before the folder that holds the archive is deleted.
    m_fileSystem->Unmount(archive.c_str());
    fs::remove_all(folder);
}

struct SBoxCase {
    const char* family;
    uint16_t code;
};

TEST_F(FontLoaderTest, BoxesFollowTheOrientation)
{
    // Kana, kanji, letters with descenders, a small punctuation mark, a wide letter, a blank, and
    // a character the named font lacks.
    const SBoxCase cases[] = {{"IPAGothic", 0x3042}, {"IPAGothic", 0x6F22},
                              {"IPAGothic", 'g'},    {"IPAGothic", 0x3002},
                              {"DejaVu Sans", 'W'},  {"DejaVu Sans", 'j'},
                              {"DejaVu Sans", ' '},  {"DejaVu Sans", 0x3042 /* from a fallback face */}};
    for (int vertical : {0, 1}) {
        for (const SBoxCase& c : cases) {
            SCOPED_TRACE(std::string(c.family) + " code " + std::to_string(c.code) + " vertical " +
                         std::to_string(vertical));
            SFace face(make(c.family, 32, vertical));
            ASSERT_NE(face.face, nullptr);
            int cellWidth = 0, cellHeight = 0;
            face.face->GetCellSize(cellWidth, cellHeight);
            SGlyphRecord record;
            ASSERT_EQ(face.face->RenderGlyph(record, c.code, 0), 0);
            EXPECT_EQ(record.code, c.code);
            if (vertical) {
                // Across the line of writing a picture fills the whole cell; along it, it may be
                // shorter, and the spaces before and after make up the rest of the advance. For
                // horizontal text the two roles are swapped.
                EXPECT_EQ(record.width, cellWidth) << "full column width";
                EXPECT_LE(record.height, cellHeight);
            } else {
                EXPECT_EQ(record.height, cellHeight) << "full cell height";
                EXPECT_LE(record.width, cellWidth);
            }
            // The spaces lie along the line of writing, so the size added between them is the
            // height in a column and the width otherwise: spaces of 2 and 3 around a picture 12
            // wide advance by 17.
            const int advance =
                record.leftSpace + (vertical ? record.height : record.width) + record.rightSpace;
            EXPECT_GT(advance, 0) << "every character takes room";
            EXPECT_LE(advance, cellHeight + cellWidth);
            const bool blank = c.code == ' ';
            // This draws the record, so it has to come before the release.
            EXPECT_EQ(inkCentre(*face.face, record, vertical).first < 0, blank)
                << "ink only for visible glyphs";
            face.face->ReleaseGlyph(record);
            // One render and one release leave no picture behind in the face.
            EXPECT_EQ(FontFaceLivePictureCount(face.face), 0);
        }
    }
}

TEST_F(FontLoaderTest, VerticalPunctuationUsesItsVerticalForm)
{
    SFace across(make("IPAGothic", 48, 0));
    SFace down(make("IPAGothic", 48, 1));
    // The cell width of the horizontal face sets the scale for the distance below: in a cell 48
    // wide, the centres have to lie more than 12 apart.
    int width = 0, height = 0;
    across.face->GetCellSize(width, height);
    for (uint16_t code : {0x3002, 0x3001, 0x300C}) {
        SCOPED_TRACE(code);
        SGlyphRecord a, d;
        ASSERT_EQ(across.face->RenderGlyph(a, code, 0), 0);
        ASSERT_EQ(down.face->RenderGlyph(d, code, 0), 0);
        // Both centres include their left space, so they are positions in the em box and can be
        // compared although the two pictures are cropped differently.
        const auto [ax, ay] = inkCentre(*across.face, a, false);
        const auto [dx, dy] = inkCentre(*down.face, d, true);
        // The horizontal marks sit low and to the left, or (the bracket) high;
        // in a column they move to the upper right, or turn.
        EXPECT_GT(std::abs(ax - dx) + std::abs(ay - dy), width / 4.0)
            << ax << "," << ay << " vs " << dx << "," << dy;
        across.face->ReleaseGlyph(a);
        down.face->ReleaseGlyph(d);
    }
    // Latin letters in a column lie on their side: the picture is as wide as
    // the column and as tall as the letter is wide.
    SGlyphRecord letter;
    ASSERT_EQ(down.face->RenderGlyph(letter, 'l', 0), 0);
    SGlyphRecord wide;
    ASSERT_EQ(down.face->RenderGlyph(wide, 'W', 0), 0);
    // The height of a letter on its side is its width when upright, so 'W' has to be taller than
    // 'l'; standing upright, they would be about equally tall.
    EXPECT_GT(wide.height, letter.height);
    down.face->ReleaseGlyph(letter);
    down.face->ReleaseGlyph(wide);
    // The font's own vertical forms come from HarfBuzz, which the first
    // vertical character shaped opened.
    EXPECT_NE(TestFiles::readText("/proc/self/maps").find("libharfbuzz"), std::string::npos);
}

TEST_F(FontLoaderTest, EdgeDrawsStayInsideTheTarget)
{
    SFace face(make("IPAGothic", 40));
    SGlyphRecord record;
    ASSERT_EQ(face.face->RenderGlyph(record, 0x6F22, 0), 0);
    // A 20 x 10 target inside a guard band: only its texels may change.
    const int width = 20, height = 10, guard = 64;
    // 20 * 10 * 4 + 2 * 64 = 928 bytes, all 0x11, so a write before or after the target shows up
    // in one of the guard bands.
    const std::vector<uint8_t> fresh(static_cast<size_t>(width) * height * 4 + 2 * guard, 0x11);
    // The first and fourth positions only touch a corner of the target from outside, the second,
    // third and last overlap it, and the extreme ones would overflow an int if the size of the
    // picture were simply added to INT_MAX or the position negated at INT_MIN.
    const int positions[][2] = {{-record.width, -record.height},
                                {-5, -7},
                                {width - 3, height - 2},
                                {width, height},
                                {INT_MIN, 0},
                                {0, INT_MIN},
                                {INT_MAX, INT_MAX},
                                {INT_MIN / 2, 3},
                                {2, -2}};
    int changedCount = 0;
    for (const auto& at : positions) {
        // A fresh buffer for each position, so one draw cannot hide or be blamed for the bytes of
        // another.
        std::vector<uint8_t> buffer = fresh;
        // The target starts after the first guard band, and its rows are 80 bytes apart with no
        // padding.
        face.face->DrawGlyph(record, buffer.data() + guard, at[0], at[1], width * 4, height, 0xFF0000FF);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + guard, fresh.begin()))
            << at[0] << "," << at[1];
        EXPECT_TRUE(std::equal(buffer.end() - guard, buffer.end(), fresh.end() - guard))
            << at[0] << "," << at[1];
        if (buffer != fresh) ++changedCount;
    }
    // Three positions overlap the target, but a corner of the picture may hold no ink there, so
    // two changed buffers are enough. Without this check, a DrawGlyph that did nothing would pass.
    EXPECT_GE(changedCount, 2) << "the overlapping draws do reach the target";
    face.face->ReleaseGlyph(record);
}

TEST_F(FontLoaderTest, RecordsAreHandlesThatSurviveCopiesAndRepeatedRelease)
{
    SFace face(make("DejaVu Sans", 24));
    // Same family and size as the first face, so a record can be told as foreign only by the face
    // that made it.
    SFace other(make("DejaVu Sans", 24));
    SGlyphRecord record;
    ASSERT_EQ(face.face->RenderGlyph(record, 'A', 0), 0);
    // Kept from before the release, to be used once its picture is gone.
    const SGlyphRecord copy = record;
    SCanvas canvas(record.width, record.height);
    other.face->DrawGlyph(copy, canvas.pixels.data(), 0, 0, canvas.width * 4, canvas.height, 0xFFFFFFFF);
    EXPECT_EQ(canvas.pixels, std::vector<uint8_t>(canvas.pixels.size(), 0))
        << "a foreign record draws nothing";
    // The release gets a copy of its own, so whatever it changes in the record leaves the kept one
    // as it was.
    SGlyphRecord foreign = copy;
    other.face->ReleaseGlyph(foreign);
    EXPECT_EQ(FontFaceLivePictureCount(face.face), 1) << "a foreign release is ignored";
    face.face->ReleaseGlyph(record);
    // Names the picture released just above; the second release must leave the count at 0.
    SGlyphRecord again = copy;
    face.face->ReleaseGlyph(again);
    EXPECT_EQ(FontFaceLivePictureCount(face.face), 0);
    // A new picture after the release could take the place of the old one. The stale copy must not
    // reach it, or the 'B' would appear on the canvas, which is still empty at this point.
    SGlyphRecord next;
    ASSERT_EQ(face.face->RenderGlyph(next, 'B', 0), 0);
    face.face->DrawGlyph(copy, canvas.pixels.data(), 0, 0, canvas.width * 4, canvas.height, 0xFFFFFFFF);
    EXPECT_EQ(canvas.pixels, std::vector<uint8_t>(canvas.pixels.size(), 0)) << "a stale copy draws nothing";
    face.face->ReleaseGlyph(next);
}

TEST_F(FontLoaderTest, BiasBoldItalicAndOneBitCoverage)
{
    // Takes ownership of the face it is given and returns the alpha of the picture row by row, so
    // results of equal size can be compared index by index.
    const auto coverage = [](IFontFace* made, int noAA) {
        SFace face(made);
        SGlyphRecord record;
        face.face->RenderGlyph(record, 'o', noAA);
        SCanvas canvas(record.width, record.height);
        face.face->DrawGlyph(record, canvas.pixels.data(), 0, 0, canvas.width * 4, canvas.height, 0xFFFFFFFF);
        face.face->ReleaseGlyph(record);
        std::vector<int> values;
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x) values.push_back(canvas.alpha(x, y));
        return values;
    };
    const auto plain = coverage(make("DejaVu Sans", 30), 0);
    const auto biased = coverage(make("DejaVu Sans", 30, 0, 0, 400, 100), 0);
    ASSERT_EQ(plain.size(), biased.size());
    bool someGray = false;
    for (size_t i = 0; i < plain.size(); ++i) {
        // The bias is added where there is some coverage and stops at 255: 60 becomes 160, 200
        // becomes 255, and 0 stays 0, so the background does not fill in.
        EXPECT_EQ(biased[i], plain[i] ? std::min(255, plain[i] + 100) : 0) << i;
        someGray = someGray || (plain[i] > 0 && plain[i] < 255);
    }
    // With nothing but 0 and 255 in the plain picture, the loop above would pass even if the bias
    // were ignored.
    EXPECT_TRUE(someGray);
    for (int value : coverage(make("DejaVu Sans", 30), 1)) EXPECT_TRUE(value == 0 || value == 255);

    const auto inkOf = [](const std::vector<int>& values) {
        long sum = 0;
        for (int v : values) sum += v;
        return sum;
    };
    // More ink in total shows thicker strokes without fixing the exact pixels of the emboldened
    // picture.
    EXPECT_GT(inkOf(coverage(make("IPAGothic", 30, 0, 0, 700), 0)), inkOf(coverage(make("IPAGothic", 30), 0)))
        << "IPA Gothic has no bold: emboldened";
    SFace upright(make("IPAGothic", 30));
    SFace italic(make("IPAGothic", 30, 0, 1));
    // The height is asked for because GetCellSize returns both; the widths are what is compared.
    int uprightWidth = 0, italicWidth = 0, height = 0;
    upright.face->GetCellSize(uprightWidth, height);
    italic.face->GetCellSize(italicWidth, height);
    EXPECT_GT(italicWidth, uprightWidth) << "the slanted cell holds the lean";
}

}  // namespace

// The loader keeps released faces open for the next face of the same file.
// A face made from one of them must not keep anything of its former size,
// orientation or slant: it renders as a face of a loader that never
// released one.
TEST_F(FontLoaderTest, FacesMadeAfterReleasedOnesRenderAsNewOnes)
{
    // In the order in which make takes them after the name, with variant 1 for italic.
    struct SStyle {
        int size, vertical, variant;
    };
    struct SCase {
        SStyle released, made;
    };
    const SCase cases[] = {
        {{64, 0, 0}, {20, 0, 0}},  // a smaller size
        {{20, 0, 0}, {64, 1, 1}},  // larger, vertical and italic
        {{48, 1, 1}, {32, 0, 0}},  // back to upright across
    };
    // Borrows the face, unlike the coverage helper above, since the same face is drawn for several
    // characters.
    auto picture = [](IFontFace* face, uint16_t code) {
        SGlyphRecord record;
        EXPECT_EQ(face->RenderGlyph(record, code, 0), 0);
        SCanvas canvas(record.width, record.height);
        face->DrawGlyph(record, canvas.pixels.data(), 0, 0, canvas.width * 4, canvas.height, 0xFFFFFFFF);
        face->ReleaseGlyph(record);
        return canvas.pixels;
    };
    for (const SCase& c : cases) {
        // Made anew for each case, so the reference never comes from a loader that has had a face
        // released.
        IFontLoader* fresh = CreateFreeTypeFontLoader(m_fileSystem);
        fresh->CommitFontFiles();
        {
            SFace released(
                make(kIpaGothicJapanese, c.released.size, c.released.vertical, c.released.variant));
            ASSERT_NE(released.face, nullptr);
            // Rendering once makes the first face really use its size and style before it is
            // released.
            picture(released.face, 0x3042);
        }
        // The block above has ended, so the first face is already released and its open file can
        // be taken up again here.
        SFace reused(make(kIpaGothicJapanese, c.made.size, c.made.vertical, c.made.variant));
        SFace reference(
            fresh->CreateFont(kIpaGothicJapanese, 128, c.made.size, 400, c.made.vertical, c.made.variant, 0));
        ASSERT_NE(reused.face, nullptr);
        ASSERT_NE(reference.face, nullptr);
        int reusedWidth, reusedHeight, width, height;
        reused.face->GetCellSize(reusedWidth, reusedHeight);
        reference.face->GetCellSize(width, height);
        // The cell is compared as well as the pictures, since a leftover size or slant could show
        // in the cell alone.
        EXPECT_EQ(reusedWidth, width) << c.made.size;
        EXPECT_EQ(reusedHeight, height) << c.made.size;
        for (uint16_t code : {uint16_t{0x3042}, uint16_t{'g'}, uint16_t{0x3002}})
            EXPECT_EQ(picture(reused.face, code), picture(reference.face, code))
                << c.made.size << " " << code;
        SafeRelease(fresh);
    }
}
