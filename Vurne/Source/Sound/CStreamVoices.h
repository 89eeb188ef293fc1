#pragma once
// CStreamVoices: the stream voices that exist now. The core owns one list;
// every movie attaches its sound here, and the mixer mixes whatever is
// attached. Thread-safe: movies attach and detach on the main thread while
// the mixer's thread mixes.
#include <memory>
#include <mutex>
#include <vector>

#include "Sound/IStreamVoice.h"

namespace Vurne {

class CStreamVoices {
public:
    void attach(std::shared_ptr<IStreamVoice> voice);
    void detach(const IStreamVoice* voice);
    int count() const;

    // Adds `frames` stereo frames of every attached voice to mix (which the
    // caller has filled, with silence or its own voices).
    void mixInto(float* mix, int frames);

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<IStreamVoice>> m_voices;
    std::vector<float> m_scratch;  // one voice's block; used under the lock
};

}  // namespace Vurne
