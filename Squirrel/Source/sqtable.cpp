// Hash tables. The insertion, collision and rehash rules decide the node
// order that iteration shows, so they follow the language's own layout.
#include "sqtable.h"

#include <sys/mman.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "sqpcheader.h"
#include "sqstate.h"
#include "sqvm.h"

SQTable::SQTable(SQSharedState* ss, SQInteger nInitialSize)
{
    size_t pow2size = MINPOWER2;
    while (nInitialSize > 0 && (size_t)nInitialSize > pow2size) pow2size <<= 1;
    AllocNodes(pow2size);
    _usednodes = 0;
    _delegate = nullptr;
    INIT_CHAIN();
    ADD_TO_CHAIN(&_sharedstate->_gc_chain, this);
}

SQTable* SQTable::Create(SQSharedState* ss, SQInteger nInitialSize)
{
    SQTable* newtable = (SQTable*)ss->AllocTableBlock(sizeof(SQTable));
    try {
        new (newtable) SQTable(ss, nInitialSize);
    } catch (...) {
        ss->FreeTableBlock(newtable, sizeof(SQTable));
        throw;
    }
    newtable->_delegate = nullptr;
    return newtable;
}

SQTable::~SQTable()
{
    SetDelegate(nullptr);
    RemoveFromChain(&_sharedstate->_gc_chain, this);
    FreeNodes(_nodes, _numofnodes);
}

void SQTable::Release()
{
    if (!BeginRelease()) return;
    SQSharedState* ss = _sharedstate;
    this->SQTable::~SQTable();
    ss->FreeTableBlock(this, sizeof(SQTable));
    EndRelease();
}

// Node arrays of big tables go on huge pages where the system offers them on
// request: growing a table to millions of nodes then takes a few hundred page
// faults instead of one per 4 KiB, and its random probes miss the TLB less.
static constexpr size_t kHugePage = size_t(2) << 20;

SQTable::_HashNode* SQTable::NewNodes(size_t count)
{
    const size_t bytes = sq_blocksize(count, sizeof(_HashNode));
    void* mem;
    if (bytes >= kHugePage) {
        const size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        mem = sq_vm_aligned_malloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
        madvise(mem, rounded, MADV_HUGEPAGE);
#endif
    } else {
        mem = sq_vm_malloc(bytes);
    }
    _HashNode* nodes = static_cast<_HashNode*>(mem);
    std::uninitialized_default_construct_n(nodes, count);
    return nodes;
}

void SQTable::FreeNodes(_HashNode* nodes, SQInteger count)
{
    std::destroy_n(nodes, count);
    sq_vm_free(nodes, (size_t)count * sizeof(_HashNode));
}

void SQTable::AllocNodes(size_t nSize)
{
    _nodes = NewNodes(nSize);
    _numofnodes = (SQInteger)nSize;
    _firstfree = &_nodes[_numofnodes - 1];
}

void SQTable::Rehash(bool force)
{
    SQInteger oldsize = _numofnodes;
    if (oldsize < MINPOWER2) oldsize = MINPOWER2;
    _HashNode* nold = _nodes;
    SQInteger oldnodes = _numofnodes;
    SQInteger nelems = CountUsed();
    if (nelems >= oldsize - oldsize / 4)
        AllocNodes((size_t)oldsize * 2);
    else if (nelems <= oldsize / 4 && oldsize > MINPOWER2)
        AllocNodes(oldsize >> 1);
    else if (force)
        AllocNodes(oldsize);
    else
        return;
    _usednodes = 0;
    // The keys are distinct, so each goes in without looking for it first;
    // keys and values move over without touching their reference counts.
    for (SQInteger i = 0; i < oldnodes; i++) {
        _HashNode* old = nold + i;
        if (sq_type(old->key) == OT_NULL) continue;
        const SQHash h = HashObj(old->key) & (_numofnodes - 1);
        Insert(std::move(old->key), std::move(old->val), h);
    }
    FreeNodes(nold, oldnodes);
}

SQTable* SQTable::Clone()
{
    SQTable* nt = Create(_sharedstate, _numofnodes);
    for (SQInteger i = 0; i < _numofnodes; i++) {
        _HashNode& n = _nodes[i];
        if (sq_type(n.key) != OT_NULL) nt->NewSlot(n.key, n.val);
    }
    nt->SetDelegate(_delegate);
    return nt;
}

