// Address ranges for the value stacks of one script machine's threads.
#pragma once

#include <cstddef>
#include <vector>

struct SQObjectPtr;

// A value stack never moves: the interpreter keeps references to its slots
// across calls that grow it. So each stack owns a range large enough for its
// largest size from the start, and only the part it uses is ever backed by
// memory.
//
// The ranges are carved from reservations that the system backs page by page
// on first touch, so that one memory map serves several threads. A stack
// that ends gives its range back here, and the next thread takes it without
// a system call. The pool's spare address space (the ranges it keeps and the
// part of its latest reservation never handed out) is bounded by
// kMaxKeptAddressBytes: a reservation is made only when no range is spare
// and holds at most that much, and once threads have ended, what is spare
// beyond the bound goes back to the system. So the address space held is
// the live threads' ranges and at most the bound (but for a crowd that comes
// back run after run, below), and what a game needed at
// its peak serves its other allocations again (under an address-space limit
// or strict overcommit).
//
// The give-back waits while a script runs (between the outermost RunScope's
// start and end): threads that end and start within one run, as a steady
// population of threads does, reuse their ranges without a system call, and
// the run's end gives back what is spare beyond the bound at once, unless
// that run and the one before it each started more threads than the bound
// holds: a crowd that comes back run after run (a game's frames) then keeps
// the ranges it takes again, and the first run that starts fewer gives them
// back. Each kept range keeps at most its first kKeptBytes backed; the pages
// beyond go back as its thread ends.
struct SQStackPool {
    // Backed memory a kept range holds for its next thread.
    static constexpr size_t kKeptBytes = 64 * 1024;
    // Address space the pool holds beyond the live threads' ranges.
    static constexpr size_t kMaxKeptAddressBytes = 128 * 1024 * 1024;

    // The pool's system calls: memory maps asked for (refused ones too), and
    // address space given back (one call for adjacent ranges).
    struct Stats {
        size_t reservations = 0;
        size_t givebacks = 0;
    };

    // Marks a script run on this thread: the pool gives back its surplus
    // when the outermost one ends, not as each thread within it ends, or
    // when memory runs short meanwhile (GiveBackSurplusOfRun).
    class RunScope {
    public:
        explicit RunScope(SQStackPool& pool) : _pool(pool)
        {
            // Only the pool's outermost run is noted: the runs nested in it,
            // a call for every thread started or woken, stay cheap.
            if (_pool._runDepth++ == 0) {
                _outer = _running;
                _running = &pool;
            }
        }
        ~RunScope()
        {
            if (--_pool._runDepth == 0) {
                _running = _outer;
                _pool.EndRun();
            }
        }
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;

    private:
        SQStackPool& _pool;
        SQStackPool* _outer = nullptr;  // the run this one is nested in, of another machine
    };

    // For an allocation the system refused while a script runs on this
    // thread: the running machine's pool gives back what it holds spare
    // beyond its bound at once, instead of as the run ends, so that what
    // ended threads reserved serves the script's allocations within the run
    // too. True when anything went back, so that a retry may succeed.
    static bool GiveBackSurplusOfRun();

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

    // Ranges the pool keeps at most once threads end and no script runs.
    static size_t MaxKeptRanges();
    // Address space the pool holds beyond the ranges in use.
    size_t SpareBytes() const;
    const Stats& GetStats() const { return _stats; }

private:
    // Maps the next reservation; false when the system refuses even one range.
    bool Reserve();
    // Ranges not in use: kept, and never handed out.
    size_t SpareRanges() const;
    size_t UncarvedRanges() const;
    // Ranges kept spare: kMaxKeptRanges, or, when more, as many as both the
    // current run (the time since the last run ended) and the one before it
    // started.
    size_t RangesToKeep() const;
    // Gives back what is spare beyond RangesToKeep, and starts counting the
    // next run's threads.
    void EndRun();
    // Gives back what is spare beyond `keep` ranges: the part never handed
    // out, then the ranges kept longest.
    void GiveBackSurplus(size_t keep);
    void ShrinkUncarved(size_t ranges);
    void GiveBackOldestKept(size_t ranges);
    void Unmap(char* from, size_t bytes);

    // The latest reservation's part never handed out.
    char* _carve = nullptr;
    char* _carveEnd = nullptr;
    size_t _pageBytes;
    unsigned _runDepth = 0;
    size_t _startedInRun = 0;                                    // ranges handed out since the last run ended
    size_t _startedInLastRun = 0;                                // and in the run before
    static inline thread_local SQStackPool* _running = nullptr;  // innermost run's
    Stats _stats;
    // A released range that kept keptBytes backed.
    struct KeptRange {
        SQObjectPtr* vals;
        size_t keptBytes;
    };
    std::vector<KeptRange> _kept;  // newest last: its pages are the likeliest cached
};
