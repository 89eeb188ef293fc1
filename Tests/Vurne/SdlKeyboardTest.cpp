// The table from SDL's key positions to the engine's keyboard codes.
#include <gtest/gtest.h>

#include <set>

#include "Backend/SdlKeyboard.h"

using namespace Vurne;

// Checks the SDL-to-engine key table twice: first by chosen keys and the exact codes they must
// give, then by a sweep over the whole SDL scancode range that looks at range and uniqueness. Both
// tests rely on a key without a code coming back as a negative number.
TEST(SdlKeyboardTest, KnownKeysHaveTheirWindowsScanCodes)
{
    struct SCase {
        SDL_Scancode key;
        int code;
    };
    const SCase cases[] = {
        {SDL_SCANCODE_F2, 0x3C},     {SDL_SCANCODE_SPACE, 57},      {SDL_SCANCODE_ESCAPE, 0x01},
        {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_Z, 0x2C},        {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_F12, 0x58},      {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_DOWN, 0xD0},   {SDL_SCANCODE_LEFT, 0xCB},     {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB},     {SDL_SCANCODE_RGUI, -1},
        {SDL_SCANCODE_UNKNOWN, -1},  {SDL_SCANCODE_AUDIOPLAY, -1},
    };
    for (const SCase& c : cases) EXPECT_EQ(WindowsScanCodeFromSdl(c.key), c.code) << "SDL scancode " << c.key;
}

TEST(SdlKeyboardTest, EveryCodeIsInRangeAndBelongsToOneKey)
{
    std::set<int> seen;
    for (int key = 0; key < SDL_NUM_SCANCODES; ++key) {
        const int code = WindowsScanCodeFromSdl(static_cast<SDL_Scancode>(key));
        if (code < 0) continue;
        EXPECT_GE(code, 1);
        // 219 is 0xDB, the code the test above expects for the left GUI key.
        EXPECT_LE(code, 219);
        EXPECT_TRUE(seen.insert(code).second) << "code " << code << " given twice";
    }
    // The loop skips negative codes, so a table that maps nothing would pass it; this floor
    // catches that.
    EXPECT_GT(seen.size(), 100u);
}
