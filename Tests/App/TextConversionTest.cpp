// Text conversion: the engine's own UTF-8 decoder and encoder at their
// edges (byte-order mark, bad lead bytes, cut-off sequences, characters
// outside the Basic Multilingual Plane), and the code-page paths.
#include <gtest/gtest.h>

#include <string>

#include "App/TextConversion.h"

using namespace Vaskel;

// The decoder returns 1 on success and 0 on a byte it rejects, and a rejected input still leaves
// the units decoded before that byte, so 41 80 gives 0 and "A". Most odd input is accepted. A
// missing third byte counts as zero bits, so E3 81 becomes 3000 + 40 = U+3040, and C3 41 keeps the
// low six bits of 41 and becomes C0 + 1 = U+00C1.
TEST(TextConversion, DecodeUtf8Table)
{
    struct Case {
        const char* name;
        // A string built from a plain literal ends at its first NUL, so the embedded NUL row
        // passes its length of 3 explicitly.
        std::string bytes;
        int result;
        std::u16string expected;
    };
    const Case cases[] = {
        {"mark then text", "\xEF\xBB\xBF\x41", 1, u"A"},
        {"mark alone", "\xEF\xBB\xBF", 1, u""},
        {"mark later is a character", "\x41\xEF\xBB\xBF", 1, u"A\uFEFF"},
        {"two-byte", "\xC3\xA9", 1, u"\u00E9"},
        {"three-byte", "\xE3\x81\x82", 1, u"\u3042"},
        {"four-byte becomes one unit", "\xF0\x9F\x98\x80", 1, u"\uFF1F"},
        {"five- and six-byte too", "\xF8\x80\x80\x80\x80\xFC\x80\x80\x80\x80\x80", 1, u"\uFF1F\uFF1F"},
        {"continuation first", "\x80\x41", 0, u""},
        {"continuation later", "\x41\x80", 0, u"A"},
        {"0xFE", "\x41\xFE", 0, u"A"},
        {"0xFF", "\xFF", 0, u""},
        {"cut-off third byte counts as zero", "\xE3\x81", 1, u"\u3040"},
        {"cut-off four-byte at the end", "\x41\xF0", 1, u"A\uFF1F"},
        {"second byte not checked", "\xC3\x41", 1, u"\u00C1"},
        {"overlong accepted", "\xC0\xAF", 1, u"/"},
        {"encoded surrogate accepted", "\xED\xA0\xBD", 1, u"\xD83D"},
        {"embedded NUL kept", std::string("A\0B", 3), 1, std::u16string(u"A\0B", 3)},
        {"empty", "", 1, u""},
    };
    for (const Case& c : cases) {
        // The old content must be gone afterwards, on failure too: a leading 80 yields an empty
        // string, not "stale".
        std::u16string out = u"stale";
        EXPECT_EQ(decodeUtf8(c.bytes, out), c.result) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(TextConversion, EncodeUtf8Table)
{
    struct Case {
        std::u16string text;
        std::string expected;
    };
    // U+07FF is the last character that fits two bytes and U+0800 the first that needs three.
    const Case cases[] = {
        {u"A", "A"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u07FF", "\xDF\xBF"},
        {u"\u0800", "\xE0\xA0\x80"},
        {u"\u3042", "\xE3\x81\x82"},
        {u"\xD83D\xDE00", "\xED\xA0\xBD\xED\xB8\x80"},  // a pair stays two units
        {u"", ""},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(encodeUtf8(c.text, out), 1);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(TextConversion, CodePagePaths)
{
    const std::string withNul("AB\0CD", 5);
    std::u16string wide;
    EXPECT_EQ(convertToWide(932, withNul, wide), 0);
    EXPECT_EQ(wide, u"AB");  // the system path stops at the first NUL
    // Code page 65001 is UTF-8, and this path carries the NUL and the text after it through. These
    // calls report 0 for success and -1 for failure, unlike the 1 and 0 of decodeUtf8.
    EXPECT_EQ(convertToWide(65001, withNul, wide), 0);
    EXPECT_EQ(wide, std::u16string(u"AB\0CD", 5));

    EXPECT_EQ(convertToWide(932, "\x82\xA0", wide), 0);
    EXPECT_EQ(wide, u"\u3042");
    EXPECT_EQ(convertToWide(65001, "\x41\x80", wide), -1);
    EXPECT_EQ(wide, u"A");  // the units before the bad byte stay

    std::string narrow;
    EXPECT_EQ(convertToMultiByte(932, u"\u3042", narrow), 0);
    EXPECT_EQ(narrow, "\x82\xA0");
    EXPECT_EQ(convertToMultiByte(65001, u"\u3042", narrow), 0);
    EXPECT_EQ(narrow, "\xE3\x81\x82");

    // On the first pass both outputs still hold earlier results, so empty input has to succeed and
    // also clear them.
    for (int codePage : {932, 65001}) {
        EXPECT_EQ(convertToWide(codePage, "", wide), 0);
        EXPECT_TRUE(wide.empty());
        EXPECT_EQ(convertToMultiByte(codePage, u"", narrow), 0);
        EXPECT_TRUE(narrow.empty());
    }

    // An unknown code page leaves the output as it was, whereas a bad byte replaces it with the
    // part decoded so far.
    std::u16string keptWide = u"keep";
    std::string keptNarrow = "keep";
    EXPECT_EQ(convertToWide(424242, "x", keptWide), -1);
    EXPECT_EQ(convertToMultiByte(424242, u"x", keptNarrow), -1);
    EXPECT_EQ(keptWide, u"keep");
    EXPECT_EQ(keptNarrow, "keep");
}
