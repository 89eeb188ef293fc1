/*
 * Checks how INI text held in memory becomes numbers, texts and a list of font keys, and what is
 * left when parsing stops at a fault. Each test passes its own text through one helper, which
 * keeps the result code beside the loader, and then queries that loader. The defaults handed to
 * the getters are chosen to differ from the stored value where it matters, so an answer shows
 * whether an entry was found. No state is shared between tests.
 */
#include <gtest/gtest.h>

#include "App/CIniLoader.h"

namespace {

using Vaskel::CIniLoader;

// Result code and loader travel together because a loader whose parse failed with -2 still answers
// for the entries read before the fault.
struct SParsed {
    int result;
    CIniLoader loader;
};

SParsed parse(const std::u16string& text)
{
    SParsed parsed{0, CIniLoader(932)};
    parsed.result = parsed.loader.parse(text);
    return parsed;
}

TEST(CIniLoader, EmptyTextGivesDefaults)
{
    auto p = parse(u"");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.loader.getInitInt("SCREEN_WIDTH", 1280), 1280);
    EXPECT_EQ(p.loader.getString("App", "SAVE_PATH", "dev/Save"), "dev/Save");
    EXPECT_EQ(p.loader.getFontCount(), 0);
    // Index 0 is already past the end of an empty font list, and gives an empty key.
    EXPECT_EQ(p.loader.getFontKey(0), "");
}

TEST(CIniLoader, ReadsSectionsNumbersAndTexts)
{
    auto p = parse(u"[Init]\nSCREEN_WIDTH=1920\nWINDOW_NAME=\"ゲーム\"\n[App]\nSAVE_PATH=\"save/\"\n");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.loader.getInitInt("SCREEN_WIDTH", 1280), 1920);
    EXPECT_EQ(p.loader.getString("Init", "WINDOW_NAME", ""), "ゲーム");
    EXPECT_EQ(p.loader.getString("App", "SAVE_PATH", "dev/Save"), "save/");
    // A number asked for as text, and a text asked for as a number, give the default.
    EXPECT_EQ(p.loader.getString("Init", "SCREEN_WIDTH", "d"), "d");
    EXPECT_EQ(p.loader.getInitInt("WINDOW_NAME", 7), 7);
}

// One line placed under [Init] and the number it must give. The name becomes part of the test's
// name, so it must be unique and hold only letters, digits and underscores.
struct SNumberCase {
    const char* name;
    std::u16string line;
    int expected;
};

class CIniLoaderNumber : public testing::TestWithParam<SNumberCase> {};

// The default 1280 separates two outcomes: 0 means the entry was stored but has no leading digits,
// 1280 means no number is stored under that key.
TEST_P(CIniLoaderNumber, ReadsLikeTheDecimalReader)
{
    auto p = parse(u"[Init]\n" + GetParam().line + u"\n");
    EXPECT_EQ(p.loader.getInitInt("SCREEN_WIDTH", 1280), GetParam().expected);
}

