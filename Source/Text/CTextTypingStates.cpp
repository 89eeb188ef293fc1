/*
 * Turns runs of UTF-16 text into positioned glyphs, with one way of breaking lines per state. The
 * plain horizontal and vertical states place a glyph at once; the word-wrapping state holds a word
 * back until it ends; the centred states list glyphs without a position and place them line by
 * line at a line feed or on close. They share the context's pen, previous character, hang count,
 * glyph list and extent. A state is left before another covers it, entered again when uncovered,
 * and closed at its end so that held text gets its place.
 */
#include "Text/CTextTypingStates.h"

#include <algorithm>
#include <cstdlib>

#include "Text/LineBreakTables.h"
#include "Text/TextNumbers.h"

namespace Vaskel {

namespace {

constexpr uint16_t kLineFeed = u'\n';
constexpr uint16_t kBlank = u' ';

// Whether a character that overflows the line must go to the next one:
// at most two characters hang past the end, only line-start-forbidden ones,
// and a small kana only when nothing hangs yet.
bool mustBreak(uint16_t c, int32_t hangCount)
{
    return hangCount >= 2 || !isLineStartForbidden(c) || (isSmallKana(c) && hangCount >= 1);
}

int32_t pitchAt(const std::vector<int32_t>& pitches, size_t index)
{
    return index < pitches.size() ? pitches[index] : 0;
}

}  // namespace

// Base state -------------------------------------------------------------------------

int CTextTyping::CState::put(const std::u16string&)
{
    return 1;
}

Vurne::IFontFace* CTextTyping::CState::face() const
{
    return m_context.italic ? m_context.textItalicFace : m_context.textFace;
}

int CTextTyping::CState::cellWidth(Vurne::IFontFace* cellFace)
{
    int width = 0, height = 0;
    if (cellFace) cellFace->GetCellSize(width, height);
    return width;
}

int CTextTyping::CState::cellHeight(Vurne::IFontFace* cellFace)
{
    int width = 0, height = 0;
    if (cellFace) cellFace->GetCellSize(width, height);
    return height;
}

// A previous character of 0 marks the start of a line, where no pitch is due. The half pitch needs
// both neighbours below 256: "A" before "B" gets it, "A" before U+3042 gets the full one.
int32_t CTextTyping::CState::pitchBefore(uint16_t c) const
{
    if (m_context.prevChar == 0) return 0;
    return m_context.prevChar < 256 && c < 256 ? m_context.pitchHalf : m_context.pitchFull;
}

// Clearing the previous character keeps a pitch off the start of the new line. From penY 10, with
// row space 4 and cell height 24, the pen goes to penY 38.
void CTextTyping::CState::newLine(Vurne::IFontFace* lineFace)
{
    m_context.penX = 0;
    m_context.penY = boundedCoordinate(int64_t{m_context.penY} + m_context.rowSpace + cellHeight(lineFace));
    m_context.prevChar = 0;
    m_context.hangCount = 0;
}

void CTextTyping::CState::newColumn(Vurne::IFontFace* columnFace)
{
    m_context.penY = 0;
    m_context.penX = boundedCoordinate(int64_t{m_context.penX} - m_context.rowSpace - cellWidth(columnFace));
    m_context.prevChar = 0;
    m_context.hangCount = 0;
}

// The pen marks the column's right edge: pen -4 and a text cell of 24 give x -28. The upright face
// is measured for italic text too, so both share one column.
int32_t CTextTyping::CState::columnX(int32_t penX) const
{
    return penX - cellWidth(m_context.textFace);
}

// Horizontal ----------------------------------------------------------------------

int CTextTyping::CState_Base::put(const std::u16string& text)
{
    STextTypingContext& ctx = m_context;
    Vurne::IFontFace* lineFace = face();
    for (const char16_t unit : text) {
        const auto c = static_cast<uint16_t>(unit);
        if (isSkipped(c)) continue;
        if (c == kLineFeed) {
            newLine(lineFace);
            continue;
        }
        ctx.penX = boundedCoordinate(int64_t{ctx.penX} + pitchBefore(c));
        STypingGlyph glyph(lineFace, c);
        const int32_t advance = glyph.advance();
        // The pitch is already in the pen and counts towards the overflow. Area 100, pen 90, pitch
        // 2, advance 20: the end would be 112, so a character that may hang stays at 92 and widens
        // maxX to 112, while another one goes to the next line.
        if (int64_t{ctx.penX} + advance > ctx.areaWidth) {
            if (mustBreak(c, ctx.hangCount))
                breakLine(lineFace);
            else
                ++ctx.hangCount;
        }
        glyph.record.x = ctx.penX + glyph.record.leftSpace;
        glyph.record.y = ctx.penY;
        ctx.glyphs.push_back(std::move(glyph));
        ctx.penX = boundedCoordinate(int64_t{ctx.penX} + advance);
        ctx.maxX = std::max(ctx.maxX, ctx.penX);
        ctx.maxY = std::max(ctx.maxY, boundedCoordinate(int64_t{ctx.penY} + cellHeight(lineFace)));
        // Set after a possible break, which clears it, so that the next character gets its pitch.
        ctx.prevChar = c;
    }
    return 1;
}

// A new line; a line-end-forbidden character that ended the old line is
// carried over to start the new one. The pitch before c goes with the old line.
void CTextTyping::CState_Base::breakLine(Vurne::IFontFace* lineFace)
{
    STextTypingContext& ctx = m_context;
    const uint16_t previous = ctx.prevChar;
    ctx.penX = 0;
    ctx.penY = boundedCoordinate(int64_t{ctx.penY} + ctx.rowSpace + cellHeight(lineFace));
    // The carried glyph is moved within the list, so its index and the ruby ranges stay right.
    // With an advance of 24 it takes x 0 and the new character follows at pen 24.
    if (!ctx.glyphs.empty() && isLineEndForbidden(previous)) {
        STypingGlyph& carried = ctx.glyphs.back();
        carried.record.x = 0;
        carried.record.y = ctx.penY;
        ctx.penX = carried.advance();
    }
    ctx.prevChar = 0;
    ctx.hangCount = 0;
}

// Vertical ------------------------------------------------------------------------

int CTextTyping::CState_BaseVertical::put(const std::u16string& text)
{
    STextTypingContext& ctx = m_context;
    Vurne::IFontFace* columnFace = face();
    for (const char16_t unit : text) {
        const auto c = static_cast<uint16_t>(unit);
        if (isSkipped(c)) continue;
        if (c == kLineFeed) {
            newColumn(columnFace);
            continue;
        }
        ctx.penY = boundedCoordinate(int64_t{ctx.penY} + pitchBefore(c));
        STypingGlyph glyph(columnFace, c);
        const int32_t advance = glyph.verticalAdvance();
        if (int64_t{ctx.penY} + advance > ctx.areaHeight) {
            if (mustBreak(c, ctx.hangCount))
                breakColumn(columnFace);
            else
                ++ctx.hangCount;
        }
        glyph.record.x = columnX(ctx.penX);
        glyph.record.y = ctx.penY + glyph.record.leftSpace;
        ctx.glyphs.push_back(std::move(glyph));
        ctx.penY = boundedCoordinate(int64_t{ctx.penY} + advance);
        ctx.maxY = std::max(ctx.maxY, ctx.penY);
        // Columns run into negative x, so the extent is the distance from 0: a column at x -52
        // makes maxX at least 52.
        ctx.maxX = std::max(ctx.maxX, std::abs(columnX(ctx.penX)));
        ctx.prevChar = c;
    }
    return 1;
}

void CTextTyping::CState_BaseVertical::breakColumn(Vurne::IFontFace* columnFace)
{
    STextTypingContext& ctx = m_context;
    const uint16_t previous = ctx.prevChar;
    ctx.penY = 0;
    ctx.penX = boundedCoordinate(int64_t{ctx.penX} - ctx.rowSpace - cellWidth(columnFace));
    // As in breakLine, but the glyph also needs the new column's x, so penX must have moved before
    // this.
    if (!ctx.glyphs.empty() && isLineEndForbidden(previous)) {
        STypingGlyph& carried = ctx.glyphs.back();
        carried.record.y = 0;
        carried.record.x = columnX(ctx.penX);
        ctx.penY = carried.verticalAdvance();
    }
    ctx.prevChar = 0;
    ctx.hangCount = 0;
}

// Word wrap -----------------------------------------------------------------------

CTextTyping::CState_BaseWardwrap::CState_BaseWardwrap(STextTypingContext& context)
    : CState(context), m_lineEnd(context.penX)
{
}

// Glyphs gather in m_word with x counted from the word's start, because their line is not known
// until the word ends at a blank, a line feed, leave() or close().
int CTextTyping::CState_BaseWardwrap::put(const std::u16string& text)
{
    STextTypingContext& ctx = m_context;
    Vurne::IFontFace* lineFace = face();
    for (const char16_t unit : text) {
        const auto c = static_cast<uint16_t>(unit);
        if (isSkipped(c)) continue;
        if (c == kLineFeed) {
            // The word belongs to the line that ends here, so it is placed before the pen moves
            // on.
            flushWord();
            newLine(lineFace);
            m_lineEnd = 0;
            continue;
        }
        STypingGlyph glyph(lineFace, c);
        const int32_t pitch = pitchBefore(c);
        const int32_t advance = glyph.advance();
        glyph.record.x = boundedCoordinate(int64_t{m_wordWidth} + pitch + glyph.record.leftSpace);
        m_lineEnd = boundedCoordinate(int64_t{m_lineEnd} + advance);
        m_wordWidth = boundedCoordinate(int64_t{m_wordWidth} + advance + pitch);
        m_word.push_back(std::move(glyph));
        if (c == kBlank) flushWord();  // the blank ends its word
        ctx.prevChar = c;
    }
    return 1;
}

// Text need not end in a blank; without this its last word would never reach the glyph list.
int CTextTyping::CState_BaseWardwrap::close()
{
    flushWord();
    return 1;
}

// A centred block has moved the pen in the meantime, so the line end is taken from it anew.
int CTextTyping::CState_BaseWardwrap::enter()
{
    m_lineEnd = m_context.penX;
    return 1;
}

int CTextTyping::CState_BaseWardwrap::leave()
{
    flushWord();
    return 1;
}

// Puts the collected word on the line, or on a new line when it does not
// fit; a word wider than the area is split where a glyph crosses the edge.
void CTextTyping::CState_BaseWardwrap::flushWord()
{
    STextTypingContext& ctx = m_context;
    Vurne::IFontFace* lineFace = face();
    // m_lineEnd already takes in the word's advances, so this asks whether the word fits. With the
    // pen at 0 the line is still empty and a new one would gain no room.
    if (m_lineEnd > ctx.areaWidth) {
        if (ctx.penX != 0) {
            newLine(lineFace);
            m_lineEnd = 0;
        }
        m_lineEnd = m_wordWidth;
    }
    int32_t offset = 0;
    bool split = false;
    for (STypingGlyph& glyph : m_word) {
        const Vurne::SGlyphRecord& r = glyph.record;
        // After a split, offset turns x within the word into x on the new line. Area 100, pen 0,
        // three glyphs 40 wide at 0, 40 and 80 without side spaces: the third would end at 120, so
        // it starts a new line with offset -80 and gets x 0.
        if (int64_t{ctx.penX} + r.x + offset + r.width + r.leftSpace + r.rightSpace > ctx.areaWidth) {
            newLine(lineFace);
            m_lineEnd = 0;
            offset = -r.x;
            split = true;
        }
        glyph.record.x = boundedCoordinate(int64_t{ctx.penX} + r.x + offset);
        glyph.record.y = ctx.penY;
    }
    // The word's full width spans several lines after a split, so the pen follows the last glyph.
    // m_word cannot be empty then, as split is set inside its loop.
    if (split) {
        const Vurne::SGlyphRecord& last = m_word.back().record;
        ctx.penX = boundedCoordinate(int64_t{last.x} + last.rightSpace + last.leftSpace + last.width);
    } else {
        ctx.penX = m_lineEnd;
    }
    ctx.maxX = std::max(ctx.maxX, ctx.penX);
    ctx.maxY = std::max(ctx.maxY, boundedCoordinate(int64_t{ctx.penY} + cellHeight(lineFace)));
    // Moved over in order, so indices that rubies took while the glyphs were still held stay
    // right.
    for (STypingGlyph& glyph : m_word) ctx.glyphs.push_back(std::move(glyph));
    m_word.clear();
    m_wordWidth = 0;
}

// Centred -------------------------------------------------------------------------

CTextTyping::CState_Cneter::CState_Cneter(STextTypingContext& context, bool vertical)
    : CState(context), m_firstGlyph(static_cast<int32_t>(context.glyphs.size())), m_vertical(vertical)
{
}

// Glyphs join the list at once, so ruby ranges can count them, but their positions have no meaning
// until close() has centred them. A line feed with nothing collected still moves the pen on.
int CTextTyping::CState_Cneter::put(const std::u16string& text)
{
    Vurne::IFontFace* lineFace = face();
    for (const char16_t unit : text) {
        const auto c = static_cast<uint16_t>(unit);
        if (isSkipped(c)) continue;
        if (c == kLineFeed) {
            close();
            if (m_vertical)
                newColumn(face());
            else
                newLine(face());
            continue;
        }
        m_context.glyphs.emplace_back(lineFace, c);
    }
    return 1;
}

// Every pass takes at least one glyph, so the loop ends.
int CTextTyping::CState_Cneter::close()
{
    while (m_firstGlyph < static_cast<int32_t>(m_context.glyphs.size())) centreLine();
    return 1;
}

// Measures the glyphs that fit from m_firstGlyph on and hands their range to placeLine, which
// moves m_firstGlyph to its end.
void CTextTyping::CState_Cneter::centreLine()
{
    STextTypingContext& ctx = m_context;
    const int32_t area = m_vertical ? ctx.areaHeight : ctx.areaWidth;
    const auto count = static_cast<int32_t>(ctx.glyphs.size());
    int64_t length = 0;
    std::vector<int32_t> pitches;
    int32_t end = m_firstGlyph;
    for (; end < count; ++end) {
        const STypingGlyph& glyph = ctx.glyphs[static_cast<size_t>(end)];
        const int32_t advance = m_vertical ? glyph.verticalAdvance() : glyph.advance();
        if (length > 0) {
            const int32_t pitch = pitchBefore(glyph.code());
            length += pitch;
            pitches.push_back(pitch);
        }
        // A first glyph wider than the area is still taken, or close() would never finish. Area
        // 100, three glyphs of 40, pitch 2: the length goes 40, 82, then 84 + 40 is too much. The
        // pitch of the glyph that did not fit comes off again below, which leaves two glyphs and a
        // length of 82.
        if (length + advance > area && end > m_firstGlyph) break;
        length += advance;
        ctx.prevChar = glyph.code();
    }
    // The line is centred without its last pitch, as the word-wrapped lines
    // are; the pen still steps by every pitch of the list when placing.
    if (!pitches.empty()) length -= pitches.back();
    pitches.push_back(0);
    placeLine(end, boundedCoordinate(length), pitches);
}

// Entry i of the pitches is the step after glyph i of the line, counted from 0. Entries beyond the
// range are not read, so the list may be longer than the line.
void CTextTyping::CState_Cneter::placeLine(int32_t end, int32_t lineLength,
                                           const std::vector<int32_t>& pitches)
{
    STextTypingContext& ctx = m_context;
    Vurne::IFontFace* lineFace = face();
    const int32_t area = m_vertical ? ctx.areaHeight : ctx.areaWidth;
    const int32_t start = static_cast<int32_t>((int64_t{area} - lineLength) / 2);
    int32_t& pen = m_vertical ? ctx.penY : ctx.penX;
    // A centred line stays on the current row unless the pen has passed its start. Length 82 in an
    // area of 100 starts at 9: with the pen at 5 the row is shared, with the pen at 20 a new one
    // begins.
    if (start < pen) {
        if (m_vertical)
            newColumn(lineFace);
        else
            newLine(lineFace);
    }
    pen = start;
    for (int32_t j = m_firstGlyph; j < end; ++j) {
        STypingGlyph& glyph = ctx.glyphs[static_cast<size_t>(j)];
        const size_t index = static_cast<size_t>(j - m_firstGlyph);
        if (m_vertical) {
            glyph.record.y = ctx.penY + glyph.record.leftSpace;
            glyph.record.x = columnX(ctx.penX);
            ctx.penY =
                boundedCoordinate(int64_t{ctx.penY} + pitchAt(pitches, index) + glyph.verticalAdvance());
        } else {
            glyph.record.x = ctx.penX + glyph.record.leftSpace;
            glyph.record.y = ctx.penY;
            ctx.penX = boundedCoordinate(int64_t{ctx.penX} + pitchAt(pitches, index) + glyph.advance());
        }
    }
    if (m_vertical) {
        ctx.maxY = std::max(ctx.maxY, ctx.penY);
        ctx.maxX = std::max(ctx.maxX, std::abs(columnX(ctx.penX)));
    } else {
        ctx.maxX = std::max(ctx.maxX, ctx.penX);
        ctx.maxY = std::max(ctx.maxY, boundedCoordinate(int64_t{ctx.penY} + cellHeight(lineFace)));
    }
    m_firstGlyph = end;
}

// Lines end after the last blank that still fits; a first word wider than
// the area gives up its first glyph alone, so every pass makes progress.
void CTextTyping::CState_CneterWardwrap::centreLine()
{
    STextTypingContext& ctx = m_context;
    const auto count = static_cast<int32_t>(ctx.glyphs.size());
    int64_t lineLength = 0, wordLength = 0;
    int32_t lastWordEnd = m_firstGlyph;
    std::vector<int32_t> pitches;
    bool stopped = false;
    for (int32_t j = m_firstGlyph; j < count; ++j) {
        const STypingGlyph& glyph = ctx.glyphs[static_cast<size_t>(j)];
        if (wordLength > 0 || lineLength > 0) {
            const int32_t pitch = pitchBefore(glyph.code());
            wordLength += pitch;
            pitches.push_back(pitch);
        }
        wordLength += glyph.advance();
        ctx.prevChar = glyph.code();
        // The fit is tested at blanks, where a word is complete; until then its length is kept
        // apart from the line's.
        if (glyph.code() != kBlank) continue;
        // Three words of 45, blanks included, with pitch 0 in an area of 100: 45 and 90 are taken,
        // 135 is not. The line ends with the second word's blank, and the third word waits for the
        // next pass.
        if (lineLength + wordLength > ctx.areaWidth) {
            const STypingGlyph& blank = ctx.glyphs[static_cast<size_t>(lastWordEnd)];
            if (lastWordEnd > 0 && blank.code() == kBlank && !pitches.empty()) {
                const int32_t pitch = pitches.back();
                pitches.pop_back();
                const Vurne::SGlyphRecord& r = blank.record;
                lineLength += (r.width - r.leftSpace - r.rightSpace) - pitch;
            }
            stopped = true;
            break;
        }
        lineLength += wordLength;
        wordLength = 0;
        lastWordEnd = j;
    }
    // Glyphs after the last blank are not in lineLength yet; they join this line when the loop has
    // run to the end of the list.
    int64_t length = !stopped && wordLength > 0 ? lineLength + wordLength : lineLength;
    if (!pitches.empty()) length -= pitches.back();
    pitches.push_back(0);
    const int32_t end = stopped ? lastWordEnd + 1 : count;
    placeLine(end, boundedCoordinate(length), pitches);
}

}  // namespace Vaskel
