// The shared state: interned strings, registry, default delegates, the
// references held by native code, and the cycle collector.
#include "sqstate.h"

#include <cstring>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "sqarray.h"
#include "sqclass.h"
#include "sqclosure.h"
#include "sqpcheader.h"
#include "sqstring.h"
#include "sqtable.h"
#include "squserdata.h"
#include "sqvm.h"

namespace {

// Objects a collection or the machine's close holds while it drops what
// they hold: linked through the objects themselves, so that holding any
// number of them needs no memory, and in the order of the machine's chain.
class SHeldObjects {
public:
    // Takes c off the machine's chain and holds it.
    void Hold(SQCollectable** chain, SQCollectable* c)
    {
        // The extra reference keeps c alive through FinalizeAll, where another held object may
        // drop the last other reference to it. ReleaseAll takes this reference back.
        c->_uiRef++;
        // Comes before the write to _prev below, because leaving the chain needs c's old links.
        // Nothing here sets c->_next, so the end of the held list depends on the removal leaving
        // it null.
        SQCollectable::RemoveFromChain(chain, c);
        c->_prev = _last;
        (_last ? _last->_next : _first) = c;
        _last = c;
    }
    // Takes the whole chain, in one step.
    void HoldAll(SQCollectable** chain)
    {
        // The chain's own links serve as the held list, so only the reference counts change. An
        // empty chain leaves both _first and _last null.
        for (SQCollectable* c = *chain; c; c = c->_next) {
            c->_uiRef++;
            _last = c;
        }
        _first = *chain;
        *chain = nullptr;
    }
    // Makes each held object drop what it refers to, which breaks the cycles among them. The walk
    // can follow _next throughout because the reference taken by Hold or HoldAll keeps every
    // object on the list from being freed meanwhile.
    void FinalizeAll()
    {
        for (SQCollectable* c = _first; c; c = c->_next) c->Finalize();
    }
    // Puts each object back on the machine's chain, where its destructor
    // looks for it, and lets go of it: one that nothing else holds is freed.
    void ReleaseAll(SQCollectable** chain)
    {
        while (SQCollectable* c = _first) {
            // The successor is read before AddToChain rewrites c's links. Taking c off the held
            // list first also keeps the list whole while c's release runs whatever hooks it has.
            _first = c->_next;
            // Without this, a later Hold would link its object behind one that has already been
            // let go.
            if (!_first) _last = nullptr;
            SQCollectable::AddToChain(chain, c);
            if (--c->_uiRef == 0) c->Release();
        }
    }

private:
    SQCollectable* _first = nullptr;
    SQCollectable* _last = nullptr;
};

}  // namespace

// The mark list receives the address of the chain's head, not its value, so the head can still be
// set to null in the body.
SQSharedState::SQSharedState() : _marklist(&_gc_chain)
{
    // Null pointers here let the destructor's deletes do nothing for a state whose Init never ran.
    _compilererrorhandler = nullptr;
    _printfunc = nullptr;
    _debuginfo = false;
    _notifyallexceptions = false;
    _collecting = false;
    _scratchpad = nullptr;
    _scratchpadsize = 0;
    _gc_chain = nullptr;
    _stringtable = nullptr;
    _metamethods = nullptr;
    _systemstrings = nullptr;
    _types = nullptr;
}

#define newsysstring(s) _systemstrings->push_back(SQObjectPtr(SQString::Create(this, s)))
// The value stored under each name is its position in _metamethods, taken after the push, hence
// size() - 1. MM_ADD, pushed first, gets 0 and MM_GET, pushed eighth, gets 7.
// GetMetaMethodIdxByName returns these numbers, so the calls in Init must keep the enum's order.
#define newmetamethod(s)                                                                               \
    {                                                                                                  \
        _metamethods->push_back(SQObjectPtr(SQString::Create(this, s)));                               \
        _table(_metamethodsmap)->NewSlot(_metamethods->back(), (SQInteger)(_metamethods->size() - 1)); \
    }

