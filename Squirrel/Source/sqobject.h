// Object handles with reference counting, the base classes of every heap
// object of the language, weak references and the closure-stream tags.
#pragma once

#include <cstring>

#include "squtils.h"

#define SQ_CLOSURESTREAM_HEAD (('S' << 24) | ('Q' << 16) | ('I' << 8) | ('R'))
#define SQ_CLOSURESTREAM_PART (('P' << 24) | ('A' << 16) | ('R' << 8) | ('T'))
#define SQ_CLOSURESTREAM_TAIL (('T' << 24) | ('A' << 16) | ('I' << 8) | ('L'))

struct SQSharedState;

enum SQMetaMethod {
    MT_ADD = 0,
    MT_SUB = 1,
    MT_MUL = 2,
    MT_DIV = 3,
    MT_UNM = 4,
    MT_MODULO = 5,
    MT_SET = 6,
    MT_GET = 7,
    MT_TYPEOF = 8,
    MT_NEXTI = 9,
    MT_CMP = 10,
    MT_CALL = 11,
    MT_CLONED = 12,
    MT_NEWSLOT = 13,
    MT_DELSLOT = 14,
    MT_TOSTRING = 15,
    MT_NEWMEMBER = 16,
    MT_INHERITED = 17,
    MT_LAST = 18
};

#define MM_ADD _SC("_add")
#define MM_SUB _SC("_sub")
#define MM_MUL _SC("_mul")
#define MM_DIV _SC("_div")
#define MM_UNM _SC("_unm")
#define MM_MODULO _SC("_modulo")
#define MM_SET _SC("_set")
#define MM_GET _SC("_get")
#define MM_TYPEOF _SC("_typeof")
#define MM_NEXTI _SC("_nexti")
#define MM_CMP _SC("_cmp")
#define MM_CALL _SC("_call")
#define MM_CLONED _SC("_cloned")
#define MM_NEWSLOT _SC("_newslot")
#define MM_DELSLOT _SC("_delslot")
#define MM_TOSTRING _SC("_tostring")
#define MM_NEWMEMBER _SC("_newmember")
#define MM_INHERITED _SC("_inherited")

#define MINPOWER2 4

struct SQRefCounted {
    SQRefCounted() : _uiRef(0), _weakref(nullptr) {}
    virtual ~SQRefCounted();
    SQWeakRef* GetWeakRef(SQObjectType type);
    SQUnsignedInteger _uiRef;
    union {
        struct SQWeakRef* _weakref;
        // While the object waits in the release queue: the next one there.
        // A queued object is dead to its weak reference already, so the two
        // never meet.
        SQRefCounted* _nextrelease;
    };
    virtual void Release() = 0;

protected:
    // Freeing an object lets go of what it holds, and that may free those in
    // turn. A script can build a chain of any length (a list of tables, arrays
    // nested in arrays, closures holding closures), and a state file can hold
    // one, so the frees must not take a native frame per link: the Release()
    // of every object that holds others starts with BeginRelease() and, when
    // that said yes and the object is gone, ends with EndRelease(). Frees
    // nested up to kMaxReleaseDepth deep run at once, in the order they
    // always had; a deeper one queues its object, and the outermost free
    // frees the queue before it returns.
    static constexpr SQInteger kMaxReleaseDepth = 64;
    // False when the object was queued: Release() then does nothing more.
    inline bool BeginRelease();
    static inline void EndRelease();

private:
    void QueueRelease();
    static void FreeQueuedReleases();
};

struct SQReleaseState {
    SQInteger depth;      // frees running on this thread, one inside the other
    SQRefCounted* queue;  // objects waiting to be freed, linked by _nextrelease
};
// Per thread: each thread frees only what it let go of.
extern thread_local constinit SQReleaseState sq_releasestate;

inline bool SQRefCounted::BeginRelease()
{
    if (sq_releasestate.depth >= kMaxReleaseDepth) {
        QueueRelease();
        return false;
    }
    ++sq_releasestate.depth;
    return true;
}

inline void SQRefCounted::EndRelease()
{
    if (--sq_releasestate.depth == 0 && sq_releasestate.queue) FreeQueuedReleases();
}

struct SQWeakRef : SQRefCounted {
    void Release() override;
    SQObject _obj;
};

