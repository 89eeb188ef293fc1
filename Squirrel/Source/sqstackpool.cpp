// Stack ranges carved from reservations and kept for reuse.
#include "sqstackpool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <thread>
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
// Ranges of the largest reservation: a crowd of thousands makes a few dozen.
constexpr size_t kMostReservedRanges = 256;
static_assert(kMaxKeptRanges >= 1, "a reservation holds a range at least");
static_assert(SQStackPool::kMaxKeptBackedBytes >= 2 * SQStackPool::kKeptBytes,
              "a batch of pages given back holds a range's at least");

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

// The process's pools, for the give-back on a refused allocation. A list
// through the pools themselves: joining or leaving it never allocates, so
// that an allocation refused meanwhile on this thread cannot wait for it.
std::mutex s_poolsLock;
SQStackPool* s_pools = nullptr;

std::atomic<std::new_handler> s_previousNewHandler{nullptr};

// A C++ allocation the system refused: the pools' spare goes back once and
// operator new tries again; with nothing spare, the handler that was there
// before decides, or the allocation fails as it would have.
void GiveBackOnRefusal()
{
    if (SQStackPool::GiveBackEverySpare()) return;
    if (const std::new_handler previous = s_previousNewHandler.load()) {
        previous();
        return;
    }
    throw std::bad_alloc();
}

void InstallNewHandlerOnce()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        s_previousNewHandler.store(std::get_new_handler());
        s_previousNewHandler.store(std::set_new_handler(&GiveBackOnRefusal));
    });
}

}  // namespace

size_t SQStackPool::MaxKeptRanges()
{
    return kMaxKeptRanges;
}

size_t SQStackPool::RangeBytes()
{
    return kStackBytes;
}

SQStackPool::SQStackPool() : _pageBytes((size_t)sysconf(_SC_PAGESIZE))
{
    // Within what a pool keeps, Release never allocates for the ranges.
    _kept.reserve(kMaxKeptRanges + 1);
    InstallNewHandlerOnce();
    std::lock_guard<std::mutex> joined(s_poolsLock);
    _nextPool = s_pools;
    if (s_pools) s_pools->_prevPool = this;
    s_pools = this;
}

SQStackPool::~SQStackPool()
{
    {
        // Once off the list no other thread reaches the pool.
        std::lock_guard<std::mutex> left(s_poolsLock);
        if (_prevPool)
            _prevPool->_nextPool = _nextPool;
        else
            s_pools = _nextPool;
        if (_nextPool) _nextPool->_prevPool = _prevPool;
    }
    GiveBackOldestKept(_kept.size());
    // A range still in use (a thread its host never let go) stays mapped:
    // the thread would otherwise point into address space others may map.
    ShrinkUncarved(0);
}

void SQStackPool::SpinLock::WaitForLock()
{
    // Held for a few steps at a time; only a give-back on another thread,
    // unmapping this pool's spare, makes the machine's thread wait.
    do std::this_thread::yield();
    while (_busy.test_and_set(std::memory_order_acquire));
}

size_t SQStackPool::UncarvedRanges() const
{
    return _uncarvedRanges;
}

size_t SQStackPool::SpareRanges() const
{
    return _kept.size() + UncarvedRanges();
}

size_t SQStackPool::SpareBytes() const
{
    std::lock_guard locked(_lock);
    return SpareRanges() * kStackBytes;
}

void SQStackPool::Unmap(char* from, size_t bytes)
{
    munmap(from, bytes);
    ++_stats.givebacks;
}

