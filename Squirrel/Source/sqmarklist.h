// The cycle collector's work list: objects found reachable whose own
// references are still to be followed.
#pragma once

#include <cstddef>

#include "sqobject.h"

// Marking has to work however little memory is left: a collection is what
// gives memory back to a machine that is full. So the list is set aside at a
// fixed size when the machine opens and never grows.
//
// Where it is full, the object chain itself holds what is left to scan: one
// run of adjacent objects on it, from `_youngestGray` (towards the head) to
// `_oldestGray`, are the gray ones, marked with their references still to
// follow; every other marked object has been scanned or is on the list. An
// object that finds the list full joins the run where it stands when it lies
// next to it; otherwise the run is moved, through its objects' chain links,
// to stand behind it. Either is a few pointers whatever the run's length.
// Scanning takes the run's objects from its oldest on. Each object is marked
// once, so it is listed or joins the run once and is scanned once: marking
// takes time linear in the reachable objects and their references, whatever
// the shape of the data and the list's size, and every object stays on the
// chain.
//
// Objects are made at the chain's head, so data linked in the order it was
// made (a list appended at its tail, a container filled with new objects)
// reaches the run in chain order and joins it where it stands. The gray
// objects moved keep their new place: what runs in chain order (the sweep's
// and the machine's close, where release hooks run) runs while no script
// does.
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

    // `chain` is the machine's object chain, where every collectable lives.
    explicit SQMarkList(SQCollectable** chain);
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
            LeaveGray(c);
    }
    // Follows the references of every object added, and of what they
    // reach, to the end: the list and the gray run are empty after it.
    void ScanAll();
    // Objects the last ScanAll took from the chain rather than the list.
    size_t ScannedFromChain() const { return _scannedFromChain; }
    // Uses at most `entries` of the list from the next collection on (never
    // more than it has): tests make it overflow at a size of their own.
    void Limit(size_t entries);

private:
    __attribute__((noinline)) void LeaveGray(SQCollectable* c);
    void MoveRunBehind(SQCollectable* c);
    void Drain();
    SQCollectable** _chain;
    SQCollectable** _items = nullptr;
    size_t _size = 0;
    // 0 when the system gave no memory for the list: every object is then
    // scanned from the chain.
    size_t _capacity = 0;
    // The ends of the run of gray objects on the chain; null when none is.
    SQCollectable* _youngestGray = nullptr;
    SQCollectable* _oldestGray = nullptr;
    size_t _scannedFromChain = 0;
};
