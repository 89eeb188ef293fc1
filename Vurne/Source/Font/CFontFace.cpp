/*
 * Turns single characters into coverage pictures with FreeType and blends them into pixel buffers.
 * RenderGlyph chooses a face and glyph index, renders into that face's glyph slot, copies the slot
 * into a picture bounded by the cell size, and stores the picture with the caller's record, by
 * which DrawGlyph and ReleaseGlyph find it again. A face has one slot that the next load
 * overwrites, so the copy must directly follow the rendering. Fallback faces are searched and
 * opened only when the main face lacks a character, and are kept until destruction.
 */
#include "Font/CFontFace.h"

#include "Font/FontFamilyNames.h"
#include "Vurne/FontFaceProbe.h"

#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

namespace Vurne {
namespace {

constexpr FT_Fixed kItalicShear = 0x366C;  // tan 12 degrees, 16.16
// In vertical text, codes below this are laid on their side; the others stand upright.
constexpr uint16_t kFirstUprightCode = 0x100;

// FreeType measures in 1/64 pixel; rounding up keeps boxes large enough: 64 gives 1, 65 gives 2.
int pixelsUp(FT_Pos value)
{
    return static_cast<int>((value + 63) >> 6);
}

// Rounds to the nearest pixel, halves up: 95 gives 1, 96 gives 2.
int pixelsRounded(FT_Pos value)
{
    return static_cast<int>((value + 32) >> 6);
}

// Coverage of one bitmap texel, 0..255; 1-bit bitmaps give 0 or 255.
uint8_t coverageAt(const FT_Bitmap& bitmap, int column, int row, bool binary)
{
    // The pitch is signed, so the row offset is computed in a signed type.
    const unsigned char* line = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
    // Pixels are packed from the highest bit down: column 10 is bit 5 of byte 1.
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        return (line[column >> 3] >> (7 - (column & 7))) & 1 ? 255 : 0;
    // Other pixel modes, such as colour bitmaps, count as empty.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return 0;
    const uint8_t value = line[column];
    return binary ? (value >= 128 ? 255 : 0) : value;
}

// Zero stays zero, so the bias never tints the background; the sum stops at 255, as for 250 with a
// bias of 10.
uint8_t biased(uint8_t coverage, int bias)
{
    return coverage == 0 ? 0 : static_cast<uint8_t>(std::min(255, coverage + bias));
}

}  // namespace

// The face must already have its size set, since measureCell reads the scaled metrics; the
// destructor hands it back to the library.
CFontFace::CFontFace(std::shared_ptr<CFreeTypeLibrary> library, const SFaceSource& source, FT_Face face,
                     FallbackList findFallbacks, const SFontFaceStyle& style)
    : m_library(std::move(library)),
      m_source(source),
      m_face(face),
      m_findFallbacks(std::move(findFallbacks)),
      m_style(style)
{
    if (m_style.vertical) m_shaper = std::make_unique<CVerticalShaper>(m_face);
    measureCell();
}

CFontFace::~CFontFace()
{
    // The shaper was built on m_face, so it goes before the face is handed on.
    m_shaper.reset();
    // Entries may be null, for candidates that could not be opened. The font set is still alive
    // here, which fallbackSource needs to name each face's file.
    for (auto& [candidate, face] : m_fallbackFaces) {
        SFaceSource source;
        if (face && fallbackSource(candidate, source))
            m_library->keepIdleFace(source, face);
        else if (face)
            FT_Done_Face(face);
    }
    m_library->keepIdleFace(m_source, m_face);
}

// Valid only once fallbacks() has filled m_fallbacks. A pattern without an index means face 0 of
// its file.
bool CFontFace::fallbackSource(int candidate, SFaceSource& source) const
{
    FcChar8* file = nullptr;
    FcPattern* pattern = m_fallbacks->fonts[candidate];
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) return false;
    source.path = reinterpret_cast<const char*>(file);
    source.index = 0;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &source.index);
    return true;
}

