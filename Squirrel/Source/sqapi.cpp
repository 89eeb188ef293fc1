// The sq_* functions through which native code drives the machine.
// A stack index counts from 1 at the current call's base when positive and
// from the top (-1) when negative (stack_get). A function that fails sets
// the machine's last error (Raise_Error, sq_throwerror) and returns
// SQ_ERROR; one that reads or checks an argument does so through the
// sq_aux helpers at the top of the file.
//
// In this file, in order:
//  - machines: open, new thread, state, error and debug hooks, close;
//  - compiling source text and buffers (through sqcompiler's Compile);
//  - references and conversions of held objects (sq_addref, sq_objto*);
//  - pushing values and making tables, arrays, classes, user data and
//    closures; array operations; closure information, names, parameter
//    checks and environments;
//  - the root, registry and constant tables; reading values off the stack
//    (sq_get* for types, sizes, user data, type tags, instance pointers);
//  - stack manipulation (top, pop, remove, compare);
//  - slots: new, delete, set and get (plain and raw), delegates;
//  - the stack object, locals, errors, calls, suspend and wake-up, release
//    hooks, closure serialisation, the scratch pad and garbage collection;
//  - free variables, class attributes, classes and instances, weak
//    references, default delegates, iteration (sq_next), the print
//    function and sq_move between machines.
#include "sqarray.h"
#include "sqclass.h"
#include "sqclosure.h"
#include "sqcompiler.h"
#include "sqfuncproto.h"
#include "sqpcheader.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqtable.h"
#include "squserdata.h"
#include "sqvm.h"

// Hands back through *o the address of the stack slot at idx, and does so even when the type check
// fails, so a caller must test the result before using it. That address points into the machine's
// stack and is good until the stack is resized.
static bool sq_aux_gettypedarg(HSQUIRRELVM v, SQInteger idx, SQObjectType type, SQObjectPtr** o)
{
    *o = &stack_get(v, idx);
    if (sq_type(**o) != type) {
        // The printed form is held in a local because _stringval returns a pointer into that
        // string object. The format then cuts it to 50 characters, so a long string argument
        // cannot swell the message.
        SQObjectPtr oval = v->PrintObjVal(**o);
        v->Raise_Error(_SC("wrong argument type, expected '%s' got '%.50s'"), IdType2Name(type),
                       _stringval(oval));
        return false;
    }
    return true;
}

// Expands to a return statement, so it fits functions that return SQRESULT, and it leaves them
// before anything is popped. The variable passed as o must be an SQObjectPtr*; it then aliases the
// stack slot and is not a copy.
#define _GETSAFE_OBJ(v, idx, type, o)                               \
    {                                                               \
        if (!sq_aux_gettypedarg(v, idx, type, &o)) return SQ_ERROR; \
    }

// Counts the values of the current call frame, since sq_gettop is relative to the base. With count
// 2 and one value on the stack, the calling function returns here with its stack untouched.
#define sq_aux_paramscheck(v, count)                               \
    {                                                              \
        if (sq_gettop(v) < count) {                                \
            v->Raise_Error(_SC("not enough params in the stack")); \
            return SQ_ERROR;                                       \
        }                                                          \
    }

// Returns SQ_ERROR so that callers can write it as their return expression. In sq_getsize that
// value doubles as the size, which a negative number tells apart from a real one.
static SQInteger sq_aux_invalidtype(HSQUIRRELVM v, SQObjectType type)
{
    v->Raise_Error(_SC("unexpected type %s"), IdType2Name(type));
    return SQ_ERROR;
}

// Builds the shared state first and then its root machine, which is the one sq_close later
// finalizes. The base library is registered after Init has succeeded, because it needs a working
// machine.
HSQUIRRELVM sq_open(SQInteger initialstacksize)
{
    SQSharedState* ss = nullptr;
    try {
        ss = new SQSharedState();
        ss->Init();
        SQVM* v = SQVM::Create(ss);
        // Stored before Init runs, so the state already refers to its machine whichever way Init
        // ends.
        ss->_root_vm = v;
        if (v->Init(nullptr, initialstacksize)) {
            sq_registerbaselib(v);
            return v;
        }
        // Reached when Init reports failure without throwing; the state is removed and null is
        // returned below.
        delete ss;
    } catch (const std::bad_alloc&) {
        // No machine without memory: the caller sees null, as for any other
        // failure. A state that failed halfway through its set-up is left
        // as it is rather than taken down half made.
    }
    return nullptr;
}

// The new machine shares the friend's state, and with it the registry, constant table, print
// function and debug settings. On success the thread is left on the friend's stack, which is what
// holds a reference to it: pop it without taking another reference, and the returned handle may
// dangle.
HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize)
{
    SQSharedState* ss = _ss(friendvm);
    SQVM* v = SQVM::Create(ss);
    // Takes a reference before Init, so that a machine whose Init fails is let go when this local
    // is destroyed.
    SQObjectPtr keep(v);
    if (v->Init(friendvm, initialstacksize)) {
        friendvm->Push(keep);
        return v;
    }
    return nullptr;
}

SQInteger sq_getvmstate(HSQUIRRELVM v)
{
    return v->State();
}

// Takes the handler from the top of the stack: a script closure, a native closure, or null to
// clear it. Another type is ignored without an error and stays on the stack, so the top tells a
// caller whether the handler was accepted.
void sq_seterrorhandler(HSQUIRRELVM v)
{
    SQObject o = stack_get(v, -1);
    if (sq_isclosure(o) || sq_isnativeclosure(o) || sq_isnull(o)) {
        // Assigned before the pop: o is a plain SQObject that holds no reference, so the stack
        // slot must keep the closure alive until the machine has its own.
        v->_errorhandler = o;
        v->Pop();
    }
}

// Follows the same stack contract as sq_seterrorhandler: an accepted hook is popped and another
// type is left in place.
void sq_setdebughook(HSQUIRRELVM v)
{
    SQObject o = stack_get(v, -1);
    if (sq_isclosure(o) || sq_isnativeclosure(o) || sq_isnull(o)) {
        v->_debughook = o;
        v->Pop();
    }
}

// Closes the whole state, whichever of its machines is passed. The root machine is finalized while
// the shared state still exists, since its objects depend on it; afterwards neither v nor another
// thread of that state may be used.
void sq_close(HSQUIRRELVM v)
{
    SQSharedState* ss = _ss(v);
    _thread(ss->_root_vm)->Finalize();
    delete ss;
}

