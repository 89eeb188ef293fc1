/*
 * Mixes a delayed copy of interleaved stereo back into it, in place, through one ring buffer per
 * side whose contents carry over between process calls.
 */
#include "CEchoEffect.h"

#include <algorithm>

#include "SoundRates.h"

namespace Vurne {

// Feedback stays at 99 percent or less, so each repeat is fainter than the one before.
CEchoEffect::CEchoEffect(float wetDry, float feedback, float leftDelayMs, float rightDelayMs, bool swap)
    : m_wet(std::clamp(wetDry, 0.0f, 100.0f) / 100.0f),
      m_feedback(std::clamp(feedback, 0.0f, 99.0f) / 100.0f),
      m_swap(swap),
      m_left(FramesOfMs(std::clamp(leftDelayMs, 1.0f, 2000.0f)), 0.0f),
      m_right(FramesOfMs(std::clamp(rightDelayMs, 1.0f, 2000.0f)), 0.0f)
{
}

void CEchoEffect::process(float* frames, int count)
{
    const float dry = 1.0f - m_wet;
    for (int i = 0; i < count; ++i) {
        float& left = frames[i * 2];
        float& right = frames[i * 2 + 1];
        const float echoLeft = m_left[m_leftAt];
        const float echoRight = m_right[m_rightAt];
        // Both echoes were read before either ring is written. The slot just read takes the new
        // sound, so a ring of N frames delays by exactly N.
        m_left[m_leftAt] = left + m_feedback * (m_swap ? echoRight : echoLeft);
        m_right[m_rightAt] = right + m_feedback * (m_swap ? echoLeft : echoRight);
        if (++m_leftAt == m_left.size()) m_leftAt = 0;
        if (++m_rightAt == m_right.size()) m_rightAt = 0;
        left = left * dry + echoLeft * m_wet;
        right = right * dry + echoRight * m_wet;
    }
}

void CEchoEffect::reset()
{
    std::fill(m_left.begin(), m_left.end(), 0.0f);
    std::fill(m_right.begin(), m_right.end(), 0.0f);
}

}  // namespace Vurne
