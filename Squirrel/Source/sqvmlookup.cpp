// Slot lookups and stores with their fallbacks (delegates, metamethods, the
// root table), slot creation and deletion, cloning, and calls of metamethods.
#include "sqarray.h"
#include "sqclass.h"
#include "sqclosure.h"
#include "sqfuncproto.h"
#include "sqopcodes.h"
#include "sqpcheader.h"
#include "sqsmallvector.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqtable.h"
#include "squserdata.h"
#include "sqvm.h"

bool SQVM::ArithMetaMethod(SQInteger op, const SQObjectPtr& o1, const SQObjectPtr& o2, SQObjectPtr& dest)
{
    SQMetaMethod mm;
    switch (op) {
        case '+':
            mm = MT_ADD;
            break;
        case '-':
            mm = MT_SUB;
            break;
        case '/':
            mm = MT_DIV;
            break;
        case '*':
            mm = MT_MUL;
            break;
        case '%':
            mm = MT_MODULO;
            break;
        default:
            mm = MT_ADD;
            assert(0);
            break;
    }
    if (is_delegable(o1) && (_delegable(o1)->_delegate || sq_type(o1) == OT_INSTANCE)) {
        SQObjectPtr closure;
        if (_delegable(o1)->GetMetaMethod(this, mm, closure)) {
            Push(o1);
            Push(o2);
            if (CallMetaMethod(nullptr, mm, 2, closure)) {
                dest = closure;
                return true;
            }
            return false;
        }
    }
    return false;
}

namespace {

// The record of a running metamethod (see SQMetaMethodFrame), entered and
// left with the call.
struct SEnteredMetaMethod {
    explicit SEnteredMetaMethod(SQSharedState* ss) : state(ss)
    {
        frame.prev = state->_metamethodframe;
        state->_metamethodframe = &frame;
    }
    ~SEnteredMetaMethod() { state->_metamethodframe = frame.prev; }
    SEnteredMetaMethod(const SEnteredMetaMethod&) = delete;
    SEnteredMetaMethod& operator=(const SEnteredMetaMethod&) = delete;
    SQSharedState* state;
    SQMetaMethodFrame frame;
};

}  // namespace

// Calls the closure given in outres (metamethod) with the nparams values on
// the stack top; the result replaces outres. The values are popped.
bool SQVM::CallMetaMethod(SQDelegable*, SQMetaMethod, SQInteger nparams, SQObjectPtr& outres)
{
    SQObjectPtr closure = outres;
    SQObjectPtr res;
    bool ok;
    {
        SEnteredMetaMethod entered(_ss(this));
        ok = Call(closure, nparams, _top - nparams, res, SQFalse);
        _metamethodoverflow = !ok && _overflowraised && entered.frame.refusedoverflow;
    }
    Pop(nparams);
    if (ok) outres = res;
    return ok;
}

bool SQVM::LookupOverflowed()
{
    _lookuppassedoverflow = false;
    if (!_overflowraised) return false;
    SQMetaMethodFrame* running = _ss(this)->_metamethodframe;
    if (_metamethodoverflow || (running && running->passedoverflow)) {
        if (running) running->refusedoverflow = true;
        _lookupoverflowed = true;
        return true;
    }
    if (running) running->passedoverflow = true;
    _lookuppassedoverflow = true;
    return false;
}

// ---- lookups ------------------------------------------------------------------------