// Turns a type string into one bit mask per parameter, appended to res. Letters joined by '|'
// share a mask: "ti|f." gives three entries, table, then integer or float, then -1 for anything.
// An unknown letter or a '|' at the very end returns false, and entries already appended stay in
// res.
bool CompileTypemask(SQIntVec& res, const SQChar* typemask)
{
    SQInteger i = 0;
    SQInteger mask = 0;
    while (typemask[i] != 0) {
        switch (typemask[i]) {
            case 'o':
                mask |= _RT_NULL;
                break;
            case 'i':
                mask |= _RT_INTEGER;
                break;
            case 'f':
                mask |= _RT_FLOAT;
                break;
            case 'n':
                mask |= (_RT_FLOAT | _RT_INTEGER);
                break;
            case 's':
                mask |= _RT_STRING;
                break;
            case 't':
                mask |= _RT_TABLE;
                break;
            case 'a':
                mask |= _RT_ARRAY;
                break;
            case 'u':
                mask |= _RT_USERDATA;
                break;
            case 'c':
                mask |= (_RT_CLOSURE | _RT_NATIVECLOSURE);
                break;
            case 'b':
                mask |= _RT_BOOL;
                break;
            case 'g':
                mask |= _RT_GENERATOR;
                break;
            case 'p':
                mask |= _RT_USERPOINTER;
                break;
            case 'v':
                mask |= _RT_THREAD;
                break;
            case 'x':
                mask |= _RT_INSTANCE;
                break;
            case 'y':
                mask |= _RT_CLASS;
                break;
            case 'r':
                mask |= _RT_WEAKREF;
                break;
            case '.':
                // All bits set, so every type matches. The entry is pushed here and the loop
                // restarted, which skips the check for '|' below: a '.' cannot be joined with
                // other letters, and ".|i" returns false at the '|'.
                mask = -1;
                res.push_back(mask);
                i++;
                mask = 0;
                continue;
            // Spaces are skipped without touching mask, so "i| f" still combines both letters. A
            // space before the '|' does not work: in "i |f" the entry for 'i' is already pushed,
            // and the '|' is then taken for an unknown letter.
            case ' ':
                i++;
                continue;
            default:
                return false;
        }
        i++;
        // With a '|' next, the mask is kept and the following letter adds its bits to it;
        // otherwise the parameter is complete and its mask is pushed.
        if (typemask[i] == '|') {
            i++;
            if (typemask[i] == 0) return false;
            continue;
        }
        res.push_back(mask);
        mask = 0;
    }
    return true;
}

// Builds a table of native closures from an array that ends with an entry whose name is null;
// without that entry the loop would run past the array.
static SQTable* CreateDefaultDelegate(SQSharedState* ss, SQRegFunction* funcz)
{
    SQInteger i = 0;
    SQTable* t = SQTable::Create(ss, 0);
    while (funcz[i].name != nullptr) {
        SQNativeClosure* nc = SQNativeClosure::Create(ss, funcz[i].f);
        nc->_nparamscheck = funcz[i].nparamscheck;
        nc->_name = SQString::Create(ss, funcz[i].name);
        // A null typemask leaves _typecheck as it was created, with no masks added.
        if (funcz[i].typemask && !CompileTypemask(nc->_typecheck, funcz[i].typemask)) return nullptr;
        nc->UpdateQuick();
        t->NewSlot(SQObjectPtr(SQString::Create(ss, funcz[i].name)), SQObjectPtr(nc));
        i++;
    }
    return t;
}

