// One thread of the script machine: its value stack, call frames, exception
// traps and the interpreter loop.
#pragma once

#include "sqcstack.h"
#include "sqobject.h"
#include "sqopcodes.h"

#define MAX_NATIVE_CALLS 100
#define MIN_STACK_OVERHEAD 10
// Runaway recursion ends in a script error once a thread holds this many
// call frames or stack slots.
#define MAX_CALL_FRAMES 100000
#define MAX_STACK_SLOTS (1024 * 1024)
// A thread run from another's native call (thread.call, wakeup) nests in it
// on the same C stack and holds its own value stack while it runs: a chain of
// them ends in "stack overflow" at this depth however large the C stack is,
// so that a runaway chain stays within some hundreds of MiB. The run past it
// is refused before the thread starts or resumes: the caller or waker gets
// the error.
#define MAX_NESTED_THREADS 16384
// The error handler may go this far beyond the limits, so that it can still
// report the overflow that raised the error it handles.
#define ERRORHANDLER_CALL_FRAMES 16
#define ERRORHANDLER_NATIVE_CALLS 4
#define ERRORHANDLER_STACK_SLOTS 1024
// Address space every thread's value stack reserves.
#define RESERVED_STACK_SLOTS (MAX_STACK_SLOTS + ERRORHANDLER_STACK_SLOTS)

#define SQ_SUSPEND_FLAG -666

struct SQGenerator;
struct SQClosure;
struct SQStackPool;
struct SQNativeClosure;
struct SQFunctionProto;

struct SQExceptionTrap {
    SQExceptionTrap() {}
    SQExceptionTrap(SQInteger ss, SQInteger stackbase, SQInstruction* ip, SQInteger ex_target)
    {
        _stacksize = ss;
        _stackbase = stackbase;
        _ip = ip;
        _extarget = ex_target;
    }
    SQInteger _stackbase;
    SQInteger _stacksize;
    SQInstruction* _ip;
    SQInteger _extarget;
};

#define _INLINE

typedef sqvector<SQExceptionTrap> ExceptionsTraps;

// The value stack of a thread. Its slots never move when it grows (its
// address range, from the machine's stack pool, has room for the largest
// stack from the start), so references to slots stay valid across calls
// that push or enter frames.
struct SQStack {
    explicit SQStack(SQStackPool* pool);
    ~SQStack();
    SQStack(const SQStack&) = delete;
    SQStack& operator=(const SQStack&) = delete;
    // False when n exceeds the maximum stack size or no range is left.
    bool resize(SQUnsignedInteger n);
    // Empties the stack, releasing its values from the bottom up, as a
    // collection's Finalize does; the range stays until the stack ends.
    void clear();
    SQUnsignedInteger size() const { return (SQUnsignedInteger)_size; }
    SQObjectPtr& operator[](SQInteger i) { return _vals[i]; }
    const SQObjectPtr& operator[](SQInteger i) const { return _vals[i]; }
    SQObjectPtr* data() { return _vals; }
    SQObjectPtr* _vals;  // null until the first slot is needed
    size_t _size;
    size_t _used;  // most slots ever in use: how much of the range holds memory
    size_t _held;  // bytes of the range still backed from its last owner when it came
    SQStackPool* _pool;
};

// A lookup (Get, Set) passes over a metamethod (_get, _set) that fails, as
// if the key were not found there, and goes on to the next place: the
// default delegate, the root table. So it does after a stack overflow, which
// a metamethod runs into when it reads a global name from its own object:
// the lookup calls the metamethod again, down to the limit, and the name is
// then found in the root table. But a metamethod passes over one overflow
// only: a second one in its lookups, or one that a nested metamethod did not
// pass over, fails its lookup with that error; and a lookup that passed over
// an overflow and then finds nothing fails with the overflow, not with a
// missing key, which it could not tell. The recursion is then left once,
// rather than run down to the limit again from every level after each
// overflow, which doubles the work per level. A thread that a metamethod
// calls (or wakes) nests in it: its lookups count against the metamethod
// too, so the frames form one chain for all of a machine's threads.
struct SQMetaMethodFrame {
    SQMetaMethodFrame* prev = nullptr;
    // A lookup of this metamethod passed over an overflow.
    bool passedoverflow = false;
    // A lookup of this metamethod failed with an overflow.
    bool refusedoverflow = false;
};

