/*
 * Drives a shared time and an on flag; enabling resets the time, while disabling leaves it as it
 * stands.
 */
#include "Vurne/TestClock.h"

#include "Core/CClock.h"

namespace Vurne {

void EnableTestClock()
{
    g_testClockMilliseconds = kTestClockStart;
    g_testClockOn = true;
}

void DisableTestClock()
{
    g_testClockOn = false;
}

void StepTestClock(uint32_t milliseconds)
{
    g_testClockMilliseconds += milliseconds;
}

}  // namespace Vurne
