// The hot part of entering and leaving script frames, inlined into the
// interpreter loop; the rest of calls and returns is in sqvmcall.cpp.
#pragma once

#include <cstring>

#include "sqclosure.h"
#include "sqfuncproto.h"
#include "sqstate.h"
#include "sqvm.h"

// ---- entering a native's frame ------------------------------------------------------

__attribute__((always_inline)) inline void SQVM::EnterNativeFrame(SQNativeClosure* nclosure,
                                                                  SQInteger stackbase, SQInteger oldtop,
                                                                  SQInteger oldstackbase)
{
    _nnativecalls++;
    CallInfo* c = &_callsstack[_callsstacksize++];
    c->_ip = nullptr;
    c->_literals = nullptr;
    c->_closure = nclosure;
    c->_generator = nullptr;
    c->_etraps = 0;
    c->_prevstkbase = (SQInt32)(stackbase - oldstackbase);
    c->_prevtop = (SQInt32)(oldtop - oldstackbase);
    c->_target = -1;
    c->_ncalls = 1;
    c->_root = SQFalse;
    c->_vargs = VarArgs();
    ci = c;
    _stackbase = stackbase;
}

// ---- moving registers in and out of generators ------------------------------------

// Moves one value without touching its reference count: 16 bytes copied,
// then the source written whole from a null value.
__attribute__((always_inline)) inline void MoveSlot(SQObjectPtr* dst, SQObjectPtr* src,
                                                    const SQObjectPtr& null)
{
    std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(SQObjectPtr));
    std::memcpy(static_cast<void*>(src), static_cast<const void*>(&null), sizeof(SQObjectPtr));
}

// Moves n values from src to null slots at dst without touching their
// reference counts: the source slots are left null. A generator's frame is a
// handful of registers, moved at every resume and yield: up to eight are moved
// without a loop.
__attribute__((always_inline)) inline void MoveToNullSlots(SQObjectPtr* dst, SQObjectPtr* src, SQInteger n)
{
    const SQObjectPtr null;
    switch (n) {
        case 8:
            MoveSlot(dst + 7, src + 7, null);
            [[fallthrough]];
        case 7:
            MoveSlot(dst + 6, src + 6, null);
            [[fallthrough]];
        case 6:
            MoveSlot(dst + 5, src + 5, null);
            [[fallthrough]];
        case 5:
            MoveSlot(dst + 4, src + 4, null);
            [[fallthrough]];
        case 4:
            MoveSlot(dst + 3, src + 3, null);
            [[fallthrough]];
        case 3:
            MoveSlot(dst + 2, src + 2, null);
            [[fallthrough]];
        case 2:
            MoveSlot(dst + 1, src + 1, null);
            [[fallthrough]];
        case 1:
            MoveSlot(dst, src, null);
            [[fallthrough]];
        case 0:
            return;
        default:
            for (SQInteger i = 0; i < n; i++) MoveSlot(dst + i, src + i, null);
    }
}

// Exchanges one value between dst and src without touching its reference
// count; answers the type dst held (now in src).
__attribute__((always_inline)) inline unsigned int SwapSlot(SQObjectPtr* dst, SQObjectPtr* src)
{
    alignas(SQObjectPtr) unsigned char old[sizeof(SQObjectPtr)];
    std::memcpy(old, static_cast<const void*>(dst), sizeof(SQObjectPtr));
    const unsigned int type = (unsigned int)dst->_type;
    std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(SQObjectPtr));
    std::memcpy(static_cast<void*>(src), old, sizeof(SQObjectPtr));
    return type;
}

// Exchanges n values between dst and src without touching their reference
// counts; answers whether dst held anything but null (now in src). One pass
// instead of a test of dst followed by the move; up to eight without a loop.
// Each type but null has a type bit of its own, so the types together are
// OT_NULL exactly when every one is.
__attribute__((always_inline)) inline bool SwapSlots(SQObjectPtr* dst, SQObjectPtr* src, SQInteger n)
{
    unsigned int types = (unsigned int)OT_NULL;
    switch (n) {
        case 8:
            types |= SwapSlot(dst + 7, src + 7);
            [[fallthrough]];
        case 7:
            types |= SwapSlot(dst + 6, src + 6);
            [[fallthrough]];
        case 6:
            types |= SwapSlot(dst + 5, src + 5);
            [[fallthrough]];
        case 5:
            types |= SwapSlot(dst + 4, src + 4);
            [[fallthrough]];
        case 4:
            types |= SwapSlot(dst + 3, src + 3);
            [[fallthrough]];
        case 3:
            types |= SwapSlot(dst + 2, src + 2);
            [[fallthrough]];
        case 2:
            types |= SwapSlot(dst + 1, src + 1);
            [[fallthrough]];
        case 1:
            types |= SwapSlot(dst, src);
            [[fallthrough]];
        case 0:
            break;
        default:
            for (SQInteger i = 0; i < n; i++) types |= SwapSlot(dst + i, src + i);
    }
    return types != (unsigned int)OT_NULL;
}

// MoveToNullSlots when dst may hold values: each value dst held is released
// as an assignment would release it.
inline void MoveSlots(SQObjectPtr* dst, SQObjectPtr* src, SQInteger n)
{
    const SQObjectPtr null;
    unsigned int held = 0;
    for (SQInteger i = 0; i < n; i++) held |= (unsigned int)dst[i]._type ^ (unsigned int)OT_NULL;
    if (held == 0) {
        MoveToNullSlots(dst, src, n);
        return;
    }
    for (SQInteger i = 0; i < n; i++) {
        const SQObjectType oldType = dst[i]._type;
        const SQObjectValue oldValue = dst[i]._unVal;
        MoveSlot(dst + i, src + i, null);
        __Release(oldType, oldValue);
    }
}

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

