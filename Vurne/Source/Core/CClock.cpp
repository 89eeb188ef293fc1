#include "Core/CClock.h"

#include <atomic>
#include <ctime>

#include "Vurne/TestClock.h"

namespace Vurne {
namespace {

constexpr uint32_t kTestClockStart = 1'000'000;

std::atomic<bool> g_testClockOn{false};
std::atomic<uint32_t> g_testClockMilliseconds{kTestClockStart};

uint64_t monotonicMicros()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

void EnableTestClock()
{
    g_testClockMilliseconds = kTestClockStart;
    g_testClockOn = true;
}

void DisableTestClock()
{
    g_testClockOn = false;
}

bool IsTestClockEnabled()
{
    return g_testClockOn;
}

void StepTestClock(uint32_t milliseconds)
{
    g_testClockMilliseconds += milliseconds;
}

CClock::CClock(bool frameClock) : m_frameClock(frameClock) {}

uint64_t CClock::nowMicros() const
{
    if (g_testClockOn) return static_cast<uint64_t>(g_testClockMilliseconds.load()) * 1000u;
    return m_frameClock ? m_frameMicros : monotonicMicros();
}

uint32_t CClock::nowMilliseconds() const
{
    if (g_testClockOn) return g_testClockMilliseconds;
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