bool SQStackPool::Reserve()
{
    // Made only when no range is spare, and as large as what is in use, so
    // that the machine's first stack takes one range and the reservations
    // of a growing crowd double up to what the pool keeps spare now (its
    // part never handed out is spare), and kMostReservedRanges. A system
    // that counts every writable page against a commit limit, or an
    // address-space limit, may refuse it: smaller ones are tried down to one
    // range.
    const size_t most = std::min(SpareToKeep(), kMostReservedRanges);
    for (size_t stacks = std::clamp(_inUse, (size_t)1, most); stacks >= 1; stacks /= 2) {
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
        _uncarvedRanges = stacks;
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
    _uncarvedRanges = ranges;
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
            _keptBackedBytes -= k->keptBytes;
            to += kStackBytes;
        }
        Unmap(from, (size_t)(to - from));
    }
    _kept.erase(_kept.begin(), oldest);
    _backedFrom -= std::min(_backedFrom, ranges);
}

void SQStackPool::GiveBackOldestPages(size_t bytes)
{
    // The ranges kept longest that still hold pages, as few as bring the
    // total within `bytes`, in address order: neighbours in one call.
    auto from = _kept.begin() + (std::ptrdiff_t)_backedFrom;
    auto to = from;
    for (size_t left = _keptBackedBytes; to != _kept.end() && left > bytes; ++to) left -= to->keptBytes;
    std::sort(from, to, [](const KeptRange& a, const KeptRange& b) { return a.vals < b.vals; });
    for (auto k = from; k != to;) {
        char* start = (char*)k->vals;
        char* end = start;
        for (char* next = start; k != to && (char*)k->vals == next; ++k, next += kStackBytes) {
            end = next + k->keptBytes;
            MarkInUse(k->vals, k->keptBytes);
            _keptBackedBytes -= k->keptBytes;
            k->keptBytes = 0;
        }
        madvise(start, (size_t)(end - start), MADV_DONTNEED);
        ++_stats.pagegivebacks;
    }
    _backedFrom = (size_t)(to - _kept.begin());
}

bool SQStackPool::GiveBackEverySpare()
{
    bool gaveBack = false;
    std::lock_guard<std::mutex> listed(s_poolsLock);
    for (SQStackPool* pool = s_pools; pool; pool = pool->_nextPool) {
        // A pool busy on this thread (the allocation came from within it) or
        // on another keeps its spare this time.
        std::unique_lock locked(pool->_lock, std::try_to_lock);
        if (!locked) continue;
        // Memory is short: no crowd seen before keeps ranges for its return.
        pool->_crowdsNow = {};
        pool->_crowdsBefore = {};
        pool->_runsNow = 0;
        if (pool->SpareRanges() == 0) continue;
        pool->GiveBackSurplus(0);
        gaveBack = true;
    }
    return gaveBack;
}

size_t SQStackPool::RangesToKeep() const
{
    LargestCrowds remembered = _crowdsNow;
    remembered.Add(_crowdsBefore.largest);
    remembered.Add(_crowdsBefore.second);
    remembered.Add(_crowdInRun);
    return std::max(kMaxKeptRanges, remembered.second);
}

size_t SQStackPool::SpareToKeep() const
{
    return _runDepth == 0 ? RangesToKeep() : RangesToKeep() + _crowdInRun;
}

void SQStackPool::RememberCrowd(size_t crowd)
{
    _crowdsNow.Add(crowd);
    if (++_runsNow < kRunsRemembered) return;
    _crowdsBefore = _crowdsNow;
    _crowdsNow = {};
    _runsNow = 0;
}

void SQStackPool::EndRun(bool isRun)
{
    std::lock_guard locked(_lock);
    if (isRun) {
        RememberCrowd(_crowdInRun);
        _crowdInRun = 0;
        _fewestInRun = _inUse;
    }
    // Every host call ends a run: one with nothing to give back only checks.
    const size_t keep = RangesToKeep();
    if (SpareRanges() > keep) GiveBackSurplus(keep);
}

void SQStackPool::GiveBackSurplus(size_t keep)
{
    if (SpareRanges() <= keep) return;
    // All of it in one call: ranges that ended will serve the next threads.
    ShrinkUncarved(0);
    if (_kept.size() > keep) GiveBackOldestKept(_kept.size() - keep);
}