__attribute__((always_inline)) inline bool SQVM::QuickNativeCallIsPlain(SQInteger nargs,
                                                                        SQInteger stackbase) const
{
    return _nnativecalls + 1 <= MAX_NATIVE_CALLS && _callsstacksize < MAX_CALL_FRAMES &&
           _callsstacksize != _alloccallsstacksize &&
           stackbase + nargs + MIN_STACK_OVERHEAD <= (SQInteger)_stack.size();
}

inline const SQObjectPtr& SQVM::StatusString() const
{
    switch (State()) {
        case SQ_VMSTATE_SUSPENDED:
            return _sharedstate->_suspendedstring;
        case SQ_VMSTATE_RUNNING:
            return _sharedstate->_runningstring;
        default:
            return _sharedstate->_idlestring;
    }
}

__attribute__((always_inline)) inline void SQVM::EnterSuspension(SQInteger target, SQInteger basecalls)
{
    _suspended = SQTrue;
    _suspended_target = target;
    _suspended_root = ci->_root;
    // Usually the loop runs one frame.
    if (basecalls == _callsstacksize - 1) {
        _suspended_traps = ci->_etraps;
    } else {
        _suspended_traps = 0;
        for (SQInteger i = basecalls; i < _callsstacksize; i++) _suspended_traps += _callsstack[i]._etraps;
    }
    _suspend_varargs = ci->_vargs;
}

inline bool SQVM::StartCallOrGenerator(SQClosure* closure, SQInteger target, SQInteger nargs,
                                       SQInteger stackbase, bool root, SQObjectPtr& generator)
{
    if (!StartCallQuick(closure, target, nargs, stackbase)) return false;
    ci->_root = root ? SQTrue : SQFalse;
    if (!closure->Proto()->_bgenerator) return true;
    return WrapFrameInGenerator(closure, generator);
}

// The common resume (no traps and no variable arguments saved, room on the
// stack and for the call record, no debug hook) enters the saved frame here:
// the call record is filled from the generator and the registers swapped in.
// Anything else leaves everything as it was and answers false.
__attribute__((always_inline)) inline bool SQVM::ResumeGeneratorQuick(SQGenerator* gen, SQInteger target)
{
    const SQInteger size = (SQInteger)gen->_stack.size();
    if (gen->_state != eSuspended || !gen->_etraps.empty() || !gen->_vargsstack.empty() ||
        _callsstacksize >= MAX_CALL_FRAMES || _callsstacksize == _alloccallsstacksize ||
        _top + size + MIN_STACK_OVERHEAD > (SQInteger)_stack.size() || sq_type(_debughook) != OT_NULL)
        return false;
    const SQInteger newbase = _top;
    CallInfo* c = &_callsstack[_callsstacksize++];
    c->_ip = gen->_ci._ip;
    c->_literals = gen->_ci._literals;
    // A record above the top holds no closure since it was popped: the
    // reference is taken without an assignment's release.
    if (sq_type(c->_closure) != OT_NULL) c->_closure.Null();
    c->_closure._type = gen->_ci._closure._type;
    c->_closure._unVal = gen->_ci._closure._unVal;
    __AddRef(c->_closure._type, c->_closure._unVal);
    c->_ncalls = gen->_ci._ncalls;
    c->_root = SQFalse;
    c->_target = (SQInt32)target;
    c->_prevtop = (SQInt32)(newbase - _stackbase);
    c->_prevstkbase = (SQInt32)(newbase - _stackbase);
    // The frame keeps the generator alive while it runs.
    c->_generator = gen;
    __ObjAddRef(gen);
    c->_vargs.size = 0;
    c->_vargs.base = (unsigned short)_vargsstack.size();
    c->_etraps = 0;
    ci = c;
    _stackbase = newbase;
    // The slots above the top are null but for rare leftovers, which are
    // released first to last, as MoveSlots would release them.
    SQObjectPtr* saved = gen->_stack.data();
    if (SwapSlots(&_stack[newbase], saved, size)) {
        for (SQInteger i = 0; i < size; i++) saved[i].Null();
    }
    _top = newbase + size;
    gen->_state = eRunning;
    return true;
}

// The common yield (no traps and no variable arguments in the frame, the
// generator's buffer already of the frame's size): the frame's registers move
// into the generator, which keeps what a resume reads back. The frame itself
// is left by the caller. Anything else answers false, having changed nothing.
__attribute__((always_inline)) inline bool SQVM::YieldGeneratorQuick(SQGenerator* gen)
{
    const SQInteger size = _top - _stackbase;
    if (gen->_state != eRunning || ci->_vargs.size || ci->_etraps || (SQInteger)gen->_stack.size() != size)
        return false;
    SQVM::CallInfo& saved = gen->_ci;
    // The closure is usually the one saved at the last yield.
    if (_rawval(saved._closure) != _rawval(ci->_closure) || sq_type(saved._closure) != sq_type(ci->_closure))
        saved._closure = ci->_closure;
    saved._ip = ci->_ip;
    saved._literals = ci->_literals;
    saved._ncalls = ci->_ncalls;
    saved._etraps = 0;
    MoveToNullSlots(gen->_stack.data(), &_stack[_stackbase], size);
    gen->_state = eSuspended;
    return true;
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
