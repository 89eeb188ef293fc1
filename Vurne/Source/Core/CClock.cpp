/*
 * Reads time as 64-bit microseconds and cuts it to 32-bit milliseconds as the last step; the test
 * clock is checked anew on each reading, so it can take over at any moment.
 */
#include "Core/CClock.h"

#include <ctime>

namespace Vurne {

std::atomic<bool> g_testClockOn{false};
std::atomic<uint32_t> g_testClockMilliseconds{kTestClockStart};

namespace {

uint64_t monotonicMicros()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Cut, not rounded: 2 s and 5,000,999 ns give 2,005,000.
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

CClock::CClock(bool frameClock) : m_frameClock(frameClock) {}

uint64_t CClock::nowMicros() const
{
    if (g_testClockOn) return static_cast<uint64_t>(g_testClockMilliseconds.load()) * 1000u;
    return m_frameClock ? m_frameMicros : monotonicMicros();
}

uint32_t CClock::nowMilliseconds() const
{
    if (g_testClockOn) return g_testClockMilliseconds;
    // Wraps to 0 after 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(nowMicros() / 1000u);
}

bool CClock::isTestClock() const
{
    return g_testClockOn;
}

bool CClock::isFrameClock() const
{
    return m_frameClock;
}

void CClock::advanceTo(uint64_t micros)
{
    if (m_frameClock && micros > m_frameMicros) m_frameMicros = micros;
}

}  // namespace Vurne
