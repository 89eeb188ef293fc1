#pragma once
// CFontFace: a FreeType face at one pixel size, weight, orientation and
// variant. Characters the face lacks come from the first installed face of
// the loader's sorted candidate list that has them, clipped to this cell;
// the list is asked for when the first such character comes.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fontconfig/fontconfig.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Font/FreeTypeLibrary.h"
#include "Font/GlyphPictures.h"
#include "Font/VerticalForms.h"
#include "Vurne/IFontFace.h"

namespace Vurne {

struct SFontFaceStyle {
    int size = 24;  // pixels per em
    bool bold = false;
    bool italic = false;
    bool vertical = false;
    int bias = 0;  // 0..255
};

class CFontFace final : public TRefCounted<IFontFace> {
public:
    // Gives the candidates for the characters a face lacks (null for none).
    using FallbackList = std::function<std::shared_ptr<FcFontSet>()>;

    // Takes over face (opened at style.size; handed back to the library's
    // idle faces at the end); findFallbacks is called once, when the face
    // first lacks a character.
    CFontFace(std::shared_ptr<CFreeTypeLibrary> library, const SFaceSource& source, FT_Face face,
              FallbackList findFallbacks, const SFontFaceStyle& style);
    ~CFontFace() override;

    void GetCellSize(int& width, int& height) override;
    int RenderGlyph(SGlyphRecord& out, uint16_t code, int noAA) override;
    void DrawGlyph(const SGlyphRecord& record, void* pixels, int x, int y, int pitchBytes, int heightRows,
                   uint32_t colour) override;
    void ReleaseGlyph(SGlyphRecord& record) override;

    // Which file the face came from (an added file's name or an installed path).
    const std::string& sourcePath() const { return m_source.path; }
    int livePictureCount() const { return m_pictures.liveCount(); }
    // True when the face's own font answers to the family name (not only a
    // default face that stands in for it).
    bool answersToFamily(const std::string& family) const;

private:
    struct SLoadedGlyph {
        FT_Face face = nullptr;
        FT_UInt index = 0;
        bool rotate = false;  // a narrow character turned 90 degrees in a column
    };
    SLoadedGlyph chooseGlyph(uint16_t code);
    FT_Face fallbackFor(uint16_t code);
    const FcFontSet* fallbacks();
    FT_Face fallbackFace(int candidate);
    bool fallbackSource(int candidate, SFaceSource& source) const;
    bool loadAndRender(const SLoadedGlyph& glyph, int noAA);
    void shapeOutline(FT_GlyphSlot slot, FT_Face face) const;
    SGlyphPicture pictureOf(const SLoadedGlyph& glyph, bool binary, SGlyphRecord& out) const;
    void measureCell();

    std::shared_ptr<CFreeTypeLibrary> m_library;
    SFaceSource m_source;
    FT_Face m_face;
    FallbackList m_findFallbacks;
    std::once_flag m_fallbacksFound;
    std::shared_ptr<FcFontSet> m_fallbacks;  // fontconfig's candidates, best first; set once found
    SFontFaceStyle m_style;
    std::unique_ptr<CVerticalShaper> m_shaper;
    std::unordered_map<int, FT_Face> m_fallbackFaces;        // candidate number -> face (null: failed)
    std::unordered_map<uint16_t, FT_Face> m_fallbackByCode;  // code -> face that has it (null: none)
    CGlyphPictures m_pictures;
    int m_ascent = 0;      // baseline row of horizontal pictures
    int m_lineHeight = 0;  // ascent + descent
    int m_boldExtra = 0;   // pixels added by emboldening
    int m_cellWidth = 0;
    int m_cellHeight = 0;
};

}  // namespace Vurne
