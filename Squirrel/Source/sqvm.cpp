// The interpreter: calls, returns, exception traps, generators, suspension
// and every instruction of the machine.
#include "sqvm.h"

#include <sys/mman.h>

#include <cmath>
#include <string>

#include "sqarray.h"
#include "sqclass.h"
#include "sqclosure.h"
#include "sqfuncproto.h"
#include "sqopcodes.h"
#include "sqpcheader.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqtable.h"
#include "squserdata.h"

// ---- the value stack ------------------------------------------------------------

static const size_t kStackCommitSlots = 4096;

SQStack::SQStack() : _vals(nullptr), _size(0), _committed(0)
{
    void* p = mmap(nullptr, sizeof(SQObjectPtr) * (size_t)MAX_STACK_SLOTS, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) p = nullptr;
    _vals = (SQObjectPtr*)p;
}

SQStack::~SQStack()
{
    resize(0);
    if (_vals) munmap(_vals, sizeof(SQObjectPtr) * (size_t)MAX_STACK_SLOTS);
}

bool SQStack::resize(SQUnsignedInteger n)
{
    if (!_vals || n > (SQUnsignedInteger)MAX_STACK_SLOTS) return false;
    if (n > _committed) {
        size_t want = ((n + kStackCommitSlots - 1) / kStackCommitSlots) * kStackCommitSlots;
        if (want > (size_t)MAX_STACK_SLOTS) want = MAX_STACK_SLOTS;
        if (mprotect(_vals, want * sizeof(SQObjectPtr), PROT_READ | PROT_WRITE) != 0) return false;
        _committed = want;
    }
    while (_size < n) new (&_vals[_size++]) SQObjectPtr();
    while (_size > n) _vals[--_size].~SQObjectPtr();
    return true;
}

// ---- helpers ----------------------------------------------------------------------

static inline bool IsFalse(const SQObject& o)
{
    if (sq_type(o) == OT_FLOAT) return _float(o) == 0.0f;
    return _rawval(o) == 0;
}

#define _RET_SUCCEED(exp) \
    {                     \
        result = (exp);   \
        return true;      \
    }

bool SQVM::BW_OP(SQUnsignedInteger op, SQObjectPtr& trg, const SQObjectPtr& o1, const SQObjectPtr& o2)
{
    if (sq_type(o1) == OT_INTEGER && sq_type(o2) == OT_INTEGER) {
        SQInteger i1 = _integer(o1), i2 = _integer(o2);
        uint32_t u1 = (uint32_t)i1;
        uint32_t sh = (uint32_t)i2 & 31;  // the CPU takes shift counts modulo 32
        SQInteger res;
        switch (op) {
            case BW_AND:
                res = i1 & i2;
                break;
            case BW_OR:
                res = i1 | i2;
                break;
            case BW_XOR:
                res = i1 ^ i2;
                break;
            case BW_SHIFTL:
                res = (SQInteger)(u1 << sh);
                break;
            case BW_SHIFTR:
                res = (SQInteger)(i1 >> sh);
                break;
            case BW_USHIFTR:
                res = (SQInteger)(u1 >> sh);
                break;
            default:
                Raise_Error(_SC("internal vm error bitwise op failed"));
                return false;
        }
        trg = res;
        return true;
    }
    Raise_Error(_SC("bitwise op between '%s' and '%s'"), GetTypeName(o1), GetTypeName(o2));
    return false;
}

bool SQVM::ARITH_OP(SQUnsignedInteger op, SQObjectPtr& trg, const SQObjectPtr& o1, const SQObjectPtr& o2)
{
    if (sq_isnumeric(o1) && sq_isnumeric(o2)) {
        if (sq_type(o1) == OT_INTEGER && sq_type(o2) == OT_INTEGER) {
            uint32_t u1 = (uint32_t)_integer(o1), u2 = (uint32_t)_integer(o2);
            SQInteger i1 = _integer(o1), i2 = _integer(o2);
            SQInteger res;
            switch (op) {
                case '+':
                    res = (SQInteger)(u1 + u2);
                    break;
                case '-':
                    res = (SQInteger)(u1 - u2);
                    break;
                case '*':
                    res = (SQInteger)(u1 * u2);
                    break;
                case '/':
                    if (i2 == 0) {
                        Raise_Error(_SC("division by zero"));
                        return false;
                    }
                    res = (i2 == -1) ? (SQInteger)(0u - u1) : i1 / i2;
                    break;
                case '%':
                    if (i2 == 0) {
                        Raise_Error(_SC("modulo by zero"));
                        return false;
                    }
                    res = (i2 == -1) ? 0 : i1 % i2;
                    break;
                default:
                    res = 0xDEADBEEF;
            }
            trg = res;
        } else {
            SQFloat f1 = tofloat(o1), f2 = tofloat(o2);
            SQFloat res;
            switch (op) {
                case '+':
                    res = f1 + f2;
                    break;
                case '-':
                    res = f1 - f2;
                    break;
                case '*':
                    res = f1 * f2;
                    break;
                case '/':
                    res = f1 / f2;
                    break;
                case '%':
                    res = (SQFloat)std::fmod((double)f1, (double)f2);
                    break;
                default:
                    res = 0x0f;
            }
            trg = res;
        }
    } else {
        if (op == '+' && (sq_type(o1) == OT_STRING || sq_type(o2) == OT_STRING)) {
            if (!StringCat(o1, o2, trg)) return false;
        } else if (!ArithMetaMethod(op, o1, o2, trg)) {
            Raise_Error(_SC("arith op %c on between '%s' and '%s'"), (int)op, GetTypeName(o1),
                        GetTypeName(o2));
            return false;
        }
    }
    return true;
}

SQVM::SQVM(SQSharedState* ss)
{
    _sharedstate = ss;
    _suspended = SQFalse;
    _suspended_target = -1;
    _suspended_root = SQFalse;
    _suspended_traps = -1;
    _foreignptr = nullptr;
    _nnativecalls = 0;
    _top = 0;
    _stackbase = 0;
    ci = nullptr;
    _callsstack = nullptr;
    _callsstacksize = 0;
    _alloccallsstacksize = 0;
    INIT_CHAIN();
    ADD_TO_CHAIN(&_ss(this)->_gc_chain, this);
}

SQVM* SQVM::Create(SQSharedState* ss)
{
    SQVM* v = (SQVM*)SQ_MALLOC(sizeof(SQVM));
    new (v) SQVM(ss);
    return v;
}

void SQVM::Finalize()
{
    _roottable.Null();
    _lasterror.Null();
    _errorhandler.Null();
    _debughook.Null();
    temp_reg.Null();
    for (auto& c : _callstackdata) {
        c._closure.Null();
        if (c._generator) {
            SQGenerator* gen = c._generator;
            c._generator = nullptr;
            __ObjRelease(gen);
        }
    }
    SQUnsignedInteger size = _stack.size();
    for (SQUnsignedInteger i = 0; i < size; i++) _stack[i].Null();
    for (auto& o : _vargsstack) o.Null();
}

SQVM::~SQVM()
{
    Finalize();
    RemoveFromChain(&_ss(this)->_gc_chain, this);
}

void SQVM::Release()
{
    SQVM* self = this;
    sq_delete(self, SQVM);
}

void SQVM::Mark(sqvector<SQCollectable*>& worklist)
{
    sq_markobject(_lasterror, worklist);
    sq_markobject(_errorhandler, worklist);
    sq_markobject(_debughook, worklist);
    sq_markobject(_roottable, worklist);
    sq_markobject(temp_reg, worklist);
    SQUnsignedInteger size = _stack.size();
    for (SQUnsignedInteger i = 0; i < size; i++) sq_markobject(_stack[i], worklist);
    for (auto& o : _vargsstack) sq_markobject(o, worklist);
    for (SQInteger i = 0; i < _callsstacksize; i++) {
        sq_markobject(_callsstack[i]._closure, worklist);
        SQGenerator* gen = _callsstack[i]._generator;
        if (gen && !gen->_gcmarked) {
            gen->_gcmarked = true;
            worklist.push_back(gen);
        }
    }
}

bool SQVM::Init(SQVM* friendvm, SQInteger stacksize)
{
    if (stacksize < MIN_STACK_OVERHEAD) stacksize = MIN_STACK_OVERHEAD;
    if (!_stack.resize((SQUnsignedInteger)stacksize)) return false;
    _alloccallsstacksize = 4;
    _callstackdata.resize(_alloccallsstacksize);
    _callsstacksize = 0;
    _callsstack = &_callstackdata[0];
    _stackbase = 0;
    _top = 0;
    if (!friendvm) {
        _roottable = SQTable::Create(_ss(this), 0);
    } else {
        _roottable = friendvm->_roottable;
        _errorhandler = friendvm->_errorhandler;
        _debughook = friendvm->_debughook;
    }
    return true;
}

bool SQVM::EnsureStack(SQInteger needed)
{
    SQInteger want = _top + needed;
    if (want <= (SQInteger)_stack.size()) return true;
    SQInteger newsize = (SQInteger)_stack.size() * 2;
    if (newsize < want) newsize = want;
    if (newsize > MAX_STACK_SLOTS) newsize = MAX_STACK_SLOTS;
    if (newsize < want || !_stack.resize((SQUnsignedInteger)newsize)) {
        Raise_Error(_SC("stack overflow"));
        return false;
    }
    return true;
}

// ---- object operations -----------------------------------------------------------

