#include "sqcstack.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// The room kept below the deepest call: a quarter of the stack, at least
// 64 KiB (or half of a smaller stack) and at most 1 MiB. Frames are several
// times larger in a sanitizer build; a quarter of the stack leaves room for
// them too.
constexpr size_t kMinReserve = 64 * 1024;
constexpr size_t kMaxReserve = 1024 * 1024;

struct SLimits {
    bool known = false;
    // The lowest address at which a call may start; for the error handler.
    uintptr_t calls = 0;
    uintptr_t errorHandler = 0;
};

thread_local SLimits t_limits;

// The bounds of the running thread's stack as the thread library knows them:
// for the main thread, the size the process's stack limit allows.
SLimits stackLimits()
{
    SLimits limits;
    limits.known = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return limits;
    void* low = nullptr;
    size_t size = 0;
    const bool found = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!found || !low || size == 0) return limits;
    const size_t reserve = std::clamp(size / 4, std::min(kMinReserve, size / 2), kMaxReserve);
    limits.calls = reinterpret_cast<uintptr_t>(low) + reserve;
    limits.errorHandler = reinterpret_cast<uintptr_t>(low) + reserve / 2;
    return limits;
}

}  // namespace

// Out of line, so that the callers (the interpreter loop among them) need no
// frame address of their own; this function's frame lies just below theirs.
__attribute__((noinline)) bool SQCStackExhausted(bool inerrorhandler)
{
    if (!t_limits.known) t_limits = stackLimits();
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return here < (inerrorhandler ? t_limits.errorHandler : t_limits.calls);
}
