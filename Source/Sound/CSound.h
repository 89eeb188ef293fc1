#pragma once
// CSound: one sound of the engine: a channel of the application's sound
// device opened on one file, streamed or decoded whole with several voices
// that overlap, with tweened volume, pan and frequency ratio, loop points,
// a time scale, effects, a sound type and a volume control that ties it to
// the sound groups. The owner calls update() once per frame.
//
// Every operation that talks to the device does nothing (or answers 0)
// when the application has none. Volumes, pans and ratios pass to the
// device as given; durations are milliseconds.
#include <string>

#include "App/CTaskObject.h"
#include "Tween/CTweenValue.h"

namespace Vurne {
class ISoundDevice;
}

namespace Vaskel {

struct SVolumeControl;

class CSound : public CTaskObject {
public:
    CSound();
    explicit CSound(const std::string& name);
    ~CSound() override;

    int update() override;

    // Opens streamed (one voice): 0, or -1.
    virtual int create(int channel, float initialVolume, const std::string& name);
    // Opens decoded whole with voiceCount voices: 0, or -1.
    virtual int load(int channel, float initialVolume, const std::string& name, unsigned voiceCount);
    // Opens the same channel on another file in the same mode, keeping every
    // setting: 0, or -1.
    virtual int reopen(const std::string& name);
    virtual const std::string& getFileName() const { return m_fileName; }
    // -1 nothing opened, 1 streamed, 0 decoded whole.
    virtual int getStreamFlag() const { return m_streamFlag; }

    virtual void play();
    virtual void playLoop(int mode, int start, int end);
    virtual void stop();
    virtual void pause();
    virtual void resume();
    // Sends group product x type volume x level x own volume.
    virtual void applyVolume();
    virtual void setVolume(float volume, unsigned durationMs, int easing);
    virtual void setPan(float pan, unsigned durationMs, int easing);
    virtual void setFrequency(float ratio, unsigned durationMs, int easing);
    // Refused (nothing changes) when start < 0, end < 0 or end < start.
    virtual void setLoop(int mode, int start, int end);
    virtual void setType(int type);
    virtual void setTimeScale(float scale);
    virtual void seek(int position);

    virtual int isPlaying();
    virtual int isPaused();
    virtual float getVolume();
    virtual float getPan();
    virtual float getFrequency();
    virtual int getTotalTime();
    virtual int getPlayTime();
    virtual float getPulse();
    virtual float getAmplitude();

    // Each stops the sound first.
    virtual void setSixParameterEffect(float wetDry, float depth, float feedback, float rate, int waveform,
                                       float delayMs);
    virtual void setEcho(float wetDry, float feedback, float leftDelayMs, float rightDelayMs, int swap);
    virtual void setFourParameterEffect(float inputGainDb, float mixDb, float decayMs,
                                        float highFrequencyRatio);
    virtual void setPresetReverb(int preset);
    virtual void clearEffects();

    // 0, or -1 when no group has that name.
    virtual int addSoundGroup(const std::string& name, int priority, float duckFactor);
    virtual void setVolumeControlFadeTime(int upMs, int upEasing, int downMs, int downEasing);
    virtual void setVolumeTimer(float ms);
    virtual void setPanTimer(float ms);
    virtual void setFrequencyTimer(float ms);
    virtual float getVolumeTimer() const { return m_volume.m_timer; }
    virtual float getPanTimer() const { return m_pan.m_timer; }
    virtual float getFrequencyTimer() const { return m_frequency.m_timer; }

protected:
    static Vurne::ISoundDevice* device();
    // The volume as sent: 0 at or below 0.001.
    float ownVolume() const;
    float typeVolume() const;
    void setInitialVolume(float volume);
    void markStarted();
    void markStopped();

    int m_channel = 0;
    int m_nextVoice = 0;
    int m_voiceCount = 1;
    int m_soundType = -1;
    CTweenValue1D m_volume;
    CTweenValue1D m_pan;
    CTweenValue1D m_frequency;
    int m_loopMode = 1;
    int m_loopStart = 0;
    int m_loopEnd = 0;
    std::string m_fileName;
    int m_streamFlag = -1;
    float m_timeScale = 1.0f;
    SVolumeControl* m_volumeControl = nullptr;

private:
    void registerVolumeControl();
};

}  // namespace Vaskel