void SQSharedState::Init()
{
    _scratchpad = nullptr;
    _scratchpadsize = 0;
    // Comes before the first SQString::Create, since strings made for this state are interned in
    // this table. Likewise the two vectors and _metamethodsmap must exist before the macros below
    // fill them.
    _stringtable = new SQStringTable();
    _metamethods = new SQObjectPtrVec();
    _systemstrings = new SQObjectPtrVec();
    _types = new SQObjectPtrVec();
    _metamethodsmap = SQTable::Create(this, MT_LAST - 1);
    // system strings
    newsysstring(_SC("null"));
    newsysstring(_SC("table"));
    newsysstring(_SC("array"));
    newsysstring(_SC("closure"));
    newsysstring(_SC("string"));
    newsysstring(_SC("userdata"));
    newsysstring(_SC("integer"));
    newsysstring(_SC("float"));
    newsysstring(_SC("userpointer"));
    newsysstring(_SC("function"));
    newsysstring(_SC("generator"));
    newsysstring(_SC("thread"));
    newsysstring(_SC("class"));
    newsysstring(_SC("instance"));
    newsysstring(_SC("bool"));
    // metamethods, in the order of SQMetaMethod
    newmetamethod(MM_ADD);
    newmetamethod(MM_SUB);
    newmetamethod(MM_MUL);
    newmetamethod(MM_DIV);
    newmetamethod(MM_UNM);
    newmetamethod(MM_MODULO);
    newmetamethod(MM_SET);
    newmetamethod(MM_GET);
    newmetamethod(MM_TYPEOF);
    newmetamethod(MM_NEXTI);
    newmetamethod(MM_CMP);
    newmetamethod(MM_CALL);
    newmetamethod(MM_CLONED);
    newmetamethod(MM_NEWSLOT);
    newmetamethod(MM_DELSLOT);
    newmetamethod(MM_TOSTRING);
    newmetamethod(MM_NEWMEMBER);
    newmetamethod(MM_INHERITED);

    _constructoroid = SQString::Create(this, _SC("constructor"));
    _idlestring = SQString::Create(this, _SC("idle"));
    _runningstring = SQString::Create(this, _SC("running"));
    _suspendedstring = SQString::Create(this, _SC("suspended"));
    _deadstring = SQString::Create(this, _SC("dead"));
    _outofmemory = SQString::Create(this, _SC("out of memory"));
    _registry = SQTable::Create(this, 0);
    _consts = SQTable::Create(this, 0);
    _table_default_delegate = CreateDefaultDelegate(this, _table_default_delegate_funcz);
    _array_default_delegate = CreateDefaultDelegate(this, _array_default_delegate_funcz);
    _string_default_delegate = CreateDefaultDelegate(this, _string_default_delegate_funcz);
    _number_default_delegate = CreateDefaultDelegate(this, _number_default_delegate_funcz);
    _closure_default_delegate = CreateDefaultDelegate(this, _closure_default_delegate_funcz);
    _generator_default_delegate = CreateDefaultDelegate(this, _generator_default_delegate_funcz);
    _thread_default_delegate = CreateDefaultDelegate(this, _thread_default_delegate_funcz);
    _class_default_delegate = CreateDefaultDelegate(this, _class_default_delegate_funcz);
    _instance_default_delegate = CreateDefaultDelegate(this, _instance_default_delegate_funcz);
    _weakref_default_delegate = CreateDefaultDelegate(this, _weakref_default_delegate_funcz);
}

