// Entering and leaving frames: script calls, native calls, returns and the
// generic call used by the API and by metamethods.
#include "sqvmcall.h"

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
#include "sqvm.h"

// ---- calls ----------------------------------------------------------------------

void SQVM::GrowCallStack()
{
    const SQInteger grown = _alloccallsstacksize * 2;
    _callstackdata.resize(grown);
    _callsstack = &_callstackdata[0];
    _alloccallsstacksize = grown;
}

void SQVM::RaiseOutOfMemory()
{
    _lasterror = _ss(this)->_outofmemory;
    _overflowraised = false;
    _lookupoverflowed = false;
    _lookuppassedoverflow = false;
}

// A native function whose allocation fails has raised "out of memory": the
// call then ends as any failed native call does, its frame left in order.
SQInteger SQVM::CallNativeFunction(SQFUNCTION function)
{
    try {
        return function(this);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    RaiseOutOfMemory();
    return SQ_ERROR;
}

bool SQVM::StartCall(SQClosure* closure, SQInteger target, SQInteger args, SQInteger stackbase, bool tailcall)
{
    SQFunctionProto* func = closure->Proto();
    const SQInteger paramssize = func->_nparameters;
    const SQInteger newtop = stackbase + func->_stacksize;
    SQInteger nargs = args;
    SQInteger nvargs = 0;
    if (!tailcall && _callsstacksize >= MAX_CALL_FRAMES && CallFramesExhausted()) {
        Raise_Overflow(_SC("stack overflow"));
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
        if (_callsstacksize == _alloccallsstacksize) GrowCallStack();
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

bool SQVM::WrapFrameInGenerator(SQClosure* closure, SQObjectPtr& generator)
{
    // The generator takes the new frame over, arguments included, and the
    // frame is left; its code runs when the generator is first resumed.
    SQObjectPtr gen(SQGenerator::Create(_ss(this), closure));
    bool ok = _generator(gen)->Yield(this);
    LeaveFrame();
    if (ok) generator = gen;
    return ok;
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
    if (_nnativecalls + 1 > MAX_NATIVE_CALLS && NativeCallsExhausted()) {
        Raise_Overflow(_SC("Native stack overflow"));
        return false;
    }
    if ((_callsstacksize >= MAX_CALL_FRAMES && CallFramesExhausted()) || CStackExhausted()) {
        Raise_Overflow(_SC("stack overflow"));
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
        // A bound environment stands in for `this` below: it must pass the
        // same check, since the native takes `this` as the type it asks for.
        if (nclosure->_typecheck[0] != -1 && sq_type(nclosure->_env) == OT_WEAKREF) {
            const SQObjectType envType = sq_type(_weakref(nclosure->_env)->_obj);
            if (!(envType & nclosure->_typecheck[0])) {
                Raise_ParamTypeError(0, nclosure->_typecheck[0], envType);
                return false;
            }
        }
    }
    SQInteger oldtop = _top;
    SQInteger oldstackbase = _stackbase;
    _top = stackbase + nargs;
    const SQInteger needed = (SQInteger)nclosure->_outervalues.size() + MIN_STACK_OVERHEAD;
    if (_top + needed > (SQInteger)_stack.size() && !EnsureStack(needed)) {
        _top = oldtop;
        return false;
    }
    // The call record is filled in place (the slot's closure is null since
    // its last pop), as pushing a filled copy would.
    if (_callsstacksize == _alloccallsstacksize) {
        try {
            GrowCallStack();
        } catch (const std::bad_alloc&) {
            _top = oldtop;
            RaiseOutOfMemory();
            return false;
        }
    }
    EnterNativeFrame(nclosure, stackbase, oldtop, oldstackbase);
    SQInteger outers = (SQInteger)nclosure->_outervalues.size();
    for (SQInteger i = 0; i < outers; i++) Push(nclosure->_outervalues[i]);
    if (sq_type(nclosure->_env) == OT_WEAKREF) _stack[stackbase] = _weakref(nclosure->_env)->_obj;

    SQInteger ret = CallNativeFunction(nclosure->_function);
    _nnativecalls--;
    if (ret == SQ_SUSPEND_FLAG) suspend = true;
    const bool ok = ret >= 0 || suspend;
    const bool returnsValue = ret > 0 || suspend;
    // The returned value is moved out of its slot: the slot is cleared below
    // in any case, and the value stays held throughout.
    SQObjectPtr result;
    if (returnsValue && _top > _stackbase) result = std::move(_stack[_top - 1]);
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
    retval = std::move(result);
    return true;
}

bool SQVM::Call(SQObjectPtr& closure, SQInteger nparams, SQInteger stackbase, SQObjectPtr& outres,
                SQBool raiseerror)
{
    // A script function goes straight to the interpreter, which holds its
    // own reference to it; the other kinds are held here for the call.
    if (sq_type(closure) == OT_CLOSURE)
        return Execute(closure, _top - nparams, nparams, stackbase, outres, raiseerror);
    SQObjectPtr clo = closure;
    switch (sq_type(clo)) {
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