namespace {

// The links of a delegate chain whose delegate holds a given metamethod,
// collected from the head down. A chain rarely has more than a few.
using SQChainLinks = sqsmallvector<SQObjectPtr, 4>;

// The links of self's delegate chain (self, its delegate, that one's
// delegate, ...) whose delegate holds metamethod mm: the objects the
// metamethod would be called for, head first.
void CollectLinksWithMetaMethod(SQVM* v, const SQObjectPtr& self, SQMetaMethod mm, SQChainLinks& links)
{
    const SQObjectPtr& name = (*_ss(v)->_metamethods)[mm];
    SQObjectPtr found;
    SQTable* del = _delegable(self)->_delegate;
    if (del && del->Get(name, found)) links.push_back(self);
    for (; del && del->_delegate; del = del->_delegate) {
        if (del->_delegate->Get(name, found)) links.push_back(SQObjectPtr(del));
    }
}

// Calls metamethod mm (_get or _set) for each link in turn from the deepest
// up, as the lookup reaches them: the first that succeeds ends the lookup.
// With val, _set is called with (link, key, val), else _get with (link, key)
// and its result is left in dest. A metamethod is looked up again when its
// turn comes, since an earlier one may have changed the chain. Key and value
// are copied first: they may lie on the stack, which a call may move. False
// when none succeeded; _lookupoverflowed then tells whether one ran into a
// stack overflow that the lookup fails with.
bool CallChainMetaMethods(SQVM* v, SQChainLinks& links, SQMetaMethod mm, const SQObjectPtr& key,
                          const SQObjectPtr* val, SQObjectPtr& dest)
{
    if (links.empty()) return false;
    const SQObjectPtr heldKey = key;
    const SQObjectPtr heldVal = val ? *val : SQObjectPtr();
    // The metamethods after one that passed over an overflow make lookups of
    // their own, which start afresh.
    bool passedoverflow = false;
    for (SQUnsignedInteger i = links.size(); i-- > 0;) {
        const SQObjectPtr& link = links[i];
        SQObjectPtr closure;
        if (!_delegable(link)->GetMetaMethod(v, mm, closure)) continue;
        v->Push(link);
        v->Push(heldKey);
        if (val) v->Push(heldVal);
        if (v->CallMetaMethod(nullptr, mm, val ? 3 : 2, closure)) {
            dest = closure;
            return true;
        }
        if (v->LookupOverflowed()) return false;
        v->_lookupoverflowed = false;
        passedoverflow = passedoverflow || v->_lookuppassedoverflow;
    }
    v->_lookuppassedoverflow = passedoverflow;
    return false;
}

// A key that a table or userdata lacks, looked for along its delegate chain
// in a loop, so that a chain of any length takes no stack: the slots of each
// delegate down the chain, the tables' default delegate (when the chain ends
// in a table), then the _get of each link, from the deepest up.
bool DelegatedGet(SQVM* v, const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& dest)
{
    SQTable* first = _delegable(self)->_delegate;
    for (SQTable* del = first; del; del = del->_delegate) {
        if (del->Get(key, dest)) return true;
    }
    const bool endsInTable = first || sq_type(self) == OT_TABLE;
    if (endsInTable && _table(_ss(v)->_table_default_delegate)->Get(key, dest)) return true;
    if (!first) return false;
    SQChainLinks links;
    CollectLinksWithMetaMethod(v, self, MT_GET, links);
    return CallChainMetaMethods(v, links, MT_GET, key, nullptr, dest);
}

// A store to a key that a table lacks, tried along its delegate chain in a
// loop: the first delegate down the chain that has the slot takes the value;
// else the _set of each link, from the deepest up.
bool DelegatedSet(SQVM* v, const SQObjectPtr& self, const SQObjectPtr& key, const SQObjectPtr& val)
{
    for (SQTable* del = _table(self)->_delegate; del; del = del->_delegate) {
        if (del->Set(key, val)) return true;
    }
    SQChainLinks links;
    CollectLinksWithMetaMethod(v, self, MT_SET, links);
    SQObjectPtr unused;
    return CallChainMetaMethods(v, links, MT_SET, key, &val, unused);
}

}  // namespace

bool SQVM::Get(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& dest, bool raw, bool fetchroot)
{
    _lookupoverflowed = false;
    _lookuppassedoverflow = false;
    switch (sq_type(self)) {
        case OT_TABLE:
            if (_table(self)->Get(key, dest)) return true;
            break;
        case OT_ARRAY:
            if (sq_isnumeric(key)) {
                if (_array(self)->Get(tointeger(key), dest)) return true;
                Raise_IdxError(key);
                return false;
            }
            break;
        case OT_INSTANCE:
            if (_instance(self)->Get(key, dest)) return true;
            break;
        case OT_CLASS:
            if (_class(self)->Get(key, dest)) return true;
            break;
        case OT_STRING:
            if (sq_isnumeric(key)) {
                SQInteger n = tointeger(key);
                SQInteger len = _string(self)->_len;
                if (n < 0) n += len;  // negative indexes count from the end
                if (n >= 0 && n < len) {
                    dest = (SQInteger)((signed char)_stringval(self)[n]);
                    return true;
                }
                Raise_IdxError(key);
                return false;
            }
            break;
        default:
            break;
    }
    if (!raw) {
        if (FallBackGet(self, key, dest, raw)) return true;
        if (_lookupoverflowed) return false;
    }
    if (fetchroot && _stackbase < (SQInteger)_stack.size()) {
        if (_rawval(_stack[_stackbase]) == _rawval(self) && sq_type(_stack[_stackbase]) == sq_type(self) &&
            sq_type(_roottable) == OT_TABLE) {
            return _table(_roottable)->Get(key, dest);
        }
    }
    return false;
}