// Leaves one new value on the stack on success and none on failure. Whether debug information is
// generated depends on the shared flag at this moment, so sq_enabledebuginfo has to be called
// before compiling.
SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar* sourcename,
                    SQBool raiseerror)
{
    SQObjectPtr o;
    if (Compile(v, read, p, sourcename, o, raiseerror ? true : false, _ss(v)->_debuginfo)) {
        // A compiled function prototype cannot be called by itself, so it is wrapped in a closure.
        // A result of another type is pushed as it is.
        if (sq_type(o) == OT_FUNCPROTO) {
            v->Push(SQClosure::Create(_ss(v), _funcproto(o)));
            return SQ_OK;
        }
        v->Push(o);
        return SQ_OK;
    }
    return SQ_ERROR;
}

// Read cursor over a memory buffer for buf_lexfeed. It borrows buf, which must outlive the
// compilation, and ptr is the index of the next byte, from 0 up to size.
struct BufState {
    const SQChar* buf;
    SQInteger ptr;
    SQInteger size;
};

static SQInteger buf_lexfeed(SQUserPointer file)
{
    BufState* buf = (BufState*)file;
    // Zero signals the end of input. With size 3, the calls at ptr 0, 1 and 2 return bytes, and at
    // ptr 3 the test 3 < 4 ends the input.
    if (buf->size < (buf->ptr + 1)) return 0;
    // The cast through unsigned char keeps bytes above 127 positive: where char is signed, the
    // byte 0xE9 would otherwise reach the lexer as -23 and not as 233.
    return (SQInteger)(unsigned char)buf->buf[buf->ptr++];
}

// Wraps the buffer in a BufState and compiles it through sq_compile. The state can live on the C++
// stack because reading is finished when sq_compile returns.
SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename,
                          SQBool raiseerror)
{
    BufState buf;
    buf.buf = s;
    buf.size = size;
    buf.ptr = 0;
    // A NUL byte also ends the input.
    for (SQInteger i = 0; i < size; i++) {
        // For the five bytes a, b, NUL, c, d the size becomes 2, so c and d are not compiled.
        if (s[i] == 0) {
            buf.size = i;
            break;
        }
    }
    return sq_compile(v, buf_lexfeed, &buf, sourcename, raiseerror);
}

// The flag belongs to the shared state, so it applies to each thread of v's family and to later
// sq_compile calls; closures that already exist are not recompiled.
void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable)
{
    _ss(v)->_debuginfo = enable ? true : false;
}

void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable)
{
    _ss(v)->_notifyallexceptions = enable ? true : false;
}

// Registers the object in the shared reference table so that it outlives its stack slot. An
// HSQOBJECT holds no reference of its own, so a host that keeps one after popping the value calls
// this first and sq_release when done. Values stored inline, such as integers, need no entry.
void sq_addref(HSQUIRRELVM v, HSQOBJECT* po)
{
    if (!ISREFCOUNTED(sq_type(*po))) return;
    _ss(v)->_refs_table.AddRef(*po);
}

// An object that is not reference counted reports SQTrue, as there is nothing left to hold;
// otherwise the answer is that of the reference table.
SQBool sq_release(HSQUIRRELVM v, HSQOBJECT* po)
{
    if (!ISREFCOUNTED(sq_type(*po))) return SQTrue;
    return _ss(v)->_refs_table.Release(*po);
}

// Does not convert: an object that is not a string gives null. The returned characters belong to
// the string object and last as long as it does.
const SQChar* sq_objtostring(HSQOBJECT* o)
{
    if (sq_type(*o) == OT_STRING) return _stringval(*o);
    return nullptr;
}

// Zero is returned both for a number equal to 0 and for an object that is not numeric, so a caller
// who must tell them apart checks the type first.
SQInteger sq_objtointeger(HSQOBJECT* o)
{
    if (sq_isnumeric(*o)) return tointeger(*o);
    return 0;
}

SQFloat sq_objtofloat(HSQOBJECT* o)
{
    if (sq_isnumeric(*o)) return tofloat(*o);
    return 0;
}

SQBool sq_objtobool(HSQOBJECT* o)
{
    if (sq_isbool(*o)) return _integer(*o) ? SQTrue : SQFalse;
    return SQFalse;
}

void sq_pushnull(HSQUIRRELVM v)
{
    v->Push(SQObjectPtr());
}

// A null pointer pushes a script null and not an empty string, so exactly one value is pushed in
// either case.
void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len)
{
    if (s)
        v->Push(SQObjectPtr(SQString::Create(_ss(v), s, len)));
    else
        v->Push(SQObjectPtr());
}

void sq_pushinteger(HSQUIRRELVM v, SQInteger n)
{
    v->Push(SQObjectPtr(n));
}

void sq_pushbool(HSQUIRRELVM v, SQBool b)
{
    // The conversion to a real bool selects the boolean constructor of SQObjectPtr; passing the
    // SQBool directly would make an integer object.
    v->Push(SQObjectPtr(b ? true : false));
}

void sq_pushfloat(HSQUIRRELVM v, SQFloat n)
{
    v->Push(SQObjectPtr(n));
}

void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p)
{
    v->Push(SQObjectPtr(p));
}

// Returns the address of the payload inside the user data object, which the new stack slot keeps
// alive. The host must hold the object in some way for as long as it uses the pointer.
SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size)
{
    SQUserData* ud = SQUserData::Create(_ss(v), (SQInteger)size);
    v->Push(SQObjectPtr(ud));
    return ud->_val;
}

void sq_newtable(HSQUIRRELVM v)
{
    v->Push(SQObjectPtr(SQTable::Create(_ss(v), 0)));
}

void sq_newarray(HSQUIRRELVM v, SQInteger size)
{
    v->Push(SQObjectPtr(SQArray::Create(_ss(v), size < 0 ? 0 : size)));
}

// With hasbase the base class is taken from the top of the stack and replaced by the new class;
// without it the class is simply pushed. A base of the wrong type stays on the stack.
SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase)
{
    SQClass* baseclass = nullptr;
    if (hasbase) {
        SQObjectPtr& base = stack_get(v, -1);
        if (sq_type(base) != OT_CLASS) return sq_throwerror(v, _SC("invalid base type"));
        baseclass = _class(base);
    }
    SQObjectPtr newclass(SQClass::Create(_ss(v), baseclass));
    // The base is popped after the new class exists, because baseclass is a raw pointer that
    // relies on the stack slot for its reference until then.
    if (baseclass) v->Pop();
    v->Push(newclass);
    return SQ_OK;
}

// Expects the instance on the top and the class just below it, and leaves both there. InstanceOf
// is reached after both types have been checked, since the casts themselves do not check.
SQBool sq_instanceof(HSQUIRRELVM v)
{
    SQObjectPtr& inst = stack_get(v, -1);
    SQObjectPtr& cl = stack_get(v, -2);
    if (sq_type(inst) != OT_INSTANCE || sq_type(cl) != OT_CLASS)
        return sq_throwerror(v, _SC("invalid param type"));
    return _instance(inst)->InstanceOf(_class(cl)) ? SQTrue : SQFalse;
}

