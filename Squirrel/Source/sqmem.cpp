// Memory allocation of the script machine. A failed allocation throws
// std::bad_alloc: the interpreter loop and native calls turn it into the
// script error "out of memory", so no caller ever sees a null block. One the
// system refused is tried once more after every machine gave back the
// address space it held for threads to come (SQStackPool::GiveBackEverySpare);
// C++ allocations get the same through the pools' std::new_handler.
#include <malloc.h>

#include <atomic>

#include "sqpcheader.h"
#include "sqstackpool.h"

std::atomic<bool> sq_vm_capped{false};
std::atomic<size_t> sq_vm_maxcount{SQ_MAX_COUNT};

namespace {

// The optional cap on the growth of the machine's memory (see
// sq_vm_setallocationlimit). Counting only runs while a cap is set, so an
// uncapped machine pays one load per allocation.
std::atomic<long long> s_cap{0};
std::atomic<long long> s_grown{0};

void countAllocated(void* p)
{
    if (p) s_grown.fetch_add((long long)malloc_usable_size(p), std::memory_order_relaxed);
}

void countFreed(void* p)
{
    if (p) s_grown.fetch_sub((long long)malloc_usable_size(p), std::memory_order_relaxed);
}

// True when size more bytes stay within the cap.
bool withinCap(size_t size)
{
    const long long room = s_cap.load(std::memory_order_relaxed) - s_grown.load(std::memory_order_relaxed);
    return room >= 0 && size <= (unsigned long long)room;
}

// For a block the system refused: allocate() once more after the machines
// gave back the stack ranges they held spare; throws when that gives none.
template <class Allocate>
__attribute__((noinline, cold)) void* allocateAfterGiveBack(Allocate allocate)
{
    void* p = SQStackPool::GiveBackEverySpare() ? allocate() : nullptr;
    if (!p) throw std::bad_alloc();
    return p;
}

// The block allocate() gives, or allocateAfterGiveBack's.
template <class Allocate>
void* allocateOrThrow(Allocate allocate)
{
    if (void* p = allocate()) return p;
    return allocateAfterGiveBack(allocate);
}

}  // namespace

void sq_vm_setallocationlimit(SQInteger bytes)
{
    s_grown.store(0, std::memory_order_relaxed);
    s_cap.store(bytes, std::memory_order_relaxed);
    sq_vm_capped.store(bytes >= 0, std::memory_order_relaxed);
}

void sq_vm_setcountlimit(SQInteger count)
{
    const bool lowered = count >= 0 && (size_t)count < SQ_MAX_COUNT;
    sq_vm_maxcount.store(lowered ? (size_t)count : SQ_MAX_COUNT, std::memory_order_relaxed);
}

namespace {

__attribute__((noinline)) void* mallocCapped(size_t size)
{
    if (size == 0) size = 1;
    if (!withinCap(size)) throw std::bad_alloc();
    void* p = allocateOrThrow([size] { return std::malloc(size); });
    countAllocated(p);
    return p;
}

// After malloc answered null: a size of 0, for which a system may answer
// so, asks for 1 byte; then the give-back and the retry.
__attribute__((noinline, cold)) void* mallocAfterNull(size_t size)
{
    if (size == 0) size = 1;
    return allocateOrThrow([size] { return std::malloc(size); });
}

}  // namespace

void* sq_vm_malloc(size_t size)
{
    // Every block of the machine passes here: the uncapped path only asks
    // malloc, and leaves the rest to the paths it jumps to.
    if (sq_vm_capped.load(std::memory_order_relaxed)) return mallocCapped(size);
    if (void* p = std::malloc(size)) return p;
    return mallocAfterNull(size);
}

void* sq_vm_aligned_malloc(size_t alignment, size_t size)
{
    if (sq_vm_capped.load(std::memory_order_relaxed) && !withinCap(size)) throw std::bad_alloc();
    void* p = allocateOrThrow([alignment, size] { return std::aligned_alloc(alignment, size); });
    if (sq_vm_capped.load(std::memory_order_relaxed)) countAllocated(p);
    return p;
}

void* sq_vm_realloc(void* p, size_t, size_t size)
{
    if (size == 0) size = 1;
    if (sq_vm_capped.load(std::memory_order_relaxed)) {
        if (!withinCap(size)) throw std::bad_alloc();
        const long long before = p ? (long long)malloc_usable_size(p) : 0;
        void* q = allocateOrThrow([p, size] { return std::realloc(p, size); });
        s_grown.fetch_add((long long)malloc_usable_size(q) - before, std::memory_order_relaxed);
        return q;
    }
    return allocateOrThrow([p, size] { return std::realloc(p, size); });
}

void sq_vm_free(void* p, size_t)
{
    if (sq_vm_capped.load(std::memory_order_relaxed)) countFreed(p);
    std::free(p);
}

void* sq_malloc(SQUnsignedInteger size)
{
    return sq_vm_malloc(size);
}

void* sq_realloc(void* p, SQUnsignedInteger oldsize, SQUnsignedInteger newsize)
{
    return sq_vm_realloc(p, oldsize, newsize);
}

void sq_free(void* p, SQUnsignedInteger size)
{
    sq_vm_free(p, size);
}
