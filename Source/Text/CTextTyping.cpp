/*
 * Lays out one marked-up text as positioned glyphs. The parameters are bounded, the four faces are
 * made, and the tokens drive a stack of typing states that put base glyphs into the shared
 * context. Ruby readings are kept apart as runs of base-glyph indices and are placed once the
 * states have closed, since they are aligned to final base positions. The margins come last and
 * shift base glyphs and ruby together. Typing type 2 sets columns leftwards into negative x, 1
 * wraps at blanks, and other values fill horizontal lines.
 */
#include "Text/CTextTyping.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "App/TextConversion.h"
#include "Text/CTextTokenizer.h"
#include "Text/CTextTypingStates.h"
#include "Text/TextNumbers.h"

namespace Vaskel {

namespace {

// Conversion toward zero that stays defined for any float: NaN gives 0 and
// values beyond the int range saturate.
int32_t truncate(double value)
{
    // NaN has to leave first: the clamp would hand it through, and converting it to an integer is
    // undefined.
    if (std::isnan(value)) return 0;
    constexpr double low = std::numeric_limits<int32_t>::min();
    constexpr double high = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(value, low, high));
}

int cellWidthOf(Vurne::IFontFace* face)
{
    int width = 0, height = 0;
    if (face) face->GetCellSize(width, height);
    return width;
}

int cellHeightOf(Vurne::IFontFace* face)
{
    int width = 0, height = 0;
    if (face) face->GetCellSize(width, height);
    return height;
}

std::u16string toUtf16(const std::string& text)
{
    std::u16string units;
    decodeUtf8(text, units);  // invalid bytes end the run; what decoded is kept
    return units;
}

// The result points into the token and must not outlive it. Names are compared exactly, so the
// name asked for must be upper-case like the tokenizer's.
const std::string* attribute(const STextToken& token, const char* name)
{
    for (const auto& [key, value] : token.attributes)
        if (key == name) return &value;
    return nullptr;
}

}  // namespace

CTextTyping::CTextTyping(Vurne::IFontLoader* loader, Vurne::IRenderDevice* device)
    : m_loader(loader), m_device(device)
{
}

// Every record goes back to its face before the faces are dropped.
CTextTyping::~CTextTyping()
{
    // States go first: a word still being collected holds glyph records of its own.
    m_states.clear();
    context.rubyRuns.clear();
    context.glyphs.clear();
    Vurne::SafeRelease(context.textFace);
    Vurne::SafeRelease(context.rubyFace);
    Vurne::SafeRelease(context.textItalicFace);
    Vurne::SafeRelease(context.rubyItalicFace);
}

// Leaves the faces, row space, pitches, ruby settings and glyphs of the context as they are. A
// texture width or height of 0 makes renderToTexture use the measured extent instead.
void CTextTyping::initialize(int typingType, int width, int height, int areaX, int areaY, int areaWidth,
                             int areaHeight)
{
    STextTypingContext& ctx = context;
    ctx.penX = typingType == 2 ? areaWidth : 0;
    ctx.penY = 0;
    ctx.areaX = areaX;
    ctx.areaY = areaY;
    ctx.areaWidth = areaWidth;
    ctx.areaHeight = areaHeight;
    ctx.maxX = ctx.maxY = 0;
    ctx.shadowOffsetX = ctx.shadowOffsetY = 0;
    ctx.shadowColor = 0;
    ctx.shadowAlpha = 0xFF000000u;
    ctx.fontColor = 0xFFFFFFu;
    ctx.textureWidth = width;
    ctx.textureHeight = height;
    ctx.shadowType = 0;
    ctx.typingType = typingType;
    ctx.charset = 10;
}

// Reads the typing type and the row space, so both must be set before the call. With a row space
// of 4 a vertical text starts at x -4, y 0 and a horizontal one at x 0, y 4; a negative row space
// counts as 0.
void CTextTyping::resetPen()
{
    STextTypingContext& ctx = context;
    const int32_t rowSpace = std::max(ctx.rowSpace, 0);
    if (ctx.typingType == 2) {
        ctx.penX = -rowSpace;
        ctx.penY = 0;
    } else {
        ctx.penX = 0;
        ctx.penY = rowSpace;
    }
    ctx.hangCount = 0;
    ctx.italic = 0;
}

