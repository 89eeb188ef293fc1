#pragma once
// CModelFaceActionManager: the three timed queues of a character's face:
// eye focus, face focus and face effects. Each action of a queue moves its
// state's weight to a target after a delay; the actions of one queue play
// one after another, and a finished action holds its target until the next
// one starts (one frame after the move ends). The index of a queue is the
// action that runs or last ran, -1 before any has started.
//
// The timers of the eye and face queues are milliseconds along the queue:
// the sum of (duration + delay) of the finished actions plus the progress of
// the current one.
#include <cstdint>
#include <deque>

#include "App/CObject.h"
#include "Model/CModelFaceEffect.h"
#include "Model/CModelFocusEye.h"
#include "Model/CModelFocusFace.h"
#include "Model/SFaceAction.h"
#include "Model/SFaceEffectAction.h"

namespace Vaskel {

class CModelCharacter;

class CModelFaceActionManager : public CObject {
public:
    explicit CModelFaceActionManager(CModelCharacter* owner);
    ~CModelFaceActionManager() override;

    // Empties the three queues and makes them idle.
    void clearAll();
    // Empties one queue and makes it idle.
    void clearFocusEye();
    void clearFocusFace();
    void clearFaceEffect();
    // Appends; the first action of an empty queue starts at once.
    void pushFocusEye(const SFaceAction& action);
    void pushFocusFace(const SFaceAction& action);
    void pushFaceEffect(const SFaceEffectAction& action);

    // Once per frame: face focus, then eye focus, then the effects.
    void update();

    float getFocusEyeTimer() const;
    float getFocusFaceTimer() const;
    // Jumps the queue to t milliseconds after its start.
    void setFocusEyeTimer(float t);
    void setFocusFaceTimer(float t);

    // The scale of every state's wait and the rate of every weight tween.
    void setTimeScale(float scale);

    const CModelFocusEye& getEyeState() const { return m_eyeState; }
    const CModelFocusFace& getFaceState() const { return m_faceState; }
    const CModelFaceEffect& getEffectState() const { return m_effectState; }
    int getEyeIndex() const { return m_eyeIndex; }
    int getFaceIndex() const { return m_faceIndex; }
    int getEffectIndex() const { return m_effectIndex; }
    CModelCharacter* getOwner() const { return m_owner; }

private:
    int m_eyeIndex = -1;
    std::deque<SFaceAction> m_eyeQueue;
    CModelFocusEye m_eyeState;
    int m_faceIndex = -1;
    std::deque<SFaceAction> m_faceQueue;
    CModelFocusFace m_faceState;
    int m_effectIndex = -1;
    std::deque<SFaceEffectAction> m_effectQueue;
    CModelFaceEffect m_effectState;
    CModelCharacter* m_owner;  // not owned
};

}  // namespace Vaskel
