#include "sqcstack.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

extern "C" {
// The top of the main thread's stack, as the C library found it at start-up.
extern void* __libc_stack_end;
}

constinit thread_local SQCStackFloors sq_cstackfloors = {{UINTPTR_MAX, UINTPTR_MAX}, 0};

namespace {

// The room kept below the deepest call: a quarter of the stack, at least
// 64 KiB (or half of a smaller stack) and at most 1 MiB. Frames are several
// times larger in a sanitizer build; a quarter of the stack leaves room for
// them too.
constexpr size_t kMinReserve = 64 * 1024;
constexpr size_t kMaxReserve = 1024 * 1024;
// The room a native that recurses on its input (the compiler) leaves when it
// ends with its error, half the reserve, is this much at least: enough to
// unwind an exception once the unwinder has run and what it calls is bound.
// With it the smallest thread stack a host may give is 16 KiB (64 KiB under
// the sanitizers, whose frames are larger), whose top also holds the
// thread's descriptor and thread-local storage: there a short script
// compiles and runs, and a deep one ends in a compile error, also in a
// program that binds its functions lazily.
constexpr size_t kMinUnwindRoom = 4 * 1024;
// The first exception a process throws takes more (see warmUnwinder), and
// a lazy binding's room besides: where the room is less than this and that
// together, the unwinder is made to run beforehand.
constexpr size_t kFirstUnwindRoom = 8 * 1024;

// The main thread's stack is taken as no larger than its limit allows (this
// size when unlimited). Where nothing can refuse its growth later, it grows
// on demand into room the system keeps free of other mappings under that
// limit, and nothing of it is taken ahead. Where something can (an
// address-space limit, whose room every other mapping takes too, or strict
// overcommit, which refuses memory past the commit limit), a stack that is
// refused ends the process with a fault instead of a script error: there the
// stack is extended at once, before any script can take its room, to at most
// kMostMadeReal, and under an address-space limit to at most the depth
// already used and a quarter of the room the limit leaves. A value this
// depends on that cannot be read (the address space in use, the overcommit
// setting: no /proc, or no descriptor free) counts as the least room: the
// stack is then extended by kExtensionWhenUnknown at most. Where the system
// refuses, or cannot tell, the size is halved toward the depth used until it
// is real, and the stack is taken as no larger than what was made real.
// When another thread's bounds cannot be read, its stack is taken as this
// size below the frame of its first check, less than any stack this program
// gives a thread that runs scripts.
constexpr size_t kMainStackWhenUnlimited = 1024 * 1024 * 1024;
constexpr size_t kMostMadeReal = 256 * 1024 * 1024;
constexpr size_t kExtensionWhenUnknown = 8 * 1024 * 1024;
constexpr size_t kOtherStackWhenUnknown = 256 * 1024;

thread_local bool t_boundsUnreadableForTests = false;

struct SStack {
    uintptr_t low = 0;
    size_t size = 0;
};

// The bounds of the running thread's stack as the thread library knows them
// (for the main thread, the size the process's stack limit allows); a size
// of 0 when they cannot be read.
SStack readStack()
{
    SStack stack;
    if (t_boundsUnreadableForTests) return stack;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return stack;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0 && low && size > 0) {
        stack.low = reinterpret_cast<uintptr_t>(low);
        stack.size = size;
    }
    pthread_attr_destroy(&attr);
    return stack;
}

uintptr_t pageBytes()
{
    return static_cast<uintptr_t>(std::max(sysconf(_SC_PAGESIZE), 4096L));
}

// Bytes of address space the process has mapped; 0 when that cannot be read.
size_t addressSpaceInUse()
{
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[64];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    return static_cast<size_t>(std::strtoull(text, nullptr, 10)) * pageBytes();
}

enum class EOvercommit { kLenient, kStrict, kUnknown };

