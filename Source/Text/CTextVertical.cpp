/*
 * Lays marked-up text out in vertical columns that run from right to left, with ruby readings,
 * italics and centred segments. parse turns the markup into tokens, layOutToken handles the tags,
 * and layOutCharacter places the glyphs of the text. Layout works in local coordinates where penX
 * grows from 0 with each new column; mirror then flips x to the right edge, and commit hands the
 * result to the text's glyph lists. The pen and the column state are members and outlive a parse,
 * so printed text continues where the last print stopped, while SColumnPass lasts for a single
 * parse. A parse with empty markup lays the stored text out again and only moves existing glyphs.
 */
#include "Text/CTextVertical.h"

#include <algorithm>
#include <vector>

#include "App/TextConversion.h"
#include "Text/CFont.h"
#include "Text/CTextTokenizer.h"
#include "Text/LineBreakTables.h"
#include "Text/TextNumbers.h"

namespace Vaskel {

// A glyph of this parse in layout coordinates, before the mirroring.
struct CTextVertical::SLocalGlyph {
    // UTF-16 unit held as a wider integer; it is cast back to 16 bits for each font lookup.
    int32_t code = 0;
    int variant = 0;
    // x is the column's penX until mirror runs; y is the glyph's top, after its leading blank.
    Vurne::Vector2D position;
    float typingOffset = 0.0f;
    // Along a column leftSpace is the blank above the glyph and rightSpace the blank below it.
    int32_t width = 0, height = 0, leftSpace = 0, rightSpace = 0;
};

// State of one parse. The lists hold just the glyphs of this parse, so the indices below count
// from its first glyph, not from the start of the whole text.
struct CTextVertical::SColumnPass {
    CFont* body = nullptr;
    CFont* ruby = nullptr;
    int bodyMaxWidth = 0;
    int rubyMaxWidth = 0;
    int rubyMaxHeight = 0;
    bool create = false;
    int n = 0;  // characters seen, for the typing offsets
    // Characters hanging past the end of the current column: at most two, and 0 again in each new
    // column.
    int hang = 0;
    int variant = 0;
    int centreOn = 0;
    // penY where the centred segment began. 0 means that no text stands above it in the column, so
    // it can be centred without a check for overlap.
    int centreStartPenY = 0;
    int centreStartGlyph = -1;  // index into bodyList
    int centreStartRuby = -1;   // index into rubyList
    // Empty while no reading is waiting, in which case /RUBY places nothing.
    std::u16string reading;
    int rubyStart = 0;
    std::vector<SLocalGlyph> bodyList;
    std::vector<SLocalGlyph> rubyList;

