// Reference-counting base, weak references, type names and the objects'
// shared helpers.
#include "sqarray.h"
#include "sqclass.h"
#include "sqclosure.h"
#include "sqpcheader.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqtable.h"
#include "squserdata.h"
#include "sqvm.h"

// Implements what the language's heap objects share: type names, counted lifetime, weak
// references, delegates and cycle marking, with arrays and user data built on top. Arrays and user
// data whose count reaches 0 are freed at once or, when frees are nested too deep, queued per
// thread until the outermost free empties the queue. A weak reference and its target point at each
// other without counting, so whichever dies first must cut the other's pointer. Arrays and user
// data join the shared state's chain when built and leave it when destroyed; marking passes their
// references on through a work list.
const SQChar* IdType2Name(SQObjectType type)
{
    switch (_RAW_TYPE(type)) {
        case _RT_NULL:
            return _SC("null");
        case _RT_INTEGER:
            return _SC("integer");
        case _RT_FLOAT:
            return _SC("float");
        case _RT_BOOL:
            return _SC("bool");
        case _RT_STRING:
            return _SC("string");
        case _RT_TABLE:
            return _SC("table");
        case _RT_ARRAY:
            return _SC("array");
        case _RT_GENERATOR:
            return _SC("generator");
        case _RT_CLOSURE:
        case _RT_NATIVECLOSURE:
            return _SC("function");
        case _RT_USERDATA:
        case _RT_USERPOINTER:
            return _SC("userdata");
        case _RT_THREAD:
            return _SC("thread");
        case _RT_FUNCPROTO:
            return _SC("function");
        case _RT_CLASS:
            return _SC("class");
        case _RT_INSTANCE:
            return _SC("instance");
        case _RT_WEAKREF:
            return _SC("weakref");
        default:
            return nullptr;
    }
}

const SQChar* TypeWord2Name(SQUnsignedInteger word)
{
    static constexpr SQObjectType kTypes[] = {
        OT_NULL,   OT_INTEGER,   OT_FLOAT,   OT_BOOL,          OT_STRING,    OT_TABLE,
        OT_ARRAY,  OT_USERDATA,  OT_CLOSURE, OT_NATIVECLOSURE, OT_GENERATOR, OT_USERPOINTER,
        OT_THREAD, OT_FUNCPROTO, OT_CLASS,   OT_INSTANCE,      OT_WEAKREF};
    // The full word has to match, flag bits included, so a known raw type with other flags still
    // gives null.
    for (SQObjectType type : kTypes)
        if (word == (SQUnsignedInteger)type) return IdType2Name(type);
    return nullptr;
}

const SQChar* GetTypeName(const SQObjectPtr& obj1)
{
    return IdType2Name(sq_type(obj1));
}

SQString* SQString::Create(SQSharedState* ss, const SQChar* s, SQInteger len)
{
    SQString* str = ADD_STRING(ss, s, len);
    // Release() reaches the string table through this pointer.
    str->_sharedstate = ss;
    return str;
}

SQString* SQString::Concat(SQSharedState* ss, const SQChar* a, SQInteger la, const SQChar* b, SQInteger lb)
{
    SQString* str = ss->_stringtable->AddPair(a, la, b, lb);
    str->_sharedstate = ss;
    return str;
}

void SQString::Release()
{
    REMOVE_STRING(_sharedstate, this);
}

SQInteger SQString::Next(const SQObjectPtr& refpos, SQObjectPtr& outkey, SQObjectPtr& outval)
{
    SQUnsignedInteger idx = TranslateIndex(refpos);
    // A negative position becomes a huge unsigned number and ends the walk like one past the end.
    // For a string of length 2, null reads index 0 and returns 1, 1 returns 2, and 2 returns -1.
    if (idx < (SQUnsignedInteger)_len) {
        outkey = (SQInteger)idx;
        // Bytes come out signed: 0xFF yields -1, not 255.
        outval = (SQInteger)((signed char)_val[idx]);
        return (SQInteger)++idx;
    }
    return -1;
}

SQUnsignedInteger TranslateIndex(const SQObjectPtr& idx)
{
    switch (sq_type(idx)) {
        case OT_NULL:
            return 0;
        case OT_INTEGER:
            return (SQUnsignedInteger)_integer(idx);
        default:
            assert(0);
            break;
    }
    return 0;
}

