/*
 * Turns the source's bytes into the tokens the compiler asks for, one byte of lookahead at a time.
 * Next moves the current byte on, and Lex picks a branch by that byte and hands comments, names,
 * strings and numbers to helpers. Each helper starts on the first byte it has to deal with and
 * leaves the first byte it did not use current, so the next step picks up there. Text, integer and
 * float values travel beside the returned token in `_svalue`, `_nvalue` and `_fvalue`, so they
 * must be used before later tokens overwrite them. Failures leave through Error as an exception.
 */
#include "sqlexer.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// `text` views a string literal, so the bytes outlive the table and a NUL follows them. Tok2Str
// relies on that NUL when it hands out the bare pointer.
struct Keyword {
    std::string_view text;
    SQInteger token;
};

constexpr Keyword kKeywords[] = {
    {"while", TK_WHILE},
    {"do", TK_DO},
    {"if", TK_IF},
    {"else", TK_ELSE},
    {"break", TK_BREAK},
    {"continue", TK_CONTINUE},
    {"return", TK_RETURN},
    {"null", TK_NULL},
    {"function", TK_FUNCTION},
    {"local", TK_LOCAL},
    {"for", TK_FOR},
    {"foreach", TK_FOREACH},
    {"in", TK_IN},
    {"typeof", TK_TYPEOF},
    {"delegate", TK_DELEGATE},
    {"delete", TK_DELETE},
    {"try", TK_TRY},
    {"catch", TK_CATCH},
    {"throw", TK_THROW},
    {"clone", TK_CLONE},
    {"yield", TK_YIELD},
    {"resume", TK_RESUME},
    {"switch", TK_SWITCH},
    {"case", TK_CASE},
    {"default", TK_DEFAULT},
    {"this", TK_THIS},
    {"parent", TK_PARENT},
    {"class", TK_CLASS},
    {"extends", TK_EXTENDS},
    {"constructor", TK_CONSTRUCTOR},
    {"instanceof", TK_INSTANCEOF},
    {"vargc", TK_VARGC},
    {"vargv", TK_VARGV},
    {"true", TK_TRUE},
    {"false", TK_FALSE},
    {"static", TK_STATIC},
    {"enum", TK_ENUM},
    {"const", TK_CONST},
};

// The keywords grouped by length, so that an identifier is compared only
// with the keywords as long as it.
constexpr size_t kMaxKeywordLength = 11;
// Sizes the grouped copy and also serves as the count the static_assert below compares with.
constexpr size_t kKeywordCount = sizeof(kKeywords) / sizeof(kKeywords[0]);

// `start` has two entries more than the longest length: one because length 0 is counted too, one
// as the end bound of the last group. A lookup can therefore read start[n + 1] for n = 11 as well.
struct KeywordsByLength {
    Keyword keywords[kKeywordCount] = {};
    size_t start[kMaxKeywordLength + 2] = {};  // keywords of length n: [start[n], start[n + 1])
};

// Makes one pass over the table per length and keeps the table's order within a group. No keyword
// has length 0 or 1, so start[2] is 0; "do", "if" and "in" fill places 0 to 2, so start[3] is 3;
// "for" and "try" follow, so start[4] is 5.
constexpr KeywordsByLength groupKeywords()
{
    KeywordsByLength g;
    size_t next = 0;
    for (size_t length = 0; length <= kMaxKeywordLength; length++) {
        g.start[length] = next;
        for (const Keyword& k : kKeywords) {
            if (k.text.size() == length) g.keywords[next++] = k;
        }
    }
    // Closes the group of the longest keywords, which has no following group to bound it.
    g.start[kMaxKeywordLength + 1] = next;
    return g;
}

constexpr KeywordsByLength kKeywordsByLength = groupKeywords();
// A keyword longer than kMaxKeywordLength matches no pass of groupKeywords and is left out, so the
// final bound falls short of the count. Adding one means raising the constant, which now fits
// "constructor" with its 11 letters.
static_assert(kKeywordsByLength.start[kMaxKeywordLength + 1] == kKeywordCount, "a keyword is too long");

// Length of a UTF-8 sequence by the high four bits of its first byte; 0 for
// a continuation byte. Bytes 0xF8-0xFF count as four, as the games expect.
constexpr int kUtf8Length[16] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 3, 4};

// The high four bits are the table index: 0xC3 gives index 12 and length 2, 0xE3 gives index 14
// and length 3. The mask keeps the index within the 16 entries whatever c is.
int utf8Length(int c)
{
    return kUtf8Length[(c >> 4) & 0x0F];
}