// Reading stops at the first character that is not a digit, so 12ab gives 12 and 0x500 gives 0.
// Values beyond 32 bits are held at the limits. Tabs and carriage returns vanish even inside a key
// or number, but a space before the equals sign stays part of the key. The lowest int is written
// as a subtraction because 2147483648 does not fit in an int.
INSTANTIATE_TEST_SUITE_P(
    Values, CIniLoaderNumber,
    testing::Values(SNumberCase{"digits_then_letters", u"SCREEN_WIDTH=12ab", 12},
                    SNumberCase{"letters", u"SCREEN_WIDTH=abc", 0},
                    SNumberCase{"hex_is_not_read", u"SCREEN_WIDTH=0x500", 0},
                    SNumberCase{"negative", u"SCREEN_WIDTH=-42", -42},
                    SNumberCase{"leading_space", u"SCREEN_WIDTH=  77", 77},
                    SNumberCase{"saturates_high", u"SCREEN_WIDTH=99999999999999", 2147483647},
                    SNumberCase{"saturates_low", u"SCREEN_WIDTH=-99999999999999", -2147483647 - 1},
                    SNumberCase{"quoted_number_is_text", u"SCREEN_WIDTH=\"1920\"", 1280},
                    SNumberCase{"space_before_equals_changes_key", u"SCREEN_WIDTH =1920", 1280},
                    SNumberCase{"carriage_returns_and_tabs_dropped", u"SCREEN_\tWIDTH=19\r20\r", 1920},
                    SNumberCase{"comment_after_value", u"SCREEN_WIDTH=640 # small", 640},
                    SNumberCase{"nothing_after_equals", u"SCREEN_WIDTH=", 1280}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CIniLoader, RepeatedKeyStopsParsingAndKeepsEarlierEntries)
{
    auto p = parse(u"[Init]\nSCREEN_WIDTH=1920\nSCREEN_WIDTH=1280\nSCREEN_HEIGHT=1080\n");
    // The first value wins, and the height after the repeated line is never read, so 720 comes
    // back.
    EXPECT_EQ(p.result, -2);
    EXPECT_EQ(p.loader.getInitInt("SCREEN_WIDTH", 0), 1920);
    EXPECT_EQ(p.loader.getInitInt("SCREEN_HEIGHT", 720), 720);
}

TEST(CIniLoader, SectionWrittenTwiceIsOneSection)
{
    auto p = parse(u"[Init]\nSCREEN_WIDTH=1\n[App]\nVERSION=\"1\"\n[Init]\nSCREEN_HEIGHT=2\n");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.loader.getInitInt("SCREEN_WIDTH", 0), 1);
    EXPECT_EQ(p.loader.getInitInt("SCREEN_HEIGHT", 0), 2);

    // Reopening a section does not clear its keys: the second SCREEN_WIDTH still counts as a
    // repeat.
    auto repeated = parse(u"[Init]\nSCREEN_WIDTH=1\n[Init]\nSCREEN_WIDTH=2\n");
    EXPECT_EQ(repeated.result, -2);
}

TEST(CIniLoader, QuotesAndComments)
{
    auto quoted = parse(u"[Init]\nWINDOW_NAME=\"A#B\"\n");
    EXPECT_EQ(quoted.loader.getString("Init", "WINDOW_NAME", "x"), "A#B");

    // Unquoted, the name is cut at "#" and stored as a number.
    auto unquoted = parse(u"[Init]\nWINDOW_NAME=A#B\n");
    EXPECT_EQ(unquoted.loader.getString("Init", "WINDOW_NAME", "x"), "x");
    // The 0 comes from reading "A" as a number; a missing entry would have given 5.
    EXPECT_EQ(unquoted.loader.getInitInt("WINDOW_NAME", 5), 0);

    // An equals sign inside quotes still ends a key: WINDOW_NAME keeps its default.
    auto withEquals = parse(u"[Init]\nWINDOW_NAME=\"A=B\"\n");
    EXPECT_EQ(withEquals.result, 0);
    EXPECT_EQ(withEquals.loader.getString("Init", "WINDOW_NAME", "x"), "x");
}

TEST(CIniLoader, UnterminatedQuoteStopsParsing)
{
    // A lone quote and a quote with text behind it are the same fault. The value may not run on
    // into the next line.
    for (const std::u16string line : {u"WINDOW_NAME=\"", u"WINDOW_NAME=\"abc"}) {
        auto p = parse(u"[Init]\nSCREEN_WIDTH=3\n" + line + u"\nSCREEN_HEIGHT=4\n");
        EXPECT_EQ(p.result, -2);
        EXPECT_EQ(p.loader.getInitInt("SCREEN_WIDTH", 0), 3);
        EXPECT_EQ(p.loader.getInitInt("SCREEN_HEIGHT", 720), 720);
    }
}

TEST(CIniLoader, LinesOutsideSectionsAreIgnored)
{
    auto p = parse(u"SCREEN_WIDTH=5\nno equals here\n[App]\nSAVE_PATH=\"x/\"\n");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.loader.getString("App", "SAVE_PATH", "dev/Save"), "x/");
    EXPECT_EQ(p.loader.getInitInt("SCREEN_WIDTH", 1280), 1280);
    EXPECT_FALSE(p.loader.isEmpty());
    // Ignored lines store nothing, so a text made only of them counts as empty, though it parses
    // without a fault.
    EXPECT_TRUE(parse(u"SCREEN_WIDTH=5\nno equals here\n").loader.isEmpty());
    EXPECT_TRUE(parse(u"").loader.isEmpty());
}