// Appends the top value to the array at idx and pops it. The index is resolved while the value is
// still on the stack, so an array directly below it is -2.
SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx)
{
    sq_aux_paramscheck(v, 2);
    SQObjectPtr* arr;
    _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
    _array(*arr)->Append(v->GetUp(-1));
    v->Pop(1);
    return SQ_OK;
}

// An empty array is an error whether or not the value is wanted.
SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval)
{
    sq_aux_paramscheck(v, 1);
    SQObjectPtr* arr;
    _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
    if (_array(*arr)->Size() > 0) {
        // Copied out before Pop, so the element keeps a reference after the array has dropped its
        // own.
        SQObjectPtr top = _array(*arr)->Top();
        _array(*arr)->Pop();
        if (pushval != 0) v->Push(top);
        return SQ_OK;
    }
    return sq_throwerror(v, _SC("empty array"));
}

SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize)
{
    sq_aux_paramscheck(v, 1);
    SQObjectPtr* arr;
    _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
    if (newsize >= 0) {
        _array(*arr)->Resize(newsize);
        return SQ_OK;
    }
    return sq_throwerror(v, _SC("negative size"));
}

SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx)
{
    sq_aux_paramscheck(v, 1);
    SQObjectPtr* o;
    _GETSAFE_OBJ(v, idx, OT_ARRAY, o);
    SQArray* arr = _array(*o);
    SQInteger size = arr->Size();
    // Swaps mirrored pairs up to the middle. For size 5 it swaps 0 with 4 and 1 with 3, and
    // element 2 stays; sizes 0 and 1 do no swaps.
    for (SQInteger i = 0; i < size / 2; i++) _Swap(arr->_values[i], arr->_values[size - 1 - i]);
    return SQ_OK;
}

SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx)
{
    sq_aux_paramscheck(v, 1);
    SQObjectPtr* arr;
    _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
    return _array(*arr)->Remove(itemidx) ? SQ_OK : sq_throwerror(v, _SC("index out of range"));
}

// Once the target is known to be an array, the value is popped whether or not the insertion
// succeeds. An idx of the wrong type returns earlier and leaves it on the stack.
SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos)
{
    sq_aux_paramscheck(v, 1);
    SQObjectPtr* arr;
    _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
    // The result is worked out before the pop, since Insert reads the value from the top slot.
    SQRESULT ret =
        _array(*arr)->Insert(destpos, v->GetUp(-1)) ? SQ_OK : sq_throwerror(v, _SC("index out of range"));
    v->Pop();
    return ret;
}

// The free variables are taken from the top of the stack downwards, so their order is reversed:
// after pushing a and then b, with nfreevars 2, b becomes free variable 0 and a becomes 1.
// sq_getfreevariable and sq_setfreevariable use these indices.
void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars)
{
    SQNativeClosure* nc = SQNativeClosure::Create(_ss(v), func);
    nc->_nparamscheck = 0;
    for (SQUnsignedInteger i = 0; i < nfreevars; i++) {
        nc->_outervalues.push_back(v->Top());
        v->Pop();
    }
    // Called after the argument check has been set; the functions here that change a native
    // closure's check or its environment do the same, so that what UpdateQuick derives does not go
    // stale.
    nc->UpdateQuick();
    v->Push(SQObjectPtr(nc));
}

// Reads the parameter count from the prototype and the free variable count from the closure
// itself. Native closures are refused, as they have no prototype, and the outputs are then left
// unwritten.
SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger* nparams,
                           SQUnsignedInteger* nfreevars)
{
    SQObject o = stack_get(v, idx);
    if (sq_isclosure(o)) {
        SQClosure* c = _closure(o);
        SQFunctionProto* proto = c->Proto();
        *nparams = (SQUnsignedInteger)proto->_nparameters;
        *nfreevars = (SQUnsignedInteger)c->_outervalues.size();
        return SQ_OK;
    }
    return sq_throwerror(v, _SC("the object is not a closure"));
}

SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name)
{
    SQObject o = stack_get(v, idx);
    if (sq_isnativeclosure(o)) {
        SQNativeClosure* nc = _nativeclosure(o);
        nc->_name = SQString::Create(_ss(v), name);
        return SQ_OK;
    }
    return sq_throwerror(v, _SC("the object is not a nativeclosure"));
}

// Works on the native closure at the top of the stack and leaves it there. A null typemask removes
// the type checks and keeps the count check.
SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask)
{
    SQObject o = stack_get(v, -1);
    if (!sq_isnativeclosure(o)) return sq_throwerror(v, _SC("native closure expected"));
    SQNativeClosure* nc = _nativeclosure(o);
    nc->_nparamscheck = nparamscheck;
    if (typemask) {
        // Compiled into a temporary so that an invalid mask leaves the closure's previous type
        // checks in place. The new count has already been stored by then, which is why UpdateQuick
        // also runs on that path.
        SQIntVec res;
        if (!CompileTypemask(res, typemask)) {
            nc->UpdateQuick();
            return sq_throwerror(v, _SC("invalid typemask"));
        }
        nc->_typecheck.copy(res);
    } else {
        nc->_typecheck.resize(0);
    }
    // Takes the count from the mask: one that compiles to three entries gives a count of 3. With a
    // null mask the list has just been emptied, so the count becomes 0.
    if (nparamscheck == SQ_MATCHTYPEMASKSTRING) nc->_nparamscheck = (SQInteger)nc->_typecheck.size();
    nc->UpdateQuick();
    return SQ_OK;
}

// Replaces the environment on the top of the stack with a clone of the closure at idx bound to it.
// The closure at idx is not changed, so other holders of it keep their old environment.
SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr& o = stack_get(v, idx);
    if (!sq_isnativeclosure(o) && !sq_isclosure(o))
        return sq_throwerror(v, _SC("the target is not a closure"));
    SQObjectPtr& env = stack_get(v, -1);
    if (!sq_istable(env) && !sq_isclass(env) && !sq_isinstance(env))
        return sq_throwerror(v, _SC("invalid environment"));
    // The clone refers to its environment weakly, so binding does not keep the table, class or
    // instance alive; whoever needs the bound closure must hold the environment elsewhere.
    SQObjectPtr w(_refcounted(env)->GetWeakRef(sq_type(env)));
    SQObjectPtr ret;
    if (sq_isclosure(o)) {
        SQClosure* c = _closure(o)->Clone();
        c->_env = w;
        ret = c;
    } else {
        SQNativeClosure* c = _nativeclosure(o)->Clone();
        c->_env = w;
        c->UpdateQuick();
        ret = c;
    }
    // By now ret holds the clone, and o and env, which are references into the stack, are no
    // longer used.
    v->Pop();
    v->Push(ret);
    return SQ_OK;
}

