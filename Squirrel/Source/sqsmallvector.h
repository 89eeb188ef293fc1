// A growable array that keeps its first few elements inside itself.
#pragma once

#include <new>
#include <utility>

#include "squtils.h"

// The outer values of a closure are few (mostly one or two) and fixed when
// it is made: kept inside the closure, making and freeing one costs no block
// of its own. Beyond N elements they move to a block of the machine's memory.
// Elements are destroyed first to last, as std::vector destroys them, so
// values are released in the same order. The array never moves (it points
// into itself), so it can be neither copied nor moved.
template <typename T, SQUnsignedInteger N>
class sqsmallvector {
public:
    sqsmallvector() = default;
    sqsmallvector(const sqsmallvector&) = delete;
    sqsmallvector& operator=(const sqsmallvector&) = delete;
    ~sqsmallvector()
    {
        destroyFrom(0);
        releaseBlock();
    }

    SQUnsignedInteger size() const { return _size; }
    bool empty() const { return _size == 0; }
    T& operator[](SQUnsignedInteger i) { return _data[i]; }
    const T& operator[](SQUnsignedInteger i) const { return _data[i]; }
    T* begin() { return _data; }
    T* end() { return _data + _size; }
    const T* begin() const { return _data; }
    const T* end() const { return _data + _size; }

    void reserve(SQUnsignedInteger n)
    {
        if (n > _capacity) moveTo(n);
    }
    // value may be an element of this array: it is copied before the
    // elements move.
    void push_back(const T& value)
    {
        if (_size < _capacity) {
            new (&_data[_size]) T(value);
        } else {
            T copy(value);
            moveTo(size_t(_capacity) * 2);
            new (&_data[_size]) T(std::move(copy));
        }
        ++_size;
    }
    // New elements are default-made; surplus ones are destroyed first to last.
    void resize(SQUnsignedInteger n)
    {
        if (n < _size) {
            destroyFrom(n);
            return;
        }
        reserve(n);
        while (_size < n) {
            new (&_data[_size]) T();
            ++_size;
        }
    }
    // Makes this array a copy of other (which is not this one).
    void copy(const sqsmallvector& other)
    {
        destroyFrom(0);
        reserve(other._size);
        for (const T& value : other) {
            new (&_data[_size]) T(value);
            ++_size;
        }
    }

private:
    void destroyFrom(SQUnsignedInteger first)
    {
        const SQUnsignedInteger last = _size;
        _size = first;
        for (SQUnsignedInteger i = first; i < last; ++i) _data[i].~T();
    }
    // Moves the elements to a block of capacity elements. A count past the
    // limit fails as a failed allocation does.
    void moveTo(size_t capacity)
    {
        if (capacity <= _size) throw std::bad_alloc();
        T* block = static_cast<T*>(sq_vm_malloc(sq_blocksize(capacity, sizeof(T))));
        for (SQUnsignedInteger i = 0; i < _size; ++i) {
            new (&block[i]) T(std::move(_data[i]));
            _data[i].~T();
        }
        releaseBlock();
        _data = block;
        _capacity = (SQUnsignedInteger)capacity;
    }
    void releaseBlock()
    {
        if (_data != inlineData()) sq_vm_free(_data, _capacity * sizeof(T));
    }
    T* inlineData() { return reinterpret_cast<T*>(_inline); }

    alignas(T) unsigned char _inline[N * sizeof(T)];
    T* _data = inlineData();
    SQUnsignedInteger _size = 0;
    SQUnsignedInteger _capacity = N;
};
