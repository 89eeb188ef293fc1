/*
 * Passes stereo through a ring buffer that is read at a moving, fractional distance behind the
 * write position. Both sides share one write index and one wave phase, so they sweep together.
 * Ring, index and phase carry over between process calls.
 */
#include "CModulatedDelayEffect.h"

#include <algorithm>
#include <cmath>

#include "SoundRates.h"

namespace Vurne {

// The ring exceeds 50 ms by four frames, room for the one-frame minimum delay and the older
// neighbour read when interpolating.
CModulatedDelayEffect::CModulatedDelayEffect(float wetDry, float depth, float feedback, float rateHz,
                                             int waveform, float delayMs)
    : m_wet(std::clamp(wetDry, 0.0f, 100.0f) / 100.0f),
      m_depth(std::clamp(depth, 0.0f, 100.0f) / 100.0f),
      m_feedback(std::clamp(feedback, -99.0f, 99.0f) / 100.0f),
      m_phaseStep(std::clamp(rateHz, 0.0f, 20.0f) / static_cast<float>(kMixRate)),
      m_sine(waveform == 1),
      m_delayFrames(std::clamp(delayMs, 0.0f, 50.0f) * (kMixRate / 1000.0f)),
      m_buffer((FramesOfMs(50.0f) + 4) * 2, 0.0f)
{
}

// -1..1
float CModulatedDelayEffect::wave() const
{
    const auto phase = static_cast<float>(m_phase);
    if (m_sine) return std::sin(phase * 6.2831855f);
    // Triangle: phase 0 gives -1, 0.25 gives 0, 0.5 gives 1.
    return 1.0f - 4.0f * std::fabs(phase - 0.5f);
}

void CModulatedDelayEffect::process(float* frames, int count)
{
    const size_t ringFrames = m_buffer.size() / 2;
    const float dry = 1.0f - m_wet;
    for (int i = 0; i < count; ++i) {
        // The sweep shortens the delay by up to `depth` of it; at least one
        // frame of delay stays so the read never meets the write.
        const float delay = 1.0f + m_delayFrames * (1.0f - m_depth * 0.5f * (1.0f + wave()));
        // A delay of 10.25 frames reads 10 frames back and blends in a quarter of the frame before
        // that.
        const auto whole = static_cast<size_t>(delay);
        const float t = delay - static_cast<float>(whole);
        // Adding ringFrames first keeps the unsigned subtraction from wrapping.
        const size_t a = (m_at + ringFrames - whole) % ringFrames;
        const size_t b = (a + ringFrames - 1) % ringFrames;
        for (int side = 0; side < 2; ++side) {
            const float delayed =
                m_buffer[a * 2 + side] + (m_buffer[b * 2 + side] - m_buffer[a * 2 + side]) * t;
            float& sample = frames[i * 2 + side];
            m_buffer[m_at * 2 + side] = sample + m_feedback * delayed;
            sample = sample * dry + delayed * m_wet;
        }
        m_at = (m_at + 1) % ringFrames;
        m_phase += m_phaseStep;
        if (m_phase >= 1.0) m_phase -= 1.0;
    }
}

void CModulatedDelayEffect::reset()
{
    std::fill(m_buffer.begin(), m_buffer.end(), 0.0f);
    m_phase = 0.0;
}

}  // namespace Vurne