// Sizes and spacing far beyond any texture are brought inside the
// coordinate bound; nothing that can be seen changes.
void CTextTyping::boundParameters()
{
    STextTypingContext& ctx = context;
    for (int32_t* field :
         {&ctx.penX, &ctx.penY, &ctx.areaX, &ctx.areaY, &ctx.areaWidth, &ctx.areaHeight, &ctx.rowSpace,
          &ctx.pitchFull, &ctx.pitchHalf, &ctx.rubyOffset, &ctx.shadowOffsetX, &ctx.shadowOffsetY})
        *field = boundedCoordinate(*field);
    if (!std::isfinite(ctx.rubyMarginRate)) ctx.rubyMarginRate = 0.0f;
}

// The slots refer to the context's own pointers, so the loop stores straight into it. At the first
// face the loader refuses it stops, and the faces made so far stay for the destructor to release.
bool CTextTyping::makeFaces(int textSize, int rubySize, int weight, int bias, const std::string& faceName)
{
    if (!m_loader) return false;
    STextTypingContext& ctx = context;
    const int vertical = ctx.typingType == 2 ? 1 : 0;
    struct SFaceSlot {
        Vurne::IFontFace*& face;
        int size, variant;
    };
    const SFaceSlot slots[] = {{ctx.textFace, textSize, 0},
                               {ctx.textItalicFace, textSize, 1},
                               {ctx.rubyFace, rubySize, 0},
                               {ctx.rubyItalicFace, rubySize, 1}};
    for (const SFaceSlot& slot : slots) {
        Vurne::SafeRelease(slot.face);
        slot.face = m_loader->CreateFont(faceName.c_str(), ctx.charset, slot.size, weight, vertical,
                                         slot.variant, bias);
        if (!slot.face) return false;
    }
    return true;
}

// The order of steps matters. Bounding comes first because the states add these values up. Closing
// the states brings the last held glyphs into the list before the rubies look for their bases, and
// the margins follow the rubies because a reading may widen the extent.
int CTextTyping::layout(int textSize, int rubySize, int weight, int bias, const std::string& faceName,
                        const std::string& text)
{
    boundParameters();
    CTextTokenizer tokenizer;
    // Without faces or tokens nothing is placed, and the extent is the margins'.
    if (!makeFaces(textSize, rubySize, weight, bias, faceName) || !tokenizer.tokenize(text, 1)) {
        addMargins();
        return -1;
    }

    const int type = context.typingType;
    if (type == 1)
        m_states.push_back(std::make_unique<CState_BaseWardwrap>(context));
    else if (type == 2)
        m_states.push_back(std::make_unique<CState_BaseVertical>(context));
    else
        m_states.push_back(std::make_unique<CState_Base>(context));
    walkTokens(tokenizer.lines);
    closeStates();
    placeRubies();
    addMargins();
    return 0;
}

// A tag takes effect before the text of its own token is put. Nothing is added between two
// tokenizer lines: the states start a new line when they meet a line feed in the text.
void CTextTyping::walkTokens(const std::vector<std::vector<STextToken>>& lines)
{
    for (const std::vector<STextToken>& line : lines) {
        for (const STextToken& token : line) {
            const std::string& name = token.name;
            if (name == "RUBY")
                beginRuby(token);
            else if (name == "/RUBY")
                endRuby();
            else if (name == "I")
                context.italic = 1;
            else if (name == "/I")
                context.italic = 0;
            else if (name == "CENTER")
                openCentre();
            else if (name == "/CENTER")
                closeCentre();
            if (!token.text.empty()) m_states.back()->put(toUtf16(token.text));
        }
    }
}

// Glyphs a state still holds count as placed: they join the glyph list in order.
int32_t CTextTyping::baseGlyphCount() const
{
    // Asking the top state is enough, because openCentre makes a state hand over its word before
    // it is covered. With 5 glyphs in the list and 3 in an unfinished word, the next base glyph
    // has index 8.
    const auto placed = static_cast<int32_t>(context.glyphs.size());
    return m_states.empty() ? placed : placed + m_states.back()->pendingGlyphCount();
}

void CTextTyping::beginRuby(const STextToken& token)
{
    const std::string* reading = attribute(token, "TEXT");
    if (!reading) return;
    STypingRubyRun run;
    // Both ends are equal until the closing tag arrives, so an unclosed run is empty and
    // placeRubies drops it.
    run.firstBase = run.endBase = baseGlyphCount();
    Vurne::IFontFace* face = context.italic ? context.rubyItalicFace : context.rubyFace;
    for (const char16_t unit : toUtf16(*reading)) {
        if (unit == u'\t' || unit == u'\r' || unit == u'\n') continue;
        run.rubyGlyphs.emplace_back(face, static_cast<uint16_t>(unit));
    }
    context.rubyRuns.push_back(std::move(run));
}

