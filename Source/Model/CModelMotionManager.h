#pragma once
// CModelMotionManager: one motion layer of a model: the motion it plays now
// (one reference), the time since its last switch and the queue of motions
// to play next. Every switch starts the owner's pose blend, so motions
// cross-fade. The owner outlives its layers.
#include <cstdint>

#include "App/CObject.h"
#include "Model/CModelMotionStack.h"

namespace Vaskel {

class CModelAnimation;
class CModelBase;

class CModelMotionManager : public CObject {
public:
    explicit CModelMotionManager(CModelBase* owner) : m_owner(owner) {}
    ~CModelMotionManager() override;

    // Plays the motion from its start (nothing when it already plays it);
    // null leaves the layer without motion.
    void setMotion(CModelAnimation* motion);
    // Drops the current motion, the timer and the queue.
    void stop();
    // Starts due queue entries, then advances the current motion by dt ms.
    void update(float dt);
    // Sets the queue position to n and, for 1 <= n <= size, starts entry n
    // (counted from 1) at once.
    void selectMotion(uint32_t n);
    // Entries not yet started; 0 for a queue of fewer than two entries.
    uint32_t getRemainCount() const;
    int hasPendingMotion() const;

    CModelAnimation* getCurrent() const { return m_current; }
    CModelMotionStack& getQueue() { return m_queue; }
    const CModelMotionStack& getQueue() const { return m_queue; }
    float timer = 0.0f;  // ms since the last switch

private:
    // Takes entry i of the queue: its motion, timer 0 and a full pose blend.
    void startEntry(size_t i);

    CModelBase* m_owner = nullptr;
    CModelAnimation* m_current = nullptr;
    CModelMotionStack m_queue;
};

}  // namespace Vaskel
