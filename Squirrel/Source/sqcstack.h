// The C stack of the running system thread, which every nested entry into
// the interpreter, every native call and the compiler use, whichever script
// thread runs.
//
// A check compares the stack pointer with a floor kept per system thread;
// only a frame below the floor, or the first check of a thread, takes the
// out-of-line path, which reads the thread's stack bounds and tells a frame
// too deep in the known stack from one on a stack of its own (a coroutine's
// or a signal handler's), which is never taken as an overflow.
#pragma once

#include <cstdint>

// The floors of the running system thread, indexed by SQCStackUse. They
// start at the highest address, so that a thread's first check sets them.
struct SQCStackFloors {
    uintptr_t floor[2];
    // The lowest address of the known stack; 0 until the floors are set.
    uintptr_t low;
};

extern constinit thread_local SQCStackFloors sq_cstackfloors;

// How deep in the stack a frame may start. The room kept below the floor
// for calls serves the natives of the deepest call, the unwinding of the
// error and the error handler, which may go halfway into it so that it can
// report the overflow that raised the error it handles. Natives that recurse
// on their input (the compiler among them) may go as deep as the error
// handler: they start with less room than a call may have left, and end with
// an error of their own that needs little stack to unwind.
enum SQCStackUse : unsigned { SQCSTACK_CALL = 0, SQCSTACK_ERRORHANDLER = 1, SQCSTACK_NESTING = 1 };

// The stack pointer of the calling function.
inline uintptr_t SQCStackHere()
{
#if defined(__x86_64__)
    uintptr_t sp;
    __asm__("mov %%rsp, %0" : "=r"(sp));
    return sp;
#elif defined(__aarch64__)
    uintptr_t sp;
    __asm__("mov %0, sp" : "=r"(sp));
    return sp;
#else
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
}

// Whether a frame at here that is below its floor is within the known stack
// (sets the floors on the thread's first check).
bool SQCStackBelowFloor(uintptr_t here, SQCStackUse use);

// Whether the caller is so deep in its system thread's C stack that what it
// would start (use) must fail with a stack overflow.
inline bool SQCStackExhausted(SQCStackUse use)
{
    const uintptr_t here = SQCStackHere();
    if (here >= sq_cstackfloors.floor[use]) [[likely]]
        return false;
    return SQCStackBelowFloor(here, use);
}

inline bool SQCStackExhausted(bool inerrorhandler)
{
    return SQCStackExhausted(inerrorhandler ? SQCSTACK_ERRORHANDLER : SQCSTACK_CALL);
}

// For tests: forgets the running thread's floors, and makes the next check
// take the thread's stack bounds as unreadable (boundsunreadable) so that it
// falls back to estimated ones.
void SQCStackResetForTests(bool boundsunreadable);
