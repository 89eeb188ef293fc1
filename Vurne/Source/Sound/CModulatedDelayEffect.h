#pragma once
// CModulatedDelayEffect: a short delay whose length a low-frequency wave
// sweeps, mixed back with the dry signal (chorus and flanger sounds).
#include <cstddef>
#include <vector>

namespace Vurne {

class CModulatedDelayEffect {
public:
    // wetDry, depth, feedback in percent (feedback -99..99); rate 0..20 Hz;
    // waveform 0 triangle, 1 sine; delay 0..50 ms.
    CModulatedDelayEffect(float wetDry, float depth, float feedback, float rateHz, int waveform,
                          float delayMs);
    static bool isNeutral(float wetDry) { return !(wetDry > 0.0f); }

    void process(float* frames, int count);
    void reset();

private:
    float wave() const;

    float m_wet;
    float m_depth;
    float m_feedback;
    float m_phaseStep;  // cycles per frame
    bool m_sine;
    float m_delayFrames;
    std::vector<float> m_buffer;  // stereo ring
    size_t m_at = 0;
    double m_phase = 0.0;
};

}  // namespace Vurne