#define _realval(o) (sq_type((o)) != OT_WEAKREF ? (SQObject)o : _weakref(o)->_obj)

#define __AddRef(type, unval)        \
    if (ISREFCOUNTED(type)) {        \
        unval.pRefCounted->_uiRef++; \
    }

#define __Release(type, unval)                                        \
    if (ISREFCOUNTED(type) && ((--unval.pRefCounted->_uiRef) == 0)) { \
        unval.pRefCounted->Release();                                 \
    }

#define __ObjRelease(obj)                             \
    {                                                 \
        if ((obj)) {                                  \
            (obj)->_uiRef--;                          \
            if ((obj)->_uiRef == 0) (obj)->Release(); \
            (obj) = nullptr;                          \
        }                                             \
    }

#define __ObjAddRef(obj) \
    {                    \
        (obj)->_uiRef++; \
    }

#define _integer(obj) ((obj)._unVal.nInteger)
#define _float(obj) ((obj)._unVal.fFloat)
#define _string(obj) ((obj)._unVal.pString)
#define _table(obj) ((obj)._unVal.pTable)
#define _array(obj) ((obj)._unVal.pArray)
#define _closure(obj) ((obj)._unVal.pClosure)
#define _generator(obj) ((obj)._unVal.pGenerator)
#define _nativeclosure(obj) ((obj)._unVal.pNativeClosure)
#define _userdata(obj) ((obj)._unVal.pUserData)
#define _userpointer(obj) ((obj)._unVal.pUserPointer)
#define _thread(obj) ((obj)._unVal.pThread)
#define _funcproto(obj) ((obj)._unVal.pFunctionProto)
#define _class(obj) ((obj)._unVal.pClass)
#define _instance(obj) ((obj)._unVal.pInstance)
#define _delegable(obj) ((SQDelegable*)(obj)._unVal.pDelegable)
#define _weakref(obj) ((obj)._unVal.pWeakRef)
#define _refcounted(obj) ((obj)._unVal.pRefCounted)
#define _rawval(obj) ((obj)._unVal.raw)
#define is_delegable(t) (sq_type(t) & SQOBJECT_DELEGABLE)

#define _stringval(obj) (obj)._unVal.pString->_val
#define _userdataval(obj) (obj)._unVal.pUserData->_val

// Conversions between the number types as the 32-bit build does them: a
// float that does not fit an integer gives the x86 "integer indefinite".
inline SQInteger sq_float2int(SQFloat f)
{
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return (SQInteger)0x80000000u;
    return (SQInteger)f;
}
#define tofloat(num) ((sq_type(num) == OT_INTEGER) ? (SQFloat)_integer(num) : _float(num))
#define tointeger(num) ((sq_type(num) == OT_FLOAT) ? sq_float2int(_float(num)) : _integer(num))

// The whole value word of a number or bool, written in one 8-byte store:
// a 4-byte store into a word just zeroed would make the next 8-byte read of
// it wait for both stores (no store forwarding across them).
inline uint64_t sq_rawint(SQInteger i)
{
    return (uint64_t)(uint32_t)i;
}
inline uint64_t sq_rawfloat(SQFloat f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return (uint64_t)bits;
}