SQSharedState::~SQSharedState()
{
    // Members that hold strings are emptied by hand because member destructors run only after this
    // body, when the string table has already freed every string left in it. A new member holding
    // an SQObjectPtr needs its line here too.
    _constructoroid.Null();
    _idlestring.Null();
    _runningstring.Null();
    _suspendedstring.Null();
    _deadstring.Null();
    _outofmemory.Null();
    for (SQObjectPtr& name : _typenames) name.Null();
    _missingkey.Null();
    _missingkeyerror.Null();
    _table_default_delegate.Null();
    _array_default_delegate.Null();
    _string_default_delegate.Null();
    _number_default_delegate.Null();
    _closure_default_delegate.Null();
    _generator_default_delegate.Null();
    _thread_default_delegate.Null();
    _class_default_delegate.Null();
    _instance_default_delegate.Null();
    _weakref_default_delegate.Null();
    // Drops the references held for native code before the chain is taken, so that they no longer
    // keep objects alive past ReleaseAll.
    _refs_table.Finalize();
    _registry.Null();
    _consts.Null();
    _metamethodsmap.Null();
    // Break every remaining cycle: hold each object, drop what it holds, then
    // let go; objects only kept alive by cycles are freed (release hooks run).
    // Holding them needs no memory, so that a machine closes however full
    // memory is.
    _collecting = true;
    // Closes at the end of this body, before _stackpool itself is destroyed. Until then the ranges
    // of threads freed below gather in the pool.
    SQStackPool::RunScope run(_stackpool, false);
    SHeldObjects all;
    all.HoldAll(&_gc_chain);
    all.FinalizeAll();
    // The thread is still held by the list, so this drops only the machine's own reference;
    // ReleaseAll then frees it along with the rest.
    _root_vm.Null();
    all.ReleaseAll(&_gc_chain);
    _collecting = false;
    delete _types;
    delete _systemstrings;
    delete _metamethods;
    // Goes after the vectors above: they hold strings, and a string that loses its last reference
    // has to be unlinked from this table.
    delete _stringtable;
    if (_scratchpad) SQ_FREE(_scratchpad, _scratchpadsize);
    FreeCachedBlocks(_closureblocks, sizeof(SQClosure));
    FreeCachedBlocks(_tableblocks, sizeof(SQTable));
    FreeCachedBlocks(_instanceblocks, sizeof(SQInstance));
}

// Empties a cache of blocks linked through their first word. All blocks in one cache have the same
// size, which the caller must pass.
void SQSharedState::FreeCachedBlocks(BlockCache& cache, SQUnsignedInteger size)
{
    while (cache.head) {
        void* block = cache.head;
#if defined(__SANITIZE_ADDRESS__)
        ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
        // The link lives inside the block, so it is copied out before the block is freed.
        std::memcpy(&cache.head, block, sizeof(void*));
        SQ_FREE(block, size);
    }
    cache.count = 0;
}

// Gives the position of a metamethod's name in the order Init registered them, such as 1 for
// MM_SUB, or -1 when the name is not a string or names no metamethod.
SQInteger SQSharedState::GetMetaMethodIdxByName(const SQObjectPtr& name)
{
    if (sq_type(name) != OT_STRING) return -1;
    SQObjectPtr ret;
    if (_table(_metamethodsmap)->Get(name, ret)) return _integer(ret);
    return -1;
}

SQInteger SQSharedState::CollectGarbage(SQVM* vm)
{
    // Finalizing and releasing can run hooks that ask for another collection. A nested one would
    // sweep objects in the middle of this one, so it returns 0 at once; the destructor sets the
    // same flag for the same reason.
    if (_collecting) return 0;
    _collecting = true;
    // The threads it frees leave their stack ranges together; outside a
    // run, the collection is not one: a crowd's ranges stay for its next run.
    SQStackPool::RunScope run(_stackpool, false);
    MarkReachable(vm);
    // One pass sweeps: the unmarked are held to be dropped, the marked
    // unmarked again for the next collection. Objects that the dead alone
    // kept and that survive their release are unmarked too.
    SHeldObjects dead;
    // Counts every unmarked object taken off the chain, including one that something outside the
    // marked roots still holds and that therefore outlives ReleaseAll.
    SQInteger collected = 0;
    for (SQCollectable *c = _gc_chain, *next; c; c = next) {
        // Read before Hold, which unlinks c and reuses its links for the held list.
        next = c->_next;
        if (c->_gcmarked) {
            c->_gcmarked = false;
            continue;
        }
        dead.Hold(&_gc_chain, c);
        ++collected;
    }
    dead.FinalizeAll();
    dead.ReleaseAll(&_gc_chain);
    _collecting = false;
    return collected;
}

