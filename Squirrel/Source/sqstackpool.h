// Address ranges for the value stacks of one script machine's threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

struct SQObjectPtr;

// A value stack never moves: the interpreter keeps references to its slots
// across calls that grow it. So each stack owns a range large enough for its
// largest size from the start, and only the part it uses is ever backed by
// memory.
//
// The ranges are carved from reservations that the system backs page by page
// on first touch, so that one memory map serves several threads. A
// reservation is made only when no range is spare, and holds as many ranges
// as are in use then (one for the machine's own first stack), at most what
// the pool keeps spare then (kMaxKeptRanges, or more for a crowd, below). A
// stack that ends gives its range back here, and the next thread takes it
// without a system call.
//
// What the pool holds for threads to come:
// - Address space. A run is a call of the host's into the machine
//   (sq_call, sq_resume, sq_wakeupvm). Once the outermost run ends, the
//   spare ranges (kept, and never handed out) beyond RangesToKeep go back
//   to the system: kMaxKeptRanges, or a crowd that came back, when more.
//   Within a run, threads that end and start reuse their ranges, and what
//   is spare follows the crowd of the run so far: what ended stays while
//   the spare is no more than RangesToKeep and the run's crowd together,
//   so that a crowd that comes back within the run takes its ranges again
//   without a system call; what is beyond goes back in one batch. Outside
//   any run, an ended thread's range goes back at once when it is spare
//   beyond RangesToKeep.
// - Memory. A kept range keeps at most its first kKeptBytes backed, and all
//   kept ranges together at most kMaxKeptBackedBytes: past that, the ranges
//   kept longest give their pages back, half the bound at a time.
// - Nothing, when memory runs short. An allocation the system refused,
//   anywhere in the process (GiveBackEverySpare), takes back every spare
//   range of every pool first, and the pools forget the crowds they saw.
//
// A crowd is counted by the threads alive together: the most ranges a run
// had in use at once beyond the fewest in use before them (threads that live
// on through the run are none of it). The pool remembers the crowds of the
// last kRunsRemembered to 2 * kRunsRemembered runs (two generations of
// kRunsRemembered runs each) and keeps as many spare as the second-largest
// of them: a crowd that came twice in that time, however far apart and
// whatever came between (a game's frames, each with a crowd of threads and
// other calls making none, or crowds that vary from frame to frame), so
// that its next coming takes its ranges again without a system call. A
// crowd seen once goes back as its run ends; a crowd that stops coming is
// forgotten, and its ranges go back, kRunsRemembered to 2 * kRunsRemembered
// runs after its last. A collection outside any run is not a run: it
// leaves the counts alone.
//
// A pool belongs to one machine, used by one system thread at a time; only
// the give-back on a refused allocation may come from any thread, so the
// pool's lists are guarded by a lock that the give-back only tries.
struct SQStackPool {
    // Backed memory a kept range holds for its next thread.
    static constexpr size_t kKeptBytes = 64 * 1024;
    // Backed memory all kept ranges hold at most.
    static constexpr size_t kMaxKeptBackedBytes = 8 * 1024 * 1024;
    // Spare address space a pool holds once a run ends, but for a crowd
    // that comes back.
    static constexpr size_t kMaxKeptAddressBytes = 128 * 1024 * 1024;
    // Runs in a generation of remembered crowds.
    static constexpr unsigned kRunsRemembered = 128;

    // The pool's system calls: memory maps asked for (refused ones too),
    // address space given back (one call for adjacent ranges), and pages
    // given back from ranges that stay mapped.
    struct Stats {
        size_t reservations = 0;
        size_t givebacks = 0;
        size_t pagegivebacks = 0;
    };

    // Marks a script run: the pool gives back its surplus as the outermost
    // one ends, and counts the crowd of threads alive together in it. A
    // collection outside any run opens one that is not counted (isRun
    // false): the threads it frees leave their ranges together, and the
    // crowd that comes back next run still finds them.
    class RunScope {
    public:
        explicit RunScope(SQStackPool& pool, bool isRun = true) : _pool(pool), _isRun(isRun)
        {
            ++_pool._runDepth;
        }
        ~RunScope()
        {
            if (--_pool._runDepth == 0) _pool.EndRun(_isRun);
        }
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;

    private:
        SQStackPool& _pool;
        bool _isRun;
    };

    // For an allocation the system refused: every pool gives back every
    // spare range and the part of its reservation never handed out. True
    // when anything went back, so that a retry may succeed; false when
    // nothing was spare (or each pool was busy on another thread). The first
    // pool made installs a std::new_handler that calls it, so C++
    // allocations anywhere in the process get the give-back once before
    // they fail.
    static bool GiveBackEverySpare();

    SQStackPool();
    ~SQStackPool();
    SQStackPool(const SQStackPool&) = delete;
    SQStackPool& operator=(const SQStackPool&) = delete;

    // A range for a stack; null when no address space can be reserved.
    // heldBytes is how much of its start is still backed from its last
    // owner (0 for a range never used), which the range's release has to
    // count as used.
    SQObjectPtr* Acquire(size_t& heldBytes);
    // Takes back a range of which at most the first usedBytes are backed:
    // the bytes its owner wrote, and at least the heldBytes it came with.
    void Release(SQObjectPtr* vals, size_t usedBytes);