struct SQObjectPtr : public SQObject {
    SQObjectPtr()
    {
        _type = OT_NULL;
        _unVal.raw = 0;
    }
    SQObjectPtr(const SQObjectPtr& o)
    {
        _type = o._type;
        _unVal = o._unVal;
        __AddRef(_type, _unVal);
    }
    SQObjectPtr(const SQObject& o)
    {
        _type = o._type;
        _unVal = o._unVal;
        __AddRef(_type, _unVal);
    }
    SQObjectPtr(SQObjectPtr&& o) noexcept
    {
        _type = o._type;
        _unVal = o._unVal;
        o._type = OT_NULL;
        o._unVal.raw = 0;
    }
#define SQ_REFOBJECT_CTOR(T, OT, FIELD) \
    SQObjectPtr(T* x)                   \
    {                                   \
        _type = OT;                     \
        _unVal.raw = 0;                 \
        _unVal.FIELD = x;               \
        _unVal.pRefCounted->_uiRef++;   \
    }
    SQ_REFOBJECT_CTOR(SQTable, OT_TABLE, pTable)
    SQ_REFOBJECT_CTOR(SQClass, OT_CLASS, pClass)
    SQ_REFOBJECT_CTOR(SQInstance, OT_INSTANCE, pInstance)
    SQ_REFOBJECT_CTOR(SQArray, OT_ARRAY, pArray)
    SQ_REFOBJECT_CTOR(SQClosure, OT_CLOSURE, pClosure)
    SQ_REFOBJECT_CTOR(SQNativeClosure, OT_NATIVECLOSURE, pNativeClosure)
    SQ_REFOBJECT_CTOR(SQGenerator, OT_GENERATOR, pGenerator)
    SQ_REFOBJECT_CTOR(SQUserData, OT_USERDATA, pUserData)
    SQ_REFOBJECT_CTOR(SQString, OT_STRING, pString)
    SQ_REFOBJECT_CTOR(SQVM, OT_THREAD, pThread)
    SQ_REFOBJECT_CTOR(SQWeakRef, OT_WEAKREF, pWeakRef)
    SQ_REFOBJECT_CTOR(SQFunctionProto, OT_FUNCPROTO, pFunctionProto)
#undef SQ_REFOBJECT_CTOR
    SQObjectPtr(SQInteger nInteger)
    {
        _type = OT_INTEGER;
        _unVal.raw = sq_rawint(nInteger);
    }
    SQObjectPtr(SQFloat fFloat)
    {
        _type = OT_FLOAT;
        _unVal.raw = sq_rawfloat(fFloat);
    }
    SQObjectPtr(bool bBool)
    {
        _type = OT_BOOL;
        _unVal.raw = bBool ? 1 : 0;
    }
    SQObjectPtr(SQUserPointer pUserPointer)
    {
        _type = OT_USERPOINTER;
        _unVal.raw = 0;
        _unVal.pUserPointer = pUserPointer;
    }
    SQObjectPtr(const SQChar*) = delete;
    // Pointer assignments must not decay to the bool overload.
#define SQ_REFOBJECT_ASSIGN(T)         \
    SQObjectPtr& operator=(T* x)       \
    {                                  \
        return *this = SQObjectPtr(x); \
    }
    SQ_REFOBJECT_ASSIGN(SQTable)
    SQ_REFOBJECT_ASSIGN(SQClass)
    SQ_REFOBJECT_ASSIGN(SQInstance)
    SQ_REFOBJECT_ASSIGN(SQArray)
    SQ_REFOBJECT_ASSIGN(SQClosure)
    SQ_REFOBJECT_ASSIGN(SQNativeClosure)
    SQ_REFOBJECT_ASSIGN(SQGenerator)
    SQ_REFOBJECT_ASSIGN(SQUserData)
    SQ_REFOBJECT_ASSIGN(SQString)
    SQ_REFOBJECT_ASSIGN(SQVM)
    SQ_REFOBJECT_ASSIGN(SQWeakRef)
    SQ_REFOBJECT_ASSIGN(SQFunctionProto)
#undef SQ_REFOBJECT_ASSIGN
    SQObjectPtr& operator=(SQUserPointer p)
    {
        return *this = SQObjectPtr(p);
    }
    SQObjectPtr& operator=(const SQChar*) = delete;
    ~SQObjectPtr()
    {
        __Release(_type, _unVal);
    }

