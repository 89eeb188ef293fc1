// The collector's fixed work list and the passes over the object chain for
// what did not fit.
#include "sqmarklist.h"

#include <sys/mman.h>

SQMarkList::SQMarkList()
{
    // Address space only: the pages are backed as marking first writes them.
    void* p = mmap(nullptr, kCapacity * sizeof(SQCollectable*), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return;
    _items = static_cast<SQCollectable**>(p);
    _capacity = kCapacity;
}

SQMarkList::~SQMarkList()
{
    if (_items) munmap(_items, kCapacity * sizeof(SQCollectable*));
}

void SQMarkList::LeaveUnscanned(SQCollectable* c)
{
    c->_gcunscanned = true;
    _unscannedLeft = true;
}

void SQMarkList::Drain()
{
    while (_size > 0) _items[--_size]->Mark(*this);
}

void SQMarkList::ScanAll(SQCollectable* chain)
{
    _scannedFromChain = 0;
    Drain();
    // An object scanned in a pass may leave others unscanned anywhere on the
    // chain, before it too: passes go on until one finds none left.
    while (_unscannedLeft) {
        _unscannedLeft = false;
        for (SQCollectable* c = chain; c; c = c->_next) {
            if (!c->_gcunscanned) continue;
            c->_gcunscanned = false;
            ++_scannedFromChain;
            c->Mark(*this);
            Drain();
        }
    }
}
