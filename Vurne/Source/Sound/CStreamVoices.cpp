/*
 * Sums sound made outside the mixer into its block, one voice at a time through a shared scratch
 * block. The mutex is held while voices are pulled, so a voice's pull must not call back into this
 * list, or it deadlocks.
 */
#include "Sound/CStreamVoices.h"

#include <algorithm>
#include <cstddef>

namespace Vurne {

void CStreamVoices::attach(std::shared_ptr<IStreamVoice> voice)
{
    if (!voice) return;
    std::lock_guard lock(m_mutex);
    m_voices.push_back(std::move(voice));
}

void CStreamVoices::detach(const IStreamVoice* voice)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_voices, [voice](const auto& held) { return held.get() == voice; });
}

int CStreamVoices::count() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_voices.size());
}

void CStreamVoices::mixInto(float* mix, int frames)
{
    if (frames <= 0) return;
    std::lock_guard lock(m_mutex);
    const size_t samples = static_cast<size_t>(frames) * IStreamVoice::kChannels;
    m_scratch.resize(samples);
    for (const auto& voice : m_voices) {
        // No clearing is needed between voices, since pull fills the whole block; 0 means pure
        // silence.
        if (voice->pull(m_scratch.data(), frames) == 0) continue;
        for (size_t i = 0; i < samples; ++i) mix[i] += m_scratch[i];
    }
}

}  // namespace Vurne