// Marks everything reachable from the machine's roots. What stays unmarked is finalized by
// CollectGarbage even if a C++ member still refers to it, so a new member that holds a collectable
// object must be added here. Members that hold only strings are absent because strings are not on
// the collector's chain.
void SQSharedState::MarkReachable(SQVM* vm)
{
    SQMarkList& worklist = _marklist;
    sq_markobject(_root_vm, worklist);
    // The calling thread may be reachable from no other root, yet it is running and must survive.
    if (vm) sq_markobject(SQObjectPtr(vm), worklist);
    sq_markobject(_registry, worklist);
    sq_markobject(_consts, worklist);
    sq_markobject(_metamethodsmap, worklist);
    sq_markobject(_table_default_delegate, worklist);
    sq_markobject(_array_default_delegate, worklist);
    sq_markobject(_string_default_delegate, worklist);
    sq_markobject(_number_default_delegate, worklist);
    sq_markobject(_generator_default_delegate, worklist);
    sq_markobject(_thread_default_delegate, worklist);
    sq_markobject(_closure_default_delegate, worklist);
    sq_markobject(_class_default_delegate, worklist);
    sq_markobject(_instance_default_delegate, worklist);
    sq_markobject(_weakref_default_delegate, worklist);
    // Objects held by native code count as roots, since nothing in the machine need refer to them.
    _refs_table.Mark(worklist);
    worklist.ScanAll();
}

// Returns a shared buffer of at least size characters. A later call may move it, so a pointer from
// an earlier call must not be used after a larger request. A size of zero or less returns the
// present buffer, or makes a first one of 16.
SQChar* SQSharedState::GetScratchPad(SQInteger size)
{
    if (size > 0) {
        if (_scratchpadsize < size) {
            // Half as much again for the next, larger request, within the limit.
            size_t newsize = (size_t)size + (size_t)size / 2;
            // A request for 100 allocates 150, so one for 120 afterwards needs no new block. When
            // the extra half would pass the limit, only the requested size is taken.
            if (newsize > sq_vm_maxcount.load(std::memory_order_relaxed)) newsize = (size_t)size;
            _scratchpad =
                (SQChar*)SQ_REALLOC(_scratchpad, _scratchpadsize, sq_blocksize(newsize, sizeof(SQChar)));
            // Set after the reallocation, so that if it throws, pointer and size still describe
            // the old buffer.
            _scratchpadsize = (SQInteger)newsize;
        }
    } else if (!_scratchpad) {
        _scratchpad = (SQChar*)SQ_MALLOC(16);
        _scratchpadsize = 16;
    }
    return _scratchpad;
}

// ---- references held by native code ---------------------------------------

void RefTable::AddRef(SQObject& obj)
{
    // Values without a reference count, such as integers, have nothing to keep alive and are
    // ignored; Release answers SQFalse for them.
    if (!ISREFCOUNTED(sq_type(obj))) return;
    // Looks up the object by address and makes an entry on first use. Only that first call stores
    // the object; later ones just raise the count, so two AddRef calls need two Release calls
    // before the entry goes.
    RefNode& n = _refs[obj._unVal.pRefCounted];
    if (n.refs == 0) n.obj = obj;
    n.refs++;
}

SQBool RefTable::Release(SQObject& obj)
{
    if (!ISREFCOUNTED(sq_type(obj))) return SQFalse;
    auto it = _refs.find(obj._unVal.pRefCounted);
    if (it == _refs.end()) return SQFalse;
    if (--it->second.refs == 0) {
        // Holds the object past the erase. If this is its last reference, it dies on return, when
        // the map is consistent again and hooks that call back into this table find no
        // half-removed entry.
        SQObjectPtr keep = it->second.obj;
        _refs.erase(it);
        return SQTrue;
    }
    return SQFalse;
}

void RefTable::Mark(SQMarkList& worklist)
{
    for (auto& kv : _refs) sq_markobject(kv.second.obj, worklist);
}