bool SQVM::FallBackGet(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& dest, bool)
{
    switch (sq_type(self)) {
        case OT_TABLE:
        case OT_USERDATA:
            return DelegatedGet(this, self, key, dest);
        case OT_INSTANCE: {
            SQObjectPtr closure;
            if (_instance(self)->GetMetaMethod(this, MT_GET, closure)) {
                Push(self);
                Push(key);
                if (CallMetaMethod(nullptr, MT_GET, 2, closure)) {
                    dest = closure;
                    return true;
                }
                if (LookupOverflowed()) return false;
            }
            return _instance_ddel->Get(key, dest);
        }
        case OT_ARRAY:
            return _array_ddel->Get(key, dest);
        case OT_STRING:
            return _string_ddel->Get(key, dest);
        case OT_INTEGER:
        case OT_FLOAT:
        case OT_BOOL:
            return _number_ddel->Get(key, dest);
        case OT_GENERATOR:
            return _generator_ddel->Get(key, dest);
        case OT_CLOSURE:
        case OT_NATIVECLOSURE:
            return _closure_ddel->Get(key, dest);
        case OT_THREAD:
            return _thread_ddel->Get(key, dest);
        case OT_WEAKREF:
            return _weakref_ddel->Get(key, dest);
        default:
            return false;
    }
}

bool SQVM::Set(const SQObjectPtr& self, const SQObjectPtr& key, const SQObjectPtr& val, bool fetchroot)
{
    _lookupoverflowed = false;
    _lookuppassedoverflow = false;
    switch (sq_type(self)) {
        case OT_TABLE: {
            if (_table(self)->Set(key, val)) return true;
            if (_table(self)->_delegate) {
                if (DelegatedSet(this, self, key, val)) return true;
                if (_lookupoverflowed) return false;
            }
            break;
        }
        case OT_INSTANCE: {
            if (_instance(self)->Set(key, val)) return true;
            SQObjectPtr closure;
            if (_instance(self)->GetMetaMethod(this, MT_SET, closure)) {
                Push(self);
                Push(key);
                Push(val);
                if (CallMetaMethod(nullptr, MT_SET, 3, closure)) return true;
                if (LookupOverflowed()) return false;
            }
            break;
        }
        case OT_ARRAY:
            if (!sq_isnumeric(key)) {
                Raise_Error(_SC("indexing %s with %s"), GetTypeName(self), GetTypeName(key));
                return false;
            }
            if (!_array(self)->Set(tointeger(key), val)) {
                Raise_IdxError(key);
                return false;
            }
            return true;
        case OT_USERDATA: {
            SQObjectPtr closure;
            if (_userdata(self)->GetMetaMethod(this, MT_SET, closure)) {
                Push(self);
                Push(key);
                Push(val);
                if (CallMetaMethod(nullptr, MT_SET, 3, closure)) return true;
                if (LookupOverflowed()) return false;
            }
            break;
        }
        default:
            Raise_Error(_SC("trying to set '%s'"), GetTypeName(self));
            return false;
    }
    if (fetchroot && _stackbase < (SQInteger)_stack.size()) {
        if (_rawval(_stack[_stackbase]) == _rawval(self) && sq_type(_stack[_stackbase]) == sq_type(self) &&
            sq_type(_roottable) == OT_TABLE) {
            if (_table(_roottable)->Set(key, val)) return true;
        }
    }
    return false;
}

bool SQVM::Clone(const SQObjectPtr& self, SQObjectPtr& target)
{
    SQObjectPtr newobj;
    switch (sq_type(self)) {
        case OT_TABLE:
            newobj = _table(self)->Clone();
            goto cloned_mt;
        case OT_INSTANCE:
            newobj = _instance(self)->Clone(_ss(this));
        cloned_mt : {
            SQObjectPtr closure;
            if ((_delegable(newobj)->_delegate || sq_type(newobj) == OT_INSTANCE) &&
                _delegable(newobj)->GetMetaMethod(this, MT_CLONED, closure)) {
                Push(newobj);
                Push(self);
                CallMetaMethod(nullptr, MT_CLONED, 2, closure);
            }
        }
            target = newobj;
            return true;
        case OT_ARRAY:
            target = _array(self)->Clone();
            return true;
        default:
            Raise_Error(_SC("cloning a %s"), GetTypeName(self));
            return false;
    }
}