void CFontFace::measureCell()
{
    const FT_Size_Metrics& metrics = m_face->size->metrics;
    m_ascent = pixelsUp(metrics.ascender);
    // The descender is negative below the baseline, hence the sign change: an ascender of 700 and
    // a descender of -150 give 11 + 3 = 14 pixels.
    m_lineHeight = std::max(1, m_ascent + pixelsUp(-metrics.descender));
    const int maxAdvance = std::max(1, pixelsUp(metrics.max_advance));
    // Bold thickens by 1/24 em, the strength shapeOutline uses: a 32-pixel em gives 85 units, so 2
    // pixels.
    if (m_style.bold)
        m_boldExtra = std::max(1, pixelsUp(FT_MulFix(m_face->units_per_EM, metrics.y_scale) / 24));
    // Slanting pushes the top of the line right by the ascent times the shear: an ascent of 11
    // needs 3 more pixels.
    const int shearExtra = m_style.italic ? static_cast<int>(std::ceil(m_ascent * 0.2126)) : 0;
    if (!m_style.vertical) {
        m_cellWidth = maxAdvance + m_boldExtra + shearExtra;
        m_cellHeight = m_lineHeight;
        return;
    }
    // Down a column, an upright glyph takes about a line height and a turned one its horizontal
    // advance, so the cell must hold the larger.
    int verticalAdvance = std::max(m_lineHeight, maxAdvance);
    if (FT_HAS_VERTICAL(m_face))
        verticalAdvance =
            std::max(verticalAdvance, pixelsUp(FT_MulFix(m_face->max_advance_height, metrics.y_scale)));
    m_cellWidth = m_lineHeight + m_boldExtra + shearExtra;
    m_cellHeight = verticalAdvance + m_boldExtra;
}

void CFontFace::GetCellSize(int& width, int& height)
{
    width = m_cellWidth;
    height = m_cellHeight;
}

// A failed opening is remembered as null too, so the candidate is not tried again.
FT_Face CFontFace::fallbackFace(int candidate)
{
    const auto known = m_fallbackFaces.find(candidate);
    if (known != m_fallbackFaces.end()) return known->second;
    FT_Face face = nullptr;
    SFaceSource source;
    if (fallbackSource(candidate, source)) face = OpenFace(*m_library, source, m_style.size);
    m_fallbackFaces.emplace(candidate, face);
    return face;
}

const FcFontSet* CFontFace::fallbacks()
{
    // The search runs once, on first need; dropping the function afterwards frees whatever it
    // captured. The result stays null when no function was given.
    std::call_once(m_fallbacksFound, [this] {
        if (m_findFallbacks) m_fallbacks = m_findFallbacks();
        m_findFallbacks = nullptr;
    });
    return m_fallbacks.get();
}

// The character set in the pattern is checked first, so that only promising candidates are opened;
// the opened face must then confirm the glyph. The answer is kept per code, null included.
FT_Face CFontFace::fallbackFor(uint16_t code)
{
    const auto known = m_fallbackByCode.find(code);
    if (known != m_fallbackByCode.end()) return known->second;
    FT_Face found = nullptr;
    const FcFontSet* candidates = fallbacks();
    for (int i = 0; candidates && i < candidates->nfont && !found; ++i) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(candidates->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch) continue;
        if (!FcCharSetHasChar(charset, code)) continue;
        FT_Face face = fallbackFace(i);
        if (face && FT_Get_Char_Index(face, code) != 0) found = face;
    }
    m_fallbackByCode.emplace(code, found);
    return found;
}

