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
void* sq_vm_malloc(SQUnsignedInteger size);
// A block of size bytes (a multiple of alignment) aligned to alignment; freed with sq_vm_free.
void* sq_vm_aligned_malloc(SQUnsignedInteger alignment, SQUnsignedInteger size);
void* sq_vm_realloc(void* p, SQUnsignedInteger oldsize, SQUnsignedInteger size);
void sq_vm_free(void* p, SQUnsignedInteger size);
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

// The allocator of the machine's containers, so that they fail and are
// capped as the machine's other memory is.
template <typename T>
struct sqallocator {
    using value_type = T;
    sqallocator() noexcept = default;
    template <typename U>
    sqallocator(const sqallocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(sq_vm_malloc((SQUnsignedInteger)(n * sizeof(T))));
    }
    void deallocate(T* p, std::size_t n) noexcept { sq_vm_free(p, (SQUnsignedInteger)(n * sizeof(T))); }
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
        const SQUnsignedInteger want = size() + n;
        if (want > capacity()) this->reserve(want > 2 * capacity() ? want : 2 * capacity());
    }
    SQUnsignedInteger capacity() const { return (SQUnsignedInteger)base::capacity(); }
    SQUnsignedInteger size() const { return (SQUnsignedInteger)base::size(); }
};
