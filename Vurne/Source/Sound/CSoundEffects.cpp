/*
 * Keeps up to three effects for a channel, where a null pointer means that effect is off. The
 * setters replace an effect whole, and process runs the present ones in place over one buffer, so
 * each works on the output of the one before.
 */
#include "CSoundEffects.h"

namespace Vurne {

void CSoundEffects::setModulatedDelay(float wetDry, float depth, float feedback, float rateHz, int waveform,
                                      float delayMs)
{
    // The old effect goes even when the new settings are neutral, which is how a neutral call
    // switches it off.
    m_modulated.reset();
    if (!CModulatedDelayEffect::isNeutral(wetDry))
        m_modulated =
            std::make_unique<CModulatedDelayEffect>(wetDry, depth, feedback, rateHz, waveform, delayMs);
}

void CSoundEffects::setEcho(float wetDry, float feedback, float leftDelayMs, float rightDelayMs, int swap)
{
    m_echo.reset();
    if (!CEchoEffect::isNeutral(wetDry))
        m_echo = std::make_unique<CEchoEffect>(wetDry, feedback, leftDelayMs, rightDelayMs, swap != 0);
}

void CSoundEffects::setReverb(float inputGainDb, float mixDb, float decayMs, float highFrequencyRatio)
{
    m_reverb.reset();
    if (!CReverbEffect::isNeutral(mixDb, decayMs))
        m_reverb = std::make_unique<CReverbEffect>(inputGainDb, mixDb, decayMs, highFrequencyRatio);
}

void CSoundEffects::setPresetReverb(int preset)
{
    float settings[4];
    // Preset 0 needs no settings; a known preset goes through setReverb and so replaces a reverb
    // set by hand.
    if (preset == 0)
        m_reverb.reset();
    else if (CReverbEffect::presetSettings(preset, settings))
        setReverb(settings[0], settings[1], settings[2], settings[3]);
}

void CSoundEffects::clear()
{
    m_modulated.reset();
    m_echo.reset();
    m_reverb.reset();
}

void CSoundEffects::reset()
{
    if (m_modulated) m_modulated->reset();
    if (m_echo) m_echo->reset();
    if (m_reverb) m_reverb->reset();
}

void CSoundEffects::process(float* frames, int count)
{
    if (m_modulated) m_modulated->process(frames, count);
    if (m_echo) m_echo->process(frames, count);
    if (m_reverb) m_reverb->process(frames, count);
}

}  // namespace Vurne