// The range is half-open: a ruby opened at 4 glyphs and closed after two more covers indices 4 and
// 5, with endBase 6.
void CTextTyping::endRuby()
{
    if (!context.rubyRuns.empty()) context.rubyRuns.back().endBase = baseGlyphCount();
}

void CTextTyping::openCentre()
{
    // Must run before the new state is made: a word still being collected joins the glyph list
    // here, and the centred state takes the list's size as the start of its own glyphs. Otherwise
    // that word would be centred with the block.
    m_states.back()->leave();
    const int type = context.typingType;
    if (type == 1)
        m_states.push_back(std::make_unique<CState_CneterWardwrap>(context));
    else if (type == 2)
        m_states.push_back(std::make_unique<CState_CneterVertical>(context));
    else
        m_states.push_back(std::make_unique<CState_Cneter>(context, false));
    m_states.back()->enter();
}

// The base state is never popped: a stray "/CENTER" changes nothing.
void CTextTyping::closeCentre()
{
    if (m_states.size() < 2) return;
    m_states.back()->leave();
    // Centres what is left of the block and moves the pen, which enter() then lets the state below
    // pick up.
    m_states.back()->close();
    m_states.pop_back();
    m_states.back()->enter();
}

void CTextTyping::closeStates()
{
    // From the top down, so a centred block without its closing tag is placed before the base
    // state finishes.
    for (auto it = m_states.rbegin(); it != m_states.rend(); ++it) (*it)->close();
    m_states.clear();
}

// Ruby ------------------------------------------------------------------------------

void CTextTyping::placeRubies()
{
    const auto count = static_cast<int32_t>(context.glyphs.size());
    for (STypingRubyRun& run : context.rubyRuns) {
        // A reading over no base glyph (an unclosed or empty ruby) has
        // nowhere to stand: it is not drawn.
        if (run.firstBase < 0 || run.endBase > count || run.endBase <= run.firstBase) {
            run.rubyGlyphs.clear();
            continue;
        }
        // The placing functions use the reading's size less one, which would wrap round at size 0.
        if (run.rubyGlyphs.empty()) continue;
        if (context.typingType == 2)
            placeRubyVertical(run);
        else
            placeRubyHorizontal(run);
    }
}

namespace {

// The measures of a base run along its lines (or columns), which the run
// may cross when it wrapped.
struct SBaseSpan {
    int32_t length = 0;  // the run's length summed over its parts
    int32_t limit = 0;   // the furthest end of a part
    bool wrapped = false;
};

// The spacing between spread ruby glyphs: the free room of the base length
// less its margins, shared out, at most half the base length per gap.
int32_t rubySpacing(int32_t baseLength, int32_t rubyLength, size_t rubyCount, float marginRate, int rubyCell)
{
    // A reading longer than its base is not spread but overhangs it on both sides; a single glyph
    // has no gap to divide by.
    if (rubyLength > baseLength || rubyCount < 2) return 0;
    const float gaps = static_cast<float>(rubyCount - 1);
    // The reading's own length is the floor, so wide margins lead to spacing 0 and not to a
    // negative one. Base 100, reading 35, three glyphs, rate 0.25: 75 are available, 40 are free,
    // and the two gaps get 20 apiece.
    const float available =
        std::max(baseLength - static_cast<float>(marginRate) * baseLength, static_cast<float>(rubyLength));
    const int32_t spacing = truncate((available - static_cast<float>(rubyLength)) / gaps);
    // The cap shares half the base length among all gaps: 100 * 0.5 / 2 = 25 in the example above.
    // At rate 0 the spacing would be 32 and is cut to 25.
    if (static_cast<float>(spacing) >= -0.25f * static_cast<float>(rubyCell))
        return std::min(spacing, truncate(static_cast<float>(baseLength) * 0.5f / gaps));
    return truncate(-0.25f * static_cast<float>(rubyCell));
}

}  // namespace