struct SQVM : public CHAINABLE_OBJ {
    struct VarArgs {
        VarArgs() : size(0), base(0) {}
        unsigned short size;
        unsigned short base;
    };

    struct CallInfo {
        SQInstruction* _ip = nullptr;
        SQObjectPtr* _literals = nullptr;
        SQObjectPtr _closure;
        SQGenerator* _generator = nullptr;
        SQInt32 _etraps = 0;
        SQInt32 _prevstkbase = 0;
        SQInt32 _prevtop = 0;
        SQInt32 _target = -1;
        SQInt32 _ncalls = 0;
        SQBool _root = SQFalse;
        VarArgs _vargs;
    };

    typedef sqvector<CallInfo> CallInfoVec;

public:
    // ET_UNWIND_ERROR is the loop's own: it re-enters the loop to unwind the
    // error that a failed allocation raised in it.
    enum ExecutionType { ET_CALL, ET_RESUME_GENERATOR, ET_RESUME_VM, ET_RESUME_THROW_VM, ET_UNWIND_ERROR };
    SQVM(SQSharedState* ss);
    ~SQVM();
    // A new thread object of the shared state; follow with Init.
    static SQVM* Create(SQSharedState* ss);
    // Sets up the stack and shares root table, error handler and debug hook
    // with friendvm (when given), as sq_newthread does.
    bool Init(SQVM* friendvm, SQInteger stacksize);
    bool Execute(SQObjectPtr& func, SQInteger target, SQInteger nargs, SQInteger stackbase,
                 SQObjectPtr& outres, SQBool raiseerror, ExecutionType et = ET_CALL);
    // Starts a native call.
    bool CallNative(SQNativeClosure* nclosure, SQInteger nargs, SQInteger stackbase, SQObjectPtr& retval,
                    bool& suspend);
    // Starts a script call; does not run it (used by Execute and the call opcodes).
    bool StartCall(SQClosure* closure, SQInteger target, SQInteger nargs, SQInteger stackbase, bool tailcall);
    // StartCall without a tail call, with the common case inlined.
    bool StartCallQuick(SQClosure* closure, SQInteger target, SQInteger nargs, SQInteger stackbase);
    // Starts a call of closure as StartCall does. A generator function runs
    // no code: its frame is moved into a new generator object, returned in
    // generator (null otherwise), and no frame is left entered. root marks the
    // frame as entered from native code.
    bool StartCallOrGenerator(SQClosure* closure, SQInteger target, SQInteger nargs, SQInteger stackbase,
                              bool root, SQObjectPtr& generator);
    // Moves the frame just entered for closure into a new generator object.
    bool WrapFrameInGenerator(SQClosure* closure, SQObjectPtr& generator);
    // SQGenerator's Resume and Yield for the common frame, inlined into the
    // interpreter loop; false (nothing changed) where the general ones must run.
    bool ResumeGeneratorQuick(SQGenerator* gen, SQInteger target);
    bool YieldGeneratorQuick(SQGenerator* gen);
    bool CreateClassInstance(SQClass* theclass, SQObjectPtr& inst, SQObjectPtr& constructor);
    // Calls closure with nparams values at stackbase (the first is `this`).
    bool Call(SQObjectPtr& closure, SQInteger nparams, SQInteger stackbase, SQObjectPtr& outres,
              SQBool raiseerror);
    SQRESULT Suspend();
    // SQ_VMSTATE_SUSPENDED, SQ_VMSTATE_RUNNING (inside a call) or SQ_VMSTATE_IDLE.
    SQInteger State() const
    {
        if (_suspended) return SQ_VMSTATE_SUSPENDED;
        return _callsstacksize != 0 ? SQ_VMSTATE_RUNNING : SQ_VMSTATE_IDLE;
    }
    // Wakes the suspended thread up, as sq_wakeupvm does: with wakeupret, the
    // value on top of its stack (popped) is the result of its suspension. ret
    // receives the value of its next suspension or its return. False: the
    // error is in _lasterror; where the wake-up was refused (nested too deep,
    // or no C stack left: "stack overflow") the thread is still suspended as
    // it was, with the value popped.
    bool WakeUp(SQBool wakeupret, SQObjectPtr& ret, SQBool raiseerror, SQBool throwerror);
    // Whether CallNative would start one of the natives the call instruction
    // runs itself (which have neither free variables nor a bound environment,
    // see SQNativeClosure::_quick) with nargs arguments at stackbase without
    // raising an error and without growing the stack or the call records, but
    // for its parameter checks: within the limits of nesting and call depth.
    bool QuickNativeCallIsPlain(SQInteger nargs, SQInteger stackbase) const;
    // The thread's status string, as thread.getstatus() answers it.
    const SQObjectPtr& StatusString() const;
    // Marks the thread suspended by a call instruction of the loop whose
    // outermost frame is at depth basecalls; target is the register that
    // receives the value of the wake-up.
    void EnterSuspension(SQInteger target, SQInteger basecalls);
    // thread.wakeup() called by the call instruction, nargs arguments (the
    // suspended thread first) at stackbase, with every effect of running it
    // through CallNative: the native's call record, stack top and nesting
    // count while the thread runs, and the slots the native's result passes
    // through. retval is null on entry. False: the error is in _lasterror.
    bool WakeUpFromCall(SQNativeClosure* nclosure, SQInteger nargs, SQInteger stackbase, SQObjectPtr& retval);
    // Enters the frame of a native whose arguments are at stackbase: its call
    // record (the room for it already made), the nesting count and the base.
    // oldtop and oldstackbase are the caller's, restored when it returns.
    void EnterNativeFrame(SQNativeClosure* nclosure, SQInteger stackbase, SQInteger oldtop,
                          SQInteger oldstackbase);

