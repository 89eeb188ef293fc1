/*
 * Turns marked-up UTF-8 text into lines of tokens, where a token is a run of plain text or a tag
 * with its name, value and attributes. The short ruby notation is first rewritten as ordinary
 * tags, so the scanner has one tag syntax to handle. A stack of states then decides how a byte is
 * read. Bytes gather in an accumulator, move into the current token, then into the current line
 * and at last into the result. Line ends reset these buffers but normally keep the stack.
 */
#include "Text/CTextTokenizer.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

namespace Vaskel {

namespace {

// Bytes a UTF-8 lead byte (0xC0-0xFD) spans; 1 for every other byte.
size_t sequenceLength(uint8_t byte)
{
    if (byte < 0xC0) return 1;
    if (byte < 0xE0) return 2;
    if (byte < 0xF0) return 3;
    if (byte < 0xF8) return 4;
    if (byte < 0xFC) return 5;
    if (byte < 0xFE) return 6;
    return 1;
}

bool isLeadByte(uint8_t byte)
{
    return byte >= 0xC0 && byte <= 0xFD;
}
bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Rewrites every "#{reading}base#" into a RUBY tag; nullopt when one is not terminated.
std::optional<std::string> rewriteInlineRuby(std::string text)
{
    size_t search = 0;
    while (search < text.size()) {
        const size_t open = text.find("#{", search);
        if (open == std::string::npos) break;
        const size_t close = text.find('}', open + 2);
        if (close == std::string::npos) return std::nullopt;
        const size_t end = text.find('#', close + 1);
        if (end == std::string::npos) return std::nullopt;
        // For "#{ka}X#", open is 0, close is 4 and end is 6: the reading is the 2 bytes from 2,
        // the base the 1 byte from 5, and 7 bytes are replaced by "<RUBY text='ka'>X</RUBY>".
        const std::string reading = text.substr(open + 2, close - open - 2);
        const std::string base = text.substr(close + 1, end - close - 1);
        const std::string replacement = "<RUBY text='" + reading + "'>" + base + "</RUBY>";
        text.replace(open, end - open + 1, replacement);
        // Resuming behind the replacement keeps the text just written from being searched again.
        search = open + replacement.size();
    }
    return text;
}

// TagValue reads the value in "<SIZE=3>", AttributeValue the one in "<FONT size=3>". TagBody stays
// on the stack below the attributes that follow a tag name.
enum class EState { Text, TagName, TagBody, AttributeName, AttributeValue, TagValue, Quoted, Comment };

// The byte-driven state machine. A "<" inside a tag marks the line faulty:
// the rest of it is skipped and the whole line dropped at its line feed.
// The state stack survives a line end, so a tag may continue on the next line.
class CMarkupScanner {
public:
    CMarkupScanner(const std::string& text, bool dropEscapeMarks)
        : text(text), dropEscapeMarks(dropEscapeMarks)
    {
    }

    // Works once per scanner, because the result is moved out at the end.
    std::vector<std::vector<STextToken>> run()
    {
        const size_t size = text.size();
        size_t i = 0;
        while (i < size) i = step(i);
        finishText();
        return std::move(result);
    }

private:
    EState top() const { return states.back(); }
    void push(EState state) { states.push_back(state); }
    void replaceTop(EState state) { states.back() = state; }
    // The bottom Text state is never popped.
    EState pop()
    {
        const EState popped = states.back();
        if (states.size() > 1) states.pop_back();
        return popped;
    }
    bool isLastByte(size_t i) const { return i + 1 == text.size(); }

    void flush(EState state)
    {
        // Outside Text the gathered bytes are discarded. An empty accumulator must not overwrite
        // token.text, which may already hold a tag's value.
        if (!accumulator.empty() && state == EState::Text) token.text = accumulator;
        token.name = upperCaseUtf8(std::move(token.name));
        if (!token.isEmpty()) line.push_back(token);
        token = STextToken{};
        accumulator.clear();
    }