bool SQVM::ObjCmp(const SQObjectPtr& o1, const SQObjectPtr& o2, SQInteger& result)
{
    if (sq_type(o1) == sq_type(o2)) {
        if (_rawval(o1) == _rawval(o2)) _RET_SUCCEED(0);
        SQObjectPtr res;
        switch (sq_type(o1)) {
            case OT_STRING: {
                int c = std::strcmp(_stringval(o1), _stringval(o2));
                _RET_SUCCEED(c < 0 ? -1 : (c > 0 ? 1 : 0));
            }
            case OT_INTEGER:
                // Compared without subtracting, which would overflow.
                _RET_SUCCEED(_integer(o1) < _integer(o2) ? -1 : (_integer(o1) > _integer(o2) ? 1 : 0));
            case OT_FLOAT:
                _RET_SUCCEED((_float(o1) < _float(o2)) ? -1 : 1);
            case OT_TABLE:
            case OT_USERDATA:
            case OT_INSTANCE:
                if (_delegable(o1)->_delegate || sq_type(o1) == OT_INSTANCE) {
                    SQObjectPtr closure;
                    if (_delegable(o1)->GetMetaMethod(this, MT_CMP, closure)) {
                        Push(o1);
                        Push(o2);
                        if (CallMetaMethod(nullptr, MT_CMP, 2, closure)) {
                            res = closure;
                            if (sq_type(res) != OT_INTEGER) {
                                Raise_CompareError(o1, o2);
                                return false;
                            }
                            _RET_SUCCEED(_integer(res));
                        }
                        return false;
                    }
                }
                [[fallthrough]];
            default:
                _RET_SUCCEED(_rawval(o1) < _rawval(o2) ? -1 : 1);
        }
    } else {
        if (sq_isnumeric(o1) && sq_isnumeric(o2)) {
            if (sq_type(o1) == OT_INTEGER && sq_type(o2) == OT_FLOAT) {
                SQFloat a = (SQFloat)_integer(o1), b = _float(o2);
                if (a == b) _RET_SUCCEED(0);
                if (a < b) _RET_SUCCEED(-1);
                _RET_SUCCEED(1);
            } else {
                SQFloat a = _float(o1), b = (SQFloat)_integer(o2);
                if (a == b) _RET_SUCCEED(0);
                if (a < b) _RET_SUCCEED(-1);
                _RET_SUCCEED(1);
            }
        } else if (sq_type(o1) == OT_NULL) {
            _RET_SUCCEED(-1);
        } else if (sq_type(o2) == OT_NULL) {
            _RET_SUCCEED(1);
        } else {
            Raise_CompareError(o1, o2);
            return false;
        }
    }
}

bool SQVM::CMP_OP(CmpOP op, const SQObjectPtr& o1, const SQObjectPtr& o2, SQObjectPtr& res)
{
    SQInteger r;
    if (ObjCmp(o1, o2, r)) {
        switch (op) {
            case CMP_G:
                res = (r > 0);
                return true;
            case CMP_GE:
                res = (r >= 0);
                return true;
            case CMP_L:
                res = (r < 0);
                return true;
            case CMP_LE:
                res = (r <= 0);
                return true;
        }
    }
    return false;
}

// Pointer text of objects: upper-case, zero-padded hexadecimal digits.
static void formatAddress(SQChar* buf, size_t size, const SQChar* tname, const void* p)
{
    std::snprintf(buf, size, "(%s : 0x%0*llX)", tname, (int)(sizeof(void*) * 2),
                  (unsigned long long)(uintptr_t)p);
}

void SQVM::ToString(const SQObjectPtr& o, SQObjectPtr& res)
{
    SQChar buf[64];
    switch (sq_type(o)) {
        case OT_STRING:
            res = o;
            return;
        case OT_FLOAT:
            std::snprintf(buf, sizeof(buf), "%g", (double)_float(o));
            break;
        case OT_INTEGER:
            std::snprintf(buf, sizeof(buf), "%d", (int)_integer(o));
            break;
        case OT_BOOL:
            std::snprintf(buf, sizeof(buf), "%s", _integer(o) ? "true" : "false");
            break;
        case OT_TABLE:
        case OT_USERDATA:
        case OT_INSTANCE:
            if (_delegable(o)->_delegate || sq_type(o) == OT_INSTANCE) {
                SQObjectPtr closure;
                if (_delegable(o)->GetMetaMethod(this, MT_TOSTRING, closure)) {
                    Push(o);
                    SQObjectPtr out;
                    if (CallMetaMethod(nullptr, MT_TOSTRING, 1, closure)) {
                        if (sq_type(closure) == OT_STRING) {
                            res = closure;
                            return;
                        }
                    }
                }
            }
            [[fallthrough]];
        default:
            formatAddress(buf, sizeof(buf), GetTypeName(o), (const void*)(uintptr_t)_rawval(o));
            break;
    }
    res = SQString::Create(_ss(this), buf);
}

bool SQVM::StringCat(const SQObjectPtr& str, const SQObjectPtr& obj, SQObjectPtr& dest)
{
    SQObjectPtr a, b;
    ToString(str, a);
    ToString(obj, b);
    SQInteger l = _string(a)->_len, ol = _string(b)->_len;
    if ((int64_t)l + ol > 0x7FFFFFFF) {
        Raise_Error(_SC("string too long"));
        return false;
    }
    SQChar* s = _sp(l + ol + 1);
    std::memcpy(s, _stringval(a), (size_t)l);
    std::memcpy(s + l, _stringval(b), (size_t)ol);
    dest = SQString::Create(_ss(this), _spval, l + ol);
    return true;
}

void SQVM::TypeOf(const SQObjectPtr& obj1, SQObjectPtr& dest)
{
    if (is_delegable(obj1) && (_delegable(obj1)->_delegate || sq_type(obj1) == OT_INSTANCE)) {
        SQObjectPtr closure;
        if (_delegable(obj1)->GetMetaMethod(this, MT_TYPEOF, closure)) {
            Push(obj1);
            if (CallMetaMethod(nullptr, MT_TYPEOF, 1, closure)) {
                dest = closure;
                return;
            }
        }
    }
    dest = SQString::Create(_ss(this), GetTypeName(obj1));
}

bool SQVM::IsEqual(const SQObjectPtr& o1, const SQObjectPtr& o2, bool& res)
{
    if (sq_type(o1) == sq_type(o2)) {
        res = (_rawval(o1) == _rawval(o2));
    } else {
        if (sq_isnumeric(o1) && sq_isnumeric(o2))
            res = (tofloat(o1) == tofloat(o2));
        else
            res = false;
    }
    return true;
}

SQString* SQVM::PrintObjVal(const SQObject& o)
{
    SQChar buf[64];
    switch (sq_type(o)) {
        case OT_STRING:
            return _string(o);
        case OT_INTEGER:
            std::snprintf(buf, sizeof(buf), "%d", (int)_integer(o));
            return SQString::Create(_ss(this), buf);
        case OT_FLOAT:
            std::snprintf(buf, sizeof(buf), "%.14g", (double)_float(o));
            return SQString::Create(_ss(this), buf);
        default:
            return SQString::Create(_ss(this), GetTypeName(o));
    }
}

void SQVM::Raise_IdxError(const SQObject& o)
{
    SQObjectPtr oval = PrintObjVal(o);
    Raise_Error(_SC("the index '%s' does not exist"), _stringval(oval));
}

void SQVM::Raise_CompareError(const SQObject& o1, const SQObject& o2)
{
    SQObjectPtr oval1 = PrintObjVal(o1), oval2 = PrintObjVal(o2);
    Raise_Error(_SC("comparsion between '%s' and '%s'"), _stringval(oval1), _stringval(oval2));
}

void SQVM::Raise_ParamTypeError(SQInteger nparam, SQInteger typemask, SQInteger type)
{
    std::string exptypes;
    SQInteger found = 0;
    for (SQInteger i = 0; i < 17; i++) {
        SQInteger mask = 0x00000001 << i;
        if (typemask & mask) {
            if (found > 0) exptypes += "|";
            found++;
            exptypes += IdType2Name((SQObjectType)mask);
        }
    }
    Raise_Error(_SC("parameter %d has an invalid type '%s' ; expected: '%s'"), (int)nparam,
                IdType2Name((SQObjectType)type), exptypes.c_str());
}

void SQVM::Raise_Error(const SQChar* s, ...)
{
    va_list vl;
    va_start(vl, s);
    va_list vl2;
    va_copy(vl2, vl);
    int n = std::vsnprintf(nullptr, 0, s, vl2);
    va_end(vl2);
    if (n < 0) n = 0;
    std::string buf((size_t)n + 1, '\0');
    std::vsnprintf(buf.data(), (size_t)n + 1, s, vl);
    va_end(vl);
    _lasterror = SQString::Create(_ss(this), buf.c_str(), n);
}

void SQVM::Raise_Error(const SQObjectPtr& desc)
{
    _lasterror = desc;
}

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

bool SQVM::NEG_OP(SQObjectPtr& trg, const SQObjectPtr& o)
{
    switch (sq_type(o)) {
        case OT_INTEGER:
            trg = (SQInteger)(0u - (uint32_t)_integer(o));
            return true;
        case OT_FLOAT:
            trg = -_float(o);
            return true;
        case OT_TABLE:
        case OT_USERDATA:
        case OT_INSTANCE:
            if (_delegable(o)->_delegate || sq_type(o) == OT_INSTANCE) {
                SQObjectPtr closure;
                if (_delegable(o)->GetMetaMethod(this, MT_UNM, closure)) {
                    Push(o);
                    if (!CallMetaMethod(nullptr, MT_UNM, 1, closure)) return false;
                    trg = closure;
                    return true;
                }
            }
            break;
        default:
            break;
    }
    Raise_Error(_SC("attempt to negate a %s"), GetTypeName(o));
    return false;
}

// Calls the closure given in outres (metamethod) with the nparams values on
// the stack top; the result replaces outres. The values are popped.
bool SQVM::CallMetaMethod(SQDelegable*, SQMetaMethod, SQInteger nparams, SQObjectPtr& outres)
{
    SQObjectPtr closure = outres;
    SQObjectPtr res;
    bool ok = Call(closure, nparams, _top - nparams, res, SQFalse);
    Pop(nparams);
    if (ok) outres = res;
    return ok;
}

// ---- calls ----------------------------------------------------------------------

