#pragma once
// CSound3D: a sound heard from a point in space, on a channel opened as 3D
// voices. Its update sends its own volume alone (group and type volumes
// reach it through play, stop, pause, resume and immediate volume changes),
// never its tweened pan, and leaves its volume control "playing" from play
// to stop, also after the sound ended by itself.
#include "Sound/CSound.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

class CSound3D : public CSound {
public:
    CSound3D() = default;
    explicit CSound3D(const std::string& name) : CSound(name) {}

    int update() override;
    int create(int channel, float initialVolume, const std::string& name) override;
    int load(int channel, float initialVolume, const std::string& name, unsigned voiceCount) override;
    float getPulse() override { return 0.0f; }

    virtual void move3D(float x, float y, float z, unsigned durationMs, int easing);
    virtual Vurne::Vector3D getMove3D() const { return m_position.m_scaledValue; }
    virtual int isMoving() const { return m_position.m_active; }

protected:
    int open3D(int channel, float initialVolume, const std::string& name, int isStream, int voiceCount);

    CTweenValue3D m_position;
};

}  // namespace Vaskel