bool SQTable::NewSlot(const SQObjectPtr& key, const SQObjectPtr& val)
{
    assert(sq_type(key) != OT_NULL);
    SQHash h = HashObj(key) & (_numofnodes - 1);
    _HashNode* n = _Get(key, h);
    if (n) {
        n->val = val;
        return false;
    }
    return Insert(key, val, h);
}

template <typename Obj>
bool SQTable::Insert(Obj&& key, Obj&& val, SQHash h)
{
    _HashNode* mp = &_nodes[h];
    _HashNode* n = mp;
    // The main position is taken: use the free node.
    if (sq_type(mp->key) != OT_NULL) {
        n = _firstfree;
        // The free node is taken only after a growth that failed left the
        // table full: grow before placing anything.
        if (sq_type(n->key) != OT_NULL || n->next) {
            Rehash(true);
            return NewSlot(key, val);
        }
        SQHash mph = HashObj(mp->key) & (_numofnodes - 1);
        _HashNode* othern;
        if (mp > n && (othern = &_nodes[mph]) != mp) {
            // The occupant is not in its own main position: move it out.
            while (othern->next != mp) othern = othern->next;
            othern->next = n;
            n->key = std::move(mp->key);
            n->val = std::move(mp->val);
            n->next = mp->next;
            mp->next = nullptr;
        } else {
            n->next = mp->next;
            mp->next = n;
            mp = n;
        }
    }
    mp->key = std::forward<Obj>(key);
    for (;;) {
        if (sq_type(_firstfree->key) == OT_NULL && _firstfree->next == nullptr) {
            mp->val = std::forward<Obj>(val);
            _usednodes++;
            return true;
        } else if (_firstfree == _nodes) {
            break;
        } else {
            _firstfree--;
        }
    }
    // No free node: the key is in place without its value; grow and assign.
    // A table that cannot grow takes the key out again, as Remove would, so
    // that the failed insert leaves no slot behind; the next insert that
    // needs a free node then grows first (see above).
    SQObjectPtr placed = mp->key;
    try {
        Rehash(true);
    } catch (...) {
        mp->key.Null();
        throw;
    }
    return NewSlot(placed, val);
}

SQInteger SQTable::Next(bool getweakrefs, const SQObjectPtr& refpos, SQObjectPtr& outkey, SQObjectPtr& outval)
{
    SQUnsignedInteger idx = TranslateIndex(refpos);
    while (idx < (SQUnsignedInteger)_numofnodes) {
        if (sq_type(_nodes[idx].key) != OT_NULL) {
            _HashNode& n = _nodes[idx];
            outkey = n.key;
            if (getweakrefs)
                outval = n.val;
            else
                outval = _realval(n.val);
            return (SQInteger)++idx;
        }
        ++idx;
    }
    return -1;
}

bool SQTable::Set(const SQObjectPtr& key, const SQObjectPtr& val)
{
    if (sq_type(key) == OT_NULL) return false;
    _HashNode* n = _Get(key, HashObj(key) & (_numofnodes - 1));
    if (n) {
        n->val = val;
        return true;
    }
    return false;
}

void SQTable::Remove(const SQObjectPtr& key)
{
    if (sq_type(key) == OT_NULL) return;
    _HashNode* n = _Get(key, HashObj(key) & (_numofnodes - 1));
    if (n) {
        n->val.Null();
        n->key.Null();
        _usednodes--;
        Rehash(false);
    }
}

void SQTable::_ClearNodes()
{
    for (SQInteger i = 0; i < _numofnodes; i++) {
        _nodes[i].key.Null();
        _nodes[i].val.Null();
        _nodes[i].next = nullptr;
    }
    _firstfree = &_nodes[_numofnodes - 1];
}

void SQTable::Finalize()
{
    _ClearNodes();
    _usednodes = 0;
    SetDelegate(nullptr);
}

void SQTable::Clear()
{
    _ClearNodes();
    _usednodes = 0;
    Rehash(true);
}

void SQTable::Mark(SQMarkList& worklist)
{
    if (_delegate) worklist.Add(_delegate);
    for (SQInteger i = 0; i < _numofnodes; i++) {
        sq_markobject(_nodes[i].key, worklist);
        sq_markobject(_nodes[i].val, worklist);
    }
}