// A file that does not end in a line feed keeps its last line, and a fault
// in that line is found like one in any other.
TEST(CIniLoader, TheLastLineWithoutALineFeedIsRead)
{
    auto p = parse(u"[App]\nVERSION=\"1\"\nSAVE_PATH=\"x/\"");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.loader.getString("App", "SAVE_PATH", "dev/Save"), "x/");

    auto number = parse(u"[Init]\r\nSCREEN_WIDTH=640 # small");
    EXPECT_EQ(number.loader.getInitInt("SCREEN_WIDTH", 1280), 640);

    auto open = parse(u"[App]\nSAVE_PATH=\"x/");
    EXPECT_EQ(open.result, -2);
    EXPECT_EQ(open.loader.errorLine(), 2);
}

// Where parsing stopped, for the line that names it.
TEST(CIniLoader, AStopNamesItsLineAndReason)
{
    struct SCase {
        const char* name;
        std::u16string text;
        int line;
        std::string reason;
    };
    const SCase cases[] = {
        {"repeated", u"# top\n[Init]\nSCREEN_WIDTH=1\n\nSCREEN_WIDTH=2\n", 5,
         "the key SCREEN_WIDTH is already set in section [Init]"},
        {"unterminated", u"[Init]\r\nWINDOW_NAME=\"abc\r\nSCREEN_WIDTH=1\r\n", 2,
         "the value of WINDOW_NAME has no closing double quote"},
        {"long_key", u"[A]\n" + std::u16string(60, u'k') + u"=1\n" + std::u16string(60, u'k') + u"=2\n", 3,
         "the key " + std::string(40, 'k') + "... is already set in section [A]"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = parse(c.text);
        EXPECT_EQ(p.result, -2);
        EXPECT_EQ(p.loader.errorLine(), c.line);
        EXPECT_EQ(p.loader.errorReason(), c.reason);
    }
    auto good = parse(u"[Init]\nSCREEN_WIDTH=1\n");
    EXPECT_EQ(good.loader.errorLine(), 0);
    EXPECT_EQ(good.loader.errorReason(), "");
}

// The written text shows what a 0 came from, here "abc". Quotes are not part of it, and a key that
// is absent gives an empty string.
TEST(CIniLoader, WrittenValueOfNumbersAndTexts)
{
    auto p = parse(u"[Init]\nSCREEN_WIDTH=abc\nWINDOW_NAME=\"Game\"\n");
    EXPECT_EQ(p.loader.getInitInt("SCREEN_WIDTH", 1280), 0);
    EXPECT_EQ(p.loader.getWrittenValue("Init", "SCREEN_WIDTH"), "abc");
    EXPECT_EQ(p.loader.getWrittenValue("Init", "WINDOW_NAME"), "Game");
    EXPECT_EQ(p.loader.getWrittenValue("Init", "SCREEN_HEIGHT"), "");
}

// Sorting by name would put alpha first; the index follows the file instead.
TEST(CIniLoader, FontKeysInFileOrder)
{
    auto p = parse(u"[Font]\nzeta=\"z.ttf\"\nalpha=\"a.otf\"\nempty=\"\"\n");
    ASSERT_EQ(p.loader.getFontCount(), 3);
    EXPECT_EQ(p.loader.getFontKey(0), "zeta");
    EXPECT_EQ(p.loader.getFontKey(1), "alpha");
    EXPECT_EQ(p.loader.getFontKey(2), "empty");
    // An empty quoted text is a stored value and is returned in place of the default.
    EXPECT_EQ(p.loader.getString("Font", "empty", "d"), "");
    // An index below zero or equal to the count gives an empty key.
    EXPECT_EQ(p.loader.getFontKey(-1), "");
    EXPECT_EQ(p.loader.getFontKey(3), "");
}

}  // namespace
