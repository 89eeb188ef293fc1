#pragma once
// CModelAnimation: a motion: per motion frame, one key matrix for each
// animated frame of a model. Its object name is the motion name. The model
// file reader fills it; the model's motion library holds it by reference.
#include <cstdint>
#include <string>
#include <vector>

#include "App/CObject.h"
#include "Model/SAnimationTrack.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel {

class CModelAnimation : public CObject {
public:
    explicit CModelAnimation(const std::string& name) : CObject(name) {}

    // Appends the track of one animated frame.
    void addTrack(CModelFrame* frame, const Vurne::Matrix4x4& first, const Vurne::Matrix4x4& second,
                  uint32_t keyIndex);
    // Advances the motion by dt ms and writes its pose into the local
    // matrices of the animated frames. A motion too short to interpolate
    // (fewer than 2 frames) or without a finite positive length shows key 0;
    // it reports itself finished, except a motion of infinite length (speed
    // 0), which is paused and never over.
    void update(float dt);
    // The key of a track at a motion frame; identity outside the key list.
    const Vurne::Matrix4x4& key(uint32_t motionFrame, const SAnimationTrack& track) const;

    float lengthMs = 0.0f;  // frameCount / speed x 1000
    float time = 0.0f;
    float speed = 0.0f;          // frames per second in use
    float originalSpeed = 0.0f;  // frames per second as read
    uint32_t trackCount = 0;
    uint32_t frameCount = 0;
    int32_t loop = 0;
    int32_t finished = 1;
    int32_t loaded = 0;  // set by the reader once the motion is filled
    std::vector<SAnimationTrack> tracks;
    std::vector<Vurne::Matrix4x4> keys;  // frameCount x trackCount, in file order

private:
    // Every track's frame gets key(m) x (1 - t) + key(next) x t.
    void showKeys(uint32_t m, uint32_t next, float t);
};

}  // namespace Vaskel
