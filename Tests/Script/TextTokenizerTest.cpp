// The markup tokenizer: lines of tag and text tokens from marked-up UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "Text/CTextTokenizer.h"

namespace {

using Vaskel::CTextTokenizer;
using Vaskel::STextToken;

// A tag as <NAME=value ATTR='v'>, text as "text"; tokens joined by ",",
// lines by " | ".
std::string render(const STextToken& token)
{
    // A token counts as text when it has neither name nor attributes, so the quotes in the result
    // tell text from a tag whose value happens to be the same.
    if (token.name.empty() && token.attributes.empty()) return "\"" + token.text + "\"";
    std::string out = "<" + token.name;
    if (!token.text.empty()) out += "=" + token.text;
    for (const auto& [name, value] : token.attributes) out += " " + name + "='" + value + "'";
    return out + ">";
}

// A line without tokens adds nothing between its separators. That makes empty lines visible: " |
// | " has one in the middle, and a trailing " | " means the last line is empty.
std::string render(const std::vector<std::vector<STextToken>>& lines)
{
    std::string out;
    for (size_t l = 0; l < lines.size(); ++l) {
        if (l) out += " | ";
        for (size_t t = 0; t < lines[l].size(); ++t) out += (t ? "," : "") + render(lines[l][t]);
    }
    return out;
}

// One row of the table. The expected string uses the notation of render, and dropEscapeMarks goes
// straight to tokenize: with 1 the & of "a&<b" disappears, with 0 it stays in the text.
struct STokenizeCase {
    const char* label;
    std::string markup;
    int dropEscapeMarks;
    std::string expected;
};

// Malformed markup belongs here too as long as tokenize still returns true. In "abc<I<x>\ndef" the
// fault costs the whole first line, yet the call succeeds and "def" is kept.
const STokenizeCase kCases[] = {
    {"tags and two lines", "Hello <I>world</I>\nBye", 1, "\"Hello \",<I>,\"world\",</I>,\"\n\" | \"Bye\""},
    {"inline ruby", "#{よみ}漢字#", 1, "<RUBY TEXT='よみ'>,\"漢字\",</RUBY>"},
    {"two inline rubies", "#{a}b#c#{d}e#", 1,
     "<RUBY TEXT='a'>,\"b\",</RUBY>,\"c\",<RUBY TEXT='d'>,\"e\",</RUBY>"},
    {"quoted tag value", "<SIZE='32'>", 1, "<SIZE=32>"},
    {"bare tag value", "<SIZE=32>", 1, "<SIZE=32>"},
    {"tag value then attribute", "<SIZE=32 x='1'>", 1, "<SIZE=32 X='1'>"},
    {"names upper-cased, values kept", "<ruby Text='x'>", 1, "<RUBY TEXT='x'>"},
    {"attributes in order", "<font size='3' color='Red'>a", 1, "<FONT SIZE='3' COLOR='Red'>,\"a\""},
    {"unquoted attribute value", "<a b=c>", 1, "<A B='c'>"},
    {"tab separates tag name", "<I\tx='1'>", 1, "<I X='1'>"},
    {"non-ASCII in tag name", "<bé>", 1, "<Bé>"},
    {"escape mark dropped", "a&<b", 1, "\"a<b\""},
    {"escape mark kept", "a&<b", 0, "\"a&<b\""},
    {"escaped quote in value", "<a b='x&'y'>", 1, "<A B='x'y'>"},
    {"comment-only line", "// note\nx", 1, "\"x\""},
    {"comment after text", "a // b\nc", 1, "\"a \" | \"c\""},
    {"comment at the end", "a//b", 1, "\"a\""},
    {"nested tag drops the line", "abc<I<x>\ndef", 1, "\"def\""},
    {"blank after tag name leaves the body open", "<I >x</I>\nok", 1, "\"ok\""},
    {"fault on an unterminated last line keeps it", "abc<I<x>", 1, "\"abc\""},
    {"ampersand last", "a&", 1, "\"a&\""},
    {"equals last", "a=", 1, "\"a=\""},
    {"quote last", "a'", 1, "\"a'\""},
    {"empty text", "", 1, ""},
    {"carriage return at the end", "ab\r", 1, "\"ab\""},
    {"carriage return before line feed", "ab\r\ncd", 1, "\"ab\n\" | \"cd\""},
    {"empty lines keep their line feed", "a\n\nb", 1, "\"a\n\" | \"\n\" | \"b\""},
    {"tab in running text is lost", "a\tb", 1, "\"ab\""},
    {"stray close bracket splits text", "a>b", 1, "\"a\",\"b\""},
    {"truncated UTF-8 at the end", "a\xE3\x81", 1, "\"a\xE3\x81\""},
    // The tag continues on the next line; what had collected of it is lost,
    // and a line without tokens is emitted once.
    {"tag across lines", "a\n<font\nsize='1'>x", 1, "\"a\n\" |  | <SIZE=1>,\"x\""},
    {"unterminated quote ends at the line end", "<A b='x\nc", 1, "<A> | "},
    // Readings are copied verbatim: a quote in one closes the value early and
    // the next quote reopens it up to the end of the text.
    {"quote in a reading ends the value", "#{it's}x#", 1, "<RUBY TEXT='its>x</RUBY'>"},
};

TEST(TextTokenizer, TokenizesMarkup)
{
    // Each row needs a fresh tokenizer, because lines accumulate over calls and would otherwise
    // carry into the next comparison.
    for (const STokenizeCase& c : kCases) {
        CTextTokenizer tokenizer;
        EXPECT_TRUE(tokenizer.tokenize(c.markup, c.dropEscapeMarks)) << c.label;
        EXPECT_EQ(render(tokenizer.lines), c.expected) << c.label;
    }
}

TEST(TextTokenizer, UnterminatedInlineRubyFailsAndAddsNothing)
{
    // The last markup holds a complete ruby before the unterminated one, so it checks that tokens
    // already recognised in a failing call are not left behind either. The line from the earlier
    // successful call has to survive in all three cases.
    for (const char* markup : {"#{abc", "#{abc}def", "ok #{a}b# then #{c"}) {
        CTextTokenizer tokenizer;
        ASSERT_TRUE(tokenizer.tokenize("first", 1));
        EXPECT_FALSE(tokenizer.tokenize(markup, 1)) << markup;
        EXPECT_EQ(render(tokenizer.lines), "\"first\"") << markup;
    }
}

TEST(TextTokenizer, AppendsToEarlierLines)
{
    CTextTokenizer tokenizer;
    ASSERT_TRUE(tokenizer.tokenize("a", 1));
    ASSERT_TRUE(tokenizer.tokenize("<B>", 1));
    // The second call starts a line of its own; it does not continue the last line of the first
    // call, even though "a" had no line feed.
    EXPECT_EQ(render(tokenizer.lines), "\"a\" | <B>");
}

TEST(TextTokenizer, UpperCasesOnlyAsciiLetters)
{
    // The literals are split after the hex escapes because a following "a" or "b" is itself a hex
    // digit and would be read as part of the escape. 0xE3 announces a sequence of three bytes, so
    // the two letters after it pass through unchanged, while 0xFE announces none and the "a"
    // behind it is upper-cased.
    const std::pair<std::string, std::string> cases[] = {
        {"abc-xyz_09", "ABC-XYZ_09"},
        {"aéb", "AéB"},
        {"\xFE"
         "a",
         "\xFE"
         "A"},  // 0xFE stands alone
        {"\xE3"
         "ab",
         "\xE3"
         "ab"},                      // a lead byte skips its whole sequence
        {"x\xF0\x9F", "X\xF0\x9F"},  // cut short at the end
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(Vaskel::upperCaseUtf8(input), expected) << input;
}

}  // namespace