bool SQVM::StartCall(SQClosure* closure, SQInteger target, SQInteger args, SQInteger stackbase, bool tailcall)
{
    SQFunctionProto* func = closure->Proto();
    const SQInteger paramssize = func->_nparameters;
    const SQInteger newtop = stackbase + func->_stacksize;
    SQInteger nargs = args;
    SQInteger nvargs = 0;
    if (!tailcall && _callsstacksize >= MAX_CALL_FRAMES) {
        Raise_Error(_SC("stack overflow"));
        return false;
    }
    if (newtop + MIN_STACK_OVERHEAD > (SQInteger)_stack.size()) {
        SQInteger save = _top;
        _top = stackbase;
        bool ok = EnsureStack(func->_stacksize + MIN_STACK_OVERHEAD);
        _top = save;
        if (!ok) return false;
    }
    if (paramssize != nargs) {
        SQInteger ndef = func->_ndefaultparams;
        SQInteger diff;
        if (ndef && nargs < paramssize && (diff = paramssize - nargs) <= ndef) {
            for (SQInteger n = ndef - diff; n < ndef; n++) {
                if (n < (SQInteger)closure->_defaultparams.size())
                    _stack[stackbase + (nargs++)] = closure->_defaultparams[n];
                else
                    _stack[stackbase + (nargs++)].Null();
            }
        } else if (func->_varparams) {
            if (nargs < paramssize) {
                Raise_Error(_SC("wrong number of parameters"));
                return false;
            }
            nvargs = nargs - paramssize;
            if (nvargs > 0xFFFF) {
                Raise_Error(_SC("too many parameters"));
                return false;
            }
            for (SQInteger n = 0; n < nvargs; n++) {
                _vargsstack.push_back(_stack[stackbase + paramssize + n]);
                _stack[stackbase + paramssize + n].Null();
            }
        } else {
            Raise_Error(_SC("wrong number of parameters"));
            return false;
        }
    }
    if (sq_type(closure->_env) == OT_WEAKREF) {
        _stack[stackbase] = _weakref(closure->_env)->_obj;
    }
    if (!tailcall) {
        if (_callsstacksize == _alloccallsstacksize) {
            _alloccallsstacksize *= 2;
            _callstackdata.resize(_alloccallsstacksize);
            _callsstack = &_callstackdata[0];
        }
        ci = &_callsstack[_callsstacksize++];
        ci->_generator = nullptr;
        ci->_etraps = 0;
        ci->_prevstkbase = (SQInt32)(stackbase - _stackbase);
        ci->_target = (SQInt32)target;
        ci->_prevtop = (SQInt32)(_top - _stackbase);
        ci->_ncalls = 1;
        ci->_root = SQFalse;
    } else {
        ci->_ncalls++;
        // Slots the previous function used beyond the new frame are released.
        for (SQInteger i = newtop; i < _top; i++) _stack[i].Null();
    }
    ci->_vargs.size = (unsigned short)nvargs;
    ci->_vargs.base = (unsigned short)(_vargsstack.size() - nvargs);
    ci->_closure = closure;
    ci->_literals = func->_literals;
    ci->_ip = func->_instructions;
    _stackbase = stackbase;
    _top = newtop;
    if (sq_type(_debughook) != OT_NULL && _rawval(_debughook) != _rawval(ci->_closure))
        CallDebugHook(_SC('c'));
    return true;
}

__attribute__((always_inline)) inline void SQVM::LeaveFrame()
{
    SQInteger last_top = _top;
    SQInteger last_stackbase = _stackbase;
    SQInteger css = --_callsstacksize;
    CallInfo& c = _callsstack[css];
    _stackbase -= c._prevstkbase;
    _top = _stackbase + c._prevtop;
    if (c._vargs.size) {
        for (SQInteger n = 0; n < c._vargs.size && !_vargsstack.empty(); n++) _vargsstack.pop_back();
    }
    c._closure.Null();
    // A running generator is held by its frame (see SQGenerator::Resume).
    SQGenerator* gen = c._generator;
    c._generator = nullptr;
    ci = css ? &_callsstack[css - 1] : nullptr;
    if (last_stackbase < _top) last_stackbase = _top;
    // The slot at the old top is cleared too: natives may have left values there.
    if (last_top >= (SQInteger)_stack.size()) last_top = (SQInteger)_stack.size() - 1;
    SQObjectPtr* slots = _stack.data();
    for (SQInteger i = last_stackbase; i <= last_top; i++) {
        if (ISREFCOUNTED(slots[i]._type))
            slots[i].Null();
        else
            slots[i]._type = OT_NULL, slots[i]._unVal.raw = 0;
    }
    if (gen) __ObjRelease(gen);
}

bool SQVM::Return(SQInteger _arg0, SQInteger _arg1, SQObjectPtr& retval)
{
    if (sq_type(_debughook) != OT_NULL && _rawval(_debughook) != _rawval(ci->_closure)) {
        for (SQInteger i = 0; i < ci->_ncalls; i++) CallDebugHook(_SC('r'));
    }
    SQBool broot = ci->_root;
    SQInteger target = ci->_target;
    SQObjectPtr value;
    if (_arg0 != 0xFF) value = std::move(_stack[_stackbase + _arg1]);
    LeaveFrame();
    if (broot) {
        retval = std::move(value);
    } else if (target != -1) {
        STK(target) = std::move(value);
    }
    return broot ? true : false;
}

bool SQVM::CreateClassInstance(SQClass* theclass, SQObjectPtr& inst, SQObjectPtr& constructor)
{
    inst = theclass->CreateInstance();
    if (!theclass->Get(_ss(this)->_constructoroid, constructor)) constructor.Null();
    return true;
}

bool SQVM::CallNative(SQNativeClosure* nclosure, SQInteger nargs, SQInteger stackbase, SQObjectPtr& retval,
                      bool& suspend)
{
    SQInteger nparamscheck = nclosure->_nparamscheck;
    suspend = false;
    if (_nnativecalls + 1 > MAX_NATIVE_CALLS) {
        Raise_Error(_SC("Native stack overflow"));
        return false;
    }
    if (_callsstacksize >= MAX_CALL_FRAMES) {
        Raise_Error(_SC("stack overflow"));
        return false;
    }
    if (nparamscheck &&
        ((nparamscheck > 0 && nparamscheck != nargs) || (nparamscheck < 0 && nargs < (-nparamscheck)))) {
        Raise_Error(_SC("wrong number of parameters"));
        return false;
    }
    SQInteger tcs;
    if ((tcs = (SQInteger)nclosure->_typecheck.size())) {
        for (SQInteger i = 0; i < nargs && i < tcs; i++) {
            if ((nclosure->_typecheck[i] != -1) &&
                !(sq_type(_stack[stackbase + i]) & nclosure->_typecheck[i])) {
                Raise_ParamTypeError(i, nclosure->_typecheck[i], sq_type(_stack[stackbase + i]));
                return false;
            }
        }
    }
    SQInteger oldtop = _top;
    SQInteger oldstackbase = _stackbase;
    _top = stackbase + nargs;
    if (!EnsureStack((SQInteger)nclosure->_outervalues.size() + MIN_STACK_OVERHEAD)) {
        _top = oldtop;
        return false;
    }
    _nnativecalls++;
    CallInfo lci;
    lci._closure = nclosure;
    lci._generator = nullptr;
    lci._etraps = 0;
    lci._prevstkbase = (SQInt32)(stackbase - _stackbase);
    lci._ncalls = 1;
    lci._prevtop = (SQInt32)(oldtop - oldstackbase);
    PUSH_CALLINFO(this, lci);
    _stackbase = stackbase;
    SQInteger outers = (SQInteger)nclosure->_outervalues.size();
    for (SQInteger i = 0; i < outers; i++) Push(nclosure->_outervalues[i]);
    if (sq_type(nclosure->_env) == OT_WEAKREF) _stack[stackbase] = _weakref(nclosure->_env)->_obj;

    SQInteger ret = (nclosure->_function)(this);
    _nnativecalls--;
    if (ret == SQ_SUSPEND_FLAG) suspend = true;
    const bool ok = ret >= 0 || suspend;
    const bool returnsValue = ret > 0 || suspend;
    SQObjectPtr result;
    if (returnsValue && _top > _stackbase) result = _stack[_top - 1];
    SQInteger nativetop = _top;
    _stackbase = oldstackbase;
    _top = oldtop;
    POP_CALLINFO(this);
    for (SQInteger i = oldtop; i < nativetop; i++) _stack[i].Null();
    // The returned value's slot is cleared wherever it lies: a native called
    // by CALL has its base inside the caller's registers, and a copy left
    // there would keep the value alive until the register is reused.
    if (returnsValue && nativetop > stackbase) _stack[nativetop - 1].Null();
    if (!ok) {
        if (sq_type(_lasterror) == OT_NULL) Raise_Error(_SC("unknown error"));
        return false;
    }
    retval = result;
    return true;
}

bool SQVM::Call(SQObjectPtr& closure, SQInteger nparams, SQInteger stackbase, SQObjectPtr& outres,
                SQBool raiseerror)
{
    SQObjectPtr clo = closure;
    switch (sq_type(clo)) {
        case OT_CLOSURE:
            return Execute(clo, _top - nparams, nparams, stackbase, outres, raiseerror);
        case OT_NATIVECLOSURE: {
            bool suspend;
            return CallNative(_nativeclosure(clo), nparams, stackbase, outres, suspend);
        }
        case OT_CLASS: {
            SQObjectPtr constr;
            SQObjectPtr temp;
            CreateClassInstance(_class(clo), outres, constr);
            if (sq_type(constr) != OT_NULL) {
                _stack[stackbase] = outres;
                return Call(constr, nparams, stackbase, temp, raiseerror);
            }
            return true;
        }
        default:
            Raise_Error(_SC("attempt to call '%s'"), GetTypeName(clo));
            return false;
    }
}

void SQVM::CallErrorHandler(SQObjectPtr& error)
{
    if (sq_type(_errorhandler) != OT_NULL && !_inerrorhandler) {
        _inerrorhandler = true;
        SQObjectPtr out;
        SQObjectPtr handler = _errorhandler;
        SQObjectPtr err = error;
        SQObjectPtr saved = _lasterror;
        if (EnsureStack(2)) {
            Push(_roottable);
            Push(err);
            Call(handler, 2, _top - 2, out, SQFalse);
            Pop(2);
        }
        _lasterror = saved;
        _inerrorhandler = false;
    }
}

void SQVM::CallDebugHook(SQInteger type, SQInteger forcedline)
{
    if (_inerrorhandler || !ci || sq_type(ci->_closure) != OT_CLOSURE) return;
    SQObjectPtr hook = _debughook;
    SQObjectPtr saved = _lasterror;
    SQObjectPtr saveddebughook = _debughook;
    // The hook does not see its own frames.
    _debughook.Null();
    SQFunctionProto* func = _closure(ci->_closure)->Proto();
    const SQInteger nparams = 5;
    if (EnsureStack(nparams)) {
        SQObjectPtr out;
        Push(_roottable);
        Push(type);
        Push(func->_sourcename);
        Push(forcedline ? forcedline : func->GetLine(ci->_ip));
        Push(func->_name);
        Call(hook, nparams, _top - nparams, out, SQFalse);
        Pop(nparams);
    }
    if (sq_type(_debughook) == OT_NULL) _debughook = saveddebughook;
    _lasterror = saved;
}

