// Stack ranges carved from reservations and kept for reuse.
#include "sqstackpool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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
// A reservation holds as many ranges as are in use, so that the address
// space reserved doubles with each; at least this many, for the many
// machines that run a handful of threads, and at most this many (4 GiB of
// address space, no memory until touched).
constexpr size_t kFirstReservationStacks = 4;
constexpr size_t kMaxReservationStacks = 256;

constexpr size_t RoundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

// Bytes of a stack range: room for the largest stack.
constexpr size_t kStackBytes = RoundUp(sizeof(SQObjectPtr) * (size_t)RESERVED_STACK_SLOTS, kRangeAlign);
constexpr size_t kMaxKeptRanges = SQStackPool::kMaxKeptAddressBytes / kStackBytes;
static_assert(kMaxKeptRanges >= 1, "the pool keeps a range for the next thread");
// The memory the kept ranges hold stays small, whatever threads came and went.
static_assert(kMaxKeptRanges * SQStackPool::kKeptBytes <= 16 * 1024 * 1024);

// The kept pages of a kept range are unusable under AddressSanitizer, so
// that a thread's stack used after the thread ended is caught.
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

size_t SQStackPool::MaxKeptRanges()
{
    return kMaxKeptRanges;
}

SQStackPool::SQStackPool() : _pageBytes((size_t)sysconf(_SC_PAGESIZE))
{
    // Release never allocates for the ranges it keeps.
    _kept.reserve(kMaxKeptRanges);
}

SQStackPool::~SQStackPool()
{
    for (const KeptRange& k : _kept) {
        MarkInUse(k.vals, k.keptBytes);
        munmap(k.vals, kStackBytes);
    }
    // A range still in use (a thread its host never let go) stays mapped:
    // the thread would otherwise point into address space others may map.
    ShrinkUncarved(0);
}

bool SQStackPool::Reserve()
{
    // A system that counts every writable page against a commit limit, or
    // an address-space limit, may refuse a large reservation: smaller ones
    // are tried down to one range.
    for (size_t stacks = std::clamp(_inUse, kFirstReservationStacks, kMaxReservationStacks); stacks >= 1;
         stacks /= 2) {
        const size_t bytes = stacks * kStackBytes;
        void* p =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) continue;
        // Huge pages would back a whole stack range, or several, for the
        // first slot a thread writes.
        madvise(p, bytes, MADV_NOHUGEPAGE);
        _carve = (char*)p;
        _carveEnd = _carve + bytes;
        return true;
    }
    return false;
}

void SQStackPool::ShrinkUncarved(size_t ranges)
{
    const size_t bytes = (size_t)(_carveEnd - _carve);
    if (bytes <= ranges * kStackBytes) return;
    char* newEnd = _carve + ranges * kStackBytes;
    munmap(newEnd, (size_t)(_carveEnd - newEnd));
    _carveEnd = newEnd;
}

SQObjectPtr* SQStackPool::Acquire(size_t& heldBytes)
{
    SQObjectPtr* vals;
    heldBytes = 0;
    if (!_kept.empty()) {
        const KeptRange k = _kept.back();
        _kept.pop_back();
        vals = k.vals;
        heldBytes = k.keptBytes;
        MarkInUse(vals, k.keptBytes);
    } else {
        if (_carve == _carveEnd && !Reserve()) return nullptr;
        vals = (SQObjectPtr*)_carve;
        _carve += kStackBytes;
    }
    ++_inUse;
    return vals;
}

void SQStackPool::Release(SQObjectPtr* vals, size_t usedBytes)
{
    --_inUse;
    // The range is kept if there is room, before what is left of the
    // reservation: its first pages are backed already.
    const bool keep = _kept.size() < kMaxKeptRanges;
    ShrinkUncarved(kMaxKeptRanges - _kept.size() - (keep ? 1 : 0));
    if (!keep) {
        munmap(vals, kStackBytes);
        return;
    }
    char* base = (char*)vals;
    const size_t keptBytes = std::clamp(RoundUp(usedBytes, _pageBytes), _pageBytes, kKeptBytes);
    if (usedBytes > keptBytes) GiveBackPages(base + keptBytes, usedBytes - keptBytes);
    _kept.push_back({vals, keptBytes});
    MarkFree(vals, keptBytes);
}
