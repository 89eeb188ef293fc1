#pragma once
// SQSound: the script class "SQSound". It owns one engine sound (never
// null): a placeholder until a create (streamed) or load (decoded whole, ten
// voices) opens a file, and again after one fails. Its methods forward to
// the sound; the owning task's object update drives the sound's update.
// Script durations are integers taken as unsigned milliseconds.
#include <string>

#include "Script/SQObject.h"
#include "squirrel.h"

namespace Vaskel {
class CSound;
}

namespace Vaskel::Squirrel {

class SQSound : public SQObject {
public:
    explicit SQSound(const std::string& name);
    ~SQSound() override;

    // Defines the script class "SQSound" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);

    int update() override;
    CSound* getSound() const { return m_sound; }

    // 0, or -1 (the object then holds a fresh placeholder).
    int create(const char* fileName);
    int load(const char* fileName);
    void play();
    void stop();
    void pause();
    void onResume();
    void setVolume(float volume, int durationMs, int easing);
    void setPan(float pan, int durationMs, int easing);
    void setFrequency(float ratio, int durationMs, int easing);
    void setLoop(int mode, int start, int end);
    void setType(int type);
    float getVolume();
    float getPan();
    float getFrequency();
    float getPulse();
    float getAmplitude();
    int getTotalTime();
    int getRemainTime();
    void seek(int position);
    int isPlaying();
    int isPaused();
    void setEcho(float wetDry, float feedback, float leftDelayMs, float rightDelayMs, int swap);
    void setPresetReverb(int preset);
    void addSoundGroup(const char* groupName, int priority, float duckFactor);
    void setVolumeControlFadeTime(int upMs, int upEasing, int downMs, int downEasing);
    void setTimeScale(float scale);
    void setVolumeTimer(float ms);
    void setPanTimer(float ms);
    void setFrequencyTimer(float ms);
    float getVolumeTimer();
    float getPanTimer();
    float getFrequencyTimer();

private:
    // Reuses the sound when it is open in the same mode; otherwise replaces it.
    int open(const std::string& fileName, int streamFlag);

    CSound* m_sound;
};

}  // namespace Vaskel::Squirrel