// Empties the container in place, so other references to the same table or array see it empty too.
// The stack is not changed.
SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx)
{
    SQObject& o = stack_get(v, idx);
    switch (sq_type(o)) {
        case OT_TABLE:
            _table(o)->Clear();
            break;
        case OT_ARRAY:
            _array(o)->Resize(0);
            break;
        default:
            return sq_throwerror(v, _SC("clear only works on table and array"));
    }
    return SQ_OK;
}

void sq_pushroottable(HSQUIRRELVM v)
{
    v->Push(v->_roottable);
}

void sq_pushregistrytable(HSQUIRRELVM v)
{
    v->Push(_ss(v)->_registry);
}

void sq_pushconsttable(HSQUIRRELVM v)
{
    v->Push(_ss(v)->_consts);
}

// The root table belongs to this one machine, unlike the constant table, which is shared. Null is
// accepted and leaves the machine without a root table; a refused value stays on the stack.
SQRESULT sq_setroottable(HSQUIRRELVM v)
{
    SQObject o = stack_get(v, -1);
    if (sq_istable(o) || sq_isnull(o)) {
        v->_roottable = o;
        v->Pop();
        return SQ_OK;
    }
    return sq_throwerror(v, _SC("ivalid type"));
}

SQRESULT sq_setconsttable(HSQUIRRELVM v)
{
    SQObject o = stack_get(v, -1);
    if (sq_istable(o)) {
        // Replaces the constants for each machine of the shared state, not just for v.
        _ss(v)->_consts = o;
        v->Pop();
        return SQ_OK;
    }
    return sq_throwerror(v, _SC("ivalid type, expected table"));
}

void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p)
{
    v->_foreignptr = p;
}

SQUserPointer sq_getforeignptr(HSQUIRRELVM v)
{
    return v->_foreignptr;
}

// The value is copied before the push because stack_get yields a reference into the stack that the
// push is about to change.
void sq_push(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = stack_get(v, idx);
    v->Push(o);
}

SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx)
{
    return sq_type(stack_get(v, idx));
}

void sq_tostring(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = stack_get(v, idx);
    SQObjectPtr res;
    v->ToString(o, res);
    v->Push(res);
}

// Applies truthiness and accepts a value of whatever type, where sq_getbool insists on a real
// boolean. Null, false and integer 0 have a zero raw value and give SQFalse; a string gives SQTrue
// even when it is empty, because its raw value is a pointer.
void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool* b)
{
    SQObjectPtr& o = stack_get(v, idx);
    // Floats are compared as numbers because the bit pattern of -0.0 is not zero, and a raw test
    // would take it for true.
    if (sq_type(o) == OT_FLOAT)
        *b = _float(o) == 0.0f ? SQFalse : SQTrue;
    else
        *b = _rawval(o) == 0 ? SQFalse : SQTrue;
}

// On a value that is not a number this returns SQ_ERROR without setting the last error and without
// writing *i. sq_getfloat and sq_getbool fail in the same quiet way, while sq_getstring raises a
// message.
SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i)
{
    SQObjectPtr& o = stack_get(v, idx);
    if (sq_isnumeric(o)) {
        *i = tointeger(o);
        return SQ_OK;
    }
    return SQ_ERROR;
}

SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f)
{
    SQObjectPtr& o = stack_get(v, idx);
    if (sq_isnumeric(o)) {
        *f = tofloat(o);
        return SQ_OK;
    }
    return SQ_ERROR;
}

SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b)
{
    SQObjectPtr& o = stack_get(v, idx);
    if (sq_isbool(o)) {
        *b = _integer(o) ? SQTrue : SQFalse;
        return SQ_OK;
    }
    return SQ_ERROR;
}

// The pointer refers to the characters inside the string object, so the string must stay on the
// stack or be held in another way while the pointer is in use.
SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c)
{
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_STRING, o);
    *c = _stringval(*o);
    return SQ_OK;
}

SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM* thread)
{
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_THREAD, o);
    *thread = _thread(*o);
    return SQ_OK;
}

SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = stack_get(v, idx);
    // Makes the slot that Clone writes its result into. The source was fetched beforehand, because
    // after this push a negative idx would name a different slot. If cloning fails the slot is
    // removed again and the stack is as before.
    v->Push(SQObjectPtr());
    if (!v->Clone(o, stack_get(v, -1))) {
        v->Pop();
        return SQ_ERROR;
    }
    return SQ_OK;
}

// The unit depends on the type: the stored length for a string, occupied slots for a table,
// elements for an array and payload size for user data.
SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr& o = stack_get(v, idx);
    SQObjectType type = sq_type(o);
    switch (type) {
        case OT_STRING:
            return _string(o)->_len;
        case OT_TABLE:
            return _table(o)->CountUsed();
        case OT_ARRAY:
            return _array(o)->Size();
        case OT_USERDATA:
            return _userdata(o)->_size;
        default:
            return sq_aux_invalidtype(v, type);
    }
}

SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer* typetag)
{
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_USERDATA, o);
    (*p) = _userdataval(*o);
    if (typetag) *typetag = _userdata(*o)->_typetag;
    return SQ_OK;
}

SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag)
{
    SQObjectPtr& o = stack_get(v, idx);
    switch (sq_type(o)) {
        case OT_USERDATA:
            _userdata(o)->_typetag = typetag;
            break;
        case OT_CLASS:
            _class(o)->_typetag = typetag;
            break;
        default:
            return sq_throwerror(v, _SC("invalid object type"));
    }
    return SQ_OK;
}

// An instance has no tag of its own and reports that of its class. This works on a bare object and
// sets no error message; sq_gettypetag adds the message for values on the stack.
SQRESULT sq_getobjtypetag(HSQOBJECT* o, SQUserPointer* typetag)
{
    switch (sq_type(*o)) {
        case OT_INSTANCE:
            *typetag = _instance(*o)->_class->_typetag;
            break;
        case OT_USERDATA:
            *typetag = _userdata(*o)->_typetag;
            break;
        case OT_CLASS:
            *typetag = _class(*o)->_typetag;
            break;
        default:
            return SQ_ERROR;
    }
    return SQ_OK;
}

SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer* typetag)
{
    SQObjectPtr& o = stack_get(v, idx);
    if (SQ_FAILED(sq_getobjtypetag(&o, typetag))) return sq_throwerror(v, _SC("invalid object type"));
    return SQ_OK;
}

SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p)
{
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_USERPOINTER, o);
    (*p) = _userpointer(*o);
    return SQ_OK;
}

SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p)
{
    SQObjectPtr& o = stack_get(v, idx);
    if (sq_type(o) != OT_INSTANCE) return sq_throwerror(v, _SC("the object is not a class instance"));
    _instance(o)->_userpointer = p;
    return SQ_OK;
}

SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize)
{
    SQObjectPtr& o = stack_get(v, idx);
    if (sq_type(o) != OT_CLASS) return sq_throwerror(v, _SC("the object is not a class"));
    // The size has to be set before the class is locked; afterwards the request is refused and the
    // old size stays.
    if (_class(o)->_locked) return sq_throwerror(v, _SC("the class is locked"));
    if (udsize < 0) return sq_throwerror(v, _SC("invalid size"));
    _class(o)->_udsize = udsize;
    return SQ_OK;
}

// Fetches the user pointer and, when typetag is not null, checks that the instance's class or one
// of its ancestors carries that tag. *p is written before the check, so a caller must look at the
// result before using the pointer.
SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer typetag)
{
    SQObjectPtr& o = stack_get(v, idx);
    if (sq_type(o) != OT_INSTANCE) return sq_throwerror(v, _SC("the object is not a class instance"));
    (*p) = _instance(o)->_userpointer;
    if (typetag != nullptr) {
        SQClass* cl = _instance(o)->_class;
        do {
            // The walk starts at the instance's own class and moves to its base. If C extends B
            // and the tag of B is asked for, the instance of C fails on C, matches on B and is
            // accepted.
            if (cl->_typetag == typetag) return SQ_OK;
            cl = cl->_base;
        } while (cl != nullptr);
        return sq_throwerror(v, _SC("invalid type tag"));
    }
    return SQ_OK;
}

SQInteger sq_gettop(HSQUIRRELVM v)
{
    // Both are absolute positions in the machine's stack, so the difference counts the values of
    // the current frame: base 10 and top 13 give 3.
    return (v->_top) - v->_stackbase;
}

void sq_settop(HSQUIRRELVM v, SQInteger newtop)
{
    SQInteger top = sq_gettop(v);
    // From 5 values to 2 this pops 3; from 2 to 4 it pushes two nulls; an equal count changes
    // nothing.
    if (top > newtop)
        sq_pop(v, top - newtop);
    else
        while (top++ < newtop) sq_pushnull(v);
}

void sq_pop(HSQUIRRELVM v, SQInteger nelemstopop)
{
    // Limits the request to the current frame, so a count that is too large cannot eat into the
    // caller's values.
    if (nelemstopop > sq_gettop(v)) nelemstopop = sq_gettop(v);
    if (nelemstopop > 0) v->Pop(nelemstopop);
}

void sq_poptop(HSQUIRRELVM v)
{
    if (sq_gettop(v) >= 1) v->Pop();
}

void sq_remove(HSQUIRRELVM v, SQInteger idx)
{
    v->Remove(idx);
}

SQInteger sq_cmp(HSQUIRRELVM v)
{
    SQInteger res;
    v->ObjCmp(stack_get(v, -1), stack_get(v, -2), res);
    return res;
}

// Takes the key at -2 and the value at -1. For a table or class both are popped once NewSlot has
// run, whether it succeeded or not, but a null key returns before that and leaves them on the
// stack.
SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic)
{
    sq_aux_paramscheck(v, 3);
    SQObjectPtr self = stack_get(v, idx);
    if (sq_type(self) == OT_TABLE || sq_type(self) == OT_CLASS) {
        SQObjectPtr& key = v->GetUp(-2);
        if (sq_type(key) == OT_NULL) return sq_throwerror(v, _SC("null is not a valid key"));
        if (!v->NewSlot(self, key, v->GetUp(-1), bstatic ? true : false)) {
            v->Pop(2);
            return SQ_ERROR;
        }
        v->Pop(2);
    }
    return SQ_OK;
}

// Deletes through the machine's DeleteSlot, where sq_rawdeleteslot goes straight to the table. On
// success the key's slot either receives the removed value or is popped; on failure the key
// remains.
SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval)
{
    sq_aux_paramscheck(v, 2);
    SQObjectPtr* self;
    _GETSAFE_OBJ(v, idx, OT_TABLE, self);
    SQObjectPtr& key = v->GetUp(-1);
    if (sq_type(key) == OT_NULL) return sq_throwerror(v, _SC("null is not a valid key"));
    SQObjectPtr res;
    // The copy holds its own reference, so the table stays alive and reachable even if the
    // deletion runs script code or the stack moves.
    SQObjectPtr tself = *self;
    if (!v->DeleteSlot(tself, key, res)) return SQ_ERROR;
    if (pushval)
        v->GetUp(-1) = res;
    else
        v->Pop(1);
    return SQ_OK;
}

// Pops the key and the value on both paths. The object is copied first so that it does not depend
// on its stack slot while Set may run a metamethod.
SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr self = stack_get(v, idx);
    if (v->Set(self, v->GetUp(-2), v->GetUp(-1), false)) {
        v->Pop(2);
        return SQ_OK;
    }
    // Raised before the pop because the message needs the key, which is still in its slot at -2.
    v->Raise_LookupError(v->GetUp(-2));
    v->Pop(2);
    return SQ_ERROR;
}

// Stores directly into the container for tables, classes and instances, while arrays go through
// the machine's Set. The key and value are popped on each path, errors included.
SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr self = stack_get(v, idx);
    if (sq_type(v->GetUp(-2)) == OT_NULL) {
        v->Pop(2);
        return sq_throwerror(v, _SC("null key"));
    }
    switch (sq_type(self)) {
        case OT_TABLE:
            _table(self)->NewSlot(v->GetUp(-2), v->GetUp(-1));
            v->Pop(2);
            return SQ_OK;
        case OT_CLASS: {
            // The outcome is saved before the pop because NewSlot reads the key and value from the
            // stack. TooManyMembers is the one result reported as an error.
            const bool full = _class(self)->NewSlot(_ss(v), v->GetUp(-2), v->GetUp(-1), false) ==
                              SQClass::NewSlotResult::TooManyMembers;
            v->Pop(2);
            return full ? sq_throwerror(v, _SC("too many members")) : SQ_OK;
        }
        case OT_INSTANCE:
            if (_instance(self)->Set(v->GetUp(-2), v->GetUp(-1))) {
                v->Pop(2);
                return SQ_OK;
            }
            break;
        case OT_ARRAY:
            if (v->Set(self, v->GetUp(-2), v->GetUp(-1), false)) {
                v->Pop(2);
                return SQ_OK;
            }
            break;
        default:
            v->Pop(2);
            return sq_throwerror(v, _SC("rawset works only on array/table/class and instance"));
    }
    v->Raise_IdxError(v->GetUp(-2));
    v->Pop(2);
    return SQ_ERROR;
}