bool isAsciiAlpha(int c)
{
    // Every locale agrees on the ASCII letters.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(int c)
{
    return c >= '0' && c <= '9';
}

// std::isxdigit is defined just for unsigned char values and EOF, and the range test comes first
// to keep other values out. It also turns away the end marker, which is negative.
bool isHexDigit(int c)
{
    return c >= 0 && c < 0x80 && std::isxdigit(c);
}

bool isOctalDigit(int c)
{
    return c >= '0' && c <= '7';
}

bool isExponent(int c)
{
    return c == 'e' || c == 'E';
}

// Identifiers start with an ASCII letter, '_' or a UTF-8 lead byte.
bool startsIdentifier(int c)
{
    // Bytes 0x80 to 0xBF are left out, so a continuation byte with no lead byte before it ends an
    // identifier and cannot start one.
    return isAsciiAlpha(c) || c == '_' || c >= 0xC0;
}

bool continuesIdentifier(int c)
{
    return startsIdentifier(c) || isAsciiDigit(c);
}

}  // namespace

// Loads the first byte, since Lex expects a current byte on entry. The member's initial value is
// the end marker, so this first Next counts no column. A bad first byte throws from the
// constructor.
SQLexer::SQLexer(SQLEXREADFUNC rg, SQUserPointer up) : _readf(rg), _up(up)
{
    Next();
}

// Does not return, and callers build on that: several switch cases end in Error with no break
// after it.
void SQLexer::Error(const std::string& message) const
{
    throw SQCompileError{message};
}

// Searches the table in order by token number. Operators, literals and identifiers are not in it
// and give nullptr, so a caller needs a fallback text for them.
const char* SQLexer::Tok2Str(SQInteger tok)
{
    for (const Keyword& k : kKeywords) {
        if (k.token == tok) return k.text.data();
    }
    return nullptr;
}

// Consumes the current byte and reads the next one; the end stays the end
// however often it is asked. The column counts the bytes consumed: the first
// byte of the source is column 0.
void SQLexer::Next()
{
    if (_currdata != kEndOfInput) _currentcolumn++;
    // A null `_readf` records that the end was reached, so the read function is not called again
    // after it has answered 0.
    if (_readf == nullptr) {
        _currdata = kEndOfInput;
        return;
    }
    SQInteger t = _readf(_up);
    // The read function must deliver bytes as 0 to 255. One that passes on a negative signed char,
    // such as -61 for 0xC3, fails here.
    if (t < 0 || t > 0xFF) Error("Invalid character");
    // Zero is the end signal, so a NUL byte in the source ends the input there.
    if (t != 0) {
        _currdata = static_cast<int>(t);
        return;
    }
    _currdata = kEndOfInput;
    _readf = nullptr;
}

// Keeps the last two tokens. Lex records newlines in the same pair, so after "a", a newline and
// "b", `_prevtoken` is '\n' when "b" is returned, which tells that a line break came right before
// it.
SQInteger SQLexer::ReturnToken(SQInteger t)
{
    _prevtoken = _curtoken;
    _curtoken = t;
    return t;
}