// Whether the system commits every mapping it grants, and so can refuse the
// stack's growth.
EOvercommit overcommit()
{
    const int fd = open("/proc/sys/vm/overcommit_memory", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return EOvercommit::kUnknown;
    char mode = 0;
    const ssize_t n = read(fd, &mode, 1);
    close(fd);
    if (n != 1) return EOvercommit::kUnknown;
    return mode == '2' ? EOvercommit::kStrict : EOvercommit::kLenient;
}

// How far the main thread's stack may grow by its limit.
size_t mainStackLimit()
{
    rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return limit.rlim_cur;
    return kMainStackWhenUnlimited;
}

// How far beyond the depth in use the main thread's stack is extended at
// once, where something could refuse its growth later: a quarter of the
// room an address-space limit leaves, kMostMadeReal under strict
// overcommit, kExtensionWhenUnknown where either cannot be read; the least
// of them. None (nothing taken ahead) where nothing can refuse the growth.
std::optional<size_t> extensionAhead()
{
    size_t extension = SIZE_MAX;
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const size_t inUse = addressSpaceInUse();
        const size_t left = limit.rlim_cur > inUse ? limit.rlim_cur - inUse : 0;
        extension = inUse == 0 ? kExtensionWhenUnknown : left / 4;
    }
    switch (overcommit()) {
        case EOvercommit::kStrict:
            extension = std::min(extension, kMostMadeReal);
            break;
        case EOvercommit::kUnknown:
            extension = std::min(extension, kExtensionWhenUnknown);
            break;
        case EOvercommit::kLenient:
            break;
    }
    if (extension == SIZE_MAX) return std::nullopt;
    return extension;
}

// Whether every page from low up to top is mapped; a range the system
// cannot tell about counts as one with a hole.
bool mappedThroughout(uintptr_t low, uintptr_t top)
{
    const uintptr_t page = pageBytes();
    unsigned char resident[256];
    for (uintptr_t at = low; at < top;) {
        const uintptr_t length = std::min<uintptr_t>(top - at, sizeof resident * page);
        if (mincore(reinterpret_cast<void*>(at), length, resident) != 0) return false;
        at += length;
    }
    return true;
}

// Whether the stack below `top` reaches down to the page at `bound`, making
// it real if it is not mapped yet. The system writes the running processor's
// number into that page (getcpu), which extends the stack's mapping down to
// it as a fault there would, but reports a refusal as an error instead of a
// fault, and needs no descriptor. A page that is mapped already is not
// written (with estimated bounds it may belong to another mapping), and
// counts only when nothing between it and the top is unmapped, which tells
// another mapping below a hole from the stack itself. The raw call keeps a
// sanitizer's checks out of the memory below the frames.
bool stackReaches(uintptr_t bound, uintptr_t top)
{
    unsigned char resident = 0;
    if (mincore(reinterpret_cast<void*>(bound), 1, &resident) != 0) {
        if (errno != ENOMEM) return false;
        if (syscall(SYS_getcpu, reinterpret_cast<unsigned*>(bound), nullptr, nullptr) != 0) return false;
    }
    return mappedThroughout(bound, top);
}

// The largest size, from `size` down by halves toward depthBytes, to which
// the stack below `top` is mapped now or can be extended; depthBytes when
// none can.
size_t realStackSize(uintptr_t top, size_t depthBytes, size_t size)
{
    const uintptr_t page = pageBytes();
    for (size &= ~(page - 1); size > depthBytes + page;
         size = (depthBytes + (size - depthBytes) / 2) & ~(page - 1))
        if (stackReaches(top - size, top)) return size;
    return std::min(size, depthBytes);
}

// The top of the main thread's stack when the thread library cannot tell:
// the end of the page that holds the program's file name, which the system
// puts at the very top of the stack when it starts the program (just below
// a null pointer), or else of the page where the C library found the stack
// at start-up.
uintptr_t estimatedMainStackTop()
{
    uintptr_t end = reinterpret_cast<uintptr_t>(__libc_stack_end);
    if (const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN)))
        end = std::max(end, reinterpret_cast<uintptr_t>(name) + std::strlen(name) + 1 + sizeof(void*));
    const uintptr_t page = pageBytes();
    return (end + page - 1) & ~(page - 1);
}

// The thread library reports the main thread's stack as large as its limit,
// and without one as the whole gap below it.
SStack mainStack(uintptr_t here)
{
    const SStack known = readStack();
    const uintptr_t top = known.size > 0 ? known.low + known.size : estimatedMainStackTop();
    const size_t depthBytes = top > here ? top - here : 0;
    size_t size = std::min<size_t>(mainStackLimit(), top);
    if (known.size > 0) size = std::min(size, known.size);
    if (const std::optional<size_t> extension = extensionAhead())
        size = realStackSize(top, depthBytes, std::min({size, kMostMadeReal, depthBytes + *extension}));
    return {top - size, size};
}