    void completeAttribute()
    {
        token.attributes.emplace_back(upperCaseUtf8(std::move(attributeName)), std::move(accumulator));
        // A moved-from string has no guaranteed content, so both are cleared before the next bytes
        // are appended.
        attributeName.clear();
        accumulator.clear();
    }

    // Takes the accumulator as the tag's name and opens the tag body.
    void endTagName()
    {
        token.name = std::move(accumulator);
        accumulator.clear();
        replaceTop(EState::TagBody);
        push(EState::AttributeName);
    }

    void pushAttributeNameIfLetterFollows(size_t i)
    {
        // In "<A b=1 >" no letter follows the blank, so TagBody stays on top and the single pop in
        // closeTag gets back to Text.
        if (i + 1 < text.size() && isAsciiLetter(text[i + 1])) push(EState::AttributeName);
    }

    // Handles the byte at i; the index of the next byte to visit.
    size_t step(size_t i)
    {
        const char c = text[i];
        const auto byte = static_cast<uint8_t>(c);
        // The line feed must get through, since endLine is what leaves a comment or clears the
        // fault.
        if ((error || top() == EState::Comment) && c != '\n') return i + 1;
        if (isLeadByte(byte)) {
            // A sequence cut off by the end of the text is copied as far as it goes.
            const size_t length = std::min(sequenceLength(byte), text.size() - i);
            accumulator.append(text, i, length);
            return i + length;
        }
        // The first slash is already in the accumulator and is taken back before the text ahead of
        // the comment is flushed. This test precedes the quote handling, so "//" opens a comment
        // inside quotes too.
        if (c == '/' && !accumulator.empty() && accumulator.back() == '/') {
            accumulator.pop_back();
            flush(top());
            push(EState::Comment);
            return i + 1;
        }
        // The byte after "&" is copied without being interpreted: "a&<b" gives "a<b" when marks
        // are dropped and stays "a&<b" otherwise. An "&" at the very end is an ordinary byte.
        if (c == '&' && i + 1 < text.size()) {
            if (!dropEscapeMarks) accumulator += '&';
            accumulator += text[i + 1];
            return i + 2;
        }
        if (top() == EState::Quoted) {
            if (c == '\'') {
                pop();
                if (top() != EState::AttributeValue && top() != EState::TagValue) accumulator.clear();
                return i + 1;
            }
            // Between quotes "<", ">", "=", blanks and tabs are literal content.
            if (c != '\0' && c != '\n' && !isLastByte(i)) {
                accumulator += c;
                return i + 1;
            }
            pop();  // an unterminated quote ends at the line end
        }
        handleByte(i);
        return i + 1;
    }

    void handleByte(size_t i)
    {
        const char c = text[i];
        const EState state = top();
        if (c == '<') {
            if (state != EState::Text) error = true;
            flush(state);
            push(EState::TagName);
        } else if (c == '>') {
            closeTag();
        } else if (c == '\r') {
            // carriage returns are ignored everywhere
        } else if (c == '\n' || c == '\0' || isLastByte(i)) {
            // Angle brackets are tested earlier, so a final ">" still closes its tag, while an
            // ordinary final byte comes here and is appended by endLine.
            endLine(c);
        } else if (c == '\t') {
            if (state == EState::TagName)
                endTagName();
            else if (state == EState::TagBody)
                push(EState::AttributeName);
        } else if (c == ' ') {
            handleBlank(i, state);
        } else if (c == '\'') {
            if (state == EState::AttributeValue || state == EState::TagValue)
                push(EState::Quoted);
            else
                accumulator += c;
        } else if (c == '=') {
            if (state == EState::AttributeName) {
                attributeName = std::move(accumulator);
                accumulator.clear();
                replaceTop(EState::AttributeValue);
            } else if (state == EState::TagName) {
                token.name = std::move(accumulator);
                accumulator.clear();
                replaceTop(EState::TagValue);
            } else {
                accumulator += c;
            }
        } else {
            accumulator += c;
        }
    }