// Installs the table on the top as the delegate of the object at idx, or removes the delegate when
// the top is null. The top is popped on success and left in place on an error.
SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr self = stack_get(v, idx);
    SQObjectPtr& mt = v->GetUp(-1);
    SQObjectType type = sq_type(self);
    switch (type) {
        case OT_TABLE:
            if (sq_type(mt) == OT_TABLE) {
                // A table can be its own ancestor through delegates, which would make lookups
                // endless, so SetDelegate may refuse. The user data case has no such check: a
                // delegate must be a table, so user data cannot appear further up a chain.
                if (!_table(self)->SetDelegate(_table(mt))) return sq_throwerror(v, _SC("delegate cycle"));
                v->Pop();
            } else if (sq_type(mt) == OT_NULL) {
                _table(self)->SetDelegate(nullptr);
                v->Pop();
            } else {
                return sq_aux_invalidtype(v, type);
            }
            break;
        case OT_USERDATA:
            if (sq_type(mt) == OT_TABLE) {
                _userdata(self)->SetDelegate(_table(mt));
                v->Pop();
            } else if (sq_type(mt) == OT_NULL) {
                _userdata(self)->SetDelegate(nullptr);
                v->Pop();
            } else {
                return sq_aux_invalidtype(v, type);
            }
            break;
        default:
            return sq_aux_invalidtype(v, type);
    }
    return SQ_OK;
}

SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval)
{
    sq_aux_paramscheck(v, 2);
    SQObjectPtr* self;
    _GETSAFE_OBJ(v, idx, OT_TABLE, self);
    SQObjectPtr& key = v->GetUp(-1);
    SQObjectPtr t;
    // The value is read out before removal so that it can be handed back. A missing key is not an
    // error: t stays null and is what pushval returns.
    if (_table(*self)->Get(key, t)) _table(*self)->Remove(key);
    if (pushval != 0)
        v->GetUp(-1) = t;
    else
        v->Pop(1);
    return SQ_OK;
}

SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr& self = stack_get(v, idx);
    switch (sq_type(self)) {
        case OT_TABLE:
        case OT_USERDATA:
            // An object without a delegate yields null, so a successful call pushes exactly one
            // value.
            if (!_delegable(self)->_delegate) {
                v->Push(SQObjectPtr());
                break;
            }
            v->Push(SQObjectPtr(_delegable(self)->_delegate));
            break;
        default:
            return sq_throwerror(v, _SC("wrong type"));
    }
    return SQ_OK;
}

// On success the value takes the key's slot and the stack height is unchanged; on failure the key
// is popped and the stack is one shorter. sq_rawget keeps the same contract.
SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr self = stack_get(v, idx);
    SQObjectPtr key = v->GetUp(-1);
    SQObjectPtr res;
    if (v->Get(self, key, res, false, false)) {
        v->GetUp(-1) = res;
        return SQ_OK;
    }
    v->Pop(1);
    return sq_throwerror(v, _SC("the index doesn't exist"));
}

SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr self = stack_get(v, idx);
    SQObjectPtr key = v->GetUp(-1);
    SQObjectPtr res;
    bool found = false;
    switch (sq_type(self)) {
        case OT_TABLE:
            found = _table(self)->Get(key, res);
            break;
        case OT_CLASS:
            found = _class(self)->Get(key, res);
            break;
        case OT_INSTANCE:
            found = _instance(self)->Get(key, res);
            break;
        case OT_ARRAY:
            // A key that is not a number counts as not found and ends in the missing index error
            // below.
            if (sq_isnumeric(key)) found = _array(self)->Get(tointeger(key), res);
            break;
        default:
            v->Pop(1);
            return sq_throwerror(v, _SC("rawget works only on array/table/instance and class"));
    }
    if (found) {
        v->GetUp(-1) = res;
        return SQ_OK;
    }
    v->Pop(1);
    return sq_throwerror(v, _SC("the index doesn't exist"));
}

// Gives out a plain copy that holds no reference; call sq_addref on it before the value leaves the
// stack if it must last longer.
SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT* po)
{
    *po = stack_get(v, idx);
    return SQ_OK;
}

// Pushes one local or free variable of the call at the given level, where 0 is the innermost, and
// returns its name. Free variables come first: with two of them, idx 0 and 1 name those and idx 2
// is the first local. A level that is out of range or not a script closure gives null with nothing
// pushed.
const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx)
{
    SQUnsignedInteger cstksize = (SQUnsignedInteger)v->_callsstacksize;
    // With 3 calls, level 0 gives 2 and level 2 gives 0. Level 3 wraps round to the largest
    // unsigned value, which the test below rejects.
    SQUnsignedInteger lvl = (cstksize - level) - 1;
    SQInteger stackbase = v->_stackbase;
    if (lvl < cstksize) {
        for (SQUnsignedInteger i = 0; i < level; i++) {
            // A frame stores the distance from its caller's base to its own, so the wanted base is
            // found by subtracting the distances of the frames above it. With a base of 20 and
            // distances 5 and 4, level 2 starts at 11.
            SQVM::CallInfo& ci = v->_callsstack[(cstksize - i) - 1];
            stackbase -= ci._prevstkbase;
        }
        SQVM::CallInfo& ci = v->_callsstack[lvl];
        if (sq_type(ci._closure) != OT_CLOSURE) return nullptr;
        SQClosure* c = _closure(ci._closure);
        SQFunctionProto* func = c->Proto();
        if (func->_noutervalues > (SQInteger)idx) {
            if (idx < c->_outervalues.size())
                v->Push(c->_outervalues[idx]);
            else
                v->Push(SQObjectPtr());
            return _stringval(func->_outervalues[idx]._name);
        }
        idx -= (SQUnsignedInteger)func->_noutervalues;
        // Passes the position of the instruction just before _ip, which lets GetLocal pick the
        // variables in scope at that point.
        return func->GetLocal(v, (SQUnsignedInteger)stackbase, idx,
                              (SQUnsignedInteger)(ci._ip - func->_instructions) - 1);
    }
    return nullptr;
}

void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj)
{
    v->Push(SQObjectPtr(obj));
}

void sq_resetobject(HSQOBJECT* po)
{
    po->_unVal.raw = 0;
    po->_type = OT_NULL;
}

// Stores the message as the last error and returns the error value, so that a native function can
// fail with a single return statement. It does not unwind anything; the caller has to return the
// result.
SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err)
{
    v->Raise_Error(SQObjectPtr(SQString::Create(_ss(v), err)));
    return -1;
}

void sq_reseterror(HSQUIRRELVM v)
{
    v->_lasterror.Null();
}

void sq_getlasterror(HSQUIRRELVM v)
{
    v->Push(v->_lasterror);
}