// ---- lookups ------------------------------------------------------------------------

bool SQVM::Get(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& dest, bool raw, bool fetchroot)
{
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
    }
    if (fetchroot && _stackbase < (SQInteger)_stack.size()) {
        if (_rawval(STK(0)) == _rawval(self) && sq_type(STK(0)) == sq_type(self) &&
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
        case OT_USERDATA: {
            SQTable* del = _delegable(self)->_delegate;
            if (del) {
                SQObjectPtr delobj(del);
                if (Get(delobj, key, dest, false, false)) return true;
                SQObjectPtr closure;
                if (_delegable(self)->GetMetaMethod(this, MT_GET, closure)) {
                    Push(self);
                    Push(key);
                    if (CallMetaMethod(nullptr, MT_GET, 2, closure)) {
                        dest = closure;
                        return true;
                    }
                }
            }
            if (sq_type(self) == OT_TABLE) return _table_ddel->Get(key, dest);
            return false;
        }
        case OT_INSTANCE: {
            SQObjectPtr closure;
            if (_instance(self)->GetMetaMethod(this, MT_GET, closure)) {
                Push(self);
                Push(key);
                if (CallMetaMethod(nullptr, MT_GET, 2, closure)) {
                    dest = closure;
                    return true;
                }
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
    switch (sq_type(self)) {
        case OT_TABLE: {
            if (_table(self)->Set(key, val)) return true;
            SQTable* del = _table(self)->_delegate;
            if (del) {
                SQObjectPtr delobj(del);
                if (Set(delobj, key, val, false)) return true;
                SQObjectPtr closure;
                if (_table(self)->GetMetaMethod(this, MT_SET, closure)) {
                    Push(self);
                    Push(key);
                    Push(val);
                    if (CallMetaMethod(nullptr, MT_SET, 3, closure)) return true;
                }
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
            }
            break;
        }
        default:
            Raise_Error(_SC("trying to set '%s'"), GetTypeName(self));
            return false;
    }
    if (fetchroot && _stackbase < (SQInteger)_stack.size()) {
        if (_rawval(STK(0)) == _rawval(self) && sq_type(STK(0)) == sq_type(self) &&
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
            if (!_class(self)->NewSlot(_ss(this), key, val, bstatic)) {
                if (_class(self)->_locked) {
                    Raise_Error(_SC("trying to modify a class that has already been instantiated"));
                    return false;
                } else {
                    SQObjectPtr oval = PrintObjVal(key);
                    Raise_Error(_SC("the property '%s' already exists"), _stringval(oval));
                    return false;
                }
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

// `key in obj`: slots and members only, no metamethods or default delegates.
static bool RawExists(const SQObjectPtr& self, const SQObjectPtr& key)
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

// ---- instruction helpers ----------------------------------------------------------

bool SQVM::LOCAL_INC(SQInteger op, SQObjectPtr& target, SQObjectPtr& a, SQObjectPtr& incr)
{
    SQObjectPtr res;
    if (!ARITH_OP((SQUnsignedInteger)op, res, a, incr)) return false;
    a = res;
    target = res;
    return true;
}

bool SQVM::PLOCAL_INC(SQInteger op, SQObjectPtr& target, SQObjectPtr& a, SQObjectPtr& incr)
{
    SQObjectPtr trg;
    SQObjectPtr old = a;
    if (!ARITH_OP((SQUnsignedInteger)op, trg, a, incr)) return false;
    a = trg;
    target = old;
    return true;
}

bool SQVM::DerefInc(SQInteger op, SQObjectPtr& target, SQObjectPtr& self, SQObjectPtr& key, SQObjectPtr& incr,
                    bool postfix)
{
    SQObjectPtr tmp, tself = self, tkey = key, tincr = incr;
    if (!Get(tself, tkey, tmp, false, true)) {
        Raise_IdxError(tkey);
        return false;
    }
    SQObjectPtr newval;
    if (!ARITH_OP((SQUnsignedInteger)op, newval, tmp, tincr)) return false;
    if (!Set(tself, tkey, newval, true)) {
        Raise_IdxError(tkey);
        return false;
    }
    target = postfix ? tmp : newval;
    return true;
}

bool SQVM::CLOSURE_OP(SQObjectPtr& target, SQFunctionProto* func)
{
    SQClosure* nc = SQClosure::Create(_ss(this), func);
    SQObjectPtr ncobj(nc);
    SQFunctionProto* parent = _closure(ci->_closure)->Proto();
    for (SQInteger i = 0; i < func->_noutervalues; i++) {
        SQOuterVar& v = func->_outervalues[i];
        switch (v._type) {
            case otSYMBOL: {
                SQObjectPtr val;
                if (!Get(STK(0), v._src, val, false, true)) {
                    Raise_IdxError(v._src);
                    return false;
                }
                nc->_outervalues.push_back(val);
                break;
            }
            case otLOCAL:
                if (sq_type(v._src) != OT_INTEGER || _integer(v._src) < 0 ||
                    _integer(v._src) >= parent->_stacksize) {
                    Raise_Error(_SC("invalid outer value"));
                    return false;
                }
                nc->_outervalues.push_back(STK(_integer(v._src)));
                break;
            case otOUTER: {
                SQClosure* cur = _closure(ci->_closure);
                if (sq_type(v._src) != OT_INTEGER || _integer(v._src) < 0 ||
                    _integer(v._src) >= (SQInteger)cur->_outervalues.size()) {
                    Raise_Error(_SC("invalid outer value"));
                    return false;
                }
                nc->_outervalues.push_back(cur->_outervalues[_integer(v._src)]);
                break;
            }
        }
    }
    for (SQInteger i = 0; i < func->_ndefaultparams; i++) {
        SQInteger spos = func->_defaultparams[i];
        if (spos < 0 || spos >= parent->_stacksize) {
            Raise_Error(_SC("invalid default parameter"));
            return false;
        }
        nc->_defaultparams.push_back(_stack[_stackbase + spos]);
    }
    target = ncobj;
    return true;
}

bool SQVM::GETVARGV_OP(SQObjectPtr& target, SQObjectPtr& index, CallInfo* c)
{
    if (c->_vargs.size == 0) {
        Raise_Error(_SC("the function doesn't have var args"));
        return false;
    }
    if (!sq_isnumeric(index)) {
        Raise_Error(_SC("indexing 'vargv' with %s"), GetTypeName(index));
        return false;
    }
    SQInteger idx = tointeger(index);
    if (idx < 0 || idx >= c->_vargs.size) {
        Raise_Error(_SC("vargv index out of range"));
        return false;
    }
    SQInteger pos = c->_vargs.base + idx;
    if (pos >= (SQInteger)_vargsstack.size()) {
        Raise_Error(_SC("vargv index out of range"));
        return false;
    }
    target = _vargsstack[pos];
    return true;
}

bool SQVM::CLASS_OP(SQObjectPtr& target, SQInteger baseclass, SQInteger attributes)
{
    SQClass* base = nullptr;
    SQObjectPtr attrs;
    SQObjectPtr baseobj;
    if (baseclass != -1) {
        if (sq_type(STK(baseclass)) != OT_CLASS) {
            Raise_Error(_SC("trying to inherit from a %s"), GetTypeName(STK(baseclass)));
            return false;
        }
        baseobj = STK(baseclass);
        base = _class(baseobj);
    }
    if (attributes != MAX_FUNC_STACKSIZE) attrs = STK(attributes);
    SQObjectPtr newclass(SQClass::Create(_ss(this), base));
    if (sq_type(_class(newclass)->_metamethods[MT_INHERITED]) != OT_NULL) {
        const SQInteger nparams = 2;
        SQObjectPtr ret;
        SQObjectPtr mm = _class(newclass)->_metamethods[MT_INHERITED];
        if (EnsureStack(nparams)) {
            Push(newclass);
            Push(attrs);
            Call(mm, nparams, _top - nparams, ret, SQFalse);
            Pop(nparams);
        }
    }
    _class(newclass)->_attributes = attrs;
    target = newclass;
    return true;
}

bool SQVM::GETPARENT_OP(SQObjectPtr& o, SQObjectPtr& target)
{
    switch (sq_type(o)) {
        case OT_TABLE:
            target = _table(o)->_delegate ? SQObjectPtr(_table(o)->_delegate) : SQObjectPtr();
            return true;
        case OT_CLASS:
            target = _class(o)->_base ? SQObjectPtr(_class(o)->_base) : SQObjectPtr();
            return true;
        default:
            Raise_Error(_SC("the %s type doesn't have a parent slot"), GetTypeName(o));
            return false;
    }
}

bool SQVM::DELEGATE_OP(SQObjectPtr& trg, SQObjectPtr& o1, SQObjectPtr& o2)
{
    if (sq_type(o1) != OT_TABLE) {
        Raise_Error(_SC("delegating a '%s'"), GetTypeName(o1));
        return false;
    }
    switch (sq_type(o2)) {
        case OT_TABLE:
            if (!_table(o1)->SetDelegate(_table(o2))) {
                Raise_Error(_SC("delegate cycle detected"));
                return false;
            }
            break;
        case OT_NULL:
            _table(o1)->SetDelegate(nullptr);
            break;
        default:
            Raise_Error(_SC("using '%s' as delegate"), GetTypeName(o2));
            return false;
    }
    SQObjectPtr t = o1;
    trg = t;
    return true;
}

#define _FINISH(howmuchtojump) \
    {                          \
        jump = howmuchtojump;  \
        return true;           \
    }

bool SQVM::FOREACH_OP(SQObjectPtr& container, SQObjectPtr& o2, SQObjectPtr& o3, SQObjectPtr& o4,
                      SQInteger arg_2, int exitpos, int& jump)
{
    SQInteger nrefidx;
    // Held here: the key or value register may be the container's own register.
    SQObjectPtr o1 = container;
    if (sq_type(o4) != OT_NULL && sq_type(o4) != OT_INTEGER && sq_type(o1) != OT_INSTANCE &&
        sq_type(o1) != OT_USERDATA) {
        o4.Null();  // a foreign iterator state restarts the loop instead of misreading it
    }
    switch (sq_type(o1)) {
        case OT_TABLE:
            if ((nrefidx = _table(o1)->Next(false, o4, o2, o3)) == -1) _FINISH(exitpos);
            o4 = (SQInteger)nrefidx;
            _FINISH(1);
        case OT_ARRAY:
            if ((nrefidx = _array(o1)->Next(o4, o2, o3)) == -1) _FINISH(exitpos);
            o4 = (SQInteger)nrefidx;
            _FINISH(1);
        case OT_STRING:
            if ((nrefidx = _string(o1)->Next(o4, o2, o3)) == -1) _FINISH(exitpos);
            o4 = (SQInteger)nrefidx;
            _FINISH(1);
        case OT_CLASS:
            if ((nrefidx = _class(o1)->Next(o4, o2, o3)) == -1) _FINISH(exitpos);
            o4 = (SQInteger)nrefidx;
            _FINISH(1);
        case OT_USERDATA:
        case OT_INSTANCE:
            if (_delegable(o1)->_delegate || sq_type(o1) == OT_INSTANCE) {
                // Iterated through its _nexti; without one, or when it
                // raises, the loop fails.
                SQObjectPtr itr;
                if (_delegable(o1)->GetMetaMethod(this, MT_NEXTI, itr)) {
                    Push(o1);
                    Push(o4);
                    if (CallMetaMethod(nullptr, MT_NEXTI, 2, itr)) {
                        o4 = o2 = itr;
                        if (sq_type(itr) == OT_NULL) _FINISH(exitpos);
                        if (!Get(o1, itr, o3, false, false)) {
                            Raise_Error(_SC("_nexti returned an invalid idx"));
                            return false;
                        }
                        _FINISH(1);
                    }
                }
                Raise_Error(_SC("_nexti failed"));
                return false;
            }
            break;
        case OT_GENERATOR:
            if (_generator(o1)->_state == eDead) _FINISH(exitpos);
            if (_generator(o1)->_state == eSuspended) {
                SQInteger idx = 0;
                if (sq_type(o4) == OT_INTEGER) idx = _integer(o4) + 1;
                o2 = idx;
                o4 = idx;
                if (!_generator(o1)->Resume(this, arg_2 + 1)) return false;
                _FINISH(0);
            }
            Raise_Error(_SC("resuming active generator"));
            return false;
        default:
            break;
    }
    Raise_Error(_SC("cannot iterate %s"), GetTypeName(o1));
    return false;
}

SQRESULT SQVM::Suspend()
{
    if (_suspended) {
        Raise_Error(_SC("cannot suspend an already suspended vm"));
        return SQ_ERROR;
    }
    if (_nnativecalls != 2) {
        Raise_Error(_SC("cannot suspend through native calls/metamethods"));
        return SQ_ERROR;
    }
    return SQ_SUSPEND_FLAG;
}

// ---- generators -------------------------------------------------------------------------

SQGenerator::SQGenerator(SQSharedState* ss, SQClosure* closure)
{
    _closure = closure;
    _state = eRunning;
    _ci._generator = nullptr;
    INIT_CHAIN();
    ADD_TO_CHAIN(&_ss(this)->_gc_chain, this);
}

SQGenerator* SQGenerator::Create(SQSharedState* ss, SQClosure* closure)
{
    SQGenerator* nc = (SQGenerator*)SQ_MALLOC(sizeof(SQGenerator));
    new (nc) SQGenerator(ss, closure);
    return nc;
}

SQGenerator::~SQGenerator()
{
    RemoveFromChain(&_ss(this)->_gc_chain, this);
}

void SQGenerator::Release()
{
    SQGenerator* self = this;
    sq_delete(self, SQGenerator);
}

void SQGenerator::Mark(sqvector<SQCollectable*>& worklist)
{
    for (auto& o : _stack) sq_markobject(o, worklist);
    for (auto& o : _vargsstack) sq_markobject(o, worklist);
    sq_markobject(_closure, worklist);
    sq_markobject(_ci._closure, worklist);
}

bool SQGenerator::Yield(SQVM* v)
{
    if (_state == eSuspended || _state == eDead) {
        v->Raise_Error(_SC("internal vm error, yielding dead generator"));
        return false;
    }
    SQInteger size = v->_top - v->_stackbase;
    _ci = *v->ci;
    _stack.resize((SQUnsignedInteger)size);
    for (SQInteger n = 0; n < size; n++) {
        _stack[n] = v->_stack[v->_stackbase + n];
        v->_stack[v->_stackbase + n].Null();
    }
    SQInteger nvargs = v->ci->_vargs.size;
    SQInteger vargsbase = v->ci->_vargs.base;
    for (SQInteger j = nvargs - 1; j >= 0; j--) {
        if (vargsbase + j < (SQInteger)v->_vargsstack.size())
            _vargsstack.push_back(v->_vargsstack[vargsbase + j]);
    }
    _ci._generator = nullptr;
    // Traps are kept relative to the frame so that they survive a resume at
    // another stack position.
    for (SQInteger i = 0; i < _ci._etraps && !v->_etraps.empty(); i++) {
        SQExceptionTrap t = v->_etraps.back();
        t._stackbase -= v->_stackbase;
        t._stacksize -= v->_stackbase;
        _etraps.push_back(t);
        v->_etraps.pop_back();
    }
    _ci._etraps = (SQInt32)_etraps.size();
    v->ci->_etraps = 0;
    _state = eSuspended;
    return true;
}

bool SQGenerator::Resume(SQVM* v, SQInteger target)
{
    if (_state == eDead) {
        v->Raise_Error(_SC("resuming dead generator"));
        return false;
    }
    if (_state == eRunning) {
        v->Raise_Error(_SC("resuming active generator"));
        return false;
    }
    if (v->_callsstacksize >= MAX_CALL_FRAMES) {
        v->Raise_Error(_SC("stack overflow"));
        return false;
    }
    SQInteger size = (SQInteger)_stack.size();
    if (!v->EnsureStack(size + MIN_STACK_OVERHEAD)) return false;
    SQInteger prevtop = v->_top - v->_stackbase;
    PUSH_CALLINFO(v, _ci);
    v->ci->_root = SQFalse;
    SQInteger oldstackbase = v->_stackbase;
    v->_stackbase = v->_top;
    v->ci->_target = (SQInt32)target;
    v->ci->_generator = this;
    // The frame keeps the generator alive while it runs, whatever happens to
    // the registers that referenced it.
    __ObjAddRef(this);
    v->ci->_vargs.size = (unsigned short)_vargsstack.size();
    v->ci->_etraps = 0;
    while (!_etraps.empty()) {
        SQExceptionTrap t = _etraps.back();
        t._stackbase += v->_stackbase;
        t._stacksize += v->_stackbase;
        v->_etraps.push_back(t);
        _etraps.pop_back();
        v->ci->_etraps++;
    }
    for (SQInteger n = 0; n < size; n++) {
        v->_stack[v->_stackbase + n] = _stack[n];
        _stack[n].Null();
    }
    while (!_vargsstack.empty()) {
        v->_vargsstack.push_back(_vargsstack.back());
        _vargsstack.pop_back();
    }
    v->ci->_vargs.base = (unsigned short)(v->_vargsstack.size() - v->ci->_vargs.size);
    v->_top = v->_stackbase + size;
    v->ci->_prevtop = (SQInt32)prevtop;
    v->ci->_prevstkbase = (SQInt32)(v->_stackbase - oldstackbase);
    _state = eRunning;
    if (sq_type(v->_debughook) != OT_NULL && _rawval(v->_debughook) != _rawval(v->ci->_closure))
        v->CallDebugHook(_SC('c'));
    return true;
}

// ---- the interpreter loop ------------------------------------------------------------------

#define SQ_THROW()           \
    {                        \
        goto exception_trap; \
    }
#define _GUARD(exp)     \
    {                   \
        if (!(exp)) {   \
            SQ_THROW(); \
        }               \
    }

bool SQVM::Execute(SQObjectPtr& closure, SQInteger target, SQInteger nargs, SQInteger stackbase,
                   SQObjectPtr& outres, SQBool raiseerror, ExecutionType et)
{
    (void)target;
    if ((_nnativecalls + 1) > MAX_NATIVE_CALLS) {
        Raise_Error(_SC("Native stack overflow"));
        return false;
    }
    _nnativecalls++;
    AutoDec ad(&_nnativecalls);
    SQObjectPtr clo = closure;
    // The frame depth at which this loop started: frames at or below it belong
    // to outer loops.
    SQInteger basecalls = _callsstacksize;
    switch (et) {
        case ET_CALL: {
            if (!StartCall(_closure(clo), -1, nargs, stackbase, false)) {
                // The frame was never entered: nothing to unwind.
                if (raiseerror) {
                    SQObjectPtr err = _lasterror;
                    CallErrorHandler(err);
                }
                return false;
            }
            ci->_root = SQTrue;
            if (_closure(clo)->Proto()->_bgenerator) {
                SQObjectPtr gen(SQGenerator::Create(_ss(this), _closure(clo)));
                if (!_generator(gen)->Yield(this)) {
                    LeaveFrame();
                    return false;
                }
                LeaveFrame();
                outres = gen;
                return true;
            }
            break;
        }
        case ET_RESUME_GENERATOR:
            if (!_generator(clo)->Resume(this, -1)) return false;
            ci->_root = SQTrue;
            basecalls = _callsstacksize - 1;
            break;
        case ET_RESUME_VM:
        case ET_RESUME_THROW_VM:
            basecalls = 0;
            ci->_root = _suspended_root;
            ci->_vargs = _suspend_varargs;
            _suspended = SQFalse;
            if (et == ET_RESUME_THROW_VM) goto exception_trap;
            break;
    }

exception_restore:
#undef STK
#undef TARGET
#define STK(a) _stk[(a)]
#define TARGET _stk[arg0]
    // Dispatch through a table of label addresses (no bounds check; unknown
    // opcodes lead to the invalid-instruction error).
    {
        // In opcode order; a constant table, so no start-up race between threads.
        static void* const s_dispatch[_OP_LAST + 1] = {
            &&L_OP_LINE,        &&L_OP_LOAD,          &&L_OP_LOADINT,    &&L_OP_LOADFLOAT,
            &&L_OP_DLOAD,       &&L_OP_TAILCALL,      &&L_OP_CALL,       &&L_OP_PREPCALL,
            &&L_OP_PREPCALLK,   &&L_OP_GETK,          &&L_OP_MOVE,       &&L_OP_NEWSLOT,
            &&L_OP_DELETE,      &&L_OP_SET,           &&L_OP_GET,        &&L_OP_EQ,
            &&L_OP_NE,          &&L_OP_ARITH,         &&L_OP_BITW,       &&L_OP_RETURN,
            &&L_OP_LOADNULLS,   &&L_OP_LOADROOTTABLE, &&L_OP_LOADBOOL,   &&L_OP_DMOVE,
            &&L_OP_JMP,         &&L_OP_JNZ,           &&L_OP_JZ,         &&L_OP_LOADFREEVAR,
            &&L_OP_VARGC,       &&L_OP_GETVARGV,      &&L_OP_NEWTABLE,   &&L_OP_NEWARRAY,
            &&L_OP_APPENDARRAY, &&L_OP_GETPARENT,     &&L_OP_COMPARITH,  &&L_OP_COMPARITHL,
            &&L_OP_INC,         &&L_OP_INCL,          &&L_OP_PINC,       &&L_OP_PINCL,
            &&L_OP_CMP,         &&L_OP_EXISTS,        &&L_OP_INSTANCEOF, &&L_OP_AND,
            &&L_OP_OR,          &&L_OP_NEG,           &&L_OP_NOT,        &&L_OP_BWNOT,
            &&L_OP_CLOSURE,     &&L_OP_YIELD,         &&L_OP_RESUME,     &&L_OP_FOREACH,
            &&L_OP_POSTFOREACH, &&L_OP_DELEGATE,      &&L_OP_CLONE,      &&L_OP_TYPEOF,
            &&L_OP_PUSHTRAP,    &&L_OP_POPTRAP,       &&L_OP_THROW,      &&L_OP_CLASS,
            &&L_OP_NEWSLOTA,    &&L_OP_TOSTRING};
        SQObjectPtr* _stk;
        const SQInstruction* _ip_;
        SQInteger arg0, arg1, arg2, arg3;
        // Handlers leave through an ordinary goto so that their locals are
        // destroyed; the jump through the table happens at the label.
#define SQ_DISPATCH() goto dispatch_next
#define _i_ (*_ip_)
    dispatch_next:
        _stk = _stack._vals + _stackbase;
        _ip_ = ci->_ip++;
        arg0 = _ip_->_arg0;
        arg1 = _ip_->_arg1;
        arg2 = _ip_->_arg2;
        arg3 = _ip_->_arg3;
        goto*(_ip_->op <= _OP_LAST ? s_dispatch[_ip_->op] : &&L_invalid);
        switch (0) {
            case _OP_LINE:
            L_OP_LINE:
                if (sq_type(_debughook) != OT_NULL && _rawval(_debughook) != _rawval(ci->_closure))
                    CallDebugHook(_SC('l'), arg1);
                SQ_DISPATCH();
            case _OP_LOAD:
            L_OP_LOAD:
                TARGET = ci->_literals[arg1];
                SQ_DISPATCH();
            case _OP_LOADINT:
            L_OP_LOADINT:
                TARGET = (SQInteger)arg1;
                SQ_DISPATCH();
            case _OP_LOADFLOAT:
            L_OP_LOADFLOAT : {
                SQFloat f;
                SQInt32 bits = (SQInt32)arg1;
                std::memcpy(&f, &bits, sizeof(f));
                TARGET = f;
                SQ_DISPATCH();
            }
            case _OP_DLOAD:
            L_OP_DLOAD:
                TARGET = ci->_literals[arg1];
                STK(arg2) = ci->_literals[arg3];
                SQ_DISPATCH();
            case _OP_TAILCALL:
            L_OP_TAILCALL : {
                SQObjectPtr& t = STK(arg1);
                if (sq_type(t) == OT_CLOSURE && !_closure(t)->Proto()->_bgenerator) {
                    SQObjectPtr tclo = t;
                    if (ci->_vargs.size) {
                        for (SQInteger n = 0; n < ci->_vargs.size && !_vargsstack.empty(); n++)
                            _vargsstack.pop_back();
                        ci->_vargs.size = 0;
                    }
                    for (SQInteger i = 0; i < arg3; i++) STK(i) = STK(arg2 + i);
                    _GUARD(StartCall(_closure(tclo), ci->_target, arg3, _stackbase, true));
                    SQ_DISPATCH();
                }
            }
                [[fallthrough]];
            case _OP_CALL:
            L_OP_CALL : {
                if (sq_type(STK(arg1)) == OT_CLOSURE) {
                    SQClosure* callee = _closure(STK(arg1));
                    _GUARD(StartCall(callee, arg0, arg3, _stackbase + arg2, false));
                    if (callee->Proto()->_bgenerator) {
                        SQObjectPtr gen(SQGenerator::Create(_ss(this), callee));
                        if (!_generator(gen)->Yield(this)) {
                            LeaveFrame();
                            SQ_THROW();
                        }
                        LeaveFrame();
                        STK(arg0) = gen;
                    }
                    SQ_DISPATCH();
                }
                SQObjectPtr cl = STK(arg1);
                switch (sq_type(cl)) {
                    case OT_CLOSURE: {
                        _GUARD(StartCall(_closure(cl), arg0, arg3, _stackbase + arg2, false));
                        if (_closure(cl)->Proto()->_bgenerator) {
                            SQObjectPtr gen(SQGenerator::Create(_ss(this), _closure(cl)));
                            if (!_generator(gen)->Yield(this)) {
                                LeaveFrame();
                                SQ_THROW();
                            }
                            LeaveFrame();
                            STK(arg0) = gen;
                        }
                        SQ_DISPATCH();
                    }
                    case OT_NATIVECLOSURE: {
                        bool suspend;
                        SQObjectPtr ret;
                        _GUARD(CallNative(_nativeclosure(cl), arg3, _stackbase + arg2, ret, suspend));
                        if (suspend) {
                            _suspended = SQTrue;
                            _suspended_target = arg0;
                            _suspended_root = ci->_root;
                            _suspended_traps = 0;
                            for (SQInteger i = basecalls; i < _callsstacksize; i++)
                                _suspended_traps += _callsstack[i]._etraps;
                            _suspend_varargs = ci->_vargs;
                            outres = ret;
                            return true;
                        }
                        STK(arg0) = ret;
                        SQ_DISPATCH();
                    }
                    case OT_CLASS: {
                        SQObjectPtr inst, constr;
                        _GUARD(CreateClassInstance(_class(cl), inst, constr));
                        STK(arg0) = inst;
                        if (sq_type(constr) != OT_NULL) {
                            STK(arg2) = inst;
                            if (sq_type(constr) == OT_CLOSURE) {
                                _GUARD(StartCall(_closure(constr), -1, arg3, _stackbase + arg2, false));
                                if (_closure(constr)->Proto()->_bgenerator) {
                                    SQObjectPtr gen(SQGenerator::Create(_ss(this), _closure(constr)));
                                    if (!_generator(gen)->Yield(this)) {
                                        LeaveFrame();
                                        SQ_THROW();
                                    }
                                    LeaveFrame();
                                }
                            } else if (sq_type(constr) == OT_NATIVECLOSURE) {
                                bool suspend;
                                SQObjectPtr ret;
                                _GUARD(CallNative(_nativeclosure(constr), arg3, _stackbase + arg2, ret,
                                                  suspend));
                            } else {
                                Raise_Error(_SC("attempt to call '%s'"), GetTypeName(constr));
                                SQ_THROW();
                            }
                        }
                        SQ_DISPATCH();
                    }
                    case OT_TABLE:
                    case OT_USERDATA:
                    case OT_INSTANCE: {
                        SQObjectPtr mm;
                        if ((_delegable(cl)->_delegate || sq_type(cl) == OT_INSTANCE) &&
                            _delegable(cl)->GetMetaMethod(this, MT_CALL, mm)) {
                            _GUARD(EnsureStack(arg3 + 1));
                            Push(cl);
                            for (SQInteger i = 0; i < arg3; i++) Push(STK(arg2 + i));
                            _GUARD(CallMetaMethod(nullptr, MT_CALL, arg3 + 1, mm));
                            STK(arg0) = mm;
                            SQ_DISPATCH();
                        }
                    }
                        [[fallthrough]];
                    default:
                        Raise_Error(_SC("attempt to call '%s'"), GetTypeName(cl));
                        SQ_THROW();
                }
            }
            case _OP_PREPCALL:
            L_OP_PREPCALL:
            case _OP_PREPCALLK:
            L_OP_PREPCALLK : {
                const SQObjectPtr& key = _i_.op == _OP_PREPCALLK ? ci->_literals[arg1] : STK(arg1);
                SQObjectPtr& o = STK(arg2);
                if (!Get(o, key, temp_reg, false, true)) {
                    if (sq_type(o) == OT_CLASS && _class_ddel->Get(key, temp_reg)) {
                        STK(arg3) = o;
                        _Swap(TARGET, temp_reg);
                        temp_reg.Null();
                        SQ_DISPATCH();
                    }
                    Raise_IdxError(key);
                    SQ_THROW();
                }
                STK(arg3) = sq_type(o) == OT_CLASS ? STK(0) : o;
                _Swap(TARGET, temp_reg);
                temp_reg.Null();
                SQ_DISPATCH();
            }
            case _OP_GETK:
            L_OP_GETK : {
                // Own slots of tables and members of instances need no full lookup.
                SQObjectPtr& self = STK(arg2);
                if ((sq_type(self) == OT_TABLE && _table(self)->Get(ci->_literals[arg1], temp_reg)) ||
                    (sq_type(self) == OT_INSTANCE && _instance(self)->Get(ci->_literals[arg1], temp_reg))) {
                    _Swap(TARGET, temp_reg);
                    temp_reg.Null();
                    SQ_DISPATCH();
                }
            }
                if (!Get(STK(arg2), ci->_literals[arg1], temp_reg, false, true)) {
                    Raise_IdxError(ci->_literals[arg1]);
                    SQ_THROW();
                }
                _Swap(TARGET, temp_reg);
                temp_reg.Null();
                SQ_DISPATCH();
            case _OP_MOVE:
            L_OP_MOVE:
                TARGET = STK(arg1);
                SQ_DISPATCH();
            case _OP_NEWSLOT:
            L_OP_NEWSLOT:
                _GUARD(NewSlot(STK(arg1), STK(arg2), STK(arg3), false));
                if (arg0 != arg3) TARGET = STK(arg3);
                SQ_DISPATCH();
            case _OP_DELETE:
            L_OP_DELETE:
                _GUARD(DeleteSlot(STK(arg1), STK(arg2), temp_reg));
                _Swap(TARGET, temp_reg);
                temp_reg.Null();
                SQ_DISPATCH();
            case _OP_SET:
            L_OP_SET:
                if (!Set(STK(arg1), STK(arg2), STK(arg3), true)) {
                    Raise_IdxError(STK(arg2));
                    SQ_THROW();
                }
                if (arg0 != arg3) TARGET = STK(arg3);
                SQ_DISPATCH();
            case _OP_GET:
            L_OP_GET:
                if (!Get(STK(arg1), STK(arg2), temp_reg, false, true)) {
                    Raise_IdxError(STK(arg2));
                    SQ_THROW();
                }
                _Swap(TARGET, temp_reg);
                temp_reg.Null();
                SQ_DISPATCH();
            case _OP_EQ:
            L_OP_EQ:
            case _OP_NE:
            L_OP_NE : {
                bool res;
                IsEqual(STK(arg2), arg3 ? ci->_literals[arg1] : STK(arg1), res);
                TARGET = (_i_.op == _OP_EQ) ? res : !res;
                SQ_DISPATCH();
            }
            case _OP_ARITH:
            L_OP_ARITH : {
                SQObjectPtr& a = STK(arg2);
                SQObjectPtr& b = STK(arg1);
                if (sq_type(a) == OT_INTEGER && sq_type(b) == OT_INTEGER) {
                    uint32_t u1 = (uint32_t)_integer(a), u2 = (uint32_t)_integer(b);
                    switch (arg3) {
                        case '+':
                            TARGET = (SQInteger)(u1 + u2);
                            SQ_DISPATCH();
                        case '-':
                            TARGET = (SQInteger)(u1 - u2);
                            SQ_DISPATCH();
                        case '*':
                            TARGET = (SQInteger)(u1 * u2);
                            SQ_DISPATCH();
                        default:
                            break;
                    }
                } else if (sq_type(a) == OT_FLOAT && sq_type(b) == OT_FLOAT) {
                    switch (arg3) {
                        case '+':
                            TARGET = _float(a) + _float(b);
                            SQ_DISPATCH();
                        case '-':
                            TARGET = _float(a) - _float(b);
                            SQ_DISPATCH();
                        case '*':
                            TARGET = _float(a) * _float(b);
                            SQ_DISPATCH();
                        case '/':
                            TARGET = _float(a) / _float(b);
                            SQ_DISPATCH();
                        default:
                            break;
                    }
                }
                _GUARD(ARITH_OP((SQUnsignedInteger)arg3, temp_reg, a, b));
                _Swap(TARGET, temp_reg);
                temp_reg.Null();
                SQ_DISPATCH();
            }
            case _OP_BITW:
            L_OP_BITW:
                _GUARD(BW_OP((SQUnsignedInteger)arg3, temp_reg, STK(arg2), STK(arg1)));
                _Swap(TARGET, temp_reg);
                temp_reg.Null();
                SQ_DISPATCH();
            case _OP_RETURN:
            L_OP_RETURN:
                if (ci->_generator) {
                    ci->_generator->Kill();
                }
                if (Return(arg0, arg1, temp_reg)) {
                    outres = temp_reg;
                    temp_reg.Null();
                    return true;
                }
                SQ_DISPATCH();
            case _OP_LOADNULLS:
            L_OP_LOADNULLS:
                for (SQInteger n = 0; n < arg1; n++) STK(arg0 + n).Null();
                SQ_DISPATCH();
            case _OP_LOADROOTTABLE:
            L_OP_LOADROOTTABLE:
                TARGET = _roottable;
                SQ_DISPATCH();
            case _OP_LOADBOOL:
            L_OP_LOADBOOL:
                TARGET = arg1 ? true : false;
                SQ_DISPATCH();
            case _OP_DMOVE:
            L_OP_DMOVE:
                STK(arg0) = STK(arg1);
                STK(arg2) = STK(arg3);
                SQ_DISPATCH();
            case _OP_JMP:
            L_OP_JMP:
                ci->_ip += arg1;
                SQ_DISPATCH();
            case _OP_JNZ:
            L_OP_JNZ:
                if (!IsFalse(STK(arg0))) ci->_ip += arg1;
                SQ_DISPATCH();
            case _OP_JZ:
            L_OP_JZ:
                if (IsFalse(STK(arg0))) ci->_ip += arg1;
                SQ_DISPATCH();
            case _OP_LOADFREEVAR:
            L_OP_LOADFREEVAR : {
                SQClosure* c = _closure(ci->_closure);
                if (arg1 < 0 || arg1 >= (SQInteger)c->_outervalues.size()) {
                    Raise_Error(_SC("invalid outer value"));
                    SQ_THROW();
                }
                TARGET = c->_outervalues[arg1];
                SQ_DISPATCH();
            }
            case _OP_VARGC:
            L_OP_VARGC:
                TARGET = (SQInteger)ci->_vargs.size;
                SQ_DISPATCH();
            case _OP_GETVARGV:
            L_OP_GETVARGV:
                _GUARD(GETVARGV_OP(TARGET, STK(arg1), ci));
                SQ_DISPATCH();
            case _OP_NEWTABLE:
            L_OP_NEWTABLE:
                TARGET = SQTable::Create(_ss(this), arg1 < 0 ? 0 : (arg1 > 4096 ? 4096 : arg1));
                SQ_DISPATCH();
            case _OP_NEWARRAY:
            L_OP_NEWARRAY : {
                SQArray* a = SQArray::Create(_ss(this), 0);
                a->Reserve(arg1 < 0 ? 0 : (arg1 > 4096 ? 4096 : arg1));
                TARGET = a;
                SQ_DISPATCH();
            }
            case _OP_APPENDARRAY:
            L_OP_APPENDARRAY:
                if (sq_type(STK(arg0)) != OT_ARRAY) {
                    Raise_Error(_SC("appending to a %s"), GetTypeName(STK(arg0)));
                    SQ_THROW();
                }
                _array(STK(arg0))->Append(arg3 != 0 ? ci->_literals[arg1] : STK(arg1));
                SQ_DISPATCH();
            case _OP_GETPARENT:
            L_OP_GETPARENT : {
                SQObjectPtr o = STK(arg1);
                _GUARD(GETPARENT_OP(o, TARGET));
                SQ_DISPATCH();
            }
            case _OP_COMPARITH:
            L_OP_COMPARITH : {
                SQInteger selfidx = (SQInteger)(((uint32_t)arg1 & 0xFFFF0000u) >> 16);
                _GUARD(DerefInc(arg3, TARGET, STK(selfidx), STK(arg2), STK(arg1 & 0x0000FFFF), false));
                SQ_DISPATCH();
            }
            case _OP_COMPARITHL:
            L_OP_COMPARITHL : {
                SQObjectPtr& a = STK(arg1);
                SQObjectPtr& b = STK(arg2);
                if (sq_type(a) == OT_INTEGER && sq_type(b) == OT_INTEGER &&
                    (arg3 == '+' || arg3 == '-' || arg3 == '*')) {
                    uint32_t u1 = (uint32_t)_integer(a), u2 = (uint32_t)_integer(b);
                    a._unVal.nInteger =
                        (SQInteger)(arg3 == '+' ? u1 + u2 : (arg3 == '-' ? u1 - u2 : u1 * u2));
                    TARGET = a;
                    SQ_DISPATCH();
                }
                _GUARD(LOCAL_INC(arg3, TARGET, a, b));
                SQ_DISPATCH();
            }
            case _OP_INC:
            L_OP_INC:
            case _OP_PINC:
            L_OP_PINC : {
                SQObjectPtr incr((SQInteger)(signed char)arg3);
                _GUARD(DerefInc('+', TARGET, STK(arg1), STK(arg2), incr, _i_.op == _OP_PINC));
                SQ_DISPATCH();
            }
            case _OP_INCL:
            L_OP_INCL : {
                SQObjectPtr& a = STK(arg1);
                if (sq_type(a) == OT_INTEGER) {
                    a._unVal.nInteger =
                        (SQInteger)((uint32_t)a._unVal.nInteger + (uint32_t)(SQInteger)(signed char)arg3);
                    TARGET = a;
                } else {
                    SQObjectPtr incr((SQInteger)(signed char)arg3);
                    _GUARD(LOCAL_INC('+', TARGET, a, incr));
                }
                SQ_DISPATCH();
            }
            case _OP_PINCL:
            L_OP_PINCL : {
                SQObjectPtr& a = STK(arg1);
                if (sq_type(a) == OT_INTEGER) {
                    SQInteger old = _integer(a);
                    a._unVal.nInteger = (SQInteger)((uint32_t)old + (uint32_t)(SQInteger)(signed char)arg3);
                    TARGET = old;
                } else {
                    SQObjectPtr incr((SQInteger)(signed char)arg3);
                    _GUARD(PLOCAL_INC('+', TARGET, a, incr));
                }
                SQ_DISPATCH();
            }
            case _OP_CMP:
            L_OP_CMP : {
                SQObjectPtr& a = STK(arg2);
                SQObjectPtr& b = STK(arg1);
                if (sq_type(a) == OT_INTEGER && sq_type(b) == OT_INTEGER) {
                    SQInteger x = _integer(a), y = _integer(b);
                    bool r;
                    switch (arg3) {
                        case CMP_G:
                            r = x > y;
                            break;
                        case CMP_GE:
                            r = x >= y;
                            break;
                        case CMP_L:
                            r = x < y;
                            break;
                        default:
                            r = x <= y;
                            break;
                    }
                    TARGET = r;
                    SQ_DISPATCH();
                }
                _GUARD(CMP_OP((CmpOP)arg3, a, b, temp_reg));
                _Swap(TARGET, temp_reg);
                temp_reg.Null();
                SQ_DISPATCH();
            }
            case _OP_EXISTS:
            L_OP_EXISTS:
                TARGET = RawExists(STK(arg1), STK(arg2));
                SQ_DISPATCH();
            case _OP_INSTANCEOF:
            L_OP_INSTANCEOF:
                if (sq_type(STK(arg1)) != OT_CLASS || sq_type(STK(arg2)) != OT_INSTANCE) {
                    Raise_Error(_SC("cannot apply instanceof between a %s and a %s"), GetTypeName(STK(arg1)),
                                GetTypeName(STK(arg2)));
                    SQ_THROW();
                }
                TARGET = _instance(STK(arg2))->InstanceOf(_class(STK(arg1)));
                SQ_DISPATCH();
            case _OP_AND:
            L_OP_AND:
                if (IsFalse(STK(arg2))) {
                    TARGET = STK(arg2);
                    ci->_ip += arg1;
                }
                SQ_DISPATCH();
            case _OP_OR:
            L_OP_OR:
                if (!IsFalse(STK(arg2))) {
                    TARGET = STK(arg2);
                    ci->_ip += arg1;
                }
                SQ_DISPATCH();
            case _OP_NEG:
            L_OP_NEG : {
                SQObjectPtr o = STK(arg1);
                _GUARD(NEG_OP(TARGET, o));
                SQ_DISPATCH();
            }
            case _OP_NOT:
            L_OP_NOT:
                TARGET = IsFalse(STK(arg1));
                SQ_DISPATCH();
            case _OP_BWNOT:
            L_OP_BWNOT:
                if (sq_type(STK(arg1)) == OT_INTEGER) {
                    SQInteger t = _integer(STK(arg1));
                    TARGET = (SQInteger)(~t);
                    SQ_DISPATCH();
                }
                Raise_Error(_SC("attempt to perform a bitwise op on a %s"), GetTypeName(STK(arg1)));
                SQ_THROW();
            case _OP_CLOSURE:
            L_OP_CLOSURE : {
                SQClosure* c = _closure(ci->_closure);
                SQFunctionProto* fp = c->Proto();
                if (arg1 < 0 || arg1 >= fp->_nfunctions) {
                    Raise_Error(_SC("invalid function"));
                    SQ_THROW();
                }
                _GUARD(CLOSURE_OP(TARGET, _funcproto(fp->_functions[arg1])));
                SQ_DISPATCH();
            }
            case _OP_YIELD:
            L_OP_YIELD : {
                if (ci->_generator) {
                    SQGenerator* gen = ci->_generator;
                    if (arg0 != 0xFF)
                        temp_reg = STK(arg1);
                    else
                        temp_reg.Null();
                    _GUARD(gen->Yield(this));
                    if (arg0 != 0xFF) STK(arg1) = temp_reg;
                } else {
                    Raise_Error(_SC("trying to yield a '%s',only genenerator can be yielded"),
                                GetTypeName(ci->_closure));
                    SQ_THROW();
                }
                if (Return(arg0, arg1, temp_reg)) {
                    outres = temp_reg;
                    temp_reg.Null();
                    return true;
                }
                temp_reg.Null();
                SQ_DISPATCH();
            }
            case _OP_RESUME:
            L_OP_RESUME:
                if (sq_type(STK(arg1)) != OT_GENERATOR) {
                    Raise_Error(_SC("trying to resume a '%s',only genenerator can be resumed"),
                                GetTypeName(STK(arg1)));
                    SQ_THROW();
                } else {
                    SQObjectPtr g = STK(arg1);
                    _GUARD(_generator(g)->Resume(this, arg0));
                }
                SQ_DISPATCH();
            case _OP_FOREACH:
            L_OP_FOREACH : {
                int tojump;
                _GUARD(
                    FOREACH_OP(STK(arg0), STK(arg2), STK(arg2 + 1), STK(arg2 + 2), arg2, (int)arg1, tojump));
                ci->_ip += tojump;
                SQ_DISPATCH();
            }
            case _OP_POSTFOREACH:
            L_OP_POSTFOREACH:
                if (sq_type(STK(arg0)) == OT_GENERATOR && _generator(STK(arg0))->_state == eDead)
                    ci->_ip += (arg1 - 1);
                SQ_DISPATCH();
            case _OP_DELEGATE:
            L_OP_DELEGATE : {
                SQObjectPtr t = STK(arg1), d = STK(arg2);
                _GUARD(DELEGATE_OP(TARGET, t, d));
                SQ_DISPATCH();
            }
            case _OP_CLONE:
            L_OP_CLONE : {
                SQObjectPtr o = STK(arg1);
                _GUARD(Clone(o, temp_reg));
                _Swap(TARGET, temp_reg);
                temp_reg.Null();
                SQ_DISPATCH();
            }
            case _OP_TYPEOF:
            L_OP_TYPEOF : {
                SQObjectPtr o = STK(arg1);
                TypeOf(o, temp_reg);
                _Swap(TARGET, temp_reg);
                temp_reg.Null();
                SQ_DISPATCH();
            }
            case _OP_TOSTRING:
            L_OP_TOSTRING : {
                SQObjectPtr o = STK(arg1);
                ToString(o, temp_reg);
                _Swap(TARGET, temp_reg);
                temp_reg.Null();
                SQ_DISPATCH();
            }
            case _OP_PUSHTRAP:
            L_OP_PUSHTRAP:
                _etraps.push_back(SQExceptionTrap(_top, _stackbase, ci->_ip + arg1, arg0));
                ci->_etraps++;
                SQ_DISPATCH();
            case _OP_POPTRAP:
            L_OP_POPTRAP:
                // A thread restored from a save has trap counts but no records.
                for (SQInteger i = 0; i < arg0; i++) {
                    if (ci->_etraps > 0 && !_etraps.empty()) {
                        _etraps.pop_back();
                        ci->_etraps--;
                    }
                }
                SQ_DISPATCH();
            case _OP_THROW:
            L_OP_THROW:
                Raise_Error(TARGET);
                SQ_THROW();
            case _OP_CLASS:
            L_OP_CLASS:
                _GUARD(CLASS_OP(TARGET, arg1, arg2));
                SQ_DISPATCH();
            case _OP_NEWSLOTA:
            L_OP_NEWSLOTA : {
                bool bstatic = (arg0 & NEW_SLOT_STATIC_FLAG) ? true : false;
                if (sq_type(STK(arg1)) == OT_CLASS) {
                    SQObjectPtr mm = _class(STK(arg1))->_metamethods[MT_NEWMEMBER];
                    if (sq_type(mm) != OT_NULL) {
                        _GUARD(EnsureStack(4));
                        Push(STK(arg1));
                        Push(STK(arg2));
                        Push(STK(arg3));
                        Push((arg0 & NEW_SLOT_ATTRIBUTES_FLAG) ? STK(arg2 - 1) : SQObjectPtr());
                        SQObjectPtr ret;
                        bool ok = Call(mm, 4, _top - 4, ret, SQFalse);
                        Pop(4);
                        _GUARD(ok);
                        SQ_DISPATCH();
                    }
                }
                _GUARD(NewSlot(STK(arg1), STK(arg2), STK(arg3), bstatic));
                if ((arg0 & NEW_SLOT_ATTRIBUTES_FLAG) && sq_type(STK(arg1)) == OT_CLASS) {
                    _class(STK(arg1))->SetAttributes(STK(arg2), STK(arg2 - 1));
                }
                SQ_DISPATCH();
            }
            default:
            L_invalid:
                Raise_Error(_SC("invalid instruction"));
                SQ_THROW();
        }
    }

#undef _i_
#undef SQ_DISPATCH
#undef STK
#undef TARGET
#define STK(a) _stack[_stackbase + (a)]
#define TARGET _stack[_stackbase + arg0]
exception_trap : {
    SQObjectPtr currerror = _lasterror;
    if (_ss(this)->_notifyallexceptions) CallErrorHandler(currerror);
    // Is there a trap in a frame of this loop?
    bool trapped = false;
    if (!_etraps.empty()) {
        for (SQInteger i = _callsstacksize - 1; i >= basecalls && i >= 0; i--) {
            if (_callsstack[i]._etraps > 0) {
                trapped = true;
                break;
            }
            if (_callsstack[i]._root) break;
        }
    }
    if (trapped) {
        while (ci->_etraps == 0) {
            if (ci->_generator) ci->_generator->Kill();
            LeaveFrame();
        }
        SQExceptionTrap et = _etraps.back();
        _etraps.pop_back();
        ci->_etraps--;
        SQInteger last_top = _top;
        ci->_ip = et._ip;
        _top = et._stacksize;
        _stackbase = et._stackbase;
        _stack[_stackbase + et._extarget] = currerror;
        while (last_top >= _top) {
            if (last_top < (SQInteger)_stack.size()) _stack[last_top].Null();
            last_top--;
        }
        goto exception_restore;
    }
    // Uncaught: the handler sees the frames still in place.
    if (raiseerror && !_ss(this)->_notifyallexceptions) CallErrorHandler(currerror);
    while (ci && _callsstacksize > basecalls) {
        bool root = ci->_root ? true : false;
        if (ci->_generator) ci->_generator->Kill();
        LeaveFrame();
        if (root) break;
    }
    _lasterror = currerror;
    return false;
}
}

// ---- stack helpers ----------------------------------------------------------------------

void SQVM::Pop()
{
    _stack[--_top].Null();
}

void SQVM::Pop(SQInteger n)
{
    for (SQInteger i = 0; i < n; i++) _stack[--_top].Null();
}

void SQVM::Remove(SQInteger n)
{
    n = (n >= 0) ? n + _stackbase - 1 : _top + n;
    for (SQInteger i = n; i < _top; i++) _stack[i] = _stack[i + 1];
    _stack[_top].Null();
    _top--;
}

void SQVM::Push(const SQObjectPtr& o)
{
    if (_top >= (SQInteger)_stack.size()) {
        SQUnsignedInteger newsize = _stack.size() * 2 + MIN_STACK_OVERHEAD;
        if (!_stack.resize(newsize) && !_stack.resize(MAX_STACK_SLOTS)) return;
        if (_top >= (SQInteger)_stack.size()) return;
    }
    _stack[_top++] = o;
}

SQObjectPtr& SQVM::Top()
{
    return _stack[_top - 1];
}
SQObjectPtr& SQVM::PopGet()
{
    return _stack[--_top];
}
SQObjectPtr& SQVM::GetUp(SQInteger n)
{
    return _stack[_top + n];
}
SQObjectPtr& SQVM::GetAt(SQInteger n)
{
    return _stack[n];
}
