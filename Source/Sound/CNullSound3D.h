#pragma once
// CNullSound3D: the placeholder of a 3D script sound object (see
// CNullSound); its pan, frequency and position tweens still run their
// setters, on channel 0, which the device ignores.
#include "Sound/CSound3D.h"

namespace Vaskel {

class CNullSound3D : public CSound3D {
public:
    CNullSound3D() = default;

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
    int isPlaying() override { return 0; }
    int isPaused() override { return 0; }
    int getTotalTime() override { return 0; }
    int getPlayTime() override { return 0; }
    float getVolume() override { return 0.0f; }
    float getPan() override { return 0.0f; }
    float getFrequency() override { return 0.0f; }
    float getPulse() override { return 0.0f; }
    int isMoving() const override { return 0; }
    void setSixParameterEffect(float, float, float, float, int, float) override {}
    void setEcho(float, float, float, float, int) override {}
    void setFourParameterEffect(float, float, float, float) override {}
    void setPresetReverb(int) override {}
    void clearEffects() override {}
};

}  // namespace Vaskel