void sq_reservestack(HSQUIRRELVM v, SQInteger nsize)
{
    if (((SQUnsignedInteger)v->_top + nsize) > v->_stack.size()) {
        // The sum comes to exactly _top + nsize: with top 100, nsize 50 and size 120 the stack
        // grows to 150. Growing may move the storage, so references obtained from stack_get
        // earlier must not be used afterwards.
        v->_stack.resize(v->_stack.size() + (SQUnsignedInteger)((v->_top + nsize) - v->_stack.size()));
    }
}

// Resumes the generator on the top of the stack and leaves it there, so it can be resumed again.
// The result, when wanted, ends up above it.
SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror)
{
    if (sq_type(v->GetUp(-1)) == OT_GENERATOR) {
        SQStackPool::RunScope run(_ss(v)->_stackpool);
        // After this push the generator is at -2 and the result slot at -1, which is how Execute
        // is given them. The slot is dropped again on failure or when no result is wanted.
        v->Push(SQObjectPtr());  // slot for the result
        if (!v->Execute(v->GetUp(-2), v->_top, 0, v->_top, v->GetUp(-1), raiseerror,
                        SQVM::ET_RESUME_GENERATOR)) {
            v->Raise_Error(v->_lasterror);
            v->Pop();
            return SQ_ERROR;
        }
        if (!retval) v->Pop();
        return SQ_OK;
    }
    return sq_throwerror(v, _SC("only generators can be resumed"));
}

// params includes the `this` value, so it is at least 1. With params 2 the stack holds the
// closure, `this` and one argument: the closure is found at -3 and the new frame starts at _top -
// 2. The arguments are popped but the closure stays, with the result above it when retval is set.
SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror)
{
    // The host's calls, and its wake-ups and resumes, are the stack pool's
    // runs: threads that end and start within one reuse their ranges, and
    // the surplus goes back as the outermost ends. The interpreter's own
    // calls need no scope: they run within one.
    SQStackPool::RunScope run(_ss(v)->_stackpool);
    SQObjectPtr res;
    if (params < 1 || params >= sq_gettop(v) + 1) return sq_throwerror(v, _SC("wrong number of parameters"));
    bool called;
    try {
        called = v->Call(v->GetUp(-(params + 1)), params, v->_top - params, res, raiseerror ? true : false);
    } catch (const std::bad_alloc&) {
        // Only what Call does around the call itself (making an instance of
        // a class): the called code reports its own failed allocations.
        v->RaiseOutOfMemory();
        called = false;
    }
    if (called) {
        // When the machine has been suspended, the arguments belong to a frame that will be
        // continued by sq_wakeupvm, so they must stay where they are.
        if (!v->_suspended) v->Pop(params);
        if (retval) v->Push(res);
        return SQ_OK;
    } else {
        v->Pop(params);
        return SQ_ERROR;
    }
}

SQRESULT sq_suspendvm(HSQUIRRELVM v)
{
    return v->Suspend();
}

// Continues a suspended machine. The result is collected in a local and pushed once WakeUp has
// succeeded, so this function pushes nothing on failure.
SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool wakeupret, SQBool retval, SQBool raiseerror, SQBool throwerror)
{
    SQStackPool::RunScope run(_ss(v)->_stackpool);
    SQObjectPtr ret;
    if (!v->WakeUp(wakeupret, ret, raiseerror, throwerror)) return SQ_ERROR;
    if (retval) v->Push(ret);
    return SQ_OK;
}

// Sets the hook on the object itself, so it applies through other references to it as well. An
// empty stack or an object of another type is ignored without an error.
void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook)
{
    if (sq_gettop(v) >= 1) {
        SQObjectPtr& ud = stack_get(v, idx);
        switch (sq_type(ud)) {
            case OT_USERDATA:
                _userdata(ud)->_hook = hook;
                break;
            case OT_INSTANCE:
                _instance(ud)->_hook = hook;
                break;
            case OT_CLASS:
                _class(ud)->_hook = hook;
                break;
            default:
                break;
        }
    }
}

void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f)
{
    _ss(v)->_compilererrorhandler = f;
}

// Writes the two-byte stream tag and then the closure, which stays on the top of the stack. A
// failure after the tag leaves a partial stream behind, which the caller has to discard.
SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC w, SQUserPointer up)
{
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, -1, OT_CLOSURE, o);
    unsigned char tag[2] = {0xFA, 0xFA};
    if (w(up, tag, 2) != 2) return sq_throwerror(v, _SC("io error"));
    if (!_closure(*o)->Save(v, up, w)) return SQ_ERROR;
    return SQ_OK;
}

SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC r, SQUserPointer up)
{
    SQObjectPtr closure;
    unsigned char tag[2];
    if (r(up, tag, 2) != 2) return sq_throwerror(v, _SC("io error"));
    // Joins the two bytes with the first as the low one, so the result does not depend on the
    // machine's byte order: 0xFA and 0xFA give 0xFAFA, the tag sq_writeclosure writes.
    if ((tag[0] | (tag[1] << 8)) != SQ_BYTECODE_STREAM_TAG) return sq_throwerror(v, _SC("invalid stream"));
    try {
        if (!SQClosure::Load(v, up, r, closure)) return SQ_ERROR;
    } catch (const std::bad_alloc&) {
        v->RaiseOutOfMemory();
        // The exceptions are turned into an ordinary error here so that they do not pass into the
        // host. The closure is pushed after a complete load, so a failed read adds nothing to the
        // stack.
        return SQ_ERROR;
    } catch (const std::length_error&) {
        v->RaiseOutOfMemory();
        return SQ_ERROR;
    }
    v->Push(closure);
    return SQ_OK;
}

SQChar* sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize)
{
    // The pad is shared by the whole state, so a later request from another thread of it may
    // overwrite or move the contents.
    return _ss(v)->GetScratchPad(minsize);
}

SQInteger sq_collectgarbage(HSQUIRRELVM v)
{
    return _ss(v)->CollectGarbage(v);
}

// A null result means that nothing was pushed, so a caller pops a value only after getting a name.
// Native closures store no names for their free variables and report a fixed one.
const SQChar* sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval)
{
    SQObjectPtr& self = stack_get(v, idx);
    const SQChar* name = nullptr;
    if (sq_type(self) == OT_CLOSURE) {
        SQClosure* c = _closure(self);
        // Both counts are tested because the value comes from the closure and the name from its
        // prototype, and nval must be valid in each.
        if (c->_outervalues.size() > nval && (SQInteger)nval < c->Proto()->_noutervalues) {
            v->Push(c->_outervalues[nval]);
            name = _stringval(c->Proto()->_outervalues[nval]._name);
        }
    } else if (sq_type(self) == OT_NATIVECLOSURE) {
        SQNativeClosure* nc = _nativeclosure(self);
        if (nc->_outervalues.size() > nval) {
            v->Push(nc->_outervalues[nval]);
            name = _SC("@NATIVE");
        }
    }
    return name;
}