// Blanks, newlines and comments go round the loop again; the other branches return or throw.
// Operators take the longest match, so a branch has to consume its first byte before it can look
// at the second.
SQInteger SQLexer::Lex()
{
    // Taken before blanks and comments are skipped, so it is the line where the previous token
    // ended, not the one where the new token starts.
    _lasttokenline = _currentline;
    while (Cur() != kEndOfInput) {
        switch (Cur()) {
            case '\t':
            case '\r':
            case ' ':
                Next();
                continue;
            case '\n':
                // A newline between tokens (also the one ending a line
                // comment) restarts the count: the next line's first byte
                // is column 1.
                _currentline++;
                _prevtoken = _curtoken;
                _curtoken = '\n';
                Next();
                // Must follow Next, which has just counted the newline itself. Set before it, the
                // next line's first byte would be column 2.
                _currentcolumn = 1;
                continue;
            case '/':
                Next();
                switch (Cur()) {
                    case '*':
                        Next();
                        LexBlockComment();
                        continue;
                    case '/':
                        LexLineComment();
                        continue;
                    case '=':
                        Next();
                        return ReturnToken(TK_DIVEQ);
                    case '>':
                        Next();
                        return ReturnToken(TK_ATTR_CLOSE);
                    default:
                        return ReturnToken('/');
                }
            case '=':
                Next();
                if (Cur() != '=') return ReturnToken('=');
                Next();
                return ReturnToken(TK_EQ);
            case '<':
                Next();
                switch (Cur()) {
                    case '=':
                        Next();
                        return ReturnToken(TK_LE);
                    case '-':
                        Next();
                        return ReturnToken(TK_NEWSLOT);
                    case '<':
                        Next();
                        return ReturnToken(TK_SHIFTL);
                    case '/':
                        Next();
                        return ReturnToken(TK_ATTR_OPEN);
                    default:
                        return ReturnToken('<');
                }
            case '>':
                Next();
                if (Cur() == '=') {
                    Next();
                    return ReturnToken(TK_GE);
                }
                // The longest operator here is ">>>". There is no shift-and-assign token: ">>="
                // gives TK_SHIFTR, and the '=' starts the next token.
                if (Cur() == '>') {
                    Next();
                    if (Cur() == '>') {
                        Next();
                        return ReturnToken(TK_USHIFTR);
                    }
                    return ReturnToken(TK_SHIFTR);
                }
                return ReturnToken('>');
            case '!':
                Next();
                if (Cur() != '=') return ReturnToken('!');
                Next();
                return ReturnToken(TK_NE);
            case '$': {
                Next();
                // Verbatim strings take double quotes only; a '$' before anything else is an
                // error, not a token.
                if (Cur() != '"') Error("string expected");
                return ReturnToken(ReadString('"', true));
            }
            case '"':
            case '\'':
                return ReturnToken(ReadString(Cur(), false));
            case '{':
            case '}':
            case '(':
            case ')':
            case '[':
            case ']':
            case ';':
            case ',':
            case '?':
            case '^':
            case '~':
            case '@': {
                SQInteger ret = Cur();
                Next();
                return ReturnToken(ret);
            }
            case '.':
                Next();
                if (Cur() != '.') return ReturnToken('.');
                Next();
                // By now two dots are consumed and there is no way to give one back, so "a..b"
                // cannot be read as two '.' tokens.
                if (Cur() != '.') Error("invalid token '..'");
                Next();
                return ReturnToken(TK_VARPARAMS);
            case '&':
                Next();
                if (Cur() != '&') return ReturnToken('&');
                Next();
                return ReturnToken(TK_AND);
            case '|':
                Next();
                if (Cur() != '|') return ReturnToken('|');
                Next();
                return ReturnToken(TK_OR);
            case ':':
                Next();
                if (Cur() != ':') return ReturnToken(':');
                Next();
                return ReturnToken(TK_DOUBLE_COLON);
            case '*':
                Next();
                if (Cur() != '=') return ReturnToken('*');
                Next();
                return ReturnToken(TK_MULEQ);
            case '%':
                Next();
                if (Cur() != '=') return ReturnToken('%');
                Next();
                return ReturnToken(TK_MODEQ);
            case '-':
                Next();
                if (Cur() == '=') {
                    Next();
                    return ReturnToken(TK_MINUSEQ);
                }
                if (Cur() == '-') {
                    Next();
                    return ReturnToken(TK_MINUSMINUS);
                }
                return ReturnToken('-');
            case '+':
                Next();
                if (Cur() == '=') {
                    Next();
                    return ReturnToken(TK_PLUSEQ);
                }
                if (Cur() == '+') {
                    Next();
                    return ReturnToken(TK_PLUSPLUS);
                }
                return ReturnToken('+');
            default: {
                // Digits are tested before identifiers, so a number needs a leading digit: ".5"
                // gives the token '.' and then the integer 5.
                if (isAsciiDigit(Cur())) return ReturnToken(ReadNumber());
                if (startsIdentifier(Cur())) return ReturnToken(ReadID());
                int c = Cur();
                // std::iscntrl is asked about ASCII bytes only, which keeps the answer independent
                // of the locale for the rest. Other leftover bytes become tokens of their own
                // value, at most 0xFF and so below the named tokens, which start at 258.
                if (c < 0x80 && std::iscntrl(c)) Error("unexpected character(control)");
                Next();
                return ReturnToken(c);
            }
        }
    }
    // The end does not pass through ReturnToken, so the recorded previous tokens stay as they
    // were. Further calls return 0 again.
    return 0;
}

// Entered on the second '/', which the first round drops. The newline is left current so that Lex
// counts the line and records the break.
void SQLexer::LexLineComment()
{
    do {
        Next();
    } while (Cur() != '\n' && Cur() != kEndOfInput);
}

