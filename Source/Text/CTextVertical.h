#pragma once
// CTextVertical: the column layout of a text. Characters run top to bottom,
// columns follow each other from the field's right edge towards the left,
// ruby readings stand to the right of their base column. The line-break
// rules of the horizontal layout hold along the column. Only the parse, the
// corner adjustment, print and clear differ from CText.
//
// The pen in this layout: penY runs down the column, penX counts columns
// from the right edge (0 for the first); columnWidth holds the widest glyph
// of the current column. The glyphs of one parse are placed in layout
// coordinates first and mirrored onto the field at the end, narrow glyphs
// centred on the average glyph width.
#include <string>

#include "Text/CText.h"

namespace Vaskel {

class CTextVertical : public CText {
public:
    using CText::CText;

    int parse(const std::string& markup) override;
    // Corner offsets are cleared; position-fix rules do not apply to columns.
    int adjustLayout() override;
    // As CText::print, the leading pitch going down the column.
    int print(const std::string& markup) override;
    // The next text starts at a column's top without a pitch.
    int clear() override;

private:
    struct SColumnPass;
    struct SLocalGlyph;

    void layOutToken(SColumnPass& pass, const STextToken& token);
    void layOutCharacter(SColumnPass& pass, const std::u16string& units, size_t& k);
    void startNewColumn(SColumnPass& pass);
    void breakColumn(SColumnPass& pass);
    bool finishCentredSegment(SColumnPass& pass);
    void finishCentredSegmentTwice(SColumnPass& pass);
    void placeRuby(SColumnPass& pass);
    void mirror(SColumnPass& pass);
    void commit(SColumnPass& pass);
};

}  // namespace Vaskel
