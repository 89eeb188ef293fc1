#include "sqcstack.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

// The main thread's stack is taken as no larger than its limit allows (this
// size when unlimited), and, under an address-space limit, than the depth
// already used and half the room the limit leaves: the stack grows into the
// same room as every other mapping, and a stack that the limit stops ends
// the process with a fault instead of a script error. The stack is then
// extended to that size at once, so that the room it counts on is its own
// before any script can take it; where the system refuses, the size is
// halved toward the depth used until it is real. When another thread's
// bounds cannot be read, its stack is taken as this size below the frame of
// its first check, less than any stack this program gives a thread that
// runs scripts.
constexpr size_t kMainStackWhenUnlimited = 1024 * 1024 * 1024;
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

// How far the main thread's stack may grow, of which depthBytes are in use.
size_t mainStackBound(size_t depthBytes)
{
    size_t bound = kMainStackWhenUnlimited;
    rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) bound = limit.rlim_cur;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const size_t inUse = addressSpaceInUse();
        const size_t room = limit.rlim_cur > inUse ? limit.rlim_cur - inUse : 0;
        bound = std::min(bound, depthBytes + room / 2);
    }
    return bound;
}

// Writes a byte at address through the system, which extends the stack's
// mapping down to it as a fault there would, but reports a refusal as an
// error instead of a fault. A page that is mapped already is left as it is
// (it may belong to another mapping when the stack's bounds are estimated);
// unknown when no pipe can be made. The raw call keeps a sanitizer's checks
// out of the memory below the frames.
enum class EProbe { Mapped, Refused, Unknown };

EProbe probeStackPage(uintptr_t address)
{
    unsigned char resident = 0;
    if (mincore(reinterpret_cast<void*>(address & ~(pageBytes() - 1)), 1, &resident) == 0)
        return EProbe::Mapped;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return EProbe::Unknown;
    const char byte = 0;
    EProbe result = EProbe::Unknown;
    if (write(ends[1], &byte, 1) == 1) {
        const long n = syscall(SYS_read, ends[0], reinterpret_cast<void*>(address), 1);
        result = n == 1 ? EProbe::Mapped : (n < 0 && errno == EFAULT ? EProbe::Refused : EProbe::Unknown);
    }
    close(ends[0]);
    close(ends[1]);
    return result;
}

// The largest size, from `size` down by halves toward depthBytes, to which
// the stack below `top` is mapped now or can be extended (taken as `size`
// when that cannot be told); depthBytes when none can.
size_t realStackSize(uintptr_t top, size_t depthBytes, size_t size)
{
    const uintptr_t page = pageBytes();
    while (size > depthBytes + page) {
        if (probeStackPage(top - size) != EProbe::Refused) return size;
        size = depthBytes + ((size - depthBytes) / 2 + page - 1) / page * page;
    }
    return std::min(size, depthBytes);
}

// The thread library reports the main thread's stack as large as its limit,
// and without one as the whole gap below it; when it reports nothing, the
// stack's top is where the C library found it at start-up.
SStack mainStack(uintptr_t here)
{
    const SStack known = readStack();
    const uintptr_t page = pageBytes();
    const uintptr_t top = known.size > 0
                              ? known.low + known.size
                              : (reinterpret_cast<uintptr_t>(__libc_stack_end) + page - 1) & ~(page - 1);
    const size_t depthBytes = top > here ? top - here : 0;
    size_t size = mainStackBound(depthBytes);
    if (known.size > 0) size = std::min(size, known.size);
    size = realStackSize(top, depthBytes, std::min<size_t>(size, top));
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

void setFloors(uintptr_t here)
{
    const SStack stack = getpid() == gettid() ? mainStack(here) : otherStack(here);
    const size_t reserve = std::clamp(stack.size / 4, std::min(kMinReserve, stack.size / 2), kMaxReserve);
    sq_cstackfloors.floor[SQCSTACK_CALL] = stack.low + reserve;
    sq_cstackfloors.floor[SQCSTACK_ERRORHANDLER] = stack.low + reserve / 2;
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
