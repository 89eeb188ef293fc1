// Generators (a suspended frame kept outside the stack) and the suspension of
// a whole thread.
#include <cstring>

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
#include "sqvmcall.h"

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

namespace {

// Runs a suspended thread from where it was suspended (et: one of the
// ET_RESUME kinds), with the value of the wake-up on its stack top when
// wakeupret is set.
__attribute__((always_inline)) inline bool ResumeThread(SQVM* v, SQBool wakeupret, SQObjectPtr& ret,
                                                        SQBool raiseerror, SQVM::ExecutionType et)
{
    if (wakeupret) {
        SQObjectPtr val = v->GetUp(-1);
        v->Pop();
        if (v->_suspended_target != -1) v->GetAt(v->_stackbase + v->_suspended_target) = val;
    } else if (v->_suspended_target != -1) {
        v->GetAt(v->_stackbase + v->_suspended_target).Null();
    }
    SQObjectPtr dummy;
    if (!v->Execute(dummy, -1, -1, -1, ret, raiseerror, et)) return false;
    // A thread that returned is idle: only its function stays on its stack.
    if (!v->_suspended && v->_callsstacksize == 0) {
        while (v->_top > 1) v->Pop();
    }
    return true;
}

// A wake-up nested past MAX_NESTED_THREADS, or begun where the C stack is
// exhausted, fails before the thread runs, as a thread call does: the
// thread stays suspended as it was, the value given for the wake-up taken
// off its stack again, and "stack overflow" is its last error, which a
// script that called wakeup() gets where it called it. Were the thread
// resumed with the error raised where it was suspended, a thread that
// catches it would go on at that depth, and wake the next one deeper still.
__attribute__((noinline, cold)) bool RefuseWakeUp(SQVM* v, SQBool wakeupret)
{
    if (wakeupret) v->Pop();
    v->Raise_Overflow(_SC("stack overflow"));
    return false;
}

// SQVM::WakeUp of a thread known to be suspended, inlined where
// thread.wakeup() runs inside the call instruction (which has checked the
// thread's state). The C stack is checked against the floor where a call
// is refused, the higher one.
__attribute__((always_inline)) inline bool WakeUpSuspendedThread(SQVM* v, SQBool wakeupret, SQObjectPtr& ret,
                                                                 SQBool raiseerror, SQBool throwerror)
{
    SQNestedThreadRun nested(_ss(v)->_nestedthreadruns);
    if (nested.TooDeep() || SQCStackExhausted(SQCSTACK_CALL)) [[unlikely]]
        return RefuseWakeUp(v, wakeupret);
    return ResumeThread(v, wakeupret, ret, raiseerror,
                        throwerror ? SQVM::ET_RESUME_THROW_VM : SQVM::ET_RESUME_VM);
}

}  // namespace

bool SQVM::WakeUp(SQBool wakeupret, SQObjectPtr& ret, SQBool raiseerror, SQBool throwerror)
{
    if (!_suspended) {
        Raise_Error(_SC("cannot resume a vm that is not running any code"));
        return false;
    }
    return WakeUpSuspendedThread(this, wakeupret, ret, raiseerror, throwerror);
}

bool SQVM::WakeUpFromCall(SQNativeClosure* nclosure, SQInteger nargs, SQInteger stackbase,
                          SQObjectPtr& retval)
{
    SQVM* thread = _thread(_stack[stackbase]);
    // The native's frame, as CallNative enters it.
    const SQInteger oldtop = _top;
    const SQInteger oldstackbase = _stackbase;
    _top = stackbase + nargs;
    EnterNativeFrame(nclosure, stackbase, oldtop, oldstackbase);
    // The body of thread_wakeup for a suspended thread: the result is pushed
    // on this stack, and a thread that returned keeps only its function
    // (ResumeThread has left it so). The result is written to retval (null
    // until then) rather than to a local moved there at the end: that move
    // released nothing.
    bool ok;
    SQObjectPtr& result = retval;
    try {
        const SQBool wakeupret = nargs > 1 ? SQTrue : SQFalse;
        if (wakeupret) thread->Push(_stack[stackbase + 1]);
        ok = WakeUpSuspendedThread(thread, wakeupret, result, SQFalse, SQFalse);
        if (ok) {
            // The result would be pushed above the arguments and moved out
            // again: what that slot held is released now, and it stays null.
            _stack[_top].Null();
        } else {
            result.Null();
            // A refused wake-up leaves the thread suspended as it was.
            if (thread->State() != SQ_VMSTATE_SUSPENDED) sq_settop(thread, 1);
            _lasterror = thread->_lasterror;
            _overflowraised = thread->_overflowraised;
        }
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
        ok = false;
    } catch (const std::length_error&) {
        RaiseOutOfMemory();
        ok = false;
    }
    // The native's frame left as CallNative leaves it.
    _nnativecalls--;
    const SQInteger nativetop = ok ? _top + 1 : _top;
    _stackbase = oldstackbase;
    _top = oldtop;
    POP_CALLINFO(this);
    for (SQInteger i = oldtop; i < nativetop; i++) _stack[i].Null();
    if (!ok) {
        if (sq_type(_lasterror) == OT_NULL) Raise_Error(_SC("unknown error"));
        return false;
    }
    return true;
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
    if (!BeginRelease()) return;
    SQGenerator* self = this;
    sq_delete(self, SQGenerator);
    EndRelease();
}