void CTextTyping::placeRubyHorizontal(STypingRubyRun& run)
{
    STextTypingContext& ctx = context;
    const size_t first = static_cast<size_t>(run.firstBase);
    const size_t bases = static_cast<size_t>(run.endBase - run.firstBase);
    std::vector<STypingGlyph>& ruby = run.rubyGlyphs;
    // With equal counts every ruby glyph is centred on its own base glyph, which also carries it
    // across a line break. Other readings are spread over the run as a whole.
    if (ruby.size() == bases) {
        for (size_t i = 0; i < bases; ++i) {
            const Vurne::SGlyphRecord& b = ctx.glyphs[first + i].record;
            Vurne::SGlyphRecord& r = ruby[i].record;
            const float baseRun = static_cast<float>(b.width) + b.rightSpace - b.leftSpace;
            const float rubyRun = static_cast<float>(r.width) + r.rightSpace - r.leftSpace;
            r.x = truncate(b.x + (baseRun - rubyRun) * 0.5f + 0.5f);
            // The ruby cell ends a quarter of the base's height below the base's y. Base y 40 and
            // height 24, ruby cell 12, offset 0: 6 + 40 - 12 + 0.5 gives 34.
            r.y = truncate(static_cast<float>(b.height) * 0.25f + static_cast<float>(ctx.rubyOffset) +
                           static_cast<float>(b.y) - static_cast<float>(cellHeightOf(ruby[i].face)) + 0.5f);
        }
        return;
    }
    SBaseSpan span;
    const Vurne::SGlyphRecord& firstBase = ctx.glyphs[first].record;
    int64_t sum = 0, start = firstBase.x, end = 0;
    int32_t partY = firstBase.y;
    span.limit = std::numeric_limits<int32_t>::min();
    for (size_t i = first; i < first + bases; ++i) {
        const Vurne::SGlyphRecord& g = ctx.glyphs[i].record;
        // A larger y means the run went on to a new line; the finished part is added up before end
        // moves to the new glyph. Parts from x 80 to 120 and from 0 to 20 give length 60 and limit
        // 120.
        if (g.y > partY) {
            sum += end - start;
            start = g.x;
            partY = g.y;
            span.wrapped = true;
        }
        end = int64_t{g.x} + g.width + g.leftSpace;
        span.limit = std::max(span.limit, boundedCoordinate(end));
    }
    span.length = boundedCoordinate(sum + (end - start));
    float rubySum = 0.0f;
    for (const STypingGlyph& glyph : ruby) rubySum += glyph.advance();
    const int32_t rubyLength = truncate(rubySum);
    const int32_t spacing =
        rubySpacing(span.length, rubyLength, ruby.size(), ctx.rubyMarginRate, cellWidthOf(ctx.rubyFace));
    const float spread =
        static_cast<float>(ruby.size() - 1) * static_cast<float>(spacing) + static_cast<float>(rubyLength);
    // Centres the reading on the summed length: length 60, spread 40 and a first base at x 80
    // start it at 90.
    int32_t x = truncate(firstBase.x - (spread - span.length) * 0.5f);
    int32_t baseline = truncate(firstBase.height * 0.25f + firstBase.y + 0.5f + ctx.rubyOffset);
    for (STypingGlyph& glyph : ruby) {
        Vurne::SGlyphRecord& r = glyph.record;
        // A glyph whose middle reaches the furthest line end goes to the next line. With limit
        // 120, a glyph 10 wide at x 116 has its middle at 121, so x becomes -4 and the baseline
        // drops by one line.
        if (span.wrapped && span.limit <= r.width / 2 + x) {
            x = boundedCoordinate(int64_t{x} - span.limit);
            baseline = boundedCoordinate(int64_t{baseline} + ctx.rowSpace + cellHeightOf(ctx.textFace));
        }
        r.x = boundedCoordinate(int64_t{x} + r.leftSpace);
        r.y = boundedCoordinate(int64_t{baseline} - cellHeightOf(glyph.face));
        x = boundedCoordinate(int64_t{x} + r.width + spacing + r.leftSpace + r.rightSpace);
    }
}

