#pragma once
// CCoreSettings: the middleware's settings, read from the environment in this
// one place when a core is created (see ICore.h for their meaning).
#include <string>

namespace Vurne {

class CCoreSettings {
public:
    enum class EVideo { Automatic, Headless, Sdl };
    enum class EAudio { Automatic, Headless };

    // Reads VURNE_VIDEO, VURNE_FRAMES, VURNE_SCREENSHOT, VURNE_INPUT,
    // VURNE_AUDIO, VURNE_AUDIO_CAPTURE, VURNE_RENDER_THREADS and
    // whether a display exists (DISPLAY, WAYLAND_DISPLAY).
    static CCoreSettings fromEnvironment();
    // VURNE_RENDER_THREADS as read the first time it is asked for, for every
    // renderer of the process (0: unset or not understood).
    static int processRenderThreads();

    static constexpr int kMaxRenderThreads = 64;

    // Empty when every setting was understood; else why not.
    const std::string& error() const { return m_error; }

    EVideo video() const { return m_video; }
    bool hasDisplay() const { return m_hasDisplay; }
    int frameLimit() const { return m_frameLimit; }  // 0: no limit
    const std::string& screenshotPath() const { return m_screenshotPath; }
    const std::string& inputScriptPath() const { return m_inputScriptPath; }
    EAudio audio() const { return m_audio; }
    const std::string& audioCapturePath() const { return m_audioCapturePath; }
    int renderThreads() const { return m_renderThreads; }  // 0: one per core

private:
    EVideo m_video = EVideo::Automatic;
    bool m_hasDisplay = false;
    int m_frameLimit = 0;
    std::string m_screenshotPath;
    std::string m_inputScriptPath;
    EAudio m_audio = EAudio::Automatic;
    std::string m_audioCapturePath;
    int m_renderThreads = 0;
    std::string m_error;
};

}  // namespace Vurne
