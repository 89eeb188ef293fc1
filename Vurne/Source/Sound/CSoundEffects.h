#pragma once
// CSoundEffects: a channel's effects in their fixed order (modulated delay,
// echo, reverb). Setting an effect to neutral settings removes it, so a
// channel without effects mixes exactly as if none had ever been set.
#include <memory>

#include "CEchoEffect.h"
#include "CModulatedDelayEffect.h"
#include "CReverbEffect.h"

namespace Vurne {

class CSoundEffects {
public:
    void setModulatedDelay(float wetDry, float depth, float feedback, float rateHz, int waveform,
                           float delayMs);
    void setEcho(float wetDry, float feedback, float leftDelayMs, float rightDelayMs, int swap);
    void setReverb(float inputGainDb, float mixDb, float decayMs, float highFrequencyRatio);
    // 0 off, 1..4 the presets; other numbers change nothing.
    void setPresetReverb(int preset);
    void clear();
    // Silences the tails (a stop); the settings stay.
    void reset();

    bool empty() const { return !m_modulated && !m_echo && !m_reverb; }
    void process(float* frames, int count);

private:
    std::unique_ptr<CModulatedDelayEffect> m_modulated;
    std::unique_ptr<CEchoEffect> m_echo;
    std::unique_ptr<CReverbEffect> m_reverb;
};

}  // namespace Vurne