void RefTable::Finalize()
{
    // The entries are moved to a local map before being dropped, so that release hooks calling
    // AddRef or Release work on the emptied member and not on a map in the middle of clearing. The
    // explicit clear after the move is needed because the standard leaves a moved-from map's
    // contents unspecified.
    auto refs = std::move(_refs);
    _refs.clear();
    refs.clear();
}

// ---- string table -----------------------------------------------------------

// A kept block is storage, not a string: its first word links it to the
// next. Under AddressSanitizer the rest is unusable until the block is
// reused, so that a string used after its release is still caught.
void* SQStringTable::TakeSpare(SQInteger size)
{
    // The caller must have checked that this size has a spare block. Here size counts units of
    // eight characters, not characters.
    void* block = _spares[size];
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(block, sizeof(SQString) + (size_t)(size << 3));
#endif
    std::memcpy(&_spares[size], block, sizeof(void*));
    _nspares[size]--;
    return block;
}

void SQStringTable::KeepSpare(void* block, SQInteger size)
{
    std::memcpy(block, &_spares[size], sizeof(void*));
    _spares[size] = block;
    _nspares[size]++;
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(void*),
                              sizeof(SQString) + (size_t)(size << 3) - sizeof(void*));
#endif
}

SQStringTable::SQStringTable()
{
    AllocNodes(4);
    _slotused = 0;
}

SQStringTable::~SQStringTable()
{
    for (SQUnsignedInteger i = 0; i < _numofslots; i++) {
        SQString* s = _strings[i];
        while (s) {
            // Read before the string is destroyed. The strings left here are freed whatever
            // references they have, so no holder may touch one afterwards.
            SQString* next = s->_next;
            s->~SQString();
            SQ_FREE(s, 0);
            s = next;
        }
    }
    SQ_FREE(_strings, sizeof(SQString*) * _numofslots);
    _strings = nullptr;
    // Spare blocks are in no bucket, so the loop above does not reach them.
    for (SQInteger size = 0; size < kSpareSizes; size++) {
        while (_spares[size]) SQ_FREE(TakeSpare(size), 0);
    }
}

// The size must be a power of two, because buckets are picked with hash & (size - 1); the table
// starts at 4 and only doubles. The members are set after the allocation, so one that throws
// leaves the current table in place.
void SQStringTable::AllocNodes(size_t size)
{
    const size_t bytes = sq_blocksize(size, sizeof(SQString*));
    SQString** slots = (SQString**)SQ_MALLOC(bytes);
    std::memset(slots, 0, bytes);
    _strings = slots;
    _numofslots = (SQUnsignedInteger)size;
}

// Returns the one string with these characters, making it if needed, so equal strings share an
// object. A negative len means that news ends with a null character and is measured here.
SQString* SQStringTable::Add(const SQChar* news, SQInteger len)
{
    if (len < 0) len = sq_checkedcount(std::strlen(news));
    const SQHash hash = _hashstr(news, (size_t)len);
    for (SQString* s = _strings[hash & (_numofslots - 1)]; s; s = s->_next) {
        if (s->_hash == hash && s->_len == len && (!std::memcmp(news, s->_val, (size_t)len))) return s;
    }
    SQString* t = Insert(hash, len);
    std::memcpy(t->_val, news, (size_t)len);
    return t;
}

// Interns a followed by b without joining them in a buffer first. The pair's hash must equal what
// _hashstr gives for the joined text; otherwise "ab" with "c" would miss an "abc" made by Add and
// create a second one. Unlike Add, it takes no negative lengths.
SQString* SQStringTable::AddPair(const SQChar* a, SQInteger la, const SQChar* b, SQInteger lb)
{
    const SQInteger len = sq_checkedcount((size_t)la + (size_t)lb);
    const SQHash hash = _hashstrpair(a, (size_t)la, b, (size_t)lb);
    for (SQString* s = _strings[hash & (_numofslots - 1)]; s; s = s->_next) {
        if (s->_hash == hash && s->_len == len && !std::memcmp(a, s->_val, (size_t)la) &&
            !std::memcmp(b, s->_val + la, (size_t)lb))
            return s;
    }
    SQString* t = Insert(hash, len);
    std::memcpy(t->_val, a, (size_t)la);
    std::memcpy(t->_val + la, b, (size_t)lb);
    return t;
}

