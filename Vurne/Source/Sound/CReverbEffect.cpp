/*
 * Adds reverberation to interleaved stereo in place. Each side feeds four combs in parallel, and
 * their sum then runs through two all-pass stages in turn. The sides share settings but no signal,
 * and the right one's longer buffers space its echoes differently. The constructor must size the
 * buffers before process indexes them, and the filter state lives on between calls until reset.
 */
#include "CReverbEffect.h"

#include <algorithm>
#include <cmath>

namespace Vurne {

namespace {

// Mutually prime lengths in frames at 48 kHz; the right side is a little longer.
constexpr size_t kCombFrames[4] = {1557, 1617, 1491, 1422};
constexpr size_t kAllPassFrames[2] = {556, 441};
constexpr size_t kRightSpread = 23;

// Turns decibels into a linear factor: 0 gives 1, -20 gives 0.1, and the floor of -96 gives about
// 0.000016 rather than zero.
float decibels(float db)
{
    return std::pow(10.0f, std::clamp(db, -96.0f, 0.0f) / 20.0f);
}

}  // namespace

CReverbEffect::CReverbEffect(float inputGainDb, float mixDb, float decayMs, float highFrequencyRatio)
    : m_inputGain(decibels(inputGainDb)),
      m_mix(decibels(mixDb)),
      m_damping(1.0f - std::clamp(highFrequencyRatio, 0.001f, 0.999f))
{
    // 48 frames make a millisecond. With a decay of 1000 ms (48000 frames), the comb of 1557
    // frames gets a feedback of about 0.80.
    const float decayFrames = std::clamp(decayMs, 1.0f, 20000.0f) * 48.0f;
    for (size_t side = 0; side < 2; ++side) {
        for (size_t i = 0; i < 4; ++i) {
            SComb& comb = m_combs[side][i];
            const size_t length = kCombFrames[i] + side * kRightSpread;
            comb.buffer.assign(length, 0.0f);
            // Each pass round the comb loses its share of 60 dB over the decay.
            comb.feedback = std::pow(10.0f, -3.0f * static_cast<float>(length) / decayFrames);
        }
        for (size_t i = 0; i < 2; ++i)
            m_allPasses[side][i].buffer.assign(kAllPassFrames[i] + side * kRightSpread, 0.0f);
    }
}

// out receives the values in the order of the constructor's parameters and stays untouched when
// the result is false.
bool CReverbEffect::presetSettings(int preset, float out[4])
{
    static constexpr float kPresets[4][4] = {
        {0.0f, -10.0f, 1000.0f, 0.5f},  // room
        {0.0f, -6.0f, 2500.0f, 0.6f},   // hall
        {0.0f, -3.0f, 5000.0f, 0.8f},   // cave
        {0.0f, -8.0f, 1500.0f, 0.9f},   // plate
    };
    if (preset < 1 || preset > 4) return false;
    std::copy(kPresets[preset - 1], kPresets[preset - 1] + 4, out);
    return true;
}

void CReverbEffect::process(float* frames, int count)
{
    for (int i = 0; i < count; ++i) {
        for (size_t side = 0; side < 2; ++side) {
            float& sample = frames[i * 2 + side];
            // The quarter makes up for summing four combs.
            const float input = sample * m_inputGain * 0.25f;
            float wet = 0.0f;
            for (SComb& comb : m_combs[side]) {
                const float out = comb.buffer[comb.at];
                // A low-pass inside the loop: the lower the high-frequency ratio, the more of the
                // previous value stays, and the sooner the highs fade.
                comb.store = out * (1.0f - m_damping) + comb.store * m_damping;
                comb.buffer[comb.at] = input + comb.store * comb.feedback;
                if (++comb.at == comb.buffer.size()) comb.at = 0;
                wet += out;
            }
            for (SAllPass& pass : m_allPasses[side]) {
                const float delayed = pass.buffer[pass.at];
                pass.buffer[pass.at] = wet + delayed * 0.5f;
                if (++pass.at == pass.buffer.size()) pass.at = 0;
                wet = delayed - wet;
            }
            sample += wet * m_mix;
        }
    }
}

void CReverbEffect::reset()
{
    for (auto& side : m_combs)
        for (SComb& comb : side) {
            std::fill(comb.buffer.begin(), comb.buffer.end(), 0.0f);
            // The low-pass memory goes too, or it would feed old sound into the cleared buffer.
            comb.store = 0.0f;
        }
    for (auto& side : m_allPasses)
        for (SAllPass& pass : side) std::fill(pass.buffer.begin(), pass.buffer.end(), 0.0f);
}

}  // namespace Vurne