void SQGenerator::Mark(SQMarkList& worklist)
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
    SQVM::CallInfo* ci = v->ci;
    const SQInteger size = v->_top - v->_stackbase;
    const SQInteger nvargs = ci->_vargs.size;
    // Room first: a failed allocation then leaves both sides untouched. The
    // buffer keeps its size from one yield to the next.
    if ((SQInteger)_stack.size() != size) _stack.resize((SQUnsignedInteger)size);
    if (nvargs) _vargsstack.reservemore((SQUnsignedInteger)nvargs);
    if (ci->_etraps) _etraps.reservemore((SQUnsignedInteger)ci->_etraps);
    // The frame is saved as it stands. The closure is usually the one saved
    // at the last yield: taking a second reference to it changes nothing.
    if (_rawval(_ci._closure) != _rawval(ci->_closure) || sq_type(_ci._closure) != sq_type(ci->_closure))
        _ci._closure = ci->_closure;
    _ci._ip = ci->_ip;
    _ci._literals = ci->_literals;
    _ci._prevstkbase = ci->_prevstkbase;
    _ci._prevtop = ci->_prevtop;
    _ci._target = ci->_target;
    _ci._ncalls = ci->_ncalls;
    _ci._root = ci->_root;
    _ci._vargs = ci->_vargs;
    _ci._generator = nullptr;
    // Outside a suspension the saved registers are all null.
    MoveToNullSlots(_stack.data(), &v->_stack[v->_stackbase], size);
    if (nvargs) {
        SQInteger vargsbase = ci->_vargs.base;
        for (SQInteger j = nvargs - 1; j >= 0; j--) {
            if (vargsbase + j < (SQInteger)v->_vargsstack.size())
                _vargsstack.push_back(v->_vargsstack[vargsbase + j]);
        }
    }
    // Traps are kept relative to the frame so that they survive a resume at
    // another stack position.
    for (SQInteger i = 0; i < ci->_etraps && !v->_etraps.empty(); i++) {
        SQExceptionTrap t = v->_etraps.back();
        t._stackbase -= v->_stackbase;
        t._stacksize -= v->_stackbase;
        _etraps.push_back(t);
        v->_etraps.pop_back();
    }
    _ci._etraps = (SQInt32)_etraps.size();
    ci->_etraps = 0;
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
    if (v->_callsstacksize >= MAX_CALL_FRAMES && v->CallFramesExhausted()) {
        v->Raise_Overflow(_SC("stack overflow"));
        return false;
    }
    const SQInteger size = (SQInteger)_stack.size();
    if (v->_top + size + MIN_STACK_OVERHEAD > (SQInteger)v->_stack.size() &&
        !v->EnsureStack(size + MIN_STACK_OVERHEAD))
        return false;
    // Room first: a failed allocation then leaves both sides untouched.
    const SQInteger ntraps = (SQInteger)_etraps.size();
    const SQInteger nvargs = (SQInteger)_vargsstack.size();
    if (ntraps) v->_etraps.reservemore((SQUnsignedInteger)ntraps);
    if (nvargs) v->_vargsstack.reservemore((SQUnsignedInteger)nvargs);
    if (v->_callsstacksize == v->_alloccallsstacksize) v->GrowCallStack();
    // The saved frame is entered at the current top, returning to target.
    const SQInteger oldstackbase = v->_stackbase;
    const SQInteger newbase = v->_top;
    SQVM::CallInfo* c = &v->_callsstack[v->_callsstacksize++];
    v->ci = c;
    c->_ip = _ci._ip;
    c->_literals = _ci._literals;
    c->_closure = _ci._closure;
    c->_ncalls = _ci._ncalls;
    c->_root = SQFalse;
    c->_target = (SQInt32)target;
    c->_prevtop = (SQInt32)(newbase - oldstackbase);
    c->_prevstkbase = (SQInt32)(newbase - oldstackbase);
    c->_generator = this;
    // The frame keeps the generator alive while it runs, whatever happens to
    // the registers that referenced it.
    __ObjAddRef(this);
    c->_vargs.size = (unsigned short)nvargs;
    c->_etraps = 0;
    v->_stackbase = newbase;
    while (!_etraps.empty()) {
        SQExceptionTrap t = _etraps.back();
        t._stackbase += newbase;
        t._stacksize += newbase;
        v->_etraps.push_back(t);
        _etraps.pop_back();
        c->_etraps++;
    }
    MoveSlots(&v->_stack[newbase], _stack.data(), size);
    while (!_vargsstack.empty()) {
        v->_vargsstack.push_back(_vargsstack.back());
        _vargsstack.pop_back();
    }
    c->_vargs.base = (unsigned short)(v->_vargsstack.size() - nvargs);
    v->_top = newbase + size;
    _state = eRunning;
    if (sq_type(v->_debughook) != OT_NULL && _rawval(v->_debughook) != _rawval(c->_closure))
        v->CallDebugHook(_SC('c'));
    return true;
}