    void CallDebugHook(SQInteger type, SQInteger forcedline = 0);
    void CallErrorHandler(SQObjectPtr& e);
    // Handles the error in _lasterror raised inside the interpreter loop whose
    // outermost frame is at depth basecalls. True: a trap of that loop caught
    // it, and the frame that set the trap is current again at the trap's
    // instruction. False: frames of the loop up to its root frame are left and
    // _lasterror holds the error.
    bool UnwindToTrap(SQInteger basecalls, SQBool raiseerror);
    bool Get(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& dest, bool raw, bool fetchroot);
    bool FallBackGet(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& dest, bool raw);
    bool Set(const SQObjectPtr& self, const SQObjectPtr& key, const SQObjectPtr& val, bool fetchroot);
    bool NewSlot(const SQObjectPtr& self, const SQObjectPtr& key, const SQObjectPtr& val, bool bstatic);
    bool DeleteSlot(const SQObjectPtr& self, const SQObjectPtr& key, SQObjectPtr& res);
    bool Clone(const SQObjectPtr& self, SQObjectPtr& target);
    bool ObjCmp(const SQObjectPtr& o1, const SQObjectPtr& o2, SQInteger& res);
    bool StringCat(const SQObjectPtr& str, const SQObjectPtr& obj, SQObjectPtr& dest);
    void TextOf(const SQObjectPtr& o, SQChar* buf, SQObjectPtr& holder, const SQChar*& text, SQInteger& len);
    void ToString(const SQObjectPtr& o, SQObjectPtr& res);
    SQString* PrintObjVal(const SQObject& o);

    void Raise_Error(const SQChar* s, ...);
    void Raise_Error(const SQObjectPtr& desc);
    // Raises a stack overflow (text is "stack overflow" or "Native stack
    // overflow"): the error of every limit on the depth of calls.
    void Raise_Overflow(const SQChar* text);
    // "the index ... does not exist": the error of a key that is missing
    // where no lookup could have met a stack overflow (a delete, a raw
    // store, an index outside an array or string).
    void Raise_IdxError(const SQObject& o);
    // The error of the Get or Set that just failed, called right after it:
    // the overflow of a metamethod that the lookup failed with stays the
    // error, an overflow the lookup passed over is raised again (the key may
    // be held where the metamethod could not look), else the key is missing.
    void Raise_LookupError(const SQObject& key);
    void Raise_CompareError(const SQObject& o1, const SQObject& o2);
    void Raise_ParamTypeError(SQInteger nparam, SQInteger typemask, SQInteger type);