// Acquire and Release take the common case in a few steps that call
// nothing but their ends: the rest of the work is left to functions they
// call, within the same hold of the lock.
SQObjectPtr* SQStackPool::Acquire(size_t& heldBytes)
{
    std::lock_guard locked(_lock);
    if (_kept.empty()) return AcquireUncarved(heldBytes);
    const KeptRange k = _kept.back();
    _kept.pop_back();
    // Only the ranges before _backedFrom hold no pages: one that holds none
    // came from there, and _backedFrom was past it.
    if (k.keptBytes == 0) _backedFrom = _kept.size();
    _keptBackedBytes -= k.keptBytes;
    heldBytes = k.keptBytes;
    MarkInUse(k.vals, k.keptBytes);
    CountAcquired();
    return k.vals;
}

SQObjectPtr* SQStackPool::AcquireUncarved(size_t& heldBytes)
{
    heldBytes = 0;
    if (_carve == _carveEnd && !Reserve()) return nullptr;
    SQObjectPtr* vals = (SQObjectPtr*)_carve;
    _carve += kStackBytes;
    --_uncarvedRanges;
    CountAcquired();
    return vals;
}

void SQStackPool::CountAcquired()
{
    if (++_inUse - _fewestInRun > _crowdInRun) _crowdInRun = _inUse - _fewestInRun;
}

void SQStackPool::Release(SQObjectPtr* vals, size_t usedBytes)
{
    std::lock_guard locked(_lock);
    // The pages its owner wrote, one at least, the kept part at most.
    const size_t pageMask = _pageBytes - 1;
    const size_t keptBytes = std::min(std::max((usedBytes + pageMask) & ~pageMask, _pageBytes), kKeptBytes);
    if (usedBytes > keptBytes || _kept.size() == _kept.capacity()) return ReleaseWritten(vals, usedBytes);
    _kept.push_back({vals, keptBytes});
    if (--_inUse < _fewestInRun) _fewestInRun = _inUse;
    MarkFree(vals, keptBytes);
    _keptBackedBytes += keptBytes;
    if (BeyondBounds()) GiveBackWhatIsBeyondBounds();
}

void SQStackPool::ReleaseWritten(SQObjectPtr* vals, size_t usedBytes)
{
    char* base = (char*)vals;
    const size_t keptBytes = std::clamp(RoundUp(usedBytes, _pageBytes), _pageBytes, kKeptBytes);
    if (--_inUse < _fewestInRun) _fewestInRun = _inUse;
    try {
        _kept.push_back({vals, keptBytes});
    } catch (const std::bad_alloc&) {
        // No room to note the range: it goes back to the system at once.
        Unmap(base, kStackBytes);
        return;
    }
    if (usedBytes > keptBytes) {
        madvise(base + keptBytes, usedBytes - keptBytes, MADV_DONTNEED);
        ++_stats.pagegivebacks;
    }
    MarkFree(vals, keptBytes);
    _keptBackedBytes += keptBytes;
    if (BeyondBounds()) GiveBackWhatIsBeyondBounds();
}

bool SQStackPool::BeyondBounds() const
{
    // SpareToKeep is kMaxKeptRanges at least, and within a run the run's
    // crowd more: this checks those alone.
    const size_t spareBound = _runDepth == 0 ? kMaxKeptRanges : kMaxKeptRanges + _crowdInRun;
    return _keptBackedBytes > kMaxKeptBackedBytes || SpareRanges() > spareBound;
}

void SQStackPool::GiveBackWhatIsBeyondBounds()
{
    if (_keptBackedBytes > kMaxKeptBackedBytes) GiveBackOldestPages(kMaxKeptBackedBytes / 2);
    // Within a run, a crowd that ended leaves its ranges for the next crowd
    // of the run; what is beyond goes back in one batch.
    GiveBackSurplus(SpareToKeep());
}
