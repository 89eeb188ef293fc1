#pragma once
// CSoundChannel: one opened sound of the mixer: its voices, its volume, pan,
// frequency ratio and loop settings, a 3D position, its effects and the
// pulse and amplitude of its last mixed block.
#include <cstdint>
#include <memory>
#include <vector>

#include "CSoundEffects.h"
#include "CSoundVoice.h"
#include "Vurne/Vector3D.h"

namespace Vurne {

struct SListener;

class CSoundChannel {
public:
    // A whole-decoded sound shared by `voices` voices, or a stream read by
    // the given decoders (one voice each).
    CSoundChannel(std::shared_ptr<const SSoundData> data, int voices, bool positioned);
    CSoundChannel(std::vector<std::unique_ptr<CSoundDecoder>> decoders, bool positioned);

    void play(const SLoopSettings& loop, int voice);
    void stop(int voice);
    void pause(int voice);
    void resume(int voice);
    void setLoop(const SLoopSettings& loop, int voice);
    void seek(int milliseconds);
    void setVolume(float volume) { m_volume = volume < 0.0f ? 0.0f : volume; }
    void setPan(float pan);
    void setFrequency(float ratio);
    void setPosition(const Vector3D& position) { m_position = position; }
    CSoundEffects& effects() { return m_effects; }

    int isPlaying(int voice) const;
    int isPaused(int voice) const;
    float pulse() const { return m_pulse; }
    float amplitude() const { return m_amplitude; }
    int totalMs() const;
    int playMs() const;

    // Adds one block (at most kBlockFrames frames) of this channel to out;
    // `scratch` has room for the block.
    void mixBlock(float* out, float* scratch, int frames, const SListener& listener);

private:
    bool isVoice(int voice) const { return voice >= 0 && voice < static_cast<int>(m_voices.size()); }
    template <class Action>
    void forVoices(int voice, Action action);
    bool isAudible() const;
    void measure(const float* block, int frames);

    std::vector<CSoundVoice> m_voices;
    bool m_positioned;
    float m_volume = 1.0f;
    float m_pan = 0.0f;
    float m_ratio = 1.0f;
    Vector3D m_position{};
    SLoopSettings m_loop;
    int64_t m_nextStart = 0;  // where the next play starts, in file frames
    int m_lastVoice = -1;     // the voice last played
    CSoundEffects m_effects;
    int m_tailFrames = 0;  // effect tail still to mix after the voices ended
    float m_pulse = 0.0f;
    float m_amplitude = 0.0f;
};

}  // namespace Vurne
