/*
 * Plays one motion at a time and switches to queued ones as they fall due. Both update and
 * selectMotion go through startEntry, which swaps the motion, resets the timer and starts the
 * owner's blend. The layer's reference to its current motion is separate from the queue's, so
 * clearing the queue does not take away the motion being played.
 */
#include "Model/CModelMotionManager.h"

#include "Model/CModelAnimation.h"
#include "Model/CModelBase.h"

namespace Vaskel {

CModelMotionManager::~CModelMotionManager()
{
    if (m_current) m_current->release();
    m_queue.clear();
}

void CModelMotionManager::setMotion(CModelAnimation* motion)
{
    if (motion == m_current) return;
    if (m_current) m_current->release();
    m_current = motion;
    if (!motion) return;
    motion->addRef();
    motion->time = 0.0f;
    motion->finished = 0;
}

void CModelMotionManager::stop()
{
    setMotion(nullptr);
    timer = 0.0f;
    m_queue.clear();
}

void CModelMotionManager::startEntry(size_t i)
{
    setMotion(m_queue.entries[i].motion);
    timer = 0.0f;
    if (m_owner) m_owner->beginMotionBlend(1.0f);
}

void CModelMotionManager::update(float dt)
{
    if (!m_queue.empty() && m_queue.index < m_queue.size()) {
        const SMotionQueueEntry& entry = m_queue.entries[m_queue.index];
        if (entry.holdTime >= 0) timer += dt;
        // A negative hold time waits for the current motion to finish. Otherwise the timer must
        // exceed it: with 500 and steps of 16 ms, the entry starts on the 32nd update, at 512.
        const bool due = entry.holdTime < 0 ? (!m_current || m_current->finished)
                                            : timer > static_cast<float>(entry.holdTime);
        if (due) {
            startEntry(m_queue.index);
            ++m_queue.index;
            // A null motion after the started entry marks a loop: with A, B, null, starting B
            // moves the index to 2 and then back to 0.
            if (m_queue.index < m_queue.size() && !m_queue.entries[m_queue.index].motion) m_queue.index = 0;
        }
    }
    if (m_current) m_current->update(dt);
}

void CModelMotionManager::selectMotion(uint32_t n)
{
    m_queue.index = n;
    // The index is stored even when nothing starts. For a valid n it already names the entry after
    // the started one, which is n - 1 counted from 0.
    if (m_queue.empty() || n < 1 || n > m_queue.size()) return;
    startEntry(n - 1);
}

uint32_t CModelMotionManager::getRemainCount() const
{
    if (m_queue.size() < 2) return 0;
    // The position can lie past the end after a jump; nothing remains then.
    const auto size = static_cast<uint32_t>(m_queue.size());
    return m_queue.index < size ? size - m_queue.index : 0;
}

int CModelMotionManager::hasPendingMotion() const
{
    return !m_queue.empty() && m_queue.index < m_queue.size() ? 1 : 0;
}

}  // namespace Vaskel