// Stores the top value in the closure's own list and pops it. On a bad index or an object that is
// not a closure, the value stays on the stack.
SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval)
{
    SQObjectPtr& self = stack_get(v, idx);
    switch (sq_type(self)) {
        case OT_CLOSURE:
            if (_closure(self)->_outervalues.size() > nval) {
                _closure(self)->_outervalues[nval] = stack_get(v, -1);
            } else {
                return sq_throwerror(v, _SC("invalid free var index"));
            }
            break;
        case OT_NATIVECLOSURE:
            if (_nativeclosure(self)->_outervalues.size() > nval) {
                _nativeclosure(self)->_outervalues[nval] = stack_get(v, -1);
            } else {
                return sq_throwerror(v, _SC("invalid free var index"));
            }
            break;
        default:
            return sq_aux_invalidtype(v, sq_type(self));
    }
    v->Pop(1);
    return SQ_OK;
}

// Takes the key at -2 and the new attributes at -1, and replaces both with the previous
// attributes. A null key addresses the attributes of the class itself; a member that does not
// exist is an error that leaves both values on the stack.
SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_CLASS, o);
    SQObjectPtr& key = stack_get(v, -2);
    SQObjectPtr& val = stack_get(v, -1);
    SQObjectPtr attrs;
    if (sq_type(key) == OT_NULL) {
        // The old value is saved before it is overwritten, and the pop comes last because val
        // refers to a stack slot.
        attrs = _class(*o)->_attributes;
        _class(*o)->_attributes = val;
        v->Pop(2);
        v->Push(attrs);
        return SQ_OK;
    } else if (_class(*o)->GetAttributes(key, attrs)) {
        _class(*o)->SetAttributes(key, val);
        v->Pop(2);
        v->Push(attrs);
        return SQ_OK;
    }
    return sq_throwerror(v, _SC("wrong index"));
}

SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_CLASS, o);
    SQObjectPtr& key = stack_get(v, -1);
    SQObjectPtr attrs;
    if (sq_type(key) == OT_NULL) {
        attrs = _class(*o)->_attributes;
        v->Pop();
        v->Push(attrs);
        return SQ_OK;
    } else if (_class(*o)->GetAttributes(key, attrs)) {
        v->Pop();
        v->Push(attrs);
        return SQ_OK;
    }
    return sq_throwerror(v, _SC("wrong index"));
}

SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_INSTANCE, o);
    v->Push(SQObjectPtr(_instance(*o)->_class));
    return SQ_OK;
}

// Pushes a new instance without calling a constructor from here; a host that needs one run has to
// call it itself, or call the class through sq_call.
SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_CLASS, o);
    v->Push(SQObjectPtr(_class(*o)->CreateInstance()));
    return SQ_OK;
}

SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr* o = nullptr;
    _GETSAFE_OBJ(v, idx, OT_CLASS, o);
    if (_class(*o)->_base)
        v->Push(SQObjectPtr(_class(*o)->_base));
    else
        v->Push(SQObjectPtr());
    return SQ_OK;
}

// Pushes exactly one value. Something that is not reference counted has nothing to refer to weakly
// and is pushed unchanged, so sq_getweakrefval would reject that result.
void sq_weakref(HSQUIRRELVM v, SQInteger idx)
{
    SQObject& o = stack_get(v, idx);
    if (ISREFCOUNTED(sq_type(o))) {
        v->Push(SQObjectPtr(_refcounted(o)->GetWeakRef(sq_type(o))));
        return;
    }
    v->Push(SQObjectPtr(o));
}

SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr& o = stack_get(v, idx);
    if (sq_type(o) != OT_WEAKREF) return sq_throwerror(v, _SC("the object must be a weakref"));
    v->Push(SQObjectPtr(_weakref(o)->_obj));
    return SQ_OK;
}

// Integers and floats share one delegate, as do script and native closures. Types without a case
// here, user data among them, are an error and push nothing.
SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t)
{
    SQSharedState* ss = _ss(v);
    switch (t) {
        case OT_TABLE:
            v->Push(ss->_table_default_delegate);
            break;
        case OT_ARRAY:
            v->Push(ss->_array_default_delegate);
            break;
        case OT_STRING:
            v->Push(ss->_string_default_delegate);
            break;
        case OT_INTEGER:
        case OT_FLOAT:
            v->Push(ss->_number_default_delegate);
            break;
        case OT_GENERATOR:
            v->Push(ss->_generator_default_delegate);
            break;
        case OT_CLOSURE:
        case OT_NATIVECLOSURE:
            v->Push(ss->_closure_default_delegate);
            break;
        case OT_THREAD:
            v->Push(ss->_thread_default_delegate);
            break;
        case OT_CLASS:
            v->Push(ss->_class_default_delegate);
            break;
        case OT_INSTANCE:
            v->Push(ss->_instance_default_delegate);
            break;
        case OT_WEAKREF:
            v->Push(ss->_weakref_default_delegate);
            break;
        default:
            return sq_throwerror(v, _SC("the type doesn't have a default delegate"));
    }
    return SQ_OK;
}

// Advances an iteration whose position is on the top of the stack, starting from null. A step
// updates that position in place and pushes the key and then the value, so the caller pops 2
// before the next call. The end of the iteration is also reported as SQ_ERROR, with nothing
// pushed.
SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = stack_get(v, idx), &refpos = stack_get(v, -1), realkey, val;
    if (sq_type(o) == OT_GENERATOR) return sq_throwerror(v, _SC("cannot iterate a generator"));
    int faketojump;
    SQObjectPtr pos = refpos;
    // The 666 is a marker passed as the jump to take when the iteration is over. If it comes back
    // in faketojump there are no more elements; another value means a key and value were produced.
    if (!v->FOREACH_OP(o, realkey, val, pos, 0, 666, faketojump)) return SQ_ERROR;
    if (faketojump != 666) {
        // Written through a fresh stack_get and not through refpos, which would dangle if the
        // stack had been moved during the step.
        stack_get(v, -1) = pos;
        v->Push(realkey);
        v->Push(val);
        return SQ_OK;
    }
    return SQ_ERROR;
}

// The function is stored in the shared state, so changing it through one thread changes it for the
// others of that state.
void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc)
{
    _ss(v)->_printfunc = printfunc;
}

SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v)
{
    return _ss(v)->_printfunc;
}

// Copies the value and leaves the source stack as it was. For a reference-counted value both
// stacks then refer to the same object, so changes made through one machine are seen by the other.
void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx)
{
    dest->Push(stack_get(src, idx));
}
