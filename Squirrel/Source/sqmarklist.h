// The cycle collector's work list: objects found reachable whose own
// references are still to be followed.
#pragma once

#include <cstddef>

#include "sqobject.h"

// Marking has to work however little memory is left: a collection is what
// gives memory back to a machine that is full. So the list is set aside at a
// fixed size when the machine opens and never grows. Where it is full, an
// object is marked reachable but not listed; its _gcunscanned flag says
// that its references are still to be followed, and passes over the object
// chain (every collectable object is on it) scan the flagged ones until
// none is left. Each object is marked once, so the passes end: an object is
// scanned once, from the list or from a pass.
//
// The mark bits are false outside a collection: objects are made unmarked,
// and the collector's sweep clears the bits of those that stay.
class SQMarkList {
public:
    // 256 KiB of address space on a 64-bit system, backed only as far as a
    // collection reaches: containers are scanned one at a time, so the list
    // holds about the elements of the one being scanned and of the
    // containers above it.
    static constexpr size_t kCapacity = 32768;

    SQMarkList();
    ~SQMarkList();
    SQMarkList(const SQMarkList&) = delete;
    SQMarkList& operator=(const SQMarkList&) = delete;

    // Marks c reachable, once; its references are followed later.
    void Add(SQCollectable* c)
    {
        if (c->_gcmarked) return;
        c->_gcmarked = true;
        if (_size < _capacity)
            _items[_size++] = c;
        else
            LeaveUnscanned(c);
    }
    // Follows the references of every object added, and of what they
    // reach, to the end: the objects on `chain` flagged unscanned included.
    void ScanAll(SQCollectable* chain);
    // Objects the last ScanAll scanned in passes over the chain, not from
    // the list.
    size_t ScannedFromChain() const { return _scannedFromChain; }

private:
    __attribute__((noinline)) void LeaveUnscanned(SQCollectable* c);
    void Drain();
    SQCollectable** _items = nullptr;
    size_t _size = 0;
    // 0 when the system gave no memory for the list: every object is then
    // scanned from the chain.
    size_t _capacity = 0;
    bool _unscannedLeft = false;
    size_t _scannedFromChain = 0;
};