SQWeakRef* SQRefCounted::GetWeakRef(SQObjectType type)
{
    // Made on the first request and shared by later ones, whose type argument is then ignored. The
    // object's own count is not raised, so this does not keep it alive.
    if (!_weakref) {
        sq_new(_weakref, SQWeakRef);
        _weakref->_obj._type = type;
        _weakref->_obj._unVal.raw = 0;
        _weakref->_obj._unVal.pRefCounted = this;
    }
    return _weakref;
}

SQRefCounted::~SQRefCounted()
{
    if (_weakref) {
        // The weak reference may outlive the object and from now on reads as null.
        _weakref->_obj._type = OT_NULL;
        _weakref->_obj._unVal.raw = 0;
        _weakref->_obj._unVal.pRefCounted = nullptr;
    }
}

thread_local constinit SQReleaseState sq_releasestate = {0, nullptr};

// The object's count is 0: nothing can reach it but its weak reference, which
// is cut now, as the destructor would cut it.
void SQRefCounted::QueueRelease()
{
    if (_weakref) {
        _weakref->_obj._type = OT_NULL;
        _weakref->_obj._unVal.raw = 0;
    }
    // This overwrites _weakref, which shares the storage, so the weak reference had to be cut
    // first.
    _nextrelease = sq_releasestate.queue;
    sq_releasestate.queue = this;
}

// Runs at depth 0, as the outermost free ends. The depth stays above 0 while
// the queue is freed, so that the frees it starts queue their deep objects
// here instead of starting a loop of their own.
void SQRefCounted::FreeQueuedReleases()
{
    ++sq_releasestate.depth;
    while (SQRefCounted* o = sq_releasestate.queue) {
        // The link is read before _weakref is cleared, as both are the same storage. Without the
        // clearing, the destructor would take the link for a weak reference and write into the
        // next queued object.
        sq_releasestate.queue = o->_nextrelease;
        o->_weakref = nullptr;
        o->Release();
    }
    --sq_releasestate.depth;
}

void SQWeakRef::Release()
{
    // A live target still points here; clearing that keeps its destructor away from freed memory
    // and lets GetWeakRef() make a new one. If the target went first, _obj is already null.
    if (ISREFCOUNTED(_obj._type)) {
        _obj._unVal.pRefCounted->_weakref = nullptr;
    }
    SQWeakRef* self = this;
    sq_delete(self, SQWeakRef);
}

bool SQDelegable::GetMetaMethod(SQVM* v, SQMetaMethod mm, SQObjectPtr& res)
{
    if (_delegate) {
        return _delegate->Get((*_ss(v)->_metamethods)[mm], res);
    }
    return false;
}

bool SQDelegable::SetDelegate(SQTable* mt)
{
    SQTable* temp = mt;
    // A ring of delegates would make walks like the loop below endless. With A delegating to B,
    // giving B the delegate A finds A->_delegate == B and is refused. Null skips the walk and just
    // clears.
    if (temp == this) return false;
    while (temp) {
        if (temp->_delegate == this) return false;  // cycle detected
        temp = temp->_delegate;
    }
    // Counting the new table before releasing the old one keeps it alive when both are the same.
    if (mt) __ObjAddRef(mt);
    __ObjRelease(_delegate);
    _delegate = mt;
    return true;
}

void sq_markobject(const SQObject& o, SQMarkList& worklist)
{
    SQCollectable* c = nullptr;
    switch (sq_type(o)) {
        case OT_TABLE:
            c = _table(o);
            break;
        case OT_ARRAY:
            c = _array(o);
            break;
        case OT_USERDATA:
            c = _userdata(o);
            break;
        case OT_CLOSURE:
            c = _closure(o);
            break;
        case OT_NATIVECLOSURE:
            c = _nativeclosure(o);
            break;
        case OT_GENERATOR:
            c = _generator(o);
            break;
        case OT_THREAD:
            c = _thread(o);
            break;
        case OT_CLASS:
            c = _class(o);
            break;
        case OT_INSTANCE:
            c = _instance(o);
            break;
        case OT_FUNCPROTO: {
            // Prototypes are not collected themselves, but their literals and
            // nested functions may name objects that must survive.
            SQFunctionProto* f = _funcproto(o);
            for (SQInteger i = 0; i < f->_nfunctions; i++) sq_markobject(f->_functions[i], worklist);
            return;
        }
        // Strings, plain values and weak references add nothing, so a weak reference does not make
        // its target reachable.
        default:
            return;
    }
    worklist.Add(c);
}

