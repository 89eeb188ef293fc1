// User folders come from the XDG settings; placeholders in save paths are
// expanded the same way for every reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "CScopedEnvironment.h"
#include "Platform/UserFolders.h"

namespace {

}  // namespace

TEST(UserFolders, FoldersFollowTheEnvironment)
{
    {
        CScopedEnvironment data("XDG_DATA_HOME", "/srv/data/");
        CScopedEnvironment temp("TMPDIR", "/var/tmp");
        EXPECT_EQ(Platform::appDataFolder(), "/srv/data");
        EXPECT_EQ(Platform::tempFolder(), "/var/tmp/");
    }
    {
        // Relative values are not valid XDG settings and are ignored.
        CScopedEnvironment data("XDG_DATA_HOME", "relative/data");
        CScopedEnvironment home("HOME", "/home/player");
        CScopedEnvironment temp("TMPDIR", nullptr);
        EXPECT_EQ(Platform::appDataFolder(), "/home/player/.local/share");
        EXPECT_EQ(Platform::tempFolder(), "/tmp/");
    }
}

TEST(UserFolders, PlaceholdersExpandOnceEachWithSlashesReduced)
{
    CScopedEnvironment data("XDG_DATA_HOME", "/data");
    CScopedEnvironment temp("TMPDIR", "/tmp");
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"<TEMP>\\MyGame\\", "/tmp/MyGame/"},
        {"<TMP>save", "/tmp/save"},
        {"<APPDATA>\\Maker\\Game", "/data/Maker/Game"},
        {"<TEMP>a\\<TEMP>b", "/tmp/a/<TEMP>b"},  // only the first occurrence
        {"dev\\\\Save//x", "dev/Save/x"},
        {"plain/path.dat", "plain/path.dat"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Platform::expandPathPlaceholders(c.input), c.expected) << c.input;
}
