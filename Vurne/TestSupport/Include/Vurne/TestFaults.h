#pragma once
// Faults that tests inject into the middleware (vurne_test_hooks: tests, fuzz
// targets and benchmarks only).
#include <cstdint>

namespace Vurne {

class IDeviceState;

// A full disk: every plain file (CFile) together takes at most `bytes` more
// bytes; a write past that is cut short with ENOSPC. A negative count lifts
// the limit.
void LimitWritableBytesForTests(int64_t bytes);

// While `fail` is non-zero, Begin of this device state returns -1 (the draw
// is skipped). A state that the middleware did not make is left alone.
void SetBeginFailureForTests(IDeviceState* state, int fail);

}  // namespace Vurne