    void closeTag()
    {
        if (top() == EState::AttributeValue) {
            completeAttribute();
            pop();
        }
        if (top() == EState::TagName) {
            token.name = std::move(accumulator);
            accumulator.clear();
        } else if (top() == EState::TagValue) {
            token.text = std::move(accumulator);
            accumulator.clear();
        }
        // For "<SIZE=3 x=1>" only Text is left by now; pop keeps it, and the empty accumulator
        // leaves the value "3" in token.text.
        flush(pop());
    }

    void handleBlank(size_t i, EState state)
    {
        switch (state) {
            case EState::TagName:
                endTagName();
                break;
            case EState::TagBody:
                push(EState::AttributeName);
                break;
            case EState::AttributeValue:
                completeAttribute();
                pop();
                pushAttributeNameIfLetterFollows(i);
                break;
            case EState::TagValue:
                token.text = std::move(accumulator);
                accumulator.clear();
                pop();
                pushAttributeNameIfLetterFollows(i);
                break;
            case EState::Text:
                accumulator += ' ';
                break;
            default:
                break;  // blanks in and around attribute names vanish
        }
    }

    void emitLine() { result.push_back(line); }

    // Emits a line with tokens; an empty line only when the previous one was not empty.
    void emitUnlessRepeatedEmpty()
    {
        if (!line.empty()) {
            emitLine();
            lastLineEmpty = false;
            return;
        }
        if (!lastLineEmpty) emitLine();
        lastLineEmpty = true;
    }

    void endLine(char c)
    {
        bool endedComment = false;
        if (top() == EState::Comment) {
            pop();
            endedComment = true;
        }
        if (error) {
            // The fault leaves the unfinished tag's states on the stack, so the next line has to
            // start from Text alone.
            states.assign(1, EState::Text);
            error = false;
        } else if (endedComment) {
            // The line feed after a comment is not added to the text, and a line without tokens is
            // not emitted at all.
            if (!line.empty()) {
                emitLine();
                lastLineEmpty = false;
            }
        } else {
            // In Text the line feed becomes part of the line's last token.
            accumulator += c;
            flush(top());
            emitUnlessRepeatedEmpty();
        }
        line.clear();
        token = STextToken{};
        accumulator.clear();
    }

    // A last line without a line feed is kept even after a fault.
    void finishText()
    {
        // Work remains here when the text ended without endLine, for instance on ">", an escaped
        // byte, a multi-byte character or inside a comment.
        if (accumulator.empty() && line.empty()) return;
        flush(top());
        if (!line.empty() || !lastLineEmpty) emitLine();
    }

    // Held by reference, so the string must outlive the scanner.
    const std::string& text;
    const bool dropEscapeMarks;
    std::vector<EState> states{EState::Text};
    bool error = false;
    // Starts true so that an empty first line is not emitted.
    bool lastLineEmpty = true;
    STextToken token;
    std::string attributeName;
    std::string accumulator;
    std::vector<STextToken> line;
    std::vector<std::vector<STextToken>> result;
};

}  // namespace

std::string upperCaseUtf8(std::string text)
{
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte < 0xC0) {
            if (byte >= 'a' && byte <= 'z') text[i] = static_cast<char>(byte - 'a' + 'A');
            ++i;
        } else {
            // Multi-byte characters are stepped over unchanged; only ASCII letters change case.
            i += sequenceLength(byte);
        }
    }
    return text;
}

bool CTextTokenizer::tokenize(const std::string& text, int dropEscapeMarks)
{
    const std::optional<std::string> rewritten = rewriteInlineRuby(text);
    // On failure lines is left untouched; on success the new lines go behind those already there.
    if (!rewritten) return false;
    std::vector<std::vector<STextToken>> produced = CMarkupScanner(*rewritten, dropEscapeMarks != 0).run();
    lines.insert(lines.end(), std::make_move_iterator(produced.begin()),
                 std::make_move_iterator(produced.end()));
    return true;
}

}  // namespace Vaskel
