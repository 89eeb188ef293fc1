/*
 * Frame deadlines are counted from a base time; ordinary frames only raise the count, while a rate
 * change or a very late frame moves the base.
 */
#include "Core/CFramePacer.h"

namespace Vurne {

bool CFramePacer::setRate(int framesPerSecond)
{
    if (framesPerSecond <= 0) return false;
    if (m_started) {
        // Keep the deadline already promised; count the new cadence from it.
        m_base = deadline();
        m_count = 0;
    }
    m_rate = framesPerSecond;
    return true;
}

uint64_t CFramePacer::period() const
{
    return 1'000'000u / static_cast<uint64_t>(m_rate);
}

uint64_t CFramePacer::deadline() const
{
    return m_base + m_count * 1'000'000u / static_cast<uint64_t>(m_rate);
}

bool CFramePacer::isDue(uint64_t nowMicros) const
{
    return !m_started || nowMicros >= deadline();
}

void CFramePacer::frameStarted(uint64_t nowMicros)
{
    // At 60 per second with the deadline at 16,666, a start at 20,000 only counts, but one at
    // 33,332 or later rebases.
    if (!m_started || nowMicros >= deadline() + period()) {
        m_base = nowMicros;
        m_count = 1;
        m_started = true;
        return;
    }
    ++m_count;
}

}  // namespace Vurne
