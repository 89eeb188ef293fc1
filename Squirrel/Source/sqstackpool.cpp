// Stack ranges carved from reservations and kept for reuse.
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

constexpr size_t RoundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

// Bytes of a stack range: room for the largest stack.
constexpr size_t kStackBytes = RoundUp(sizeof(SQObjectPtr) * (size_t)RESERVED_STACK_SLOTS, kRangeAlign);
constexpr size_t kMaxKeptRanges = SQStackPool::kMaxKeptAddressBytes / kStackBytes;
static_assert(kMaxKeptRanges >= 1, "a reservation holds a range at least");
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
    // Outside a run, Release never allocates for the ranges it keeps.
    _kept.reserve(kMaxKeptRanges + 1);
}

SQStackPool::~SQStackPool()
{
    GiveBackOldestKept(_kept.size());
    // A range still in use (a thread its host never let go) stays mapped:
    // the thread would otherwise point into address space others may map.
    ShrinkUncarved(0);
}

size_t SQStackPool::UncarvedRanges() const
{
    return (size_t)(_carveEnd - _carve) / kStackBytes;
}

size_t SQStackPool::SpareRanges() const
{
    return _kept.size() + UncarvedRanges();
}

size_t SQStackPool::SpareBytes() const
{
    return SpareRanges() * kStackBytes;
}

void SQStackPool::Unmap(char* from, size_t bytes)
{
    munmap(from, bytes);
    ++_stats.givebacks;
}

bool SQStackPool::Reserve()
{
    // Only made when no range is spare, so what it holds beyond the range
    // taken now stays within the bound. A system that counts every writable
    // page against a commit limit, or an address-space limit, may refuse
    // it: smaller ones are tried down to one range.
    for (size_t stacks = kMaxKeptRanges; stacks >= 1; stacks /= 2) {
        const size_t bytes = stacks * kStackBytes;
        void* p =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ++_stats.reservations;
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
    if (UncarvedRanges() <= ranges) return;
    char* newEnd = _carve + ranges * kStackBytes;
    Unmap(newEnd, (size_t)(_carveEnd - newEnd));
    _carveEnd = newEnd;
    if (ranges == 0) _carve = _carveEnd = nullptr;
}

void SQStackPool::GiveBackOldestKept(size_t ranges)
{
    // The oldest ranges, in address order, so that neighbours (ranges of
    // one reservation, or of reservations the system placed side by side)
    // go back in one call.
    const auto oldest = _kept.begin() + (std::ptrdiff_t)ranges;
    std::sort(_kept.begin(), oldest, [](const KeptRange& a, const KeptRange& b) { return a.vals < b.vals; });
    for (auto k = _kept.begin(); k != oldest;) {
        char* from = (char*)k->vals;
        char* to = from;
        for (; k != oldest && (char*)k->vals == to; ++k) {
            MarkInUse(k->vals, k->keptBytes);
            to += kStackBytes;
        }
        Unmap(from, (size_t)(to - from));
    }
    _kept.erase(_kept.begin(), oldest);
}

bool SQStackPool::GiveBackSurplusOfRun()
{
    if (!_running || _running->SpareRanges() <= kMaxKeptRanges) return false;
    _running->GiveBackSurplus(kMaxKeptRanges);
    return true;
}

size_t SQStackPool::RangesToKeep() const
{
    return std::max(kMaxKeptRanges, std::min(_startedInRun, _startedInLastRun));
}

void SQStackPool::EndRun()
{
    GiveBackSurplus(RangesToKeep());
    _startedInLastRun = _startedInRun;
    _startedInRun = 0;
}

void SQStackPool::GiveBackSurplus(size_t keep)
{
    if (SpareRanges() <= keep) return;
    // All of it in one call: ranges that ended will serve the next threads.
    ShrinkUncarved(0);
    if (_kept.size() > keep) GiveBackOldestKept(_kept.size() - keep);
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
    ++_startedInRun;
    return vals;
}

void SQStackPool::Release(SQObjectPtr* vals, size_t usedBytes)
{
    char* base = (char*)vals;
    const size_t keptBytes = std::clamp(RoundUp(usedBytes, _pageBytes), _pageBytes, kKeptBytes);
    try {
        _kept.push_back({vals, keptBytes});
    } catch (const std::bad_alloc&) {
        // No room to note the range: it goes back to the system at once.
        Unmap(base, kStackBytes);
        return;
    }
    if (usedBytes > keptBytes) GiveBackPages(base + keptBytes, usedBytes - keptBytes);
    MarkFree(vals, keptBytes);
    if (_runDepth == 0) GiveBackSurplus(RangesToKeep());
}
