#pragma once
// A clock that tests move by hand (vurne_test_hooks: tests, fuzz targets and
// benchmarks only). While it is on, ICore::GetTime and GetSystemTime of every
// core in the process read it, and the pump does not wait for frame
// deadlines: each idle turn comes at once. It starts at 1,000,000 ms, so that
// a key stamp of 0 lies far in the past (the first press of a never-pressed
// key is not held back by a repeat gate).
#include <cstdint>

namespace Vurne {

void EnableTestClock();                     // on, at 1,000,000 ms
void DisableTestClock();                    // back to the core's own clock
void StepTestClock(uint32_t milliseconds);  // wraps at 2^32 like the real clock

}  // namespace Vurne
