// CText: markup parse and layout. The same pass makes the glyphs of new
// markup (create mode) or places the existing glyphs again after a change of
// field, pitch or spacing (relayout mode, an empty argument). In relayout
// mode the stored markup is tokenized again; since it is the concatenation
// of every printed string it can tokenize into other markup than the
// strings did one by one, so every glyph index is checked and only glyphs
// that exist are placed.
#include <algorithm>
#include <cmath>
#include <limits>

#include "App/TextConversion.h"
#include "Text/CFont.h"
#include "Text/CText.h"
#include "Text/CTextTokenizer.h"
#include "Text/LineBreakTables.h"
#include "Text/TextNumbers.h"
#include "Tween/CEffectShake.h"

namespace Vaskel {

// State of one parse, handed from token to token and gone at its end, so italics, centring or a
// pending reading do not carry over into the next printed string. The pen, the line height and the
// line-start state are members of CText instead, which is how a later print continues where the
// last one stopped.
struct CText::SLayoutPass {
    CFont* body = nullptr;
    CFont* ruby = nullptr;
    int bodyMaxHeight = 0;
    int rubyMaxWidth = 0;
    int rubyMaxHeight = 0;
    bool create = false;
    int i = 0;  // next body glyph
    int j = 0;  // next ruby glyph
    int n = 0;  // characters seen, for the typing offsets
    // Characters let past the field's edge on the current line; with two of them the next overflow
    // breaks the line.
    int hang = 0;
    int variant = 0;
    int centreOn = 0;
    // Pen x where the centred segment began. 0 means that nothing stands before it on its line,
    // which also keeps finishCentredSegment from moving it down.
    int centreStartPenX = 0;
    int centreStartGlyph = -1;
    int centreStartRuby = -1;
    // Held from RUBY until /RUBY; empty means that nothing is to be placed.
    std::u16string reading;
    int rubyStart = 0;
};

namespace {

bool contains(const std::vector<int32_t>& list, int32_t code)
{
    return std::find(list.begin(), list.end(), code) != list.end();
}

// True from code 256 upwards within 16 bits: 0x00E9 is narrow, 0x3042 is wide.
bool isWide(int32_t code)
{
    return (code & 0xFF00) != 0;
}

bool isLineEnd(char16_t unit)
{
    return unit == u'\r' || unit == u'\n';
}

std::u16string toUtf16(const std::string& utf8)
{
    std::u16string units;
    decodeUtf8(utf8, units);
    return units;
}

int truncated(float value)
{
    return saturatingTruncate(value);
}

}  // namespace

// Replaces the whole content. Empty markup is turned away here, after the clearing, because parse
// would take an empty argument as a request for a relayout.
int CText::setText(const std::string& markup)
{
    clear();
    text = markup;
    if (text.empty()) return -1;
    return parse(text) >= 0 ? 0 : -1;
}

int CText::print(const std::string& markup)
{
    if (markup.empty()) return -1;
    if (text.empty()) return setText(markup);
    if (lineStart == 0) {
        for (char16_t unit : toUtf16(markup)) {
            if (isLineEnd(unit) || unit == u'#' || unit == u'{' || unit == u'}') continue;
            penX = boundedCoordinate(int64_t{penX} + pitchBefore(unit));
            break;
        }
    }
    // The stored text grows only after a successful parse, so a string that failed is not
    // tokenized again by a relayout.
    if (parse(markup) < 0) return -1;
    text += markup;
    return 0;
}

// Returns -1 when either font is missing, which also clears the text, or when the tokenizer fails;
// otherwise 0. Tokens pass through layOutToken, and finishParse then starts the typing or rebuilds
// the corners.
int CText::parse(const std::string& markup)
{
    SLayoutPass pass;
    pass.body = findFont(fontName);
    pass.ruby = findFont(rubyFontName);
    if (!pass.body || !pass.ruby) {
        clear();
        return -1;
    }
    int unusedWidth = 0;
    pass.body->getMaxGlyphSize(unusedWidth, pass.bodyMaxHeight);
    pass.ruby->getMaxGlyphSize(pass.rubyMaxWidth, pass.rubyMaxHeight);
    pass.create = !markup.empty();
    if (pass.create) {
        // New glyphs are numbered behind the existing ones and the pen stays where it was, so the
        // markup continues the last line.
        pass.i = static_cast<int>(bodyGlyphs.size());
        pass.j = static_cast<int>(rubyGlyphs.size());
    } else {
        // A relayout starts at the top left with i and j at 0, so both count through the glyphs in
        // the order in which they were made.
        lineStart = 1;
        penX = penY = lineHeight = 0;
        textWidth = textHeight = 0;
        lineCount = 1;
        prevWide = 0;
        smallKanaRun = 0;
        prevChar = 0;
    }

    CTextTokenizer tokenizer;
    if (!tokenizer.tokenize(pass.create ? markup : text, 1)) return -1;
    // The tokenizer's lines do not move the pen by themselves; a new line comes from a line-end
    // unit in a token's text or from a failed fit test.
    for (const std::vector<STextToken>& line : tokenizer.lines) {
        for (const STextToken& token : line) layOutToken(pass, token);
    }

    finishParse(pass.create);
    return 0;
}

// Applies the token's tag first and lays out its text afterwards, so the text is already under the
// new state. A name not handled here changes nothing, but its text is still laid out.
void CText::layOutToken(SLayoutPass& pass, const STextToken& token)
{
    const std::string& name = token.name;
    if (name == "RUBY") {
        pass.reading.clear();
        for (const auto& [attribute, value] : token.attributes) {
            if (attribute != "TEXT") continue;
            pass.reading = toUtf16(value);
            pass.rubyStart = pass.i;
            break;
        }
    } else if (name == "/RUBY") {
        // The reading waits for the closing tag because placeRuby needs the final positions of the
        // base glyphs, including any line break among them.
        if (!pass.reading.empty()) placeRuby(pass);
        pass.reading.clear();
    } else if (name == "I") {
        pass.variant = 1;
    } else if (name == "/I") {
        pass.variant = 0;
    } else if (name == "CENTER") {
        pass.centreOn = 1;
        pass.centreStartPenX = penX;
        pass.centreStartGlyph = pass.i;
        pass.centreStartRuby = pass.j;
    } else if (name == "/CENTER") {
        // Cleared before the finish, which then closes the segment instead of reopening it for a
        // following line.
        pass.centreOn = 0;
        finishCentredSegmentTwice(pass);
        pass.centreStartGlyph = pass.centreStartRuby = -1;
        // Continue behind the last glyph of the segment (none at the start
        // of a relayout, where i is 0 again).
        if (STextGlyph* last = pass.i > 0 ? bodyGlyph(pass.i - 1) : nullptr) {
            const SGlyphInfo info = pass.body->getGlyph(static_cast<uint16_t>(last->code), last->variant);
            // Centring shifts the glyphs but not the pen, so the pen is taken from the last glyph:
            // at x 100 with width 20 and right space 2 it becomes 122.
            penX = boundedCoordinate(
                truncated(last->position.x + static_cast<float>(last->width + info.rightSpace)));
        }
    }
    if (token.text.empty()) return;
    const std::u16string units = toUtf16(token.text);
    for (size_t k = 0; k < units.size(); ++k) {
        layOutCharacter(pass, units, k);
        // Tabs and line ends count too, so each puts off the typing of what follows by one step. A
        // CR LF pair counts once, since layOutCharacter moves k past its second unit.
        pass.n += 1;
    }
}

// Places one unit: corrections to the pen come first, then the fit test, then the glyph, and last
// the advance behind it. k is a reference so that a two-unit line end can be consumed whole.
void CText::layOutCharacter(SLayoutPass& pass, const std::u16string& units, size_t& k)
{
    const int32_t c = units[k];
    if (c == u'\t') return;
    if (isLineEnd(static_cast<char16_t>(c))) {
        // The centring must be done before the new line, which resets the pen x that the segment's
        // width is measured with.
        finishCentredSegmentTwice(pass);
        startNewLine(pass);
        // A CR LF or LF CR pair is one line end.
        if (k + 1 < units.size() && isLineEnd(units[k + 1]) && units[k + 1] != units[k]) k += 1;
        return;
    }

    // Leaving italics: the slanted glyph before may keep its right blank.
    if (pass.variant == 0 && penX > 0 && pass.i > 0) {
        // With the pen at 0 the previous glyph belongs to an earlier line, so its right blank must
        // not be taken off; hence the test for penX above.
        STextGlyph* previous = bodyGlyph(pass.i - 1);
        if (previous && previous->variant != 0)
            penX = boundedCoordinate(
                int64_t{penX} -
                pass.body->getGlyph(static_cast<uint16_t>(previous->code), previous->variant).rightSpace);
    }
    const SGlyphInfo info = pass.body->getGlyph(static_cast<uint16_t>(c), pass.variant);
    lineHeight = std::max(lineHeight, info.height);
    // When startNewLine is reached below, it sets the pen back to 0 and this pitch disappears with
    // the old line.
    if (lineStart == 0) penX = boundedCoordinate(int64_t{penX} + pitchBefore(c));
    const int advance = info.leftSpace + info.rightSpace + info.width;
    lineStart = 0;
    // A character that may not end a line goes to the next one when the
    // full-width character after it would not fit behind it.
    if (pitchFull + info.width + advance + penX > fieldWidth && contains(ngCodeEndOfLine, c))
        penX = fieldWidth;
    const bool small = contains(smallKanaCodes, c);
    const bool hangable = small || contains(ngCodeHeadOfLine, c);
    // A pen pushed to fieldWidth above fails this test for any positive advance. With a field of
    // 400, pitchFull 0 and a character 24 wide without blanks, a pen at 360 gives 24 + 24 + 360 =
    // 408, so it is pushed to 400.
    if (advance + penX > fieldWidth) {
        bool mustBreak = false;
        // Characters outside both lists break at once. One from the head-of-line list that is not
        // small kana may hang twice: the first overflow raises hang to 1, the second to 2, and the
        // third breaks.
        if (pass.hang >= 2 || !hangable) {
            mustBreak = true;
        } else if (small) {
            // Small kana follow a tighter rule: the first of a run hangs only while nothing else
            // does, and a later one hangs unless it repeats the character just before it.
            // smallKanaRun does not count c yet.
            mustBreak = (smallKanaRun == 0 && pass.hang >= 1) || (smallKanaRun > 0 && c == prevChar);
        }
        if (mustBreak)
            breakLine(pass);
        else
            pass.hang += 1;
    }
    penX = boundedCoordinate(int64_t{penX} + info.leftSpace);
    if (pass.create) {
        STextGlyph& glyph = makeGlyph(*pass.body, static_cast<uint16_t>(c), pass.variant, false);
        glyph.position = Vurne::Vector2D(static_cast<float>(penX), static_cast<float>(penY));
        // Each character starts 48 lower than the one before: the third, with n at 2, starts at
        // -96 and must rise by 351 to reach 255.
        glyph.typingAlpha = glyph.typingOffset = -48.0f * static_cast<float>(pass.n);
        bodyGlyphs.push_back(&glyph);
    } else if (STextGlyph* glyph = bodyGlyph(pass.i)) {
        glyph->position = Vurne::Vector2D(static_cast<float>(penX), static_cast<float>(penY));
    }
    penX = boundedCoordinate(int64_t{penX} + info.rightSpace + info.width);
    // Counted even when a relayout finds no glyph at this index, so the later characters keep
    // their own numbers.
    pass.i += 1;
    textWidth = std::max(textWidth, penX);
    textHeight = std::max(textHeight, penY + lineHeight);
    prevWide = isWide(c) ? 1 : 0;
    prevChar = c;
    smallKanaRun = small ? smallKanaRun + 1 : 0;
}

// Appends a glyph and fills it from the font; the caller sets the position and typing values and
// lists its address in bodyGlyphs or rubyGlyphs. Those lists hold pointers, so appending to glyphs
// must not move the elements already there.
STextGlyph& CText::makeGlyph(CFont& font, uint16_t code, int variant, bool ruby)
{
    const SGlyphInfo info = font.getGlyph(code, variant);
    STextGlyph& glyph = glyphs.emplace_back();
    glyph.texture.reset(info.texture);
    glyph.srcX = info.x;
    glyph.srcY = info.y;
    glyph.width = info.width;
    glyph.height = info.height;
    glyph.code = code;
    glyph.isRuby = ruby ? 1 : 0;
    glyph.variant = variant;
    glyph.small = 0;
    glyph.rightSpace = info.rightSpace;
    glyph.leftSpace = info.leftSpace;
    glyph.resetEffects();
    return glyph;
}

void CText::startNewLine(SLayoutPass& pass)
{
    penX = 0;
    penY = boundedCoordinate(int64_t{penY} + rowSpace + (lineHeight != 0 ? lineHeight : pass.bodyMaxHeight));
    textHeight = penY;
    lineHeight = 0;
    lineCount += 1;
    prevWide = 0;
    pass.hang = 0;
    lineStart = 1;
    smallKanaRun = 0;
    prevChar = 0;
    // In field type 1 a line that would not fit below starts again at the top; textHeight was set
    // before this and keeps the full depth.
    if (penY + pass.bodyMaxHeight > fieldHeight && fieldType == 1) penY = 0;
}

// A false result means that the open centred segment has itself just moved to a fresh line, so no
// second new line is started and the character follows behind it.
void CText::breakLine(SLayoutPass& pass)
{
    if (finishCentredSegment(pass)) startNewLine(pass);
    lineStart = 1;
    pass.hang = 0;
}

// The first call may do no more than move the segment to its own line. It then leaves
// centreStartPenX at 0, so the second call cannot move it again and centres it.
void CText::finishCentredSegmentTwice(SLayoutPass& pass)
{
    if (!finishCentredSegment(pass)) finishCentredSegment(pass);
}

// Centres the glyphs from centreStartGlyph up to i on the current line. Returns true when the
// segment is centred or there is none, and false when it was moved down and still has to be
// centred.
bool CText::finishCentredSegment(SLayoutPass& pass)
{
    STextGlyph* first = pass.centreStartGlyph >= 0 && pass.centreStartGlyph < pass.i
                            ? bodyGlyph(pass.centreStartGlyph)
                            : nullptr;
    STextGlyph* last = first ? bodyGlyph(pass.i - 1) : nullptr;
    if (!first || !last) {
        // While centring is on, an empty segment keeps its start index, so glyphs that follow are
        // still centred.
        if (pass.centreOn == 0) pass.centreStartGlyph = pass.centreStartRuby = -1;
        pass.centreStartPenX = 0;
        return true;
    }
    const SGlyphInfo fi = pass.body->getGlyph(static_cast<uint16_t>(first->code), first->variant);
    const SGlyphInfo li = pass.body->getGlyph(static_cast<uint16_t>(last->code), last->variant);
    // The pen minus the last right blank gives the segment's end. In a field of 400 without
    // blanks, a segment from 50 to 150 gets (400 + 50 - 150) / 2 - 50 = 100 and then lies from 150
    // to 250.
    const int shift = boundedCoordinate(
        (int64_t{fieldWidth} + truncated(first->position.x) - penX - fi.leftSpace + li.rightSpace) / 2 -
        pass.centreStartPenX);
    const int bodyEnd = std::min(pass.i, static_cast<int>(bodyGlyphs.size()));
    // In a relayout j may have run past the existing ruby glyphs, so the range is cut to those
    // that exist.
    const int rubyEnd = std::min(pass.j, static_cast<int>(rubyGlyphs.size()));
    const int rubyBegin = std::max(pass.centreStartRuby, 0);

    // True when the centred segment would begin left of where it started, over the text before it.
    // From 200 to 300 in a field of 400 the shift is -50, and 150 lies before 200, so it moves
    // down.
    if (pass.centreStartPenX != 0 &&
        static_cast<float>(pass.centreStartPenX) >
            static_cast<float>(li.rightSpace) + first->position.x + static_cast<float>(shift)) {
        // The segment cannot be centred behind the text before it: it moves
        // to a line of its own and is centred there by the next finish.
        const int rise = rowSpace + (lineHeight != 0 ? lineHeight : pass.bodyMaxHeight);
        // Taking off the start leaves the pen at the segment's own width, matching glyphs that now
        // begin at the left edge.
        penX = boundedCoordinate(int64_t{penX} - pass.centreStartPenX);
        penY = boundedCoordinate(int64_t{penY} + rise);
        textHeight = penY;
        lineHeight = 0;
        lineCount += 1;
        pass.hang = 0;
        lineStart = 1;
        const Vurne::Vector2D move(static_cast<float>(-pass.centreStartPenX), static_cast<float>(rise));
        for (int g = pass.centreStartGlyph; g < bodyEnd; ++g)
            bodyGlyphs[static_cast<size_t>(g)]->position += move;
        for (int g = rubyBegin; g < rubyEnd; ++g) rubyGlyphs[static_cast<size_t>(g)]->position += move;
        pass.centreStartPenX = 0;
        return false;
    }

    for (int g = pass.centreStartGlyph; g < bodyEnd; ++g)
        bodyGlyphs[static_cast<size_t>(g)]->position.x += static_cast<float>(shift);
    if (rubyEnd > rubyBegin && pass.j > pass.centreStartRuby) {
        // A reading whose base wrapped is placed after the upper line was centred, so its glyphs
        // up there already follow shifted base glyphs. Only those level with the last ruby glyph
        // still need the shift.
        const float lineY = rubyGlyphs[static_cast<size_t>(rubyEnd - 1)]->position.y;
        for (int g = rubyBegin; g < rubyEnd; ++g) {
            STextGlyph* glyph = rubyGlyphs[static_cast<size_t>(g)];
            if (glyph->position.y == lineY) glyph->position.x += static_cast<float>(shift);
        }
    }
    if (pass.centreOn != 0) {
        // Centring goes on, so the next line's segment begins with the next glyph.
        pass.centreStartGlyph = pass.i;
        pass.centreStartRuby = pass.j;
    } else {
        pass.centreStartGlyph = pass.centreStartRuby = -1;
    }
    pass.centreStartPenX = 0;
    return true;
}

// Places the pending reading over the base glyphs from rubyStart to i. Equal counts pair the
// glyphs one to one; otherwise the reading is spread over the whole base run.
void CText::placeRuby(SLayoutPass& pass)
{
    const int m = pass.i - pass.rubyStart;
    const int r = static_cast<int>(pass.reading.size());
    // Without base glyphs no ruby is made in create mode either, so j must stay as it is.
    if (m <= 0) return;
    // Relayout of markup that joined differently: without every base glyph
    // the run is skipped, keeping the ruby indices of later runs in step.
    if (pass.rubyStart < 0 || pass.i > static_cast<int>(bodyGlyphs.size())) {
        pass.j += r;
        return;
    }
    std::vector<Vurne::Vector2D> positions(static_cast<size_t>(r));
    std::vector<float> offsets(static_cast<size_t>(r));
    auto rubyInfo = [&](int k) {
        return pass.ruby->getGlyph(pass.reading[static_cast<size_t>(k)], pass.variant);
    };

    if (r == m) {
        for (int k = 0; k < r; ++k) {
            const STextGlyph& g = *bodyGlyphs[static_cast<size_t>(pass.rubyStart + k)];
            const SGlyphInfo ri = rubyInfo(k);
            const SGlyphInfo bi = pass.body->getGlyph(static_cast<uint16_t>(g.code), pass.variant);
            const float baseRoom = static_cast<float>(g.width - bi.leftSpace + bi.rightSpace);
            const float rubyRoom = static_cast<float>(ri.rightSpace - ri.leftSpace + ri.width);
            // Centres the ruby glyph in its base glyph's room; the added 0.5 rounds the later
            // truncation. Rooms of 24 and 12 at x 100 give 106.5, stored as 106.
            const float x = (baseRoom - rubyRoom) * 0.5f + g.position.x + 0.5f;
            // y grows downwards, so a larger rubyOffset lowers the ruby. A base 24 high at y 40
            // with rubyMaxHeight 12 and offset 0 gives 34.5, stored as 34.
            const float y = g.position.y - static_cast<float>(pass.rubyMaxHeight) +
                            static_cast<float>(rubyOffset) + static_cast<float>(g.height) * 0.25f + 0.5f;
            positions[static_cast<size_t>(k)] =
                Vurne::Vector2D(static_cast<float>(truncated(x)), static_cast<float>(truncated(y)));
            offsets[static_cast<size_t>(k)] = g.typingAlpha;
        }
    } else {
        const STextGlyph& first = *bodyGlyphs[static_cast<size_t>(pass.rubyStart)];
        const STextGlyph& last = *bodyGlyphs[static_cast<size_t>(pass.i - 1)];
        const float firstT = first.typingAlpha;
        const float lastT = last.typingAlpha;
        float rubyY = static_cast<float>(rubyOffset) + first.position.y +
                      static_cast<float>(pass.bodyMaxHeight) * 0.25f + 0.5f;
        // The base run's width, summed over the lines it wraps onto.
        float lineStartX = first.position.x;
        int lineY = truncated(first.position.y);
        float right = first.position.x;
        bool wrapped = false;
        float acc = 0.0f;
        float maxRight = 0.0f;
        for (int g = pass.rubyStart; g < pass.i; ++g) {
            const STextGlyph& glyph = *bodyGlyphs[static_cast<size_t>(g)];
            if (truncated(glyph.position.y) != lineY) {
                // Closes the width of the line just left. A glyph from 376 to 400 followed by one
                // from 0 to 24 on the next line gives 24 here and a baseWidth of 48 in the end.
                acc += right - lineStartX;
                wrapped = true;
                lineStartX = glyph.position.x;
                lineY = truncated(glyph.position.y);
            }
            right = glyph.position.x + static_cast<float>(glyph.width + glyph.leftSpace);
            maxRight = std::max(maxRight, right);
        }
        const float baseWidth = right - lineStartX + acc;
        int rubyWidthSum = 0;
        for (int k = 0; k < r; ++k) {
            const SGlyphInfo ri = rubyInfo(k);
            rubyWidthSum += ri.rightSpace - ri.leftSpace + ri.width;
        }
        float rubyWidth = static_cast<float>(rubyWidthSum);
        float gap = 0.0f;
        // A shorter reading is spaced out; r > 1 also keeps the division from a zero divisor. With
        // base 96, ruby 36, r 3 and a margin rate of 0.25, free is 72 - 36 = 36, the gap 18 and
        // the new ruby width 72.
        if (baseWidth >= rubyWidth && r > 1) {
            const float free = std::max(baseWidth - rubyMarginRate * baseWidth, rubyWidth) - rubyWidth;
            gap = std::min(baseWidth * 0.5f, free) / static_cast<float>(r - 1);
            rubyWidth += gap * static_cast<float>(r - 1);
        }
        // Centres the reading on the base run; one wider than its base sticks out equally at both
        // ends.
        float X = first.position.x - (rubyWidth - baseWidth) * 0.5f;
        for (int k = 0; k < r; ++k) {
            const SGlyphInfo ri = rubyInfo(k);
            // Once a ruby glyph's middle passes the right end of the wrapped base, it goes to the
            // next line, which starts at x 0: with maxRight 400 an X of 395 becomes -5.
            if (wrapped && static_cast<float>(ri.width / 2) + X >= maxRight) {
                X -= maxRight;
                rubyY += static_cast<float>(rowSpace + (lineHeight != 0 ? lineHeight : pass.bodyMaxHeight));
            }
            positions[static_cast<size_t>(k)] = Vurne::Vector2D(
                static_cast<float>(truncated(X)),
                static_cast<float>(truncated(rubyY - static_cast<float>(pass.rubyMaxHeight))));
            // Spreads the typing starts evenly from the first base glyph to the last: 0 and -96
            // give three ruby glyphs 0, -48 and -96. A single one takes the middle, which also
            // avoids dividing by zero.
            const float t = r < 2 ? 0.5f : static_cast<float>(k) / static_cast<float>(r - 1);
            offsets[static_cast<size_t>(k)] = t * (lastT - firstT) + firstT;
            X += static_cast<float>(ri.width) + gap + static_cast<float>(ri.rightSpace + ri.leftSpace);
        }
    }

    for (int k = 0; k < r; ++k) {
        if (pass.create) {
            STextGlyph& glyph =
                makeGlyph(*pass.ruby, pass.reading[static_cast<size_t>(k)], pass.variant, true);
            glyph.position = positions[static_cast<size_t>(k)];
            glyph.typingAlpha = glyph.typingOffset = offsets[static_cast<size_t>(k)];
            rubyGlyphs.push_back(&glyph);
        } else if (STextGlyph* glyph = rubyGlyph(pass.j)) {
            glyph->position = positions[static_cast<size_t>(k)];
        }
        // Advances even where no glyph was found, so later readings keep their indices.
        pass.j += 1;
    }
}

// Clears the old offsets first, so a rule that no longer applies leaves nothing behind. Then
// neighbours on the same line and of the same kind are looked up as pairs, and the first matching
// rule wins.
int CText::adjustLayout()
{
    for (STextGlyph& glyph : glyphs) {
        for (Vurne::Vector4D& offset : glyph.cornerOffsets) offset = Vurne::Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
    }
    if (bodyGlyphs.size() < 2 || positionFixRules.empty()) return 0;
    for (size_t k = 0; k + 1 < bodyGlyphs.size(); ++k) {
        STextGlyph& a = *bodyGlyphs[k];
        const STextGlyph& b = *bodyGlyphs[k + 1];
        if (a.position.y != b.position.y || a.small != b.small || a.variant != b.variant) continue;
        for (const SPositionFixRule& rule : positionFixRules) {
            if (rule.first != a.code || rule.second != b.code) continue;
            // Corners 1 and 3 are the right-hand ones, so the rule changes the first glyph's drawn
            // width and leaves its neighbour in place: dx -3 draws a glyph 24 wide as 21.
            a.cornerOffsets[1] = Vurne::Vector4D(rule.dx, 0.0f, 0.0f, 0.0f);
            a.cornerOffsets[3] = Vurne::Vector4D(rule.dx, 0.0f, 0.0f, 0.0f);
            break;
        }
    }
    return 0;
}

// New glyphs need the atlas and start the typing; a relayout leaves the typing state alone and
// only recomputes the corners.
void CText::finishParse(bool created)
{
    if (created) {
        buildAtlas();
        typingRunning = 1;
        typingDone = 0;
        startTyping();
    } else {
        finishLayout();
    }
    layoutDirty = 1;
    instancesDirty = 1;
}

// Turns layout positions, measured from the field's top left with y down, into corners around its
// centre with y up. They are computed afresh from position, so repeated calls do not add up.
// adjustLayout is virtual and must run first, because its offsets are added at the end.
void CText::finishLayout()
{
    adjustLayout();
    const float halfW = static_cast<float>(fieldWidth) * 0.5f;
    const float halfH = static_cast<float>(fieldHeight) * 0.5f;
    for (STextGlyph& glyph : glyphs) {
        const float x = glyph.position.x;
        const float y = glyph.position.y;
        const float w = static_cast<float>(glyph.width);
        const float h = static_cast<float>(glyph.height);
        // Unlike the corners the pivot keeps y pointing down: a 24 by 24 glyph at the origin of a
        // 400 by 100 field gets pivot (-188, -38), while its first corner is (-200, 50).
        glyph.pivot = Vurne::Vector2D(w * 0.5f + x - halfW, h * 0.5f + y - halfH);
        glyph.corners[0] = Vurne::Vector4D(x - halfW, halfH - y, 0.0f, 1.0f);
        glyph.corners[1] = Vurne::Vector4D(x + w - halfW, halfH - y, 0.0f, 1.0f);
        glyph.corners[2] = Vurne::Vector4D(x - halfW, halfH - (y + h), 0.0f, 1.0f);
        glyph.corners[3] = Vurne::Vector4D(x + w - halfW, halfH - (y + h), 0.0f, 1.0f);
        for (int corner = 0; corner < 4; ++corner) glyph.corners[corner] += glyph.cornerOffsets[corner];
    }
}

// The fourth power drops quickly from typingRateFast, near speed 0, to typingRateSlow at speed 1;
// at 0.5 a sixteenth of the difference is left. Zero, negative and NaN speeds give 0.
float CText::typingRate(float speed) const
{
    if (!(speed > 0.0f)) return 0.0f;
    const float slow = 1.0f - speed;
    return slow * slow * slow * slow * (typingRateFast - typingRateSlow) + typingRateSlow;
}

// Runs one tween over the whole text, long enough for the glyph that starts lowest to reach 255.
void CText::startTyping()
{
    float highest = 0.0f;
    for (STextGlyph& glyph : glyphs) {
        highest = std::max(highest, 255.0f - glyph.typingAlpha);
        glyph.typingOffset = glyph.typingAlpha;
    }
    const float end = std::max(0.0f, highest);
    const float rate = typingRate(typingSpeed);
    // The rate is the rise per 16 ms: an end of 351 at rate 8 takes 702 ms. A rate of 0 gives a
    // duration of 0 instead of a division by zero.
    const float duration = rate != 0.0f ? 16.0f / rate * end : 0.0f;
    typingTween.start(0.0f, end, durationFromMs(duration), 0);
    setTimeScale(timeScale);
}

}  // namespace Vaskel
