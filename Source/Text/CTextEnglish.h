#pragma once
// CTextEnglish: the word-wrapping layout of a text. Lines break between
// words (at blanks and line ends) instead of between characters, so the
// line-break lists are not used; a word that does not fit moves to the next
// line whole, and up to two trailing marks (blank . ) " ? ! ' }) may hang
// past the edge. Ruby readings are not shown; <SMALL> text comes from the
// ruby font, raised by the ruby offset. Only the parse and the corner
// adjustment differ from CText.
#include <string>

#include "Text/CText.h"

namespace Vaskel {

class CTextEnglish : public CText {
public:
    using CText::CText;

    int parse(const std::string& markup) override;
    // Corner offsets are cleared, then small glyphs are raised by rubyOffset.
    int adjustLayout() override;

private:
    struct SWordPass;

    void layOutToken(SWordPass& pass, const STextToken& token);
    void layOutUnit(SWordPass& pass, const std::u16string& units, size_t& k);
    void endWord(SWordPass& pass, const std::u16string& units, size_t& k, bool lineEnd);
    void commitWord(SWordPass& pass);
    void startNewLine(SWordPass& pass);
    bool finishCentredSegment(SWordPass& pass);
    // The font a glyph of that kind is drawn from.
    CFont* fontOf(const SWordPass& pass, const STextGlyph& glyph) const;
};

}  // namespace Vaskel