    // Ranges the pool keeps spare at most once a run ends, but for a crowd.
    static size_t MaxKeptRanges();
    // Address space of one range.
    static size_t RangeBytes();
    // Address space the pool holds beyond the ranges in use.
    size_t SpareBytes() const;
    const Stats& GetStats() const { return _stats; }

private:
    // Acquire when no range is kept: one never handed out, of a new
    // reservation when none is left.
    __attribute__((noinline)) SQObjectPtr* AcquireUncarved(size_t& heldBytes);
    // Counts a range handed out, and the run's crowd.
    void CountAcquired();
    // Release for a range whose owner wrote more than it keeps, or whose
    // note needs room.
    __attribute__((noinline)) void ReleaseWritten(SQObjectPtr* vals, size_t usedBytes);
    // True when the kept ranges may hold more pages, or the pool more spare
    // ranges, than it keeps: a check of the least bounds, which
    // GiveBackWhatIsBeyondBounds makes exact.
    bool BeyondBounds() const;
    __attribute__((noinline)) void GiveBackWhatIsBeyondBounds();
    // Maps the next reservation; false when the system refuses even one range.
    bool Reserve();
    // Ranges not in use: kept, and never handed out.
    size_t SpareRanges() const;
    size_t UncarvedRanges() const;
    // Ranges kept spare: kMaxKeptRanges, or, when more, the second-largest
    // crowd of the remembered runs and this one so far.
    size_t RangesToKeep() const;
    // Ranges kept spare now: RangesToKeep, and within a run its crowd so far
    // too.
    size_t SpareToKeep() const;
    // Gives back what is spare beyond RangesToKeep; a run first joins the
    // remembered ones, and the next run's crowd is counted from there.
    void EndRun(bool isRun);
    // Notes the crowd of a run that ended, in the generation of runs now;
    // the generation full, it becomes the one before.
    void RememberCrowd(size_t crowd);
    // Gives back what is spare beyond `keep` ranges: the part never handed
    // out, then the ranges kept longest.
    void GiveBackSurplus(size_t keep);
    void ShrinkUncarved(size_t ranges);
    void GiveBackOldestKept(size_t ranges);
    // Gives back the pages of the ranges kept longest that still hold some,
    // until the kept ranges hold at most `bytes`.
    void GiveBackOldestPages(size_t bytes);
    void Unmap(char* from, size_t bytes);

    // The lock of the pool's lists, held for a few steps at a time in one
    // scope (std::lock_guard); the give-back on a refused allocation only
    // tries it (std::unique_lock with std::try_to_lock).
    class SpinLock {
    public:
        void lock()
        {
            if (_busy.test_and_set(std::memory_order_acquire)) WaitForLock();
        }
        bool try_lock() { return !_busy.test_and_set(std::memory_order_acquire); }
        void unlock() { _busy.clear(std::memory_order_release); }

    private:
        __attribute__((noinline, cold)) void WaitForLock();
        std::atomic_flag _busy = ATOMIC_FLAG_INIT;
    };

    // The latest reservation's part never handed out.
    char* _carve = nullptr;
    char* _carveEnd = nullptr;
    // Ranges from _carve to _carveEnd, counted for Release's check of the
    // spare without a division.
    size_t _uncarvedRanges = 0;
    size_t _pageBytes;
    // Outermost runs open in this pool: a plain count, so that the
    // interpreter's every call pays an increment and a decrement.
    unsigned _runDepth = 0;
    size_t _inUse = 0;  // ranges handed out and not yet back
    // The crowd of the time since the last run ended: the most ranges in
    // use at once beyond the fewest in use before them. Threads that live
    // on from run to run are no crowd: when they end, their ranges go back.
    size_t _crowdInRun = 0;
    size_t _fewestInRun = 0;
    // The two largest crowds of a generation of runs.
    struct LargestCrowds {
        size_t largest = 0;
        size_t second = 0;
        void Add(size_t crowd)
        {
            if (crowd > largest) {
                second = largest;
                largest = crowd;
            } else if (crowd > second) {
                second = crowd;
            }
        }
    };
    // The runs of this generation, and of the one before.
    LargestCrowds _crowdsNow;
    LargestCrowds _crowdsBefore;
    unsigned _runsNow = 0;
    Stats _stats;
    // A released range that kept keptBytes backed (0 once its pages went
    // back).
    struct KeptRange {
        SQObjectPtr* vals;
        size_t keptBytes;
    };
    // Newest last: its pages are the likeliest cached. The ranges before
    // _backedFrom hold no pages.
    std::vector<KeptRange> _kept;
    size_t _backedFrom = 0;
    size_t _keptBackedBytes = 0;  // the kept ranges' keptBytes, summed
    mutable SpinLock _lock;
    // The process's pools, for GiveBackEverySpare.
    SQStackPool* _prevPool = nullptr;
    SQStackPool* _nextPool = nullptr;
};
