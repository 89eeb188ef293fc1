// The archive key setting: 64 hexadecimal digits, or the development key.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Vurne/Archive/ArchiveKey.h"

using namespace Vurne;

namespace {

// 32 bytes in two equal halves, the first with lower-case and the second with upper-case letters,
// so one string covers both.
const std::string kDigits = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";

// Sets or clears the setting for one test and restores it afterwards.
class ArchiveKeySetting : public testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied before unsetenv, because the pointer from getenv need not stay valid
        // after the environment changes. The flag keeps a setting that was present but empty apart
        // from one that was absent.
        if (const char* value = std::getenv(kArchiveKeySetting)) m_saved = value, m_wasSet = true;
        unsetenv(kArchiveKeySetting);
    }
    void TearDown() override
    {
        if (m_wasSet)
            setenv(kArchiveKeySetting, m_saved.c_str(), 1);
        else
            unsetenv(kArchiveKeySetting);
    }

private:
    std::string m_saved;
    bool m_wasSet = false;
};

}  // namespace

TEST(ArchiveKey, ParsesSixtyFourHexDigitsOfEitherCase)
{
    ArchiveKey key;
    ASSERT_TRUE(parseArchiveKey(kDigits, key));
    EXPECT_EQ(key[0], 0x00);
    EXPECT_EQ(key[1], 0x11);
    // Two digits make one byte, so byte 15 comes from digits 30 and 31, the lower-case "ff", and
    // byte 31 from the upper-case pair at the end.
    EXPECT_EQ(key[15], 0xFF);
    EXPECT_EQ(key[31], 0xFF);
}

TEST(ArchiveKey, RefusesAnythingElseAndLeavesNoKeyBehind)
{
    // Covers lengths 0, 63 and 65. The last three cases are exactly 64 characters long, so they
    // have to be refused for a character and not for their length.
    const std::string cases[] = {
        "",
        kDigits.substr(0, 63),
        kDigits + "0",
        kDigits.substr(0, 63) + "g",
        " " + kDigits.substr(1),
        "0x" + kDigits.substr(2),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        ArchiveKey key;
        // Filled with a visible pattern first, so the check below proves that a refused text
        // clears the key rather than leaving it as it was.
        key.fill(0x5A);
        EXPECT_FALSE(parseArchiveKey(text, key));
        EXPECT_EQ(key, ArchiveKey{});
    }
}

TEST_F(ArchiveKeySetting, DefaultsToTheDevelopmentKey)
{
    ArchiveKey key{};
    std::string error;
    ASSERT_TRUE(resolveArchiveKey(key, error));
    EXPECT_EQ(key, developmentArchiveKey());
    EXPECT_NE(key, ArchiveKey{});
}

TEST_F(ArchiveKeySetting, TakesTheSetting)
{
    setenv(kArchiveKeySetting, kDigits.c_str(), 1);
    ArchiveKey key{}, expected{};
    std::string error;
    ASSERT_TRUE(resolveArchiveKey(key, error));
    ASSERT_TRUE(parseArchiveKey(kDigits, expected));
    EXPECT_EQ(key, expected);
}

TEST_F(ArchiveKeySetting, MalformedSettingIsAnErrorThatDoesNotShowTheValue)
{
    // 62 good digits and two bad ones: the length is right, so only the digit check can refuse it.
    const std::string value = kDigits.substr(0, 62) + "zz";
    setenv(kArchiveKeySetting, value.c_str(), 1);
    ArchiveKey key{};
    std::string error;
    EXPECT_FALSE(resolveArchiveKey(key, error));
    EXPECT_EQ(key, ArchiveKey{});
    // The message has to name the setting, while even the first 16 digits of its value must not
    // appear in it.
    EXPECT_NE(error.find(kArchiveKeySetting), std::string::npos);
    EXPECT_EQ(error.find(value.substr(0, 16)), std::string::npos);
}
