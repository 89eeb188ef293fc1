#pragma once
// Splits marked-up UTF-8 text into lines of tokens. Only the syntax is known
// here: tags in angle brackets with attributes, single-quoted values, "&"
// escapes, "//" line comments, line ends and the inline ruby shorthand
// "#{reading}base#", rewritten to <RUBY text='reading'>base</RUBY>. What a tag
// means is up to the caller. Tag and attribute names arrive upper-cased.
#include <string>
#include <vector>

#include "Text/STextToken.h"

namespace Vaskel {

class CTextTokenizer {
public:
    virtual ~CTextTokenizer() = default;

    // Appends the lines of text to `lines`. dropEscapeMarks 1 keeps only the
    // byte behind an "&", 0 keeps both. False, with `lines` unchanged, when an
    // inline ruby is not terminated.
    bool tokenize(const std::string& text, int dropEscapeMarks);

    std::vector<std::vector<STextToken>> lines;
};

// Upper-cases the ASCII letters of UTF-8 text; multi-byte sequences pass unchanged.
std::string upperCaseUtf8(std::string text);

}  // namespace Vaskel
