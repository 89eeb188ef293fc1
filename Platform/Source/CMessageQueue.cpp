/*
 * A bounded first-in, first-out message queue shared by the whole process, with the quit request
 * kept beside it as a flag and an exit code. One mutex guards all of this state, so threads may
 * post and take at once.
 */
#include "Platform/CMessageQueue.h"

namespace Platform {

CMessageQueue& CMessageQueue::instance()
{
    static CMessageQueue queue;
    return queue;
}

bool CMessageQueue::post(const SMessage& message)
{
    std::lock_guard lock(m_mutex);
    // A full queue refuses the new message and keeps the older ones; postQuit needs no room here.
    if (static_cast<int>(m_messages.size()) >= kMessageQueueCapacity) return false;
    m_messages.push_back(message);
    return true;
}

bool CMessageQueue::take(SMessage& message)
{
    std::lock_guard lock(m_mutex);
    if (m_messages.empty()) return false;
    message = m_messages.front();
    m_messages.pop_front();
    return true;
}

void CMessageQueue::postQuit(int exitCode)
{
    std::lock_guard lock(m_mutex);
    m_quitPosted = true;
    m_exitCode = exitCode;
}

bool CMessageQueue::isQuitPosted() const
{
    std::lock_guard lock(m_mutex);
    return m_quitPosted;
}

int CMessageQueue::exitCode() const
{
    std::lock_guard lock(m_mutex);
    return m_exitCode;
}

int CMessageQueue::size() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_messages.size());
}

void CMessageQueue::reset()
{
    std::lock_guard lock(m_mutex);
    m_messages.clear();
    m_quitPosted = false;
    m_exitCode = 0;
}

}  // namespace Platform
