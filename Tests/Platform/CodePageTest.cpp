// The system code-page conversion: Japanese text both ways, Windows-style
// replacement of bad input, and unknown code pages.
#include <gtest/gtest.h>

#include <string>

#include "Platform/CodePage.h"

using Platform::multiByteToWide;
using Platform::wideToMultiByte;

TEST(CodePage, JapaneseDecodesToUtf16WithReplacements)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string expected;
    };
    // A 0x5C byte alone is a backslash, but after the lead byte 0x81 it is the second half of one
    // character. A lead byte without a valid trail gives one U+30FB and uses up only itself, so
    // 0x82 0x20 "Z" keeps its space and its Z. The NUL row passes its length, as a plain literal
    // would end at the NUL.
    const Case cases[] = {
        {"hiragana", "\x82\xA0", u"\u3042"},
        {"half-width katakana", "\xB1", u"\uFF71"},
        {"backslash stays", "\x5C", u"\\"},
        {"code page 932 wave dash", "\x81\x60", u"\uFF5E"},
        {"horizontal bar", "\x81\x5C", u"\u2015"},
        {"embedded NUL kept", std::string("A\0B", 3), std::u16string(u"A\0B", 3)},
        {"cut-off lead byte", "A\x82", u"A\u30FB"},
        {"lead byte with a bad trail", "\x82\x20Z", u"\u30FB Z"},
        {"empty", "", u""},
    };
    for (const Case& c : cases) {
        // Starts non-empty to show that the result replaces the old text instead of being added to
        // it; the empty row must leave nothing.
        std::u16string out = u"stale";
        ASSERT_TRUE(multiByteToWide(Platform::kCodePageJapanese, c.bytes, out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(CodePage, JapaneseEncodesWithQuestionMarksForMissingCharacters)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::string expected;
    };
    // One question mark stands for each character that cannot be encoded, and the text around it
    // survives: the unpaired surrogate 0xD83D followed by "x" gives "?x".
    const Case cases[] = {
        {"hiragana", u"\u3042", "\x82\xA0"},
        {"ascii", u"abc", "abc"},
        {"thai is not in the code page", u"a\u0E01b", "a?b"},
        {"lone surrogate", u"\xD83Dx", "?x"},
        {"empty", u"", ""},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        ASSERT_TRUE(wideToMultiByte(Platform::kCodePageJapanese, c.text, out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(CodePage, Utf8ThroughTheSystemReplacesBadBytes)
{
    std::u16string wide;
    // 0xFF can start no UTF-8 sequence and becomes U+FFFD, while the valid pair 0xC3 0xA9 right
    // after it still decodes to U+00E9.
    ASSERT_TRUE(multiByteToWide(Platform::kCodePageUtf8, "a\xFF\xC3\xA9", wide));
    EXPECT_EQ(wide, u"a\uFFFD\u00E9");
    std::string narrow;
    // Here the unpaired surrogate becomes EF BF BD, the UTF-8 form of U+FFFD, and not the question
    // mark of the Japanese code page.
    ASSERT_TRUE(wideToMultiByte(Platform::kCodePageUtf8, u"\u00E9\xDC00", narrow));
    EXPECT_EQ(narrow, "\xC3\xA9\xEF\xBF\xBD");
}

TEST(CodePage, UnknownCodePagesFailAndKeepTheDestination)
{
    // Both strings are shared by all rounds and compared after the loop, so a write by any failing
    // call would show.
    std::u16string wide = u"keep";
    std::string narrow = "keep";
    for (int codePage : {0, -5, 987654}) {
        EXPECT_FALSE(multiByteToWide(codePage, "x", wide)) << codePage;
        EXPECT_FALSE(wideToMultiByte(codePage, u"x", narrow)) << codePage;
    }
    EXPECT_EQ(wide, u"keep");
    EXPECT_EQ(narrow, "keep");
}