// The same along the column: the reading stands right of its base column.
void CTextTyping::placeRubyVertical(STypingRubyRun& run)
{
    // Heights take the place of widths along the run, and a new column shows by a smaller x, since
    // columns go leftwards.
    STextTypingContext& ctx = context;
    const size_t first = static_cast<size_t>(run.firstBase);
    const size_t bases = static_cast<size_t>(run.endBase - run.firstBase);
    std::vector<STypingGlyph>& ruby = run.rubyGlyphs;
    const int textCell = cellWidthOf(ctx.textFace);
    if (ruby.size() == bases) {
        for (size_t i = 0; i < bases; ++i) {
            const Vurne::SGlyphRecord& b = ctx.glyphs[first + i].record;
            Vurne::SGlyphRecord& r = ruby[i].record;
            const float baseRun = static_cast<float>(b.height) + b.rightSpace - b.leftSpace;
            const float rubyRun = static_cast<float>(r.height) + r.rightSpace - r.leftSpace;
            r.y = truncate(b.y + (baseRun - rubyRun) * 0.5f + 0.5f);
            // The ruby cell's right edge lies a quarter of the base's width beyond the text
            // cell's. Base x -24 and width 20, text cell 24, ruby cell 12, offset 0: the sum is
            // -6.5, cut to -6.
            r.x = truncate(static_cast<float>(b.x) + textCell - cellWidthOf(ruby[i].face) + ctx.rubyOffset +
                           b.width * 0.25f + 0.5f);
        }
        return;
    }
    SBaseSpan span;
    const Vurne::SGlyphRecord& firstBase = ctx.glyphs[first].record;
    int64_t sum = 0, start = firstBase.y, end = 0;
    int32_t partX = firstBase.x;
    span.limit = std::numeric_limits<int32_t>::min();
    for (size_t i = first; i < first + bases; ++i) {
        const Vurne::SGlyphRecord& g = ctx.glyphs[i].record;
        if (g.x < partX) {
            sum += end - start;
            start = g.y;
            partX = g.x;
            span.wrapped = true;
        }
        end = int64_t{g.y} + g.height + g.leftSpace;
        span.limit = std::max(span.limit, boundedCoordinate(end));
    }
    span.length = boundedCoordinate(sum + (end - start));
    float rubySum = 0.0f;
    for (const STypingGlyph& glyph : ruby) rubySum += glyph.verticalAdvance();
    const int32_t rubyLength = truncate(rubySum);
    const int32_t spacing =
        rubySpacing(span.length, rubyLength, ruby.size(), ctx.rubyMarginRate, cellHeightOf(ctx.rubyFace));
    const float spread =
        static_cast<float>(ruby.size() - 1) * static_cast<float>(spacing) + static_cast<float>(rubyLength);
    int32_t y = truncate(firstBase.y - (spread - span.length) * 0.5f);
    int32_t column = truncate(firstBase.width * 0.25f + firstBase.x + 0.5f + ctx.rubyOffset);
    for (STypingGlyph& glyph : ruby) {
        Vurne::SGlyphRecord& r = glyph.record;
        if (span.wrapped && span.limit <= r.height / 2 + y) {
            y = boundedCoordinate(int64_t{y} - span.limit);
            column = boundedCoordinate(int64_t{column} - ctx.rowSpace - textCell);
        }
        r.y = boundedCoordinate(int64_t{y} + r.leftSpace);
        r.x = boundedCoordinate(int64_t{column} - cellWidthOf(glyph.face) + textCell);
        y = boundedCoordinate(int64_t{y} + r.height + spacing + r.leftSpace + r.rightSpace);
    }
}

// The extent takes in the ruby, then grows by the margins on both sides,
// and every glyph moves in by them (columns are measured leftwards).
void CTextTyping::addMargins()
{
    STextTypingContext& ctx = context;
    const bool vertical = ctx.typingType == 2;
    for (const STypingRubyRun& run : ctx.rubyRuns) {
        for (const STypingGlyph& glyph : run.rubyGlyphs) {
            const Vurne::SGlyphRecord& r = glyph.record;
            if (vertical)
                ctx.maxY = std::max(ctx.maxY, boundedCoordinate(int64_t{r.y} + r.height));
            else
                ctx.maxX = std::max(ctx.maxX, boundedCoordinate(int64_t{r.x} + r.width));
        }
    }
    // A measured width of 200 with areaX 8 becomes 216.
    ctx.maxX = boundedCoordinate(int64_t{ctx.maxX} + 2 * int64_t{ctx.areaX});
    ctx.maxY = boundedCoordinate(int64_t{ctx.maxY} + 2 * int64_t{ctx.areaY});
    // Vertical x values are negative, and renderToTexture adds the texture width to them later. A
    // column 24 wide at x -24 moves to -32; in a texture 216 wide it stands from 184 to 208, which
    // leaves the margin of 8 on the right.
    const int32_t dx = vertical ? -ctx.areaX : ctx.areaX;
    auto shift = [&](STypingGlyph& glyph) {
        glyph.record.x = boundedCoordinate(int64_t{glyph.record.x} + dx);
        glyph.record.y = boundedCoordinate(int64_t{glyph.record.y} + ctx.areaY);
    };
    for (STypingGlyph& glyph : ctx.glyphs) shift(glyph);
    for (STypingRubyRun& run : ctx.rubyRuns)
        for (STypingGlyph& glyph : run.rubyGlyphs) shift(glyph);
}

}  // namespace Vaskel