void SQLexer::LexBlockComment()
{
    for (;;) {
        switch (Cur()) {
            case '*':
                Next();
                if (Cur() == '/') {
                    Next();
                    return;
                }
                continue;
            case '\n':
                // Inside a comment the column keeps counting from where the
                // comment began, until a newline between tokens.
                _currentline++;
                Next();
                continue;
            case kEndOfInput:
                Error("missing \"*/\" in comment");
            default:
                Next();
        }
    }
}

// Appends a UTF-8 sequence whose lead byte is current: the lead byte and the
// bytes that the lead byte announces, taken as they are.
void SQLexer::AppendMultiByte(const char* invalidMessage)
{
    int length = utf8Length(Cur());
    if (length == 0) Error(invalidMessage);
    // Input that ends within the sequence stops the copy early. An identifier then ends with the
    // bytes it has, while a string goes on to fail as unfinished.
    for (int i = 0; i < length && Cur() != kEndOfInput; ++i) {
        _svalue.push_back(static_cast<char>(Cur()));
        Next();
    }
}

// Lex has already checked the first byte, hence the test at the loop's end. `_svalue` is filled
// before the keyword lookup, so it holds the text for keywords too.
SQInteger SQLexer::ReadID()
{
    _svalue.clear();
    do {
        if (Cur() >= 0x80) {
            AppendMultiByte("invalid UTF-8 stream(ReadID)");
        } else {
            _svalue.push_back(static_cast<char>(Cur()));
            Next();
        }
    } while (continuesIdentifier(Cur()));
    const std::string_view id(_svalue);
    // The bound keeps the index inside `start`; a longer name cannot be a keyword. "foo" has 3
    // bytes and is compared with "for" and "try" alone.
    if (id.size() <= kMaxKeywordLength) {
        for (size_t i = kKeywordsByLength.start[id.size()]; i < kKeywordsByLength.start[id.size() + 1]; i++) {
            if (id == kKeywordsByLength.keywords[i].text) return kKeywordsByLength.keywords[i].token;
        }
    }
    return TK_IDENTIFIER;
}

// Entered with the opening quote current. Escapes are resolved into `_svalue`, and a single-quoted
// constant becomes an integer instead of a string.
SQInteger SQLexer::ReadString(int delimiter, bool verbatim)
{
    _svalue.clear();
    Next();
    if (Cur() == kEndOfInput) Error("error parsing the string");
    // A second round happens only after a doubled quote in a verbatim string: $"a""b" reads a,
    // meets the pair, adds one quote and goes on to b, giving a"b.
    for (;;) {
        while (Cur() != delimiter) {
            switch (Cur()) {
                case kEndOfInput:
                    Error("unfinished string");
                case '\n':
                    if (!verbatim) Error("newline in a constant");
                    _svalue.push_back('\n');
                    Next();
                    _currentline++;  // the column keeps counting, as in a block comment
                    break;
                case '\\':
                    // A backslash is plain text here and does not protect a quote after it: $"a\"
                    // is a complete string of two bytes.
                    if (verbatim) {
                        _svalue.push_back('\\');
                        Next();
                        break;
                    }
                    Next();
                    switch (Cur()) {
                        case 'x': {
                            Next();
                            if (!isHexDigit(Cur())) Error("hexadecimal number expected");
                            // Room for four digits and the NUL that strtoul needs.
                            char digits[5] = {};
                            int n = 0;
                            while (isHexDigit(Cur()) && n < 4) {
                                digits[n++] = static_cast<char>(Cur());
                                Next();
                            }
                            // An escape adds one byte, the low one of the value: \x41 adds 0x41
                            // and \x1234 adds 0x34. Up to four hex digits are taken greedily, so
                            // letters such as "bc" right after \x41 belong to the number.
                            _svalue.push_back(static_cast<char>(std::strtoul(digits, nullptr, 16)));
                            break;
                        }
                        case 't':
                            _svalue.push_back('\t');
                            Next();
                            break;
                        case 'a':
                            _svalue.push_back('\a');
                            Next();
                            break;
                        case 'b':
                            _svalue.push_back('\b');
                            Next();
                            break;
                        case 'n':
                            _svalue.push_back('\n');
                            Next();
                            break;
                        case 'r':
                            _svalue.push_back('\r');
                            Next();
                            break;
                        case 'v':
                            _svalue.push_back('\v');
                            Next();
                            break;
                        case 'f':
                            _svalue.push_back('\f');
                            Next();
                            break;
                        // Takes the single digit, not an octal number: "\012" is a NUL byte
                        // followed by the characters 1 and 2.
                        case '0':
                            _svalue.push_back('\0');
                            Next();
                            break;
                        case '\\':
                            _svalue.push_back('\\');
                            Next();
                            break;
                        case '"':
                            _svalue.push_back('"');
                            Next();
                            break;
                        case '\'':
                            _svalue.push_back('\'');
                            Next();
                            break;
                        default:
                            Error("unrecognised escaper char");
                    }
                    break;
                default:
                    if (Cur() >= 0x80) {
                        AppendMultiByte("invalid UTF-8 stream");
                    } else {
                        _svalue.push_back(static_cast<char>(Cur()));
                        Next();
                    }
            }
        }
        // Steps over the closing quote first, because whether a verbatim string goes on depends on
        // the byte behind it.
        Next();
        // In a verbatim string two quotes in a row stand for one.
        if (verbatim && Cur() == '"') {
            _svalue.push_back('"');
            Next();
        } else {
            break;
        }
    }
    // The length is counted in bytes after escapes, so '\n' passes and gives 10, while a character
    // of two UTF-8 bytes is too long. The cast to signed char fixes the range at -128 to 127 on
    // every platform: '\xFF' gives -1.
    if (delimiter == '\'') {
        if (_svalue.empty()) Error("empty constant");
        if (_svalue.size() > 1) Error("constant too long");
        _nvalue = static_cast<signed char>(_svalue[0]);
        return TK_INTEGER;
    }
    return TK_STRING_LITERAL;
}

