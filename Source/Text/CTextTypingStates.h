#pragma once
// The typing states of CTextTyping: each takes runs of UTF-16 text through
// put and places glyphs into the shared context. The base state is chosen
// by the typing type (horizontal or vertical with the Japanese line-break
// rules, or word wrap); a centred state is pushed for every CENTER block,
// queues its glyphs and centres them line by line when it closes.
#include <cstdint>
#include <string>
#include <vector>

#include "Text/CTextTyping.h"

namespace Vaskel {

class CTextTyping::CState {
public:
    explicit CState(STextTypingContext& context) : m_context(context) {}
    virtual ~CState() = default;
    CState(const CState&) = delete;
    CState& operator=(const CState&) = delete;

    virtual int put(const std::u16string& text);
    virtual int close() { return 1; }
    virtual int enter() { return 1; }
    virtual int leave() { return 1; }
    // Glyphs taken but not yet handed to the context's glyph list.
    virtual int32_t pendingGlyphCount() const { return 0; }

protected:
    // The text face of the current variant.
    Vurne::IFontFace* face() const;
    static int cellWidth(Vurne::IFontFace* face);
    static int cellHeight(Vurne::IFontFace* face);
    // Pitch before c: none at a line start, the half pitch between two
    // one-byte characters, else the full pitch.
    int32_t pitchBefore(uint16_t c) const;
    void newLine(Vurne::IFontFace* lineFace);
    void newColumn(Vurne::IFontFace* columnFace);
    static bool isSkipped(uint16_t c) { return c == u'\t' || c == u'\r'; }
    // x of a glyph in the column at penX: columns are measured leftwards
    // with the upright text face's width, whatever the variant.
    int32_t columnX(int32_t penX) const;

    STextTypingContext& m_context;
};

class CTextTyping::CState_Base : public CState {
public:
    using CState::CState;
    int put(const std::u16string& text) override;

private:
    void breakLine(Vurne::IFontFace* lineFace);
};

class CTextTyping::CState_BaseVertical : public CState {
public:
    using CState::CState;
    int put(const std::u16string& text) override;

private:
    void breakColumn(Vurne::IFontFace* columnFace);
};

class CTextTyping::CState_BaseWardwrap : public CState {
public:
    explicit CState_BaseWardwrap(STextTypingContext& context);
    int put(const std::u16string& text) override;
    int close() override;
    int enter() override;
    int leave() override;
    int32_t pendingGlyphCount() const override { return static_cast<int32_t>(m_word.size()); }

private:
    void flushWord();

    std::vector<STypingGlyph> m_word;  // x relative to the word's start
    int32_t m_wordWidth = 0;
    int32_t m_lineEnd;
};

// The centred states share the queueing put; each closes its lines its own way.
class CTextTyping::CState_Cneter : public CState {
public:
    CState_Cneter(STextTypingContext& context, bool vertical);
    int put(const std::u16string& text) override;
    int close() override;

protected:
    // Places one line from m_firstGlyph on and moves m_firstGlyph past it.
    virtual void centreLine();
    // Places glyphs [m_firstGlyph, end) at s along the line, with pitches
    // (entry i: the pitch after the line's glyph i).
    void placeLine(int32_t end, int32_t lineLength, const std::vector<int32_t>& pitches);

    int32_t m_firstGlyph;
    bool m_vertical;
};

class CTextTyping::CState_CneterVertical : public CState_Cneter {
public:
    explicit CState_CneterVertical(STextTypingContext& context) : CState_Cneter(context, true) {}
};

class CTextTyping::CState_CneterWardwrap : public CState_Cneter {
public:
    explicit CState_CneterWardwrap(STextTypingContext& context) : CState_Cneter(context, false) {}

protected:
    void centreLine() override;
};

}  // namespace Vaskel
