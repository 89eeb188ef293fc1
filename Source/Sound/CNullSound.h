#pragma once
// CNullSound: the sound a script sound object holds while it has no opened
// file. It never plays and reports a stopped sound of volume 0, while fade
// settings, group links, timers, loop points and the volume tween stay its
// own (and are lost when a real sound replaces it). Its channel is 0, which
// the device ignores.
#include "Sound/CSound.h"

namespace Vaskel {

class CNullSound : public CSound {
public:
    CNullSound() = default;

    int update() override { return 0; }
    int create(int, float, const std::string&) override { return -1; }
    int load(int, float, const std::string&, unsigned) override { return -1; }
    void play() override {}
    void playLoop(int, int, int) override {}
    void stop() override {}
    void pause() override {}
    void resume() override {}
    void seek(int) override {}
    void setType(int) override {}
    void setPan(float, unsigned, int) override {}
    void setFrequency(float, unsigned, int) override {}
    int isPlaying() override { return 0; }
    int isPaused() override { return 0; }
    int getTotalTime() override { return 0; }
    int getPlayTime() override { return 0; }
    float getVolume() override { return 0.0f; }
    float getPan() override { return 0.0f; }
    float getFrequency() override { return 0.0f; }
    void setSixParameterEffect(float, float, float, float, int, float) override {}
    void setEcho(float, float, float, float, int) override {}
    void setFourParameterEffect(float, float, float, float) override {}
    void setPresetReverb(int) override {}
    void clearEffects() override {}
};

}  // namespace Vaskel
