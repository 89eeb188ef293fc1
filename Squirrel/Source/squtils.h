// Small containers and allocation helpers shared by the runtime.
#pragma once

#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "squirrel.h"

#define SQ_MALLOC(__size) sq_vm_malloc((__size))
#define SQ_FREE(__ptr, __size) sq_vm_free((__ptr), (__size))
#define SQ_REALLOC(__ptr, __oldsize, __size) sq_vm_realloc((__ptr), (__oldsize), (__size))

void* sq_vm_malloc(SQUnsignedInteger size);
void* sq_vm_realloc(void* p, SQUnsignedInteger oldsize, SQUnsignedInteger size);
void sq_vm_free(void* p, SQUnsignedInteger size);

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
class sqvector : public std::vector<T> {
public:
    using std::vector<T>::vector;
    T& top() { return this->back(); }
    const T& top() const { return this->back(); }
    void remove(SQUnsignedInteger idx) { this->erase(this->begin() + idx); }
    void insert(SQUnsignedInteger idx, const T& val) { std::vector<T>::insert(this->begin() + idx, val); }
    void copy(const sqvector<T>& v) { std::vector<T>::operator=(v); }
    void shrinktofit() { this->shrink_to_fit(); }
    SQUnsignedInteger capacity() const { return (SQUnsignedInteger)std::vector<T>::capacity(); }
    SQUnsignedInteger size() const { return (SQUnsignedInteger)std::vector<T>::size(); }
};
