// The collector's fixed work list, and the run of gray objects on the
// object chain for what did not fit.
#include "sqmarklist.h"

#include <sys/mman.h>

#include <algorithm>

SQMarkList::SQMarkList(SQCollectable** chain) : _chain(chain)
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

void SQMarkList::Limit(size_t entries)
{
    _capacity = _items ? std::min(entries, kCapacity) : 0;
}

void SQMarkList::LeaveGray(SQCollectable* c)
{
    // c is not gray yet, so it is outside the run.
    if (!_youngestGray) {
        _youngestGray = _oldestGray = c;
    } else if (c->_next == _youngestGray) {
        _youngestGray = c;
    } else if (_oldestGray->_next == c) {
        _oldestGray = c;
    } else {
        MoveRunBehind(c);
        _youngestGray = c;
    }
}

void SQMarkList::MoveRunBehind(SQCollectable* c)
{
    // The run goes where c stands rather than c to the run: objects made
    // one after another, found in that order, then join it where they
    // stand. c is not next to the run, so taking the run out leaves c's
    // links as they are.
    SQCollectable* const young = _youngestGray;
    SQCollectable* const old = _oldestGray;
    (young->_prev ? young->_prev->_next : *_chain) = old->_next;
    if (old->_next) old->_next->_prev = young->_prev;
    young->_prev = c;
    old->_next = c->_next;
    if (c->_next) c->_next->_prev = old;
    c->_next = young;
}

void SQMarkList::Drain()
{
    while (_size > 0) _items[--_size]->Mark(*this);
}

void SQMarkList::ScanAll()
{
    size_t fromChain = 0;
    Drain();
    // The run is taken whole, from its oldest object on; objects that find
    // the list full meanwhile make a new one, which grows and moves beside
    // objects outside the taken run only: the links between the taken
    // objects stay as they are.
    while (SQCollectable* c = _oldestGray) {
        SQCollectable* const youngest = _youngestGray;
        _youngestGray = _oldestGray = nullptr;
        for (;;) {
            SQCollectable* const younger = c->_prev;
            ++fromChain;
            c->Mark(*this);
            Drain();
            if (c == youngest) break;
            c = younger;
        }
    }
    _scannedFromChain = fromChain;
}
