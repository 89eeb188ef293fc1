/*
 * Turns environment variables into one settings object, checking each value as it is read. A value
 * that is refused leaves its field at the default and puts a message in the error text, and
 * reading goes on. Each later message replaces the one before, so the error text describes the
 * last refused value.
 */
#include "Util/CCoreSettings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Util/CoreLog.h"

namespace Vurne {
namespace {

std::string environmentText(const char* name)
{
    // getenv gives null for an unset name; mapping it to empty text makes unset and set-but-empty
    // the same to every caller.
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

CCoreSettings CCoreSettings::fromEnvironment()
{
    CCoreSettings settings;
    settings.m_hasDisplay =
        !environmentText("DISPLAY").empty() || !environmentText("WAYLAND_DISPLAY").empty();

    const std::string video = environmentText("VURNE_VIDEO");
    if (video == "headless") {
        settings.m_video = EVideo::Headless;
    } else if (video == "sdl") {
        settings.m_video = EVideo::Sdl;
    } else if (!video.empty()) {
        settings.m_error = "VURNE_VIDEO must be 'headless' or 'sdl', not " + QuoteForLog(video);
    }

    const std::string frames = environmentText("VURNE_FRAMES");
    if (!frames.empty()) {
        int count = 0;
        const char* end = frames.data() + frames.size();
        const auto [stop, error] = std::from_chars(frames.data(), end, count);
        // from_chars stops at the first character it can't use, so stop != end refuses "60fps",
        // and a value too large for int sets error. Leading spaces and a plus sign are refused
        // too.
        if (error != std::errc() || stop != end || count <= 0) {
            settings.m_error = "VURNE_FRAMES must be a positive whole number, not " + QuoteForLog(frames);
        } else {
            settings.m_frameLimit = count;
        }
    }

    settings.m_screenshotPath = environmentText("VURNE_SCREENSHOT");
    settings.m_inputScriptPath = environmentText("VURNE_INPUT");

    const std::string audio = environmentText("VURNE_AUDIO");
    if (audio == "headless") {
        settings.m_audio = EAudio::Headless;
    } else if (!audio.empty()) {
        settings.m_error = "VURNE_AUDIO must be 'headless', not " + QuoteForLog(audio);
    }
    settings.m_audioCapturePath = environmentText("VURNE_AUDIO_CAPTURE");

    const std::string threads = environmentText("VURNE_RENDER_THREADS");
    if (!threads.empty()) {
        int count = 0;
        const char* end = threads.data() + threads.size();
        const auto [stop, error] = std::from_chars(threads.data(), end, count);
        // Zero is refused because a stored 0 already stands for unset.
        if (error != std::errc() || stop != end || count <= 0 || count > kMaxRenderThreads) {
            settings.m_error = "VURNE_RENDER_THREADS must be a whole number from 1 to " +
                               std::to_string(kMaxRenderThreads) + ", not " + QuoteForLog(threads);
        } else {
            settings.m_renderThreads = count;
        }
    }
    return settings;
}

int CCoreSettings::processRenderThreads()
{
    // The static is initialised once, even with several threads calling, so later changes to the
    // environment don't alter the count. Only the number is kept: an error text from this read is
    // dropped.
    static const int threads = fromEnvironment().renderThreads();
    return threads;
}

}  // namespace Vurne