bool SQVM::NewSlot(const SQObjectPtr& self, const SQObjectPtr& key, const SQObjectPtr& val, bool bstatic)
{
    if (sq_type(key) == OT_NULL) {
        Raise_Error(_SC("null cannot be used as index"));
        return false;
    }
    switch (sq_type(self)) {
        case OT_TABLE: {
            bool rawcall = true;
            if (_table(self)->_delegate) {
                SQObjectPtr res;
                if (!_table(self)->Get(key, res)) {
                    SQObjectPtr closure;
                    if (_table(self)->GetMetaMethod(this, MT_NEWSLOT, closure)) {
                        Push(self);
                        Push(key);
                        Push(val);
                        if (!CallMetaMethod(nullptr, MT_NEWSLOT, 3, closure)) return false;
                        rawcall = false;
                    }
                }
            }
            if (rawcall) _table(self)->NewSlot(key, val);
            break;
        }
        case OT_INSTANCE: {
            SQObjectPtr closure;
            if (_instance(self)->GetMetaMethod(this, MT_NEWSLOT, closure)) {
                Push(self);
                Push(key);
                Push(val);
                if (!CallMetaMethod(nullptr, MT_NEWSLOT, 3, closure)) return false;
                break;
            }
            Raise_Error(_SC("class instances do not support the new slot operator"));
            return false;
        }
        case OT_CLASS:
            switch (_class(self)->NewSlot(_ss(this), key, val, bstatic)) {
                case SQClass::NewSlotResult::Done:
                    break;
                case SQClass::NewSlotResult::Locked:
                    Raise_Error(_SC("trying to modify a class that has already been instantiated"));
                    return false;
                case SQClass::NewSlotResult::TooManyMembers:
                    Raise_Error(_SC("too many members"));
                    return false;
            }
            break;
        default:
            Raise_Error(_SC("indexing %s with %s"), GetTypeName(self), GetTypeName(key));
            return false;
    }
    return true;
}

bool SQVM::DeleteSlot(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& res)
{
    switch (sq_type(self)) {
        case OT_TABLE:
        case OT_INSTANCE:
        case OT_USERDATA: {
            SQObjectPtr t;
            SQObjectPtr closure;
            if ((_delegable(self)->_delegate || sq_type(self) == OT_INSTANCE) &&
                _delegable(self)->GetMetaMethod(this, MT_DELSLOT, closure)) {
                Push(self);
                Push(key);
                if (!CallMetaMethod(nullptr, MT_DELSLOT, 2, closure)) return false;
                res = closure;
                return true;
            }
            if (sq_type(self) == OT_TABLE) {
                if (_table(self)->Get(key, t)) {
                    _table(self)->Remove(key);
                } else {
                    Raise_IdxError(key);
                    return false;
                }
            } else {
                Raise_Error(_SC("cannot delete a slot from %s"), GetTypeName(self));
                return false;
            }
            res = t;
            return true;
        }
        default:
            Raise_Error(_SC("attempt to delete a slot from a %s"), GetTypeName(self));
            return false;
    }
}

bool RawExists(const SQObjectPtr& self, const SQObjectPtr& key)
{
    SQObjectPtr tmp;
    switch (sq_type(self)) {
        case OT_TABLE: {
            for (SQTable* t = _table(self); t; t = t->_delegate) {
                if (t->Get(key, tmp)) return true;
            }
            return false;
        }
        case OT_ARRAY:
            if (!sq_isnumeric(key)) return false;
            return tointeger(key) >= 0 && tointeger(key) < _array(self)->Size();
        case OT_STRING:
            if (!sq_isnumeric(key)) return false;
            {
                SQInteger n = tointeger(key), len = _string(self)->_len;
                if (n < 0) n += len;
                return n >= 0 && n < len;
            }
        case OT_INSTANCE:
            return _instance(self)->Get(key, tmp);
        case OT_CLASS:
            return _class(self)->Get(key, tmp);
        case OT_USERDATA:
            if (_userdata(self)->_delegate) return _userdata(self)->_delegate->Get(key, tmp);
            return false;
        default:
            return false;
    }
}
