/*
 * Checks the reported platform name by its characters, not its pointer.
 */
#include <gtest/gtest.h>
#include <cstring>
namespace Platform { const char* GetPlatformName(); }
TEST(Platform, NameIsLinux) { EXPECT_STREQ(Platform::GetPlatformName(), "Linux"); }
