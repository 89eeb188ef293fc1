#pragma once
// CSdlAudioOutput: the SDL audio device that plays the mixer. SDL calls the
// pull function on its own audio thread for 48 kHz stereo float frames.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Vurne {

class CSdlAudioOutput {
public:
    using PullFunction = std::function<void(float* frames, int count)>;

    // Null, and why in `failure`, when no audio output opens. The output
    // starts paused. The audio library's own error printing is kept off
    // standard error: the caller tells the player, once.
    static std::unique_ptr<CSdlAudioOutput> open(PullFunction pull, std::string& failure);
    ~CSdlAudioOutput();

    void setPaused(bool paused);

private:
    CSdlAudioOutput() = default;
    static void callback(void* user, uint8_t* stream, int bytes);

    PullFunction m_pull;
    uint32_t m_device = 0;
};

}  // namespace Vurne
