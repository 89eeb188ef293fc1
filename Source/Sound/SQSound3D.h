#pragma once
// SQSound3D: the script class "SQSound3D", a sound heard from a point in
// space. It owns one CSound3D (never null; a placeholder while nothing is
// open). Every create or load makes a new sound. getMove3D writes the
// position into SQMATH_RET_1..3 and clears SQMATH_RET_4.
#include <string>

#include "Script/SQObject.h"
#include "squirrel.h"

namespace Vaskel {
class CSound3D;
}

namespace Vaskel::Squirrel {

class SQSound3D : public SQObject {
public:
    explicit SQSound3D(const std::string& name);
    ~SQSound3D() override;

    // Defines the script class "SQSound3D" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);

    int update() override;
    CSound3D* getSound() const { return m_sound; }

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
    int getTotalTime();
    int getRemainTime();
    void getMove3D();
    void seek(int position);
    void move3D(float x, float y, float z, int durationMs, int easing);
    int isPlaying();
    int isPaused();
    int isMoving();
    void setEcho(float wetDry, float feedback, float leftDelayMs, float rightDelayMs, int swap);
    void setPresetReverb(int preset);

private:
    template <class Factory>
    int replace(const char* fileName, Factory factory);

    CSound3D* m_sound;
};

}  // namespace Vaskel::Squirrel
