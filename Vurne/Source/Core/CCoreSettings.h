#pragma once
// CCoreSettings: the middleware's settings, read from the environment in this
// one place when a core is created (see ICore.h for their meaning).
#include <string>

namespace Vurne {

class CCoreSettings {
public:
    enum class EVideo { Automatic, Headless, Sdl };

    // Reads VURNE_VIDEO, VURNE_FRAMES, VURNE_SCREENSHOT, VURNE_INPUT and
    // whether a display exists (DISPLAY, WAYLAND_DISPLAY).
    static CCoreSettings fromEnvironment();

    // Empty when every setting was understood; else why not.
    const std::string& error() const { return m_error; }

    EVideo video() const { return m_video; }
    bool hasDisplay() const { return m_hasDisplay; }
    int frameLimit() const { return m_frameLimit; }  // 0: no limit
    const std::string& screenshotPath() const { return m_screenshotPath; }
    const std::string& inputScriptPath() const { return m_inputScriptPath; }

private:
    EVideo m_video = EVideo::Automatic;
    bool m_hasDisplay = false;
    int m_frameLimit = 0;
    std::string m_screenshotPath;
    std::string m_inputScriptPath;
    std::string m_error;
};

}  // namespace Vurne
