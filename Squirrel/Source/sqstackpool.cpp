// Stack ranges carved from large reservations and kept for reuse.
#include "sqstackpool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "sqpcheader.h"
#include "sqvm.h"

namespace {

// Ranges start on this boundary, a multiple of every page size in use, so
// that the pages behind one range can be given back without touching its
// neighbours.
constexpr size_t kRangeAlign = 64 * 1024;
// The first reservation is small, for the many machines that run a handful
// of threads; each next one doubles, up to this many ranges (4 GiB of
// address space, no memory until touched).
constexpr size_t kFirstReservationStacks = 4;
constexpr size_t kMaxReservationStacks = 256;

constexpr size_t RoundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

// Bytes of a stack range: room for the largest stack.
const size_t kStackBytes = RoundUp(sizeof(SQObjectPtr) * (size_t)RESERVED_STACK_SLOTS, kRangeAlign);

// The kept pages of a warm range are unusable under AddressSanitizer, so
// that a thread's stack used after the thread ended is caught. (Cold ranges
// are left alone: marking them would back their part of the sanitizer's
// shadow memory.)
void MarkFree(SQObjectPtr* vals, size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(vals, bytes);
#else
    (void)vals;
    (void)bytes;
#endif
}

void MarkInUse(SQObjectPtr* vals, size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(vals, bytes);
#else
    (void)vals;
    (void)bytes;
#endif
}

void GiveBackPages(char* from, size_t bytes)
{
    if (bytes > 0) madvise(from, bytes, MADV_DONTNEED);
}

}  // namespace

SQStackPool::SQStackPool() : _nextStacks(kFirstReservationStacks), _pageBytes((size_t)sysconf(_SC_PAGESIZE))
{
    // Release never allocates for the ranges it keeps warm.
    _warm.reserve(kMaxWarmBytes / _pageBytes);
}

SQStackPool::~SQStackPool()
{
    for (const WarmRange& w : _warm) MarkInUse(w.vals, w.keptBytes);
    for (const Reservation& r : _reservations) munmap(r.base, r.bytes);
}

bool SQStackPool::Reserve()
{
    // A system that counts every writable page against a commit limit may
    // refuse a large reservation: smaller ones are tried down to one range.
    for (size_t stacks = _nextStacks; stacks >= 1; stacks /= 2) {
        const size_t bytes = stacks * kStackBytes;
        void* p =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) continue;
        try {
            _reservations.push_back({(char*)p, bytes});
        } catch (const std::bad_alloc&) {
            munmap(p, bytes);
            return false;
        }
        // Huge pages would back a whole stack range, or several, for the
        // first slot a thread writes.
        madvise(p, bytes, MADV_NOHUGEPAGE);
        _carve = (char*)p;
        _carveEnd = _carve + bytes;
        _nextStacks = std::min(stacks * 2, kMaxReservationStacks);
        return true;
    }
    return false;
}

SQObjectPtr* SQStackPool::Acquire(size_t& heldBytes)
{
    SQObjectPtr* vals;
    heldBytes = 0;
    if (!_warm.empty()) {
        const WarmRange w = _warm.back();
        _warm.pop_back();
        _warmBytes -= w.keptBytes;
        vals = w.vals;
        heldBytes = w.keptBytes;
        MarkInUse(vals, w.keptBytes);
    } else if (!_cold.empty()) {
        vals = _cold.back();
        _cold.pop_back();
    } else {
        if (_carve == _carveEnd && !Reserve()) return nullptr;
        vals = (SQObjectPtr*)_carve;
        _carve += kStackBytes;
    }
    return vals;
}

void SQStackPool::Release(SQObjectPtr* vals, size_t usedBytes)
{
    char* base = (char*)vals;
    const size_t keptBytes = std::clamp(RoundUp(usedBytes, _pageBytes), _pageBytes, kKeptBytes);
    if (_warmBytes + keptBytes <= kMaxWarmBytes) {
        if (usedBytes > keptBytes) GiveBackPages(base + keptBytes, usedBytes - keptBytes);
        _warm.push_back({vals, keptBytes});
        _warmBytes += keptBytes;
        MarkFree(vals, keptBytes);
        return;
    }
    GiveBackPages(base, usedBytes);
    try {
        _cold.push_back(vals);
    } catch (const std::bad_alloc&) {
        // Without room in the list the range stays unused: address space is
        // lost, no memory.
    }
}
