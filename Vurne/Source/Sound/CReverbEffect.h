#pragma once
// CReverbEffect: a reverb of parallel damped comb filters and serial
// all-pass filters per side, added to the dry signal at the mix level.
#include <array>
#include <cstddef>
#include <vector>

namespace Vurne {

class CReverbEffect {
public:
    // Input gain -96..0 dB, mix -96..0 dB, decay 1..20000 ms (time to fall
    // by 60 dB), high-frequency ratio 0.001..0.999 (how much of the highs
    // each reflection keeps).
    CReverbEffect(float inputGainDb, float mixDb, float decayMs, float highFrequencyRatio);
    static bool isNeutral(float mixDb, float decayMs) { return !(mixDb > -96.0f) || !(decayMs > 0.0f); }

    // The settings of the presets 1..4; false for any other number.
    static bool presetSettings(int preset, float out[4]);

    void process(float* frames, int count);
    void reset();

private:
    struct SComb {
        std::vector<float> buffer;
        size_t at = 0;
        float feedback = 0.0f;
        float store = 0.0f;
    };
    struct SAllPass {
        std::vector<float> buffer;
        size_t at = 0;
    };

    float m_inputGain;
    float m_mix;
    float m_damping;
    std::array<std::array<SComb, 4>, 2> m_combs;
    std::array<std::array<SAllPass, 2>, 2> m_allPasses;
};

}  // namespace Vurne