// Collects the digits as text while finding out the kind, then converts them at the end. A sign is
// not part of the number; Lex returns it as a token of its own.
SQInteger SQLexer::ReadNumber()
{
    enum Kind { Int, Float, Hex, Scientific, Octal };
    Kind kind = Int;
    std::string digits;
    int first = Cur();
    Next();
    // A leading 0 alone does not decide: "0.5" and "09" take the decimal path below, since neither
    // '.' nor '9' is an octal digit.
    if (first == '0' && (Cur() == 'x' || Cur() == 'X' || isOctalDigit(Cur()))) {
        if (isOctalDigit(Cur())) {
            kind = Octal;
            while (isOctalDigit(Cur())) {
                digits.push_back(static_cast<char>(Cur()));
                Next();
            }
            // Refuses "018" as a whole; without this it would split into the octal 01 and a
            // separate 8.
            if (isAsciiDigit(Cur())) Error("invalid octal number");
        } else {
            Next();
            kind = Hex;
            while (isHexDigit(Cur())) {
                digits.push_back(static_cast<char>(Cur()));
                Next();
            }
            // Two hex digits fill one byte, so the limit is what an SQInteger can hold. Leading
            // zeros count towards it.
            if (digits.size() > 2 * sizeof(SQInteger)) Error("too many digits for an Hex number");
        }
    } else {
        digits.push_back(static_cast<char>(first));
        while (Cur() == '.' || isAsciiDigit(Cur()) || isExponent(Cur())) {
            if (Cur() == '.') kind = Float;
            if (isExponent(Cur())) {
                // An exponent needs a dot before it: "1.0e5" is accepted and "1e5" is refused.
                if (kind != Float) Error("invalid numeric format");
                kind = Scientific;
                digits.push_back(static_cast<char>(Cur()));
                Next();
                if (Cur() == '+' || Cur() == '-') {
                    digits.push_back(static_cast<char>(Cur()));
                    Next();
                }
                if (!isAsciiDigit(Cur())) Error("exponent expected");
            }
            // After an exponent this stores its first digit, which the check above has made sure
            // of.
            digits.push_back(static_cast<char>(Cur()));
            Next();
        }
    }
    // Unsigned, so a decimal or octal number too large wraps modulo 2 to the 32nd instead of
    // overflowing with undefined behaviour: 4294967297 gives 1.
    uint32_t value = 0;
    switch (kind) {
        case Float:
        case Scientific:
            _fvalue = static_cast<SQFloat>(std::strtod(digits.c_str(), nullptr));
            return TK_FLOAT;
        case Int:
            for (char c : digits) value = value * 10 + static_cast<uint32_t>(c - '0');
            break;
        case Hex:
            for (char c : digits) {
                // Letters of either case map to 10 to 15. For "1F" the value goes from 1 to 1 * 16
                // + 15 = 31.
                int d = isAsciiDigit(c) ? c - '0' : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
                value = value * 16 + static_cast<uint32_t>(d);
            }
            break;
        case Octal:
            // The leading 0 was not stored: "017" arrives as "17" and gives 1 * 8 + 7 = 15.
            for (char c : digits) value = value * 8 + static_cast<uint32_t>(c - '0');
            break;
    }
    _nvalue = static_cast<SQInteger>(value);
    return TK_INTEGER;
}
