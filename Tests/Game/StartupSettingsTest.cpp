/*
 * Checks how the text of Setting.ini turns into start-up settings and which archive names are
 * collected for a game folder. Settings are reached by two routes: settingsOf parses with the
 * loader and reads the values without reporting a fault, while parseStartupSettings takes the raw
 * text and answers with success or a one-line failure. The first route serves the tests of
 * defaults and value mapping, the second those of refusal and line ends. The archive test works on
 * a temporary folder on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "App/CIniLoader.h"
#include "StartupSettings.h"
#include "TestPaths.h"

namespace {

// What parse makes of the text is not checked here, so an empty text simply yields the defaults,
// whereas parseStartupSettings refuses the same text.
Game::SStartupSettings settingsOf(const std::u16string& text)
{
    Vaskel::CIniLoader loader(932);
    loader.parse(text);
    return Game::readStartupSettings(loader);
}

TEST(StartupSettings, DefaultsWithoutKeys)
{
    const auto s = settingsOf(u"");
    EXPECT_EQ(s.screenWidth, 1280);
    EXPECT_EQ(s.screenHeight, 720);
    EXPECT_EQ(s.windowName, "VaskelEngineStudio");
    EXPECT_EQ(s.soundType, -1);
    EXPECT_EQ(s.codePage, 932);
    EXPECT_EQ(s.savePath, "dev/Save");
    EXPECT_TRUE(s.fontFiles.empty());
}

TEST(StartupSettings, NamesMapExactly)
{
    struct SCase {
        std::u16string soundType;
        int expected;
    };
    // Names match with their exact case: xaudio2 gives -1, the same as Default and as an unknown
    // name, and not the 2 of XAudio2. The code page below follows the same rule, where utf8 leaves
    // 932 in place.
    for (const SCase& c : {SCase{u"Default", -1}, SCase{u"DirectSound", 0}, SCase{u"CRIAdx2", 1},
                           SCase{u"XAudio2", 2}, SCase{u"xaudio2", -1}, SCase{u"Other", -1}}) {
        EXPECT_EQ(settingsOf(u"[Init]\nSOUND_TYPE=\"" + c.soundType + u"\"\n").soundType, c.expected);
    }
    EXPECT_EQ(settingsOf(u"[Init]\nCODE_PAGE=\"UTF8\"\n").codePage, 65001);
    EXPECT_EQ(settingsOf(u"[Init]\nCODE_PAGE=\"utf8\"\n").codePage, 932);
}

TEST(StartupSettings, FontFilesInFileOrderWithoutEmptyOnes)
{
    // The keys are deliberately out of alphabetical order, so a result sorted by key would put
    // a.ttf first and fail.
    const auto s = settingsOf(u"[Font]\nb=\"media/font/b.otf\"\nempty=\"\"\na=\"media/font/a.ttf\"\n");
    EXPECT_EQ(s.fontFiles, (std::vector<std::string>{"media/font/b.otf", "media/font/a.ttf"}));
}

// A settings text the game cannot start on is refused with one line that
// names Setting.ini and what is wrong; other texts start the game.
TEST(StartupSettings, RefusedTextsNameSettingIniAndTheFault)
{
    struct SCase {
        const char* name;
        std::u16string text;
        std::string failure;  // empty: accepted
    };
    const std::u16string good = u"[Init]\nSCREEN_WIDTH=640\nSCREEN_HEIGHT=480\n[App]\nSAVE_PATH=\"save\"\n";
    const std::string range = " is not a screen size: it must be a whole number of pixels from 1 to 16384";
    // The screen cases stand on both sides of the range: 16384 and 1 are accepted, 0 and 100000
    // are not. The nul text states its length of 11 units, since a plain literal would end at the
    // zero and lose the fault. A refused value is quoted up to 40 characters and then cut with
    // three dots, as the 100 nines show.
    const SCase cases[] = {
        {"good", good, ""},
        {"only_app_section", u"[App]\nSAVE_PATH=\"save\"\n", ""},
        {"largest_screen", u"[Init]\nSCREEN_WIDTH=16384\nSCREEN_HEIGHT=1\n", ""},
        {"repeated_key", good + u"[Init]\nSCREEN_WIDTH=1\n",
         "Setting.ini line 7: the key SCREEN_WIDTH is already set in section [Init]"},
        {"unterminated_quote", u"[App]\nVERSION=\"1\"\nSAVE_PATH=\"save\n",
         "Setting.ini line 3: the value of SAVE_PATH has no closing double quote"},
        {"empty", u"", "Setting.ini holds no settings: no key=value line under a [section] line"},
        {"no_sections", u"SCREEN_WIDTH=640\nSAVE_PATH=\"save\"\n",
         "Setting.ini holds no settings: no key=value line under a [section] line"},
        {"binary", u"[App]\nSAVE_PATH=\"s\"\n\x89PNG\x1A\n",
         "Setting.ini is not a settings text: line 3 holds the control character 0x1A"},
        {"nul", std::u16string(u"[App]\nA=1\0\n", 11),
         "Setting.ini is not a settings text: line 2 holds the control character 0x00"},
        {"width_zero", u"[Init]\nSCREEN_WIDTH=0\n", "SCREEN_WIDTH=0 in Setting.ini" + range},
        {"width_negative", u"[Init]\nSCREEN_WIDTH=-1\n", "SCREEN_WIDTH=-1 in Setting.ini" + range},
        {"width_letters", u"[Init]\nSCREEN_WIDTH=abc\n", "SCREEN_WIDTH=abc in Setting.ini" + range},
        {"height_too_large", u"[Init]\nSCREEN_HEIGHT=100000\n",
         "SCREEN_HEIGHT=100000 in Setting.ini" + range},
        {"long_value", u"[Init]\nSCREEN_HEIGHT=" + std::u16string(100, u'9') + u"\n",
         "SCREEN_HEIGHT=" + std::string(40, '9') + "... in Setting.ini" + range},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Game::SStartupSettings settings;
        std::string failure;
        // The return value and the failure text must agree: true comes with an empty text, false
        // with exactly the expected line.
        EXPECT_EQ(Game::parseStartupSettings(c.text, 932, settings, failure), c.failure.empty());
        EXPECT_EQ(failure, c.failure);
    }
}

// A file without a line feed after its last line keeps that line's value.
TEST(StartupSettings, LastLineWithoutLineFeedIsRead)
{
    Game::SStartupSettings settings;
    std::string failure;
    // The carriage return before the line feed must neither count as a forbidden control character
    // nor spoil the section name.
    ASSERT_TRUE(Game::parseStartupSettings(u"[App]\r\nSAVE_PATH=\"saves\"", 932, settings, failure))
        << failure;
    EXPECT_EQ(settings.savePath, "saves");
}

// The eight fixed names are expected first and in this order, although none of those files exists
// in the folder. Of the patch folder only files ending in npk, in either case, are added after
// them.
TEST(StartupSettings, ArchivesAreTheFixedListThenSortedLowerCasedPatches)
{
    const auto dir = TestPaths::makeTempDir("patches");
    std::filesystem::create_directories(dir / "patch" / "folder.npk");  // a folder is not mounted
    // Where file names are case-sensitive, a.NPK and A.npk are two files, yet both become
    // patch/a.npk and the name is expected once. Elsewhere they are one file from the start, so
    // the expected list holds on either kind of system.
    for (const char* name : {"B.npk", "a.NPK", "readme.txt", "A.npk"})
        std::ofstream(dir / "patch" / name) << "x";
    const auto names = Game::collectArchiveNames(dir.string());
    const std::vector<std::string> expected = {"script.npk",  "cg.npk",     "dx.npk",       "font.npk",
                                               "sound.npk",   "voice.npk",  "particle.npk", "system.npk",
                                               "patch/a.npk", "patch/b.npk"};
    EXPECT_EQ(names, expected);
    // A folder that does not exist is no error: the fixed eight names remain and no patches
    // follow.
    EXPECT_EQ(Game::collectArchiveNames((dir / "missing").string()).size(), 8u);
}

}  // namespace
