// The middleware's settings from the environment: a value it does not
// understand is named in one short line, however long or strange it is.
#include <gtest/gtest.h>

#include <string>

#include "CScopedEnvironment.h"
#include "Util/CCoreSettings.h"

namespace {

TEST(CoreSettings, ARefusedValueIsQuotedShortOnOneLine)
{
    struct SCase {
        const char* name;
        std::string value;
        std::string reason;
    };
    const std::string huge(10 << 20, 'x');
    const SCase cases[] = {
        {"VURNE_VIDEO", "opengl", "VURNE_VIDEO must be 'headless' or 'sdl', not 'opengl'"},
        {"VURNE_VIDEO", huge,
         "VURNE_VIDEO must be 'headless' or 'sdl', not '" + std::string(60, 'x') + "...'"},
        {"VURNE_FRAMES", "1\n2\x1b[2J", "VURNE_FRAMES must be a positive whole number, not '1?2?[2J'"},
        {"VURNE_AUDIO", huge, "VURNE_AUDIO must be 'headless', not '" + std::string(60, 'x') + "...'"},
        {"VURNE_RENDER_THREADS", huge,
         "VURNE_RENDER_THREADS must be a whole number from 1 to 64, not '" + std::string(60, 'x') + "...'"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CScopedEnvironment setting(c.name, c.value);
        EXPECT_EQ(Vurne::CCoreSettings::fromEnvironment().error(), c.reason);
    }
}

}  // namespace