    void Null()
    {
        SQObjectType tOldType = _type;
        SQObjectValue unOldVal = _unVal;
        _type = OT_NULL;
        _unVal.raw = 0;
        __Release(tOldType, unOldVal);
    }
    SQObjectPtr& operator=(SQInteger i)
    {
        SQObjectType tOldType = _type;
        SQObjectValue unOldVal = _unVal;
        _type = OT_INTEGER;
        _unVal.raw = sq_rawint(i);
        __Release(tOldType, unOldVal);
        return *this;
    }
    SQObjectPtr& operator=(SQFloat f)
    {
        SQObjectType tOldType = _type;
        SQObjectValue unOldVal = _unVal;
        _type = OT_FLOAT;
        _unVal.raw = sq_rawfloat(f);
        __Release(tOldType, unOldVal);
        return *this;
    }
    SQObjectPtr& operator=(bool b)
    {
        SQObjectType tOldType = _type;
        SQObjectValue unOldVal = _unVal;
        _type = OT_BOOL;
        _unVal.raw = b ? 1 : 0;
        __Release(tOldType, unOldVal);
        return *this;
    }
    SQObjectPtr& operator=(const SQObjectPtr& obj)
    {
        SQObjectType tOldType = _type;
        SQObjectValue unOldVal = _unVal;
        _unVal = obj._unVal;
        _type = obj._type;
        __AddRef(_type, _unVal);
        __Release(tOldType, unOldVal);
        return *this;
    }
    SQObjectPtr& operator=(const SQObject& obj)
    {
        SQObjectType tOldType = _type;
        SQObjectValue unOldVal = _unVal;
        _unVal = obj._unVal;
        _type = obj._type;
        __AddRef(_type, _unVal);
        __Release(tOldType, unOldVal);
        return *this;
    }
    // Always inlined: the interpreter loop moves values on its hottest
    // paths, where a call costs as much as the move.
    __attribute__((always_inline)) SQObjectPtr& operator=(SQObjectPtr&& obj) noexcept
    {
        if (this != &obj) {
            SQObjectType tOldType = _type;
            SQObjectValue unOldVal = _unVal;
            _unVal = obj._unVal;
            _type = obj._type;
            obj._type = OT_NULL;
            obj._unVal.raw = 0;
            __Release(tOldType, unOldVal);
        }
        return *this;
    }
};

// Field by field, as the fields were written: a 16-byte copy of a value just
// stored as 4 + 8 bytes could not take the stores' data straight away.
inline void _Swap(SQObject& a, SQObject& b)
{
    const SQObjectType t = a._type;
    const uint64_t v = a._unVal.raw;
    a._type = b._type;
    a._unVal.raw = b._unVal.raw;
    b._type = t;
    b._unVal.raw = v;
}

class SQMarkList;

// Every object that can take part in a reference cycle lives in the shared
// state's chain so that the cycle collector can find it; marking may move
// it along the chain (SQMarkList).
struct SQCollectable : public SQRefCounted {
    SQCollectable* _next = nullptr;
    SQCollectable* _prev = nullptr;
    SQSharedState* _sharedstate = nullptr;
    // Set by the collector's marking: reachable (SQMarkList).
    bool _gcmarked = false;
    virtual SQObjectType GetType() = 0;
    // Pushes the objects this one references to the collector's work list.
    virtual void Mark(SQMarkList& worklist) = 0;
    // Drops every reference this object holds (used on unreachable cycles).
    virtual void Finalize() = 0;
    // Inline: every object made and freed passes through them.
    static void AddToChain(SQCollectable** chain, SQCollectable* c)
    {
        c->_prev = nullptr;
        c->_next = *chain;
        if (*chain) (*chain)->_prev = c;
        *chain = c;
    }
    static void RemoveFromChain(SQCollectable** chain, SQCollectable* c)
    {
        if (c->_prev)
            c->_prev->_next = c->_next;
        else if (*chain == c)
            *chain = c->_next;
        if (c->_next) c->_next->_prev = c->_prev;
        c->_next = nullptr;
        c->_prev = nullptr;
    }
};

#define ADD_TO_CHAIN(chain, obj) AddToChain(chain, obj)
#define CHAINABLE_OBJ SQCollectable
#define INIT_CHAIN()       \
    {                      \
        _next = nullptr;   \
        _prev = nullptr;   \
        _sharedstate = ss; \
    }

// Marks one value: adds the object it references to the work list.
void sq_markobject(const SQObject& o, SQMarkList& worklist);

struct SQDelegable : public CHAINABLE_OBJ {
    bool SetDelegate(SQTable* m);
    virtual bool GetMetaMethod(SQVM* v, SQMetaMethod mm, SQObjectPtr& res);
    SQTable* _delegate = nullptr;
};

SQUnsignedInteger TranslateIndex(const SQObjectPtr& idx);
typedef sqvector<SQObjectPtr> SQObjectPtrVec;
typedef sqvector<SQInteger> SQIntVec;

// Type name as the scripts see it ("integer", "table", ...).
const SQChar* GetTypeName(const SQObjectPtr& obj1);
const SQChar* IdType2Name(SQObjectType type);
// The name of a type word read from outside input; null when the word is
// not one of the object types (so it is never turned into one).
const SQChar* TypeWord2Name(SQUnsignedInteger word);