    void TypeOf(const SQObjectPtr& obj1, SQObjectPtr& dest);
    bool CallMetaMethod(SQDelegable* del, SQMetaMethod mm, SQInteger nparams, SQObjectPtr& outres);
    bool ArithMetaMethod(SQInteger op, const SQObjectPtr& o1, const SQObjectPtr& o2, SQObjectPtr& dest);
    bool Return(SQInteger _arg0, SQInteger _arg1, SQObjectPtr& retval);
    // Opcode helpers.
    bool ARITH_OP(SQUnsignedInteger op, SQObjectPtr& trg, const SQObjectPtr& o1, const SQObjectPtr& o2);
    bool BW_OP(SQUnsignedInteger op, SQObjectPtr& trg, const SQObjectPtr& o1, const SQObjectPtr& o2);
    bool NEG_OP(SQObjectPtr& trg, const SQObjectPtr& o1);
    bool CMP_OP(CmpOP op, const SQObjectPtr& o1, const SQObjectPtr& o2, SQObjectPtr& res);
    bool CLOSURE_OP(SQObjectPtr& target, SQFunctionProto* func);
    bool GETVARGV_OP(SQObjectPtr& target, SQObjectPtr& idx, CallInfo* ci);
    bool CLASS_OP(SQObjectPtr& target, SQInteger base, SQInteger attrs);
    bool GETPARENT_OP(SQObjectPtr& o, SQObjectPtr& target);
    bool FOREACH_OP(SQObjectPtr& o1, SQObjectPtr& o2, SQObjectPtr& o3, SQObjectPtr& o4, SQInteger arg_2,
                    int exitpos, int& jump);
    bool DELEGATE_OP(SQObjectPtr& trg, SQObjectPtr& o1, SQObjectPtr& o2);
    bool LOCAL_INC(SQInteger op, SQObjectPtr& target, SQObjectPtr& a, SQObjectPtr& incr);
    bool PLOCAL_INC(SQInteger op, SQObjectPtr& target, SQObjectPtr& a, SQObjectPtr& incr);
    bool DerefInc(SQInteger op, SQObjectPtr& target, SQObjectPtr& self, SQObjectPtr& key, SQObjectPtr& incr,
                  bool postfix);
    // Doubles the room for call records; on a failed allocation (which
    // throws) the records and their count stay as they were.
    void GrowCallStack();
    // Raises the error of a failed allocation, which needs no memory itself.
    void RaiseOutOfMemory();
    // Runs a native function; a failed allocation in it fails the call with
    // "out of memory".
    SQInteger CallNativeFunction(SQFUNCTION function);
    // Pops the current call record and restores the caller's stack base and
    // top; answers the generator that held the frame, which the caller
    // releases after the frame's registers.
    SQGenerator* PopCallRecord();
    void LeaveFrame();
    // LeaveFrame for a frame whose registers were moved out and are null.
    void LeaveMovedFrame();
    void Pop() { _stack[--_top].Null(); }
    void Pop(SQInteger n)
    {
        for (SQInteger i = 0; i < n; i++) _stack[--_top].Null();
    }
    void Remove(SQInteger n);
    void Push(const SQObjectPtr& o)
    {
        if (_top >= (SQInteger)_stack.size()) return PushGrowing(o);
        _stack[_top++] = o;
    }
    // Push when the stack is full: grows it first.
    void PushGrowing(const SQObjectPtr& o);
    SQObjectPtr& Top() { return _stack[_top - 1]; }
    SQObjectPtr& GetUp(SQInteger n) { return _stack[_top + n]; }
    SQObjectPtr& GetAt(SQInteger n) { return _stack[n]; }
    // Grows the value stack so that `needed` slots from the current top exist.
    bool EnsureStack(SQInteger needed);

    void Mark(SQMarkList& worklist) override;
    void Finalize() override;
    // Finalize's first part: the roots and the call frames' closures and
    // generators.
    void ReleaseRootsAndCalls();
    SQObjectType GetType() override { return OT_THREAD; }
    void Release() override;

    SQStack _stack;
    SQObjectPtrVec _vargsstack;
    SQInteger _top;
    SQInteger _stackbase;
    SQObjectPtr _roottable;
    SQObjectPtr _lasterror;
    SQObjectPtr _errorhandler;
    SQObjectPtr _debughook;

    SQObjectPtr temp_reg;

    CallInfoVec _callstackdata;
    CallInfo* _callsstack;
    SQInteger _callsstacksize;
    SQInteger _alloccallsstacksize;

