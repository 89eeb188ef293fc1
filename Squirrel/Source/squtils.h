// Small containers and allocation helpers shared by the runtime.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "squirrel.h"

#define SQ_MALLOC(__size) sq_vm_malloc((__size))
#define SQ_FREE(__ptr, __size) sq_vm_free((__ptr), (__size))
#define SQ_REALLOC(__ptr, __oldsize, __size) sq_vm_realloc((__ptr), (__oldsize), (__size))

// These never return null: a failed allocation throws std::bad_alloc.
// Sizes are in bytes, as size_t: a request is never cut to a smaller one.
void* sq_vm_malloc(size_t size);
// A block of size bytes (a multiple of alignment) aligned to alignment; freed with sq_vm_free.
void* sq_vm_aligned_malloc(size_t alignment, size_t size);
void* sq_vm_realloc(void* p, size_t oldsize, size_t size);
void sq_vm_free(void* p, size_t size);
// Caps how far the memory that the script machines hold may grow from now
// on: an allocation beyond bytes more than the machines hold at this call
// fails as if the system had no memory left. A negative value lifts the cap.
// For tests and fuzz targets, which run their scripts under a bound; the cap
// is one for the whole process.
void sq_vm_setallocationlimit(SQInteger bytes);
// True while a cap set by sq_vm_setallocationlimit is in force; read inline
// where objects are made and freed.
extern std::atomic<bool> sq_vm_capped;
inline bool sq_vm_allocationcapped()
{
    return sq_vm_capped.load(std::memory_order_relaxed);
}

// The most elements a container of the machine holds and the longest string
// it makes: their counts and lengths are SQIntegers.
constexpr size_t SQ_MAX_COUNT = 0x7FFFFFFF;
// The count limit in force: SQ_MAX_COUNT, or less for a test.
extern std::atomic<size_t> sq_vm_maxcount;
// Lowers the count limit so that tests reach it with little memory; a
// negative value (or one past SQ_MAX_COUNT) restores SQ_MAX_COUNT. One for
// the whole process.
void sq_vm_setcountlimit(SQInteger count);

// Every size computed from a count goes through these two. A count past the
// limit (a negative SQInteger passed here is one) fails as a refused
// allocation does, with std::bad_alloc, before anything is allocated.
//
// count, checked: the SQInteger the machine keeps it as.
inline SQInteger sq_checkedcount(size_t count)
{
    if (count > sq_vm_maxcount.load(std::memory_order_relaxed)) throw std::bad_alloc();
    return (SQInteger)count;
}
// The bytes of header followed by count elements of elemsize bytes.
inline size_t sq_blocksize(size_t count, size_t elemsize, size_t header = 0)
{
    sq_checkedcount(count);
    size_t bytes;
    if (__builtin_mul_overflow(count, elemsize, &bytes) || __builtin_add_overflow(bytes, header, &bytes))
        throw std::bad_alloc();
    return bytes;
}

// The allocator of the machine's containers, so that they fail and are
// capped as the machine's other memory is, and hold no more than the count
// limit of elements.
template <typename T>
struct sqallocator {
    using value_type = T;
    sqallocator() noexcept = default;
    template <typename U>
    sqallocator(const sqallocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(sq_vm_malloc(sq_blocksize(n, sizeof(T)))); }
    void deallocate(T* p, std::size_t n) noexcept { sq_vm_free(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const sqallocator<U>&) const noexcept
    {
        return true;
    }
};

#define sq_new(__ptr, __type)                          \
    {                                                  \
        __ptr = (__type*)sq_vm_malloc(sizeof(__type)); \
        new (__ptr) __type;                            \
    }
#define sq_delete(__ptr, __type)           \
    {                                      \
        __ptr->~__type();                  \
        sq_vm_free(__ptr, sizeof(__type)); \
    }

// A growable array with the operations the runtime uses on its vectors.
template <typename T>
class sqvector : public std::vector<T, sqallocator<T>> {
    using base = std::vector<T, sqallocator<T>>;

public:
    using base::base;
    T& top() { return this->back(); }
    const T& top() const { return this->back(); }
    void remove(SQUnsignedInteger idx) { this->erase(this->begin() + idx); }
    void insert(SQUnsignedInteger idx, const T& val) { base::insert(this->begin() + idx, val); }
    void copy(const sqvector<T>& v) { base::operator=(v); }
    // Makes room for n more elements, growing as push_back does.
    void reservemore(SQUnsignedInteger n)
    {
        if (n == 0) return;
        const size_t want = base::size() + n;
        const size_t doubled = 2 * base::capacity();
        if (want > base::capacity()) this->reserve(want > doubled ? want : doubled);
    }
    SQUnsignedInteger capacity() const { return (SQUnsignedInteger)base::capacity(); }
    SQUnsignedInteger size() const { return (SQUnsignedInteger)base::size(); }
};
