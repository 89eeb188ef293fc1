// The hot part of entering and leaving script frames, inlined into the
// interpreter loop; the rest of calls and returns is in sqvmcall.cpp.
#pragma once

#include "sqclosure.h"
#include "sqfuncproto.h"
#include "sqvm.h"

// The common script call (the exact number of arguments, room on the stack and
// for the call record, no bound environment, no debug hook) enters its frame
// here; every other call takes StartCall's general path.
__attribute__((always_inline)) inline bool SQVM::StartCallQuick(SQClosure* closure, SQInteger target,
                                                                SQInteger nargs, SQInteger stackbase)
{
    SQFunctionProto* func = closure->Proto();
    const SQInteger newtop = stackbase + func->_stacksize;
    if (func->_nparameters != nargs || _callsstacksize >= MAX_CALL_FRAMES ||
        _callsstacksize == _alloccallsstacksize || newtop + MIN_STACK_OVERHEAD > (SQInteger)_stack.size() ||
        sq_type(closure->_env) == OT_WEAKREF || sq_type(_debughook) != OT_NULL)
        return StartCall(closure, target, nargs, stackbase, false);
    CallInfo* c = &_callsstack[_callsstacksize++];
    c->_generator = nullptr;
    c->_etraps = 0;
    c->_prevstkbase = (SQInt32)(stackbase - _stackbase);
    c->_target = (SQInt32)target;
    c->_prevtop = (SQInt32)(_top - _stackbase);
    c->_ncalls = 1;
    c->_root = SQFalse;
    c->_vargs.size = 0;
    c->_vargs.base = (unsigned short)_vargsstack.size();
    c->_closure = closure;
    c->_literals = func->_literals;
    c->_ip = func->_instructions;
    ci = c;
    _stackbase = stackbase;
    _top = newtop;
    return true;
}

inline bool SQVM::StartCallOrGenerator(SQClosure* closure, SQInteger target, SQInteger nargs,
                                       SQInteger stackbase, bool root, SQObjectPtr& generator)
{
    if (!StartCallQuick(closure, target, nargs, stackbase)) return false;
    ci->_root = root ? SQTrue : SQFalse;
    if (!closure->Proto()->_bgenerator) return true;
    return WrapFrameInGenerator(closure, generator);
}

__attribute__((always_inline)) inline SQGenerator* SQVM::PopCallRecord()
{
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
    ci = css ? &c - 1 : nullptr;
    return gen;
}

__attribute__((always_inline)) inline void SQVM::LeaveFrame()
{
    SQInteger last_top = _top;
    SQInteger last_stackbase = _stackbase;
    SQGenerator* gen = PopCallRecord();
    if (last_stackbase < _top) last_stackbase = _top;
    // The slot at the old top is cleared too: natives may have left values there.
    if (last_top >= (SQInteger)_stack.size()) last_top = (SQInteger)_stack.size() - 1;
    // Walked by pointer, so that nothing but the two ends stays live across
    // the releases (which may call out).
    SQObjectPtr* slot = _stack.data() + last_stackbase;
    SQObjectPtr* const end = _stack.data() + last_top;
    for (; slot <= end; ++slot) {
        const SQObjectType type = slot->_type;
        const SQObjectValue value = slot->_unVal;
        slot->_type = OT_NULL;
        slot->_unVal.raw = 0;
        __Release(type, value);
    }
    if (gen) __ObjRelease(gen);
}

// LeaveFrame for a frame whose registers were all moved out (a generator's
// frame at a yield): of the slots LeaveFrame clears, only the one at the old
// top can still hold a value.
__attribute__((always_inline)) inline void SQVM::LeaveMovedFrame()
{
    const SQInteger last_top = _top;
    SQGenerator* gen = PopCallRecord();
    if (last_top < (SQInteger)_stack.size()) _stack[last_top].Null();
    if (gen) __ObjRelease(gen);
}

__attribute__((always_inline)) inline bool SQVM::Return(SQInteger _arg0, SQInteger _arg1, SQObjectPtr& retval)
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
        // What the scratch register still held goes first, then what retval
        // held, as when the value passed through the scratch register.
        if (sq_type(temp_reg) != OT_NULL) temp_reg.Null();
        retval = std::move(value);
    } else if (target != -1) {
        _stack[_stackbase + target] = std::move(value);
    }
    return broot ? true : false;
}