    ExceptionsTraps _etraps;
    CallInfo* ci;
    void* _foreignptr;
    // Native/VM nesting depth.
    SQInteger _nnativecalls;
    // Suspension state (sq_suspendvm / sq_wakeupvm).
    SQBool _suspended;
    SQBool _suspended_root;
    SQInteger _suspended_target;
    SQInteger _suspended_traps;
    VarArgs _suspend_varargs;
    bool _inerrorhandler = false;

    // Asked once one more call frame, or one more native call, would pass
    // the plain limit: whether it passes the limit in force, which is a
    // little higher for the error handler. Out of line, so that the calls
    // within the plain limit run the code they always ran.
    bool CallFramesExhausted() const;
    bool NativeCallsExhausted() const;
    // Whether so little is left of the system thread's C stack that a
    // further nested call must fail. Script threads share the C stack of the
    // system thread that runs them, so this is what bounds a recursion
    // through thread calls and wake-ups, each of which counts its native
    // calls afresh.
    bool CStackExhausted() const { return SQCStackExhausted(_inerrorhandler); }
    // The error in _lasterror is a stack overflow: set by Raise_Overflow,
    // cleared by every other error, and passed on with the error from a
    // thread to its caller.
    bool _overflowraised = false;
    // Set when a metamethod call ends: it failed with an overflow that one of
    // its lookups did not pass over.
    bool _metamethodoverflow = false;
    // What the last lookup met, set while it runs and cleared when the next
    // one starts: only Raise_LookupError reads them, right after the lookup
    // failed, and clears them, so that no later error reads what an earlier
    // lookup met. The lookup failed with the overflow of a metamethod it
    // called: that error stays.
    bool _lookupoverflowed = false;
    // The lookup passed over such an overflow: if it fails, the overflow is
    // raised again.
    bool _lookuppassedoverflow = false;
    // Called by a lookup whose metamethod failed: true when the lookup fails
    // with the metamethod's error, false when it goes on.
    bool LookupOverflowed();
    SQInteger MaxStackSlots() const { return _inerrorhandler ? RESERVED_STACK_SLOTS : MAX_STACK_SLOTS; }
};

// The truth value of a value in conditions: null, false, 0 and 0.0 are false.
inline bool IsFalse(const SQObject& o)
{
    if (sq_type(o) == OT_FLOAT) return _float(o) == 0.0f;
    return _rawval(o) == 0;
}

// `key in obj`: slots and members only, no metamethods or default delegates.
bool RawExists(const SQObjectPtr& self, const SQObjectPtr& key);

// A thread's run nested in a native call of another thread of the same
// machine, counted in the shared state while it lasts (see
// MAX_NESTED_THREADS).
struct SQNestedThreadRun {
    // runs: the shared state's count of them.
    explicit SQNestedThreadRun(SQInteger& runs) : _runs(runs) { _runs++; }
    ~SQNestedThreadRun() { _runs--; }
    SQNestedThreadRun(const SQNestedThreadRun&) = delete;
    SQNestedThreadRun& operator=(const SQNestedThreadRun&) = delete;
    // This run is nested beyond MAX_NESTED_THREADS: it must not start.
    bool TooDeep() const { return _runs > MAX_NESTED_THREADS; }
    SQInteger& _runs;
};

struct AutoDec {
    AutoDec(SQInteger* n) { _n = n; }
    ~AutoDec() { (*_n)--; }
    SQInteger* _n;
};

inline SQObjectPtr& stack_get(HSQUIRRELVM v, SQInteger idx)
{
    return ((idx >= 0) ? (v->GetAt(idx + v->_stackbase - 1)) : (v->GetUp(idx)));
}

#define _ss(_vm_) (_vm_)->_sharedstate

#define PUSH_CALLINFO(v, nci)                                                  \
    {                                                                          \
        if (v->_callsstacksize == v->_alloccallsstacksize) v->GrowCallStack(); \
        v->ci = &v->_callsstack[v->_callsstacksize];                           \
        *(v->ci) = nci;                                                        \
        v->_callsstacksize++;                                                  \
    }

#define POP_CALLINFO(v)                                      \
    {                                                        \
        v->_callsstacksize--;                                \
        v->ci->_closure.Null();                              \
        if (v->_callsstacksize)                              \
            v->ci = &v->_callsstack[v->_callsstacksize - 1]; \
        else                                                 \
            v->ci = nullptr;                                 \
    }
