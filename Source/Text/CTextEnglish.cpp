#include "Text/CTextEnglish.h"

#include <algorithm>
#include <vector>

#include "App/TextConversion.h"
#include "Text/CFont.h"
#include "Text/CTextTokenizer.h"
#include "Text/TextNumbers.h"

namespace Vaskel {

// A glyph of the word being collected, placed relative to the word's start.
struct SWordGlyph {
    int32_t code = 0;
    int variant = 0;
    int small = 0;
    Vurne::Vector2D position;
    float typingOffset = 0.0f;
    int32_t width = 0, height = 0;
    size_t unit = 0;  // its unit in the token text, to lay it out again after a cut
};

struct CTextEnglish::SWordPass {
    CFont* body = nullptr;
    CFont* ruby = nullptr;
    int bodyMaxHeight = 0;
    bool create = false;
    int i = 0;  // next body glyph
    int n = 0;  // characters seen, for the typing offsets
    int variant = 0;
    int smallOn = 0;
    int centreOn = 0;
    int centreStartPenX = 0;
    int centreStartGlyph = -1;
    std::vector<SWordGlyph> word;
    int wordX = 0;      // pen inside the word
    int wordWidth = 0;  // the word's width for the fit test
    int pitch = 0;      // decided after the previous character
    int letters = 0;    // letters and digits of the current token text
};

namespace {

bool isLineEnd(char16_t unit)
{
    return unit == u'\r' || unit == u'\n';
}

// Letters and decimal digits among the units below 256, ASCII and Latin-1
// (accented letters, the ordinal indicators and the micro sign) alike.
bool isLetterOrDigit(char16_t unit)
{
    if ((unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z'))
        return true;
    if (unit == u'\u00AA' || unit == u'\u00B5' || unit == u'\u00BA') return true;
    return unit >= u'\u00C0' && unit <= u'\u00FF' && unit != u'\u00D7' && unit != u'\u00F7';
}

// Marks that may hang past the edge at a word's end.
bool mayHang(int32_t code)
{
    switch (code) {
        case u' ':
        case u'.':
        case u')':
        case u'"':
        case u'?':
        case u'!':
        case u'\'':
        case u'}':
            return true;
        default:
            return false;
    }
}

// Units that take no place in the text and so decide no pitch.
bool isMarkupUnit(char16_t unit)
{
    return unit == u'#' || unit == u'}' || unit == u'{' || isLineEnd(unit);
}

int truncated(float value)
{
    return saturatingTruncate(value);
}

std::u16string toUtf16(const std::string& utf8)
{
    std::u16string units;
    decodeUtf8(utf8, units);
    return units;
}

}  // namespace

CFont* CTextEnglish::fontOf(const SWordPass& pass, const STextGlyph& glyph) const
{
    return glyph.small != 0 ? pass.ruby : pass.body;
}

int CTextEnglish::adjustLayout()
{
    for (STextGlyph& glyph : glyphs) {
        for (Vurne::Vector4D& offset : glyph.cornerOffsets) offset = Vurne::Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // Corners are y-up: a positive offset raises the small glyph.
    for (STextGlyph* glyph : bodyGlyphs) {
        if (glyph->small == 0) continue;
        for (Vurne::Vector4D& offset : glyph->cornerOffsets) offset.y += static_cast<float>(rubyOffset);
    }
    return 0;
}

int CTextEnglish::parse(const std::string& markup)
{
    SWordPass pass;
    pass.body = findFont(fontName);
    pass.ruby = findFont(rubyFontName);
    if (!pass.body || !pass.ruby) {
        clear();
        return -1;
    }
    int unusedWidth = 0;
    pass.body->getMaxGlyphSize(unusedWidth, pass.bodyMaxHeight);
    pass.create = !markup.empty();
    if (pass.create) {
        pass.i = static_cast<int>(bodyGlyphs.size());
    } else {
        penX = penY = lineHeight = 0;
        textWidth = textHeight = 0;
        lineCount = 1;
        prevWide = lineStart = 0;
    }

    CTextTokenizer tokenizer;
    if (!tokenizer.tokenize(pass.create ? markup : text, 1)) return -1;
    for (const std::vector<STextToken>& line : tokenizer.lines) {
        for (const STextToken& token : line) layOutToken(pass, token);
    }

    finishParse(pass.create);
    return 0;
}

void CTextEnglish::layOutToken(SWordPass& pass, const STextToken& token)
{
    const std::string& name = token.name;
    if (name == "I") {
        pass.variant = 1;
    } else if (name == "/I") {
        pass.variant = 0;
    } else if (name == "SMALL") {
        pass.smallOn = 1;
    } else if (name == "/SMALL") {
        pass.smallOn = 0;
    } else if (name == "CENTER") {
        pass.centreOn = 1;
        pass.centreStartPenX = penX;
        pass.centreStartGlyph = pass.i;
    } else if (name == "/CENTER") {
        pass.centreOn = 0;
        finishCentredSegment(pass);
        // Continue behind the segment's last glyph (none at the start of a
        // relayout, where i is 0 again).
        if (STextGlyph* last = pass.i > 0 ? bodyGlyph(pass.i - 1) : nullptr) {
            const SGlyphInfo info =
                fontOf(pass, *last)->getGlyph(static_cast<uint16_t>(last->code), last->variant);
            penX = boundedCoordinate(
                truncated(last->position.x + static_cast<float>(last->width + info.rightSpace)));
        }
    }
    // Ruby readings are not shown: the base text is laid out as it stands.
    if (token.text.empty()) return;
    const std::u16string units = toUtf16(token.text);
    pass.letters = 0;
    for (size_t k = 0; k < units.size(); ++k) {
        layOutUnit(pass, units, k);
        pass.n += 1;
    }
}

void CTextEnglish::layOutUnit(SWordPass& pass, const std::u16string& units, size_t& k)
{
    const char16_t c = units[k];
    prevWide = 0;
    bool lineEnd = false;
    bool wordEnd = false;
    const bool tab = c == u'\t';
    if (tab) {
        // Takes no place, but may still end the token's last word.
    } else if (c < 256) {
        if (isLineEnd(c)) {
            lineEnd = wordEnd = true;
            if (k + 1 < units.size() && isLineEnd(units[k + 1]) && units[k + 1] != c) k += 1;
        } else if (c == u' ') {
            wordEnd = true;
        } else if (isLetterOrDigit(c)) {
            pass.letters += 1;
        }
    } else {
        prevWide = 1;  // wide characters do not end words
    }
    if (k + 1 >= units.size()) wordEnd = true;

    if (!lineEnd && !tab) {
        CFont* font = pass.smallOn != 0 ? pass.ruby : pass.body;
        const SGlyphInfo info = font->getGlyph(c, pass.variant);
        // Leaving italics: the slanted glyph before may keep its right blank.
        if (pass.variant == 0) {
            if (!pass.word.empty()) {
                const SWordGlyph& previous = pass.word.back();
                if (previous.variant != 0) {
                    CFont* own = previous.small != 0 ? pass.ruby : pass.body;
                    pass.wordX = boundedCoordinate(
                        int64_t{pass.wordX} -
                        own->getGlyph(static_cast<uint16_t>(previous.code), previous.variant).rightSpace);
                }
            } else if (STextGlyph* previous = pass.i > 0 ? bodyGlyph(pass.i - 1) : nullptr) {
                if (previous->variant != 0)
                    pass.wordX = boundedCoordinate(
                        int64_t{pass.wordX} -
                        fontOf(pass, *previous)
                            ->getGlyph(static_cast<uint16_t>(previous->code), previous->variant)
                            .rightSpace);
            }
        }
        SWordGlyph& glyph = pass.word.emplace_back();
        glyph.code = c;
        glyph.variant = pass.variant;
        glyph.small = pass.smallOn;
        glyph.position = Vurne::Vector2D(static_cast<float>(pass.wordX + info.leftSpace), 0.0f);
        glyph.typingOffset = -48.0f * static_cast<float>(pass.n);
        glyph.width = info.width;
        glyph.height = info.height;
        glyph.unit = k;
        const int advance = info.rightSpace + info.width + info.leftSpace;
        pass.wordWidth = boundedCoordinate(int64_t{advance} + pass.pitch + pass.wordWidth);
        pass.wordX = boundedCoordinate(int64_t{pass.wordX} + advance);
        for (size_t next = k + 1; next < units.size(); ++next) {
            if (isMarkupUnit(units[next])) continue;
            pass.pitch = units[next] < 256 ? pitchHalf : (prevWide != 0 ? pitchFull : pitchHalf);
            pass.wordX = boundedCoordinate(int64_t{pass.wordX} + pass.pitch);
            break;
        }
    }
    if (wordEnd) endWord(pass, units, k, lineEnd);
}

void CTextEnglish::endWord(SWordPass& pass, const std::u16string& units, size_t& k, bool lineEnd)
{
    // Trailing marks may hang past the edge.
    int hanging = 0;
    for (auto glyph = pass.word.rbegin(); glyph != pass.word.rend() && hanging < 2 && mayHang(glyph->code);
         ++glyph) {
        pass.wordWidth -= glyph->width;
        hanging += 1;
    }
    // A word that does not fit behind the text before it moves to the next
    // line whole (a word already at a line's start has nowhere to go).
    if (pass.letters > 0 && penX > 0 && penX + pass.wordWidth > fieldWidth) {
        if (finishCentredSegment(pass)) startNewLine(pass);
    }
    if (pass.wordWidth > fieldWidth) {
        // Wider than the field: the glyphs past the edge are laid out again
        // after the rest. The first glyph of a line always stays, so that a
        // glyph wider than the field still ends the cutting.
        const size_t keep = penX == 0 ? 1 : 0;
        size_t restart = units.size();
        while (pass.word.size() > keep) {
            const SWordGlyph& last = pass.word.back();
            CFont* font = last.small != 0 ? pass.ruby : pass.body;
            const SGlyphInfo info = font->getGlyph(static_cast<uint16_t>(last.code), last.variant);
            if (truncated(last.position.x) - info.rightSpace + penX + info.width <= fieldWidth) break;
            restart = last.unit;
            pass.word.pop_back();
        }
        if (pass.word.empty()) {
            pass.wordX = 0;
        } else {
            const SWordGlyph& last = pass.word.back();
            CFont* font = last.small != 0 ? pass.ruby : pass.body;
            const SGlyphInfo info = font->getGlyph(static_cast<uint16_t>(last.code), last.variant);
            pass.wordX = truncated(last.position.x) + info.width - info.rightSpace;
        }
        // The loop goes on with the first glyph taken off.
        if (restart < units.size()) k = restart - 1;
        lineEnd = true;
    }
    commitWord(pass);
    penX = boundedCoordinate(int64_t{penX} + pass.wordX);
    textWidth = std::max(textWidth, penX);
    textHeight = std::max(textHeight, penY + lineHeight);
    if (lineEnd) {
        if (!finishCentredSegment(pass)) finishCentredSegment(pass);
        startNewLine(pass);
    }
    pass.word.clear();
    pass.wordX = 0;
    pass.wordWidth = 0;
}

void CTextEnglish::commitWord(SWordPass& pass)
{
    for (SWordGlyph& local : pass.word) {
        local.position += Vurne::Vector2D(static_cast<float>(penX), static_cast<float>(penY));
        lineHeight = std::max(lineHeight, local.height);
        if (pass.create) {
            CFont* font = local.small != 0 ? pass.ruby : pass.body;
            STextGlyph& glyph = makeGlyph(*font, static_cast<uint16_t>(local.code), local.variant, false);
            glyph.small = local.small;
            glyph.position = local.position;
            glyph.typingAlpha = glyph.typingOffset = local.typingOffset;
            bodyGlyphs.push_back(&glyph);
        } else if (STextGlyph* glyph = bodyGlyph(pass.i)) {
            glyph->position = local.position;
        }
        pass.i += 1;
    }
}

void CTextEnglish::startNewLine(SWordPass& pass)
{
    textWidth = std::max(textWidth, penX);
    penX = 0;
    penY = boundedCoordinate(int64_t{penY} + rowSpace + (lineHeight != 0 ? lineHeight : pass.bodyMaxHeight));
    textHeight = penY;
    lineHeight = 0;
    lineCount += 1;
    if (penY + pass.bodyMaxHeight > fieldHeight && fieldType == 1) penY = 0;
}

bool CTextEnglish::finishCentredSegment(SWordPass& pass)
{
    STextGlyph* first = pass.centreStartGlyph >= 0 && pass.centreStartGlyph < pass.i
                            ? bodyGlyph(pass.centreStartGlyph)
                            : nullptr;
    STextGlyph* last = first ? bodyGlyph(pass.i - 1) : nullptr;
    if (!first || !last) {
        if (pass.centreOn == 0) pass.centreStartGlyph = -1;
        pass.centreStartPenX = 0;
        return true;
    }
    const SGlyphInfo fi = fontOf(pass, *first)->getGlyph(static_cast<uint16_t>(first->code), first->variant);
    const SGlyphInfo li = fontOf(pass, *last)->getGlyph(static_cast<uint16_t>(last->code), last->variant);
    const int shift = boundedCoordinate(
        (int64_t{fieldWidth} + truncated(first->position.x) - penX - fi.leftSpace + li.rightSpace) / 2 -
        pass.centreStartPenX);
    const int bodyEnd = std::min(pass.i, static_cast<int>(bodyGlyphs.size()));

    if (pass.centreStartPenX != 0 &&
        static_cast<float>(pass.centreStartPenX) >
            static_cast<float>(li.rightSpace) + first->position.x + static_cast<float>(shift)) {
        // The segment cannot be centred behind the text before it: it moves
        // to a line of its own and is centred there by the next finish.
        const int rise = rowSpace + (lineHeight != 0 ? lineHeight : pass.bodyMaxHeight);
        penX = boundedCoordinate(int64_t{penX} - pass.centreStartPenX);
        penY = boundedCoordinate(int64_t{penY} + rise);
        textHeight = penY;
        lineHeight = 0;
        lineCount += 1;
        const Vurne::Vector2D move(static_cast<float>(-pass.centreStartPenX), static_cast<float>(rise));
        for (int g = pass.centreStartGlyph; g < bodyEnd; ++g)
            bodyGlyphs[static_cast<size_t>(g)]->position += move;
        pass.centreStartPenX = 0;
        return false;
    }
    for (int g = pass.centreStartGlyph; g < bodyEnd; ++g)
        bodyGlyphs[static_cast<size_t>(g)]->position.x += static_cast<float>(shift);
    pass.centreStartGlyph = pass.centreOn != 0 ? pass.i : -1;
    pass.centreStartPenX = 0;
    return true;
}

}  // namespace Vaskel