    int bodyCount() const { return static_cast<int>(bodyList.size()); }
    int rubyCount() const { return static_cast<int>(rubyList.size()); }
    // The pitch of a new column: the column's widest glyph, else the font's.
    int columnPitch(int columnWidth) const { return columnWidth != 0 ? columnWidth : bodyMaxWidth; }
};

namespace {

// Any unit above 0xFF counts as full width: U+3042 gives 0x3000 and is wide, U+0041 gives 0 and is
// not.
bool isWide(int32_t code)
{
    return (code & 0xFF00) != 0;
}

bool isLineEnd(char16_t unit)
{
    return unit == u'\r' || unit == u'\n';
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

// The first text goes through setText. Later text is parsed alone from the current pen and joins
// the stored text after parse has succeeded, so the stored text remains the source for a later
// relayout.
int CTextVertical::print(const std::string& markup)
{
    if (markup.empty()) return -1;
    if (text.empty()) return setText(markup);
    if (lineStart == 0) {
        for (char16_t unit : toUtf16(markup)) {
            if (isLineEnd(unit) || unit == u'#' || unit == u'{' || unit == u'}') continue;
            penY = boundedCoordinate(int64_t{penY} + pitchBefore(unit));
            break;
        }
    }
    if (parse(markup) < 0) return -1;
    text += markup;
    return 0;
}

int CTextVertical::clear()
{
    // The base clear comes first, then lineStart is set, so the next character begins a column and
    // gets no pitch before it.
    CText::clear();
    lineStart = 1;
    return 0;
}

int CTextVertical::adjustLayout()
{
    for (STextGlyph& glyph : glyphs) {
        for (Vurne::Vector4D& offset : glyph.cornerOffsets) offset = Vurne::Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return 0;
}

// Non-empty markup is appended at the current pen and creates glyphs; empty markup lays out the
// stored text from the beginning. A missing body or ruby font clears the whole text and returns
// -1.
int CTextVertical::parse(const std::string& markup)
{
    SColumnPass pass;
    pass.body = findFont(fontName);
    pass.ruby = findFont(rubyFontName);
    if (!pass.body || !pass.ruby) {
        clear();
        return -1;
    }
    int unusedHeight = 0;
    pass.body->getMaxGlyphSize(pass.bodyMaxWidth, unusedHeight);
    pass.ruby->getMaxGlyphSize(pass.rubyMaxWidth, pass.rubyMaxHeight);
    pass.create = !markup.empty();
    // A relayout walks the whole stored text, so the pen, the extents and the line-break history
    // must start from zero. An append keeps them to continue the open column.
    if (!pass.create) {
        lineStart = 1;
        penX = penY = columnWidth = lineHeight = 0;
        textWidth = textHeight = 0;
        lineCount = 1;
        prevWide = smallKanaRun = prevChar = 0;
    }

    CTextTokenizer tokenizer;
    if (!tokenizer.tokenize(pass.create ? markup : text, 1)) return -1;
    for (const std::vector<STextToken>& line : tokenizer.lines) {
        for (const STextToken& token : line) layOutToken(pass, token);
    }
    // Mirroring must wait until all tokens are laid out, since it needs the average glyph width
    // and since centring and ruby still work in unmirrored columns. It must come before commit,
    // which copies the positions.
    mirror(pass);
    commit(pass);

    finishParse(pass.create);
    return 0;
}

void CTextVertical::layOutToken(SColumnPass& pass, const STextToken& token)
{
    const std::string& name = token.name;
    if (name == "RUBY") {
        pass.reading.clear();
        for (const auto& [attribute, value] : token.attributes) {
            if (attribute != "TEXT") continue;
            pass.reading = toUtf16(value);
            // The base run is whatever body glyphs are added from here until /RUBY.
            pass.rubyStart = pass.bodyCount();
            break;
        }
    } else if (name == "/RUBY") {
        if (!pass.reading.empty()) placeRuby(pass);
        pass.reading.clear();
    } else if (name == "I") {
        pass.variant = 1;
    } else if (name == "/I") {
        pass.variant = 0;
    } else if (name == "CENTER") {
        pass.centreOn = 1;
        pass.centreStartPenY = penY;
        pass.centreStartGlyph = pass.bodyCount();
        pass.centreStartRuby = pass.rubyCount();
    } else if (name == "/CENTER") {
        // Switched off before finishing, so that the finish drops the segment instead of opening
        // another one for the next column.
        pass.centreOn = 0;
        finishCentredSegmentTwice(pass);
        pass.centreStartGlyph = pass.centreStartRuby = -1;
        // Centring moves the glyphs but not penY. The pen is set again to the end of the last
        // glyph, its lower blank included, so that following text starts below the centred
        // segment.
        if (!pass.bodyList.empty()) {
            const SLocalGlyph& last = pass.bodyList.back();
            const SGlyphInfo info = pass.body->getGlyph(static_cast<uint16_t>(last.code), last.variant);
            penY = boundedCoordinate(
                truncated(last.position.y + static_cast<float>(last.height + info.rightSpace)));
        }
    }
    if (token.text.empty()) return;
    const std::u16string units = toUtf16(token.text);
    for (size_t k = 0; k < units.size(); ++k) {
        layOutCharacter(pass, units, k);
        // Tabs and line ends count as well, so they too take a step in the typing offsets; a pair
        // of line ends read as one counts once.
        pass.n += 1;
    }
}

// Places one unit: settles the blanks before it, decides whether it fits, hangs or breaks the
// column, then records the glyph and moves the pen. k is advanced when a second line-end unit is
// consumed.
void CTextVertical::layOutCharacter(SColumnPass& pass, const std::u16string& units, size_t& k)
{
    const int32_t c = units[k];
    if (c == u'\t') return;
    if (isLineEnd(static_cast<char16_t>(c))) {
        finishCentredSegmentTwice(pass);
        startNewColumn(pass);
        // CR LF or LF CR makes one new column, while two equal units make two, leaving an empty
        // column between. The pair is recognised within a single token's text.
        if (k + 1 < units.size() && isLineEnd(units[k + 1]) && units[k + 1] != units[k]) k += 1;
        return;
    }
    if (isWide(c)) prevWide = 1;

    // Leaving italics: the slanted glyph above may keep its blank.
    if (pass.variant == 0 && penY > 0 && !pass.bodyList.empty() && pass.bodyList.back().variant != 0) {
        // penY already includes the previous glyph's lower blank, which is taken back here. The
        // test penY > 0 leaves out a column's top, where the last glyph belongs to an earlier
        // column.
        const SLocalGlyph& previous = pass.bodyList.back();
        penY = boundedCoordinate(
            int64_t{penY} -
            pass.body->getGlyph(static_cast<uint16_t>(previous.code), previous.variant).rightSpace);
    }
    const SGlyphInfo info = pass.body->getGlyph(static_cast<uint16_t>(c), pass.variant);
    columnWidth = std::max(columnWidth, info.width);
    if (lineStart == 0) penY = boundedCoordinate(int64_t{penY} + pitchBefore(c));
    // Room needed along the column: the glyph and both its blanks.
    const int advance = info.rightSpace + info.height + info.leftSpace;
    lineStart = 0;
    // A character that may not end a column goes to the next one when a
    // full-width character would not fit below it.
    if (pitchFull + info.height + advance + penY > fieldHeight && isLineEndForbidden(c)) penY = fieldHeight;
    // Small kana and characters that may not begin a column can hang past the end; others break at
    // once. With fieldHeight 100, penY 90 and an advance of 20, an ordinary character moves to a
    // new column, while a line-start-forbidden one stays at 90.
    const bool small = isSmallKana(c);
    const bool hangable = small || isLineStartForbidden(c);
    if (advance + penY > fieldHeight) {
        bool mustBreak = false;
        // Two hanging characters are the limit. Small kana are held tighter: one that follows an
        // ordinary character breaks if something already hangs, and one that repeats the small
        // kana before it breaks even as the first to hang.
        if (pass.hang >= 2 || !hangable) {
            mustBreak = true;
        } else if (small) {
            mustBreak = (smallKanaRun == 0 && pass.hang >= 1) || (smallKanaRun > 0 && c == prevChar);
        }
        if (mustBreak)
            breakColumn(pass);
        else
            pass.hang += 1;
    }
    // The pen is moved in two steps so that the position excludes the upper blank. From penY 10
    // with blanks 1 and 3 and height 20, the glyph lies at y 11 and the pen ends at 34.
    penY = boundedCoordinate(int64_t{penY} + info.leftSpace);
    SLocalGlyph& glyph = pass.bodyList.emplace_back();
    glyph.code = c;
    glyph.variant = pass.variant;
    glyph.position = Vurne::Vector2D(static_cast<float>(penX), static_cast<float>(penY));
    // Offsets fall by 48 per character: 0, -48, -96. They start at 0 again in each parse.
    glyph.typingOffset = -48.0f * static_cast<float>(pass.n);
    glyph.width = info.width;
    glyph.height = info.height;
    glyph.leftSpace = info.leftSpace;
    glyph.rightSpace = info.rightSpace;
    penY = boundedCoordinate(int64_t{penY} + info.height + info.rightSpace);
    lineStart = 0;
    prevChar = c;
    textHeight = std::max(textHeight, penY);
    textWidth = std::max(textWidth, columnWidth + penX);
    smallKanaRun = small ? smallKanaRun + 1 : 0;
}

void CTextVertical::startNewColumn(SColumnPass& pass)
{
    penY = 0;
    // Reads columnWidth before it is reset below. With rowSpace 4 and a widest glyph of 24, penX
    // goes from 0 to 28; an empty column takes the font's maximum width instead.
    penX = boundedCoordinate(int64_t{penX} + rowSpace + pass.columnPitch(columnWidth));
    textWidth = penX;
    columnWidth = 0;
    lineCount += 1;
    prevWide = 0;
    pass.hang = 0;
    lineStart = 1;
    smallKanaRun = 0;
    prevChar = 0;
    // A wrapping field starts again at its right edge.
    if (pass.bodyMaxWidth + penX > fieldWidth && fieldType == 1) penX = 0;
}

// Ends a full column before the current character is placed. If the centred segment was moved to a
// column of its own, that column is already open, so no second one is started and the character
// continues below the segment.
void CTextVertical::breakColumn(SColumnPass& pass)
{
    if (finishCentredSegment(pass)) startNewColumn(pass);
    lineStart = 1;
    pass.hang = 0;
}

// The first call may move the segment to a new column without centring it. That also sets
// centreStartPenY to 0, which rules out another move, so the second call always centres.
void CTextVertical::finishCentredSegmentTwice(SColumnPass& pass)
{
    if (!finishCentredSegment(pass)) finishCentredSegment(pass);
}

// Centres the glyphs from centreStartGlyph on, which all lie in one column. Returns true when the
// segment is centred or there is nothing to centre, false when it was moved to a new column and
// still has to be centred.
bool CTextVertical::finishCentredSegment(SColumnPass& pass)
{
    if (pass.centreStartGlyph < 0 || pass.centreStartGlyph >= pass.bodyCount()) {
        // While CENTER is open the start index is kept, so glyphs added next still belong to the
        // segment.
        if (pass.centreOn == 0) pass.centreStartGlyph = pass.centreStartRuby = -1;
        pass.centreStartPenY = 0;
        return true;
    }
    const SLocalGlyph& first = pass.bodyList[static_cast<size_t>(pass.centreStartGlyph)];
    const SLocalGlyph& last = pass.bodyList.back();
    const SGlyphInfo fi = pass.body->getGlyph(static_cast<uint16_t>(first.code), first.variant);
    const SGlyphInfo li = pass.body->getGlyph(static_cast<uint16_t>(last.code), last.variant);
    // Half of the free room gives the centred top; subtracting centreStartPenY turns it into a
    // shift. The blank below the last glyph is not counted. With fieldHeight 400, a start of 0,
    // first y 2, upper blank 2, penY 103 and lower blank 3, the shift is (2 + 400 - 103 - 2 + 3) /
    // 2 = 150.
    const int shift = boundedCoordinate(
        (int64_t{truncated(first.position.y)} + fieldHeight - penY - fi.leftSpace + li.rightSpace) / 2 -
        pass.centreStartPenY);
    const size_t rubyBegin = static_cast<size_t>(std::max(pass.centreStartRuby, 0));

    // For example, a segment 90 long that starts at 300 in a field of 400 would shift by 155 - 300
    // = -145, onto the text above it.
    if (pass.centreStartPenY != 0 &&
        static_cast<float>(li.rightSpace) + first.position.y + static_cast<float>(shift) <
            static_cast<float>(pass.centreStartPenY)) {
        // The segment cannot be centred below the text before it: it moves
        // to a column of its own and is centred there by the next finish.
        const int oldPenX = penX;
        penY = boundedCoordinate(int64_t{penY} - pass.centreStartPenY);
        penX = boundedCoordinate(int64_t{penX} + rowSpace + pass.columnPitch(columnWidth));
        textWidth = penX;
        columnWidth = 0;
        lineCount += 1;
        pass.hang = 0;
        lineStart = 1;
        // The glyphs move by the same distance as the pen, so penY still marks the end of the
        // segment.
        const Vurne::Vector2D move(static_cast<float>(penX - oldPenX),
                                   static_cast<float>(-pass.centreStartPenY));
        for (size_t g = static_cast<size_t>(pass.centreStartGlyph); g < pass.bodyList.size(); ++g)
            pass.bodyList[g].position += move;
        for (size_t g = rubyBegin; g < pass.rubyList.size(); ++g) pass.rubyList[g].position += move;
        pass.centreStartPenY = 0;
        return false;
    }

    for (size_t g = static_cast<size_t>(pass.centreStartGlyph); g < pass.bodyList.size(); ++g)
        pass.bodyList[g].position.y += static_cast<float>(shift);
    if (pass.centreStartRuby >= 0 && rubyBegin < pass.rubyList.size()) {
        // A base run that wrapped can leave part of its reading beside the previous column, which
        // was centred separately. Only readings in the same column as the last one take this
        // shift.
        const float columnX = pass.rubyList.back().position.x;
        for (size_t g = rubyBegin; g < pass.rubyList.size(); ++g)
            if (pass.rubyList[g].position.x == columnX)
                pass.rubyList[g].position.y += static_cast<float>(shift);
    }
    // With CENTER still open, the next column forms a new segment starting at the next glyph, so
    // each column is centred by itself.
    if (pass.centreOn != 0) {
        pass.centreStartGlyph = pass.bodyCount();
        pass.centreStartRuby = pass.rubyCount();
    } else {
        pass.centreStartGlyph = pass.centreStartRuby = -1;
    }
    pass.centreStartPenY = 0;
    return true;
}

// Places the waiting reading beside the body glyphs added since RUBY; without any base glyph
// nothing is placed. It runs after the base is laid out because it needs the final column
// positions and typing offsets.
void CTextVertical::placeRuby(SColumnPass& pass)
{
    const int m = pass.bodyCount() - pass.rubyStart;
    const int r = static_cast<int>(pass.reading.size());
    if (m <= 0 || pass.rubyStart < 0) return;
    auto rubyInfo = [&](int k) {
        return pass.ruby->getGlyph(pass.reading[static_cast<size_t>(k)], pass.variant);
    };
    auto base = [&](int g) -> const SLocalGlyph& {
        return pass.bodyList[static_cast<size_t>(pass.rubyStart + g)];
    };
    std::vector<Vurne::Vector2D> positions(static_cast<size_t>(r));
    std::vector<float> offsets(static_cast<size_t>(r));

    if (r == m) {
        // One reading unit beside each base glyph, centred along it.
        for (int k = 0; k < r; ++k) {
            const SLocalGlyph& g = base(k);
            const SGlyphInfo ri = rubyInfo(k);
            const SGlyphInfo bi = pass.body->getGlyph(static_cast<uint16_t>(g.code), pass.variant);
            const float baseRoom = static_cast<float>(g.height - bi.leftSpace + bi.rightSpace);
            const float rubyRoom = static_cast<float>(ri.rightSpace - ri.leftSpace + ri.height);
            // Half the difference in length centres the unit, and 0.5 rounds it. A base of height
            // 24 at y 100 and a ruby of height 10, both without blanks, give 107.
            const int y = truncated((baseRoom - rubyRoom) * 0.5f + g.position.y + 0.5f);
            // Smaller x lies further right once mirrored, so subtracting the ruby width puts the
            // reading to the right of its column.
            const int x = truncated(g.position.x - static_cast<float>(pass.rubyMaxWidth));
            positions[static_cast<size_t>(k)] = Vurne::Vector2D(static_cast<float>(x), static_cast<float>(y));
            offsets[static_cast<size_t>(k)] = g.typingOffset;
        }
    } else {
        // The reading spread along the whole base run, which may wrap into
        // the next column.
        const SLocalGlyph& first = base(0);
        const SLocalGlyph& lastBase = base(m - 1);
        int columnX = truncated(first.position.x);
        float partStart = first.position.y;
        float partEnd = 0.0f;
        float earlierParts = 0.0f;
        float maxEnd = 0.0f;
        bool wrapped = false;
        for (int g = 0; g < m; ++g) {
            const SLocalGlyph& glyph = base(g);
            // A change of x means that the base went on in another column. The finished part is
            // added up, so parts from 300 to 400 and from 0 to 50 make a length of 150.
            if (truncated(glyph.position.x) != columnX) {
                earlierParts += partEnd - partStart;
                wrapped = true;
                columnX = truncated(glyph.position.x);
                partStart = glyph.position.y;
            }
            partEnd =
                static_cast<float>(glyph.height) + glyph.position.y + static_cast<float>(glyph.leftSpace);
            maxEnd = std::max(maxEnd, partEnd);
        }
        const float baseLength = partEnd - partStart + earlierParts;
        int rubySum = 0;
        for (int k = 0; k < r; ++k) {
            const SGlyphInfo ri = rubyInfo(k);
            rubySum += ri.leftSpace + ri.rightSpace + ri.height;
        }
        float rubyLength = static_cast<float>(rubySum);
        int gap = 0;
        // A shorter reading is spread out, keeping rubyMarginRate of the base free and using at
        // most half the base length for gaps. Base 100, three units of 10 and a rate of 0.2 give
        // 50 free and a gap of 25. The test r > 1 also avoids dividing by zero.
        if (rubyLength <= baseLength && r > 1) {
            const float free = std::max(baseLength - rubyMarginRate * baseLength, rubyLength) - rubyLength;
            gap = truncated(std::min(free, baseLength * 0.5f) / static_cast<float>(r - 1));
            rubyLength += static_cast<float>(gap) * static_cast<float>(r - 1);
        }
        // Centres the reading on the base. One longer than the base starts above it: 140 against
        // 100 begins 20 higher.
        int y = boundedCoordinate(truncated(first.position.y - (rubyLength - baseLength) * 0.5f));
        int column = truncated(first.position.x);
        const float firstT = first.typingOffset;
        const float lastT = lastBase.typingOffset;
        for (int k = 0; k < r; ++k) {
            const SGlyphInfo ri = rubyInfo(k);
            // A unit whose middle reaches the end of the base's column goes on beside the next
            // one. Subtracting maxEnd keeps its distance past the end: at y 396 with height 10 and
            // maxEnd 400, it continues at -4.
            if (wrapped && maxEnd <= static_cast<float>(ri.height / 2 + y)) {
                y = boundedCoordinate(int64_t{y} - truncated(maxEnd));
                column = boundedCoordinate(int64_t{column} + rowSpace + pass.columnPitch(columnWidth));
            }
            positions[static_cast<size_t>(k)] =
                Vurne::Vector2D(static_cast<float>(truncated(static_cast<float>(column - pass.rubyMaxWidth))),
                                static_cast<float>(y));
            // Typing offsets run evenly from the first base glyph to the last: -48 to -144 over
            // three units gives -48, -96, -144. A single unit takes the middle value.
            const float t = r < 2 ? 0.5f : static_cast<float>(k) / static_cast<float>(r - 1);
            offsets[static_cast<size_t>(k)] = t * (lastT - firstT) + firstT;
            y = boundedCoordinate(int64_t{y} + ri.height + gap + ri.rightSpace + ri.leftSpace);
        }
    }

    for (int k = 0; k < r; ++k) {
        const SGlyphInfo ri = rubyInfo(k);
        SLocalGlyph& glyph = pass.rubyList.emplace_back();
        glyph.code = pass.reading[static_cast<size_t>(k)];
        glyph.variant = pass.variant;
        glyph.position = positions[static_cast<size_t>(k)];
        glyph.typingOffset = offsets[static_cast<size_t>(k)];
        glyph.width = ri.width;
        glyph.height = ri.height;
        glyph.leftSpace = ri.leftSpace;
        glyph.rightSpace = ri.rightSpace;
    }
}

// Flips columns to run leftwards from fieldWidth and centres each glyph on its column. The centre
// becomes fieldWidth - x - average / 2, whatever the glyph's own width: with field 400, x 0,
// average 24 and width 20, the left edge is 378 and the centre 388. Body and ruby use separate
// averages.
void CTextVertical::mirror(SColumnPass& pass)
{
    for (std::vector<SLocalGlyph>* list : {&pass.bodyList, &pass.rubyList}) {
        if (list->empty()) continue;
        float sum = 0.0f;
        for (const SLocalGlyph& glyph : *list) sum += static_cast<float>(glyph.width);
        const float average = sum / static_cast<float>(list->size());
        for (SLocalGlyph& glyph : *list) {
            const float width = static_cast<float>(glyph.width);
            glyph.position.x =
                static_cast<float>(fieldWidth) - glyph.position.x - width - (average - width) * 0.5f;
        }
    }
}

// An append creates glyphs; a relayout matches them by index, which works because both lists keep
// the order in which the glyphs were laid out.
void CTextVertical::commit(SColumnPass& pass)
{
    if (!pass.create) {
        // Markup stored from several prints may tokenize differently:
        // only glyphs that exist are placed.
        for (size_t k = 0; k < pass.bodyList.size() && k < bodyGlyphs.size(); ++k)
            bodyGlyphs[k]->position = pass.bodyList[k].position;
        for (size_t k = 0; k < pass.rubyList.size() && k < rubyGlyphs.size(); ++k)
            rubyGlyphs[k]->position = pass.rubyList[k].position;
        return;
    }
    for (const SLocalGlyph& local : pass.bodyList) {
        STextGlyph& glyph = makeGlyph(*pass.body, static_cast<uint16_t>(local.code), local.variant, false);
        glyph.position = local.position;
        glyph.typingAlpha = glyph.typingOffset = local.typingOffset;
        // The list stores the address of the glyph makeGlyph returned, so that glyph must stay in
        // place while later ones are added.
        bodyGlyphs.push_back(&glyph);
    }
    for (const SLocalGlyph& local : pass.rubyList) {
        // The reading's picture is the upright one; the glyph keeps its variant.
        STextGlyph& glyph = makeGlyph(*pass.ruby, static_cast<uint16_t>(local.code), 0, true);
        glyph.variant = local.variant;
        glyph.position = local.position;
        glyph.typingAlpha = glyph.typingOffset = local.typingOffset;
        rubyGlyphs.push_back(&glyph);
    }
}

}  // namespace Vaskel