// Links a new string whose characters are not yet written; the caller has found no equal string
// and must fill _val at once. Memory is obtained before any bucket changes, so a failed allocation
// leaves the table as it was.
SQString* SQStringTable::Insert(SQHash hash, SQInteger len)
{
    // Rounds up to units of eight characters: lengths 1 to 8 give 1, 9 gives 2, and the empty
    // string 0. Blocks of one size are interchangeable, which lets a spare serve any length in its
    // group.
    const size_t size = ((size_t)len + 7) >> 3;
    SQString* t;
    if (size >= kSpareSizes) {
        t = (SQString*)SQ_MALLOC(sq_blocksize((size_t)len, sizeof(SQChar), sizeof(SQString)));
    } else if (_spares[size]) {
        t = (SQString*)TakeSpare(size);
    } else {
        t = (SQString*)SQ_MALLOC(sizeof(SQString) + (size_t)(size << 3));
    }
    new (t) SQString;
    t->_val[len] = _SC('\0');
    t->_len = len;
    t->_hash = hash;
    SQHash h = hash & (_numofslots - 1);
    t->_next = _strings[h];
    _strings[h] = t;
    _slotused++;
    // The fifth string in a table of 4 slots doubles it to 8, which keeps the average bucket at no
    // more than one string.
    if (_slotused > _numofslots) Grow();
    return t;
}

void SQStringTable::Grow()
{
    // A table that cannot grow only gets longer buckets: the string just
    // added is already in, so it is not lost.
    try {
        // Throws only while allocating the new slots, before any string has been relinked, so the
        // old table goes on working.
        Resize((size_t)_numofslots * 2);
    } catch (const std::bad_alloc&) {
    }
}

// Relinks the existing strings into new slots without moving them, so pointers to them stay valid.
// The stored hash is reused: a hash of 13 sits in slot 1 of 4 and moves to slot 5 of 8.
void SQStringTable::Resize(size_t size)
{
    SQUnsignedInteger oldsize = _numofslots;
    SQString** oldtable = _strings;
    AllocNodes(size);
    for (SQUnsignedInteger i = 0; i < oldsize; i++) {
        SQString* p = oldtable[i];
        while (p) {
            // Saved first, because p->_next is overwritten when p joins its new bucket.
            SQString* next = p->_next;
            SQHash h = p->_hash & (_numofslots - 1);
            p->_next = _strings[h];
            _strings[h] = p;
            p = next;
        }
    }
    SQ_FREE(oldtable, oldsize * sizeof(SQString*));
}

// Unlinks a string by identity, not by content, then keeps its block for reuse or frees it. The
// bucket is found with the current mask, so _hash must be unchanged since Insert.
void SQStringTable::Remove(SQString* bs)
{
    SQString* s;
    SQString* prev = nullptr;
    SQHash h = bs->_hash & (_numofslots - 1);
    for (s = _strings[h]; s;) {
        if (s == bs) {
            if (prev)
                prev->_next = s->_next;
            else
                _strings[h] = s->_next;
            _slotused--;
            // The length is needed to size the block, and must be read before the destructor ends
            // the string's life.
            SQInteger slen = s->_len;
            s->~SQString();
            // Must round as Insert does: a block filed under a larger size than it was allocated
            // for would be overrun by the next string to take it.
            const size_t size = ((size_t)slen + 7) >> 3;
            if (size < kSpareSizes && _nspares[size] < kSparesPerSize) {
                KeepSpare(s, size);
                return;
            }
            SQ_FREE(s, sizeof(SQString) + (size_t)slen);
            return;
        }
        prev = s;
        s = s->_next;
    }
    assert(0);  // the string was not in the table
}
