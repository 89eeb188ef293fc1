// User folders come from the XDG settings; placeholders in save paths are
// expanded the same way for every reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "Platform/UserFolders.h"

namespace {

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace

TEST(UserFolders, FoldersFollowTheEnvironment)
{
    {
        ScopedEnvironment data("XDG_DATA_HOME", "/srv/data/");
        ScopedEnvironment temp("TMPDIR", "/var/tmp");
        EXPECT_EQ(Platform::appDataFolder(), "/srv/data");
        EXPECT_EQ(Platform::tempFolder(), "/var/tmp/");
    }
    {
        // Relative values are not valid XDG settings and are ignored.
        ScopedEnvironment data("XDG_DATA_HOME", "relative/data");
        ScopedEnvironment home("HOME", "/home/player");
        ScopedEnvironment temp("TMPDIR", nullptr);
        EXPECT_EQ(Platform::appDataFolder(), "/home/player/.local/share");
        EXPECT_EQ(Platform::tempFolder(), "/tmp/");
    }
}

TEST(UserFolders, PlaceholdersExpandOnceEachWithSlashesReduced)
{
    ScopedEnvironment data("XDG_DATA_HOME", "/data");
    ScopedEnvironment temp("TMPDIR", "/tmp");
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