// ---- arrays ---------------------------------------------------------------

SQArray::SQArray(SQSharedState* ss, SQInteger nsize)
{
    _values.resize(nsize);
    INIT_CHAIN();
    // Linked last: if the resize throws, no destructor runs to take the half-built array out of
    // the chain.
    ADD_TO_CHAIN(&_sharedstate->_gc_chain, this);
}

SQArray::~SQArray()
{
    RemoveFromChain(&_sharedstate->_gc_chain, this);
}

SQArray* SQArray::Create(SQSharedState* ss, SQInteger nInitialSize)
{
    SQArray* newarray = (SQArray*)SQ_MALLOC(sizeof(SQArray));
    try {
        new (newarray) SQArray(ss, nInitialSize);
    } catch (...) {
        SQ_FREE(newarray, sizeof(SQArray));
        throw;
    }
    return newarray;
}

void SQArray::Release()
{
    // A queued array comes through here again from FreeQueuedReleases(). EndRelease() is static,
    // so it may follow the deletion.
    if (!BeginRelease()) return;
    SQArray* self = this;
    sq_delete(self, SQArray);
    EndRelease();
}

void SQArray::Mark(SQMarkList& worklist)
{
    for (auto& o : _values) sq_markobject(o, worklist);
}

SQInteger SQArray::Next(const SQObjectPtr& refpos, SQObjectPtr& outkey, SQObjectPtr& outval)
{
    SQUnsignedInteger idx = TranslateIndex(refpos);
    while (idx < _values.size()) {
        outkey = (SQInteger)idx;
        SQObjectPtr& o = _values[idx];
        // A weak reference comes out as its target, or as null once that is gone.
        outval = _realval(o);
        return (SQInteger)++idx;
    }
    return -1;
}

SQArray* SQArray::Clone()
{
    SQArray* anew = Create(_sharedstate, 0);
    // A shallow copy: nested objects are shared with the original.
    anew->_values.copy(_values);
    return anew;
}

void SQArray::Extend(const SQArray* a)
{
    SQInteger xlen = a->Size();
    // Copy first: a may be this array.
    SQObjectPtrVec copy(a->_values);
    for (SQInteger i = 0; i < xlen; i++) Append(copy[i]);
}

// ---- user data -------------------------------------------------------------

SQUserData::SQUserData(SQSharedState* ss, SQInteger size)
{
    _delegate = nullptr;
    _hook = nullptr;
    _typetag = nullptr;
    // A negative size is a count past the limit: refused.
    const size_t bytes = sq_blocksize(size ? (size_t)size : 1, sizeof(SQChar));
    _size = size;
    _val = (SQChar*)SQ_MALLOC(bytes);
    std::memset(_val, 0, bytes);
    INIT_CHAIN();
    ADD_TO_CHAIN(&_sharedstate->_gc_chain, this);
}

SQUserData::~SQUserData()
{
    RemoveFromChain(&_sharedstate->_gc_chain, this);
    // _delegate is a plain pointer, so its count has to be dropped by hand.
    SetDelegate(nullptr);
    SQ_FREE(_val, _size);
}

SQUserData* SQUserData::Create(SQSharedState* ss, SQInteger size)
{
    SQUserData* ud = (SQUserData*)SQ_MALLOC(sizeof(SQUserData));
    try {
        new (ud) SQUserData(ss, size);
    } catch (...) {
        SQ_FREE(ud, sizeof(SQUserData));
        throw;
    }
    return ud;
}

void SQUserData::Release()
{
    if (!BeginRelease()) return;
    if (_hook) {
        SQRELEASEHOOK hook = _hook;
        // Cleared before the call so that the hook runs once; the data block still exists while it
        // does.
        _hook = nullptr;
        hook((SQUserPointer)_val, _size);
    }
    SQUserData* self = this;
    sq_delete(self, SQUserData);
    EndRelease();
}

void SQUserData::Mark(SQMarkList& worklist)
{
    if (_delegate) sq_markobject(SQObjectPtr(_delegate), worklist);
}