// Upright glyphs in vertical text try the font's own vertical alternate, then the compatibility
// form's code, then the ordinary glyph. Only that last step turns to fallback faces.
CFontFace::SLoadedGlyph CFontFace::chooseGlyph(uint16_t code)
{
    SLoadedGlyph glyph;
    glyph.rotate = m_style.vertical && code < kFirstUprightCode;
    if (m_style.vertical && !glyph.rotate) {
        if (const FT_UInt alternate = m_shaper->alternate(code)) return {m_face, alternate, false};
        if (const uint16_t form = CompatibilityVerticalForm(code)) {
            if (const FT_UInt index = FT_Get_Char_Index(m_face, form)) return {m_face, index, false};
        }
    }
    glyph.face = m_face;
    glyph.index = FT_Get_Char_Index(m_face, code);
    if (glyph.index == 0) {
        if (FT_Face other = fallbackFor(code)) {
            glyph.face = other;
            glyph.index = FT_Get_Char_Index(other, code);
        }
    }
    return glyph;  // index 0: the face's missing-glyph picture
}

void CFontFace::shapeOutline(FT_GlyphSlot slot, FT_Face face) const
{
    // A face that is already bold or italic is not thickened or slanted a second time.
    if (m_style.bold && !(face->style_flags & FT_STYLE_FLAG_BOLD)) {
        const FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
        FT_Outline_Embolden(&slot->outline, strength);
        // The advance grows with the strokes, or thickened glyphs would crowd their neighbours.
        slot->advance.x += strength;
    }
    if (m_style.italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC)) {
        // Each point moves right in proportion to its height above the baseline; heights stay
        // unchanged.
        const FT_Matrix shear = {0x10000, kItalicShear, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
}

bool CFontFace::loadAndRender(const SLoadedGlyph& glyph, int noAA)
{
    const bool reshaped = m_style.bold || m_style.italic;
    FT_Int32 flags = FT_LOAD_DEFAULT;
    // Embedded bitmaps have no outline to thicken or slant, so they are ruled out here.
    if (reshaped) flags |= FT_LOAD_NO_BITMAP;
    if (noAA) flags |= FT_LOAD_TARGET_MONO;
    if (FT_Load_Glyph(glyph.face, glyph.index, flags) != 0) return false;
    FT_GlyphSlot slot = glyph.face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_BITMAP) return true;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    if (reshaped) shapeOutline(slot, glyph.face);
    return FT_Render_Glyph(slot, noAA ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0;
}

// Copies the rendered bitmap into a picture of this face's boxes and fills
// the record's measures.
SGlyphPicture CFontFace::pictureOf(const SLoadedGlyph& glyph, bool binary, SGlyphRecord& out) const
{
    const FT_GlyphSlot slot = glyph.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int columns = static_cast<int>(bitmap.width), rows = static_cast<int>(bitmap.rows);
    const int advance = pixelsRounded(slot->advance.x);
    SGlyphPicture picture;
    // Clips to the picture: a bitmap larger than the cell loses what lies outside instead of
    // writing past the buffer.
    const auto put = [&](int px, int py, int column, int row) {
        if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) return;
        const uint8_t value = biased(coverageAt(bitmap, column, row, binary), m_style.bias);
        picture.coverage[static_cast<size_t>(py) * picture.width + px] = value;
    };
    int lead = 0, trail = 0;
    int offsetX = 0, offsetY = 0;  // where bitmap texel (0, 0) lands in the picture
    if (!m_style.vertical) {
        picture.width = std::min(columns, m_cellWidth);
        picture.height = m_cellHeight;
        lead = columns == 0 ? 0 : slot->bitmap_left;
        // Lead, picture and trail add up to the advance: 10 with a lead of 1 and a width of 7
        // leaves 2. The trail may be negative.
        trail = advance - lead - picture.width;
        // The baseline lies m_ascent rows down: with an ascent of 11, a bitmap reaching 9 above
        // the baseline starts at row 2.
        offsetY = m_ascent - slot->bitmap_top;
    } else if (glyph.rotate) {
        // Once turned, the bitmap's columns run down the picture, so its width becomes the height,
        // and lead and trail are measured downwards.
        picture.width = m_cellWidth;
        picture.height = std::min(columns, m_cellHeight);
        lead = columns == 0 ? 0 : slot->bitmap_left;
        trail = advance - lead - picture.height;
    } else {
        picture.width = m_cellWidth;
        picture.height = std::min(rows, m_cellHeight);
        int verticalAdvance = m_lineHeight;
        lead = m_ascent - slot->bitmap_top;
        if (FT_HAS_VERTICAL(glyph.face)) {
            verticalAdvance = pixelsRounded(slot->metrics.vertAdvance);
            // The bearing places the top given by the metrics; the difference from bitmap_top
            // moves it to the bitmap's real top, which thickening can raise: 2 + 12 - 13 = 1.
            lead = pixelsRounded(slot->metrics.vertBearingY) + pixelsRounded(slot->metrics.horiBearingY) -
                   slot->bitmap_top;
        }
        // An empty bitmap has no top to measure from; the whole advance goes into the trail.
        if (rows == 0) lead = 0;
        trail = verticalAdvance - lead - picture.height;
        // Centres the advance across the column: a cell of 16, an advance of 12 and a left bearing
        // of 1 give 3.
        offsetX = (m_cellWidth - advance) / 2 + slot->bitmap_left;
    }
    // Must follow the choice of width and height and precede put, which writes into this buffer.
    picture.coverage.assign(static_cast<size_t>(picture.width) * picture.height, 0);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (glyph.rotate) {
                // Turned clockwise: the glyph's top faces the column's right.
                const int lineRow = m_ascent - slot->bitmap_top + row;
                // The line box is centred in the cell and mirrored: with a cell of 16 and a line
                // height of 14, line row 0 lands at x 14 and row 13 at x 1.
                put((m_cellWidth - m_lineHeight) / 2 + m_lineHeight - 1 - lineRow, column, column, row);
            } else {
                put(offsetX + column, offsetY + row, column, row);
            }
        }
    }
    out.width = picture.width;
    out.height = picture.height;
    out.leftSpace = lead;
    out.rightSpace = trail;
    return picture;
}

