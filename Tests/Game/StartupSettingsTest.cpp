#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "App/CIniLoader.h"
#include "StartupSettings.h"
#include "TestPaths.h"

namespace {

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
    for (const SCase& c : {SCase{u"Default", -1}, SCase{u"DirectSound", 0}, SCase{u"CRIAdx2", 1},
                           SCase{u"XAudio2", 2}, SCase{u"xaudio2", -1}, SCase{u"Other", -1}}) {
        EXPECT_EQ(settingsOf(u"[Init]\nSOUND_TYPE=\"" + c.soundType + u"\"\n").soundType, c.expected);
    }
    EXPECT_EQ(settingsOf(u"[Init]\nCODE_PAGE=\"UTF8\"\n").codePage, 65001);
    EXPECT_EQ(settingsOf(u"[Init]\nCODE_PAGE=\"utf8\"\n").codePage, 932);
}

TEST(StartupSettings, FontFilesInFileOrderWithoutEmptyOnes)
{
    const auto s = settingsOf(u"[Font]\nb=\"media/font/b.otf\"\nempty=\"\"\na=\"media/font/a.ttf\"\n");
    EXPECT_EQ(s.fontFiles, (std::vector<std::string>{"media/font/b.otf", "media/font/a.ttf"}));
}

TEST(StartupSettings, ArchivesAreTheFixedListThenSortedLowerCasedPatches)
{
    const auto dir = TestPaths::makeTempDir("patches");
    std::filesystem::create_directories(dir / "patch" / "folder.npk");  // a folder is not mounted
    for (const char* name : {"B.npk", "a.NPK", "readme.txt", "A.npk"})
        std::ofstream(dir / "patch" / name) << "x";
    const auto names = Game::collectArchiveNames(dir.string());
    const std::vector<std::string> expected = {"script.npk",  "cg.npk",     "dx.npk",       "font.npk",
                                               "sound.npk",   "voice.npk",  "particle.npk", "system.npk",
                                               "patch/a.npk", "patch/b.npk"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Game::collectArchiveNames((dir / "missing").string()).size(), 8u);
}

}  // namespace