SStack otherStack(uintptr_t here)
{
    const SStack known = readStack();
    if (known.size > 0) return known;
    const uintptr_t page = pageBytes();
    const uintptr_t top = (here + page - 1) & ~(page - 1);
    return {top > kOtherStackWhenUnknown ? top - kOtherStackWhenUnknown : 0, kOtherStackWhenUnknown};
}

// The first exception a process throws takes several KiB of stack more than
// any later one (about 5 KiB against 2 on x86-64): the unwinder sets up its
// reading of the program's unwinding tables, and where the program binds
// its functions lazily (as one linked the usual way does) the dynamic
// linker binds each function the throw and the unwinding call at its first
// call, saving the processor's extended registers on the stack while it
// does (some KiB, more with wider vector registers). On a stack whose room
// is small, one exception goes the way a compile error goes, at the
// thread's first check, which is made where the stack has room (a call or
// a compile starting): thrown through a frame whose cleanup frees memory
// and a handler that rethrows it, and caught by its type. Everything an
// error's unwinding calls is then bound and set up, and an error raised
// later at the floor needs only kMinUnwindRoom. Once per process, and only
// there: it costs a start-up some page faults. Two threads may both throw
// one, which is harmless: neither counts on one still under way in the
// other. The exception is one the machine throws anyway (out of memory).
std::atomic<bool> g_unwinderWarmed{false};

// The stack a lazy binding takes below its caller's frame, mostly the
// processor's extended registers, which the dynamic linker saves there: the
// least stack the system needs to deliver a signal, whose frame holds the
// same registers, is a little more, and is what is counted.
size_t lazyBindingRoom()
{
    const long size = sysconf(_SC_MINSIGSTKSZ);
    return size > 0 ? static_cast<size_t>(size) : 0;
}

// Throws; it takes the string so that the string's memory is really
// allocated and freed.
__attribute__((noinline)) void throwOutOfMemory(const std::string& held)
{
    if (!held.empty()) throw std::bad_alloc();
}

// A frame whose cleanup the unwinding runs, freeing memory as the
// compiler's frames do, before it resumes.
__attribute__((noinline)) void throwThroughCleanup()
{
    // Longer than a string keeps within itself.
    const std::string held(64, ' ');
    throwOutOfMemory(held);
}

// A frame whose handler takes any exception and throws it on.
__attribute__((noinline)) void throwThroughRethrow()
{
    try {
        throwThroughCleanup();
    } catch (...) {
        throw;
    }
}

void warmUnwinder()
{
    if (g_unwinderWarmed.load(std::memory_order_acquire)) return;
    try {
        throwThroughRethrow();
    } catch (const std::bad_alloc&) {
    }
    g_unwinderWarmed.store(true, std::memory_order_release);
}

void setFloors(uintptr_t here)
{
    const SStack stack = getpid() == gettid() ? mainStack(here) : otherStack(here);
    const size_t reserve = std::clamp(stack.size / 4, std::min(kMinReserve, stack.size / 2), kMaxReserve);
    const size_t errorRoom = std::max(reserve / 2, kMinUnwindRoom);
    if (errorRoom < kFirstUnwindRoom + lazyBindingRoom()) warmUnwinder();
    sq_cstackfloors.floor[SQCSTACK_CALL] = stack.low + std::max(reserve, errorRoom);
    sq_cstackfloors.floor[SQCSTACK_ERRORHANDLER] = stack.low + errorRoom;
    // Never 0, so that the floors count as set.
    sq_cstackfloors.low = std::max<uintptr_t>(stack.low, 1);
}

}  // namespace

__attribute__((noinline, cold)) bool SQCStackBelowFloor(uintptr_t here, SQCStackUse use)
{
    if (sq_cstackfloors.low == 0) {
        setFloors(here);
        if (here >= sq_cstackfloors.floor[use]) return false;
    }
    // A frame below the known stack runs on a stack of its own, whose bounds
    // nothing tells: it is not taken as an overflow.
    return here >= sq_cstackfloors.low;
}

void SQCStackResetForTests(bool boundsunreadable)
{
    t_boundsUnreadableForTests = boundsunreadable;
    sq_cstackfloors = {{UINTPTR_MAX, UINTPTR_MAX}, 0};
}
