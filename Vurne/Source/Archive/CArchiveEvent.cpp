/*
 * Holds waiting threads until a flag is set; a wait begun after the signal finds the flag and
 * returns at once.
 */
#include "Vurne/Archive/CArchiveEvent.h"

namespace Vurne {

void CArchiveEvent::signal()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_signalled = true;
    }
    m_changed.notify_all();
}

void CArchiveEvent::wait()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_signalled; });
}

}  // namespace Vurne