// Returns 0 with a stored picture, or -1 with a blank record and no picture.
int CFontFace::RenderGlyph(SGlyphRecord& out, uint16_t code, int noAA)
{
    out = SGlyphRecord{};
    out.code = code;
    const SLoadedGlyph glyph = chooseGlyph(code);
    if (!loadAndRender(glyph, noAA)) {
        // Nothing to show: a blank of the cell's thickness that takes no room.
        if (m_style.vertical)
            out.width = m_cellWidth;
        else
            out.height = m_cellHeight;
        return -1;
    }
    SGlyphPicture picture = pictureOf(glyph, noAA != 0, out);
    m_pictures.add(std::move(picture), out);
    return 0;
}

void CFontFace::DrawGlyph(const SGlyphRecord& record, void* pixels, int x, int y, int pitchBytes,
                          int heightRows, uint32_t colour)
{
    // A record without a stored picture draws nothing.
    if (const SGlyphPicture* picture = m_pictures.find(record))
        BlendGlyphPicture(*picture, static_cast<uint8_t*>(pixels), x, y, pitchBytes, heightRows, colour);
}

void CFontFace::ReleaseGlyph(SGlyphRecord& record)
{
    m_pictures.remove(record);
}

bool CFontFace::answersToFamily(const std::string& family) const
{
    const std::vector<std::string> names = ReadFamilyNames(m_face);
    return std::any_of(names.begin(), names.end(),
                       [&family](const std::string& name) { return IsSameFamilyName(name, family); });
}

}  // namespace Vurne

namespace Vurne {

std::string FontFaceSourcePath(IFontFace* face)
{
    // Null or a face of another class fails the cast and gives an empty path.
    auto* ours = dynamic_cast<CFontFace*>(face);
    return ours ? ours->sourcePath() : std::string();
}

bool FontFaceAnswersToFamily(IFontFace* face, const std::string& family)
{
    auto* ours = dynamic_cast<CFontFace*>(face);
    return ours && ours->answersToFamily(family);
}

}  // namespace Vurne
