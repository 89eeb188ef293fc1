// The interpreter loop: fetches, decodes and runs instructions until the
// frame it was entered with returns, suspends or fails.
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

// Registers of the running frame, and the first operand's register.
#define STK(a) _stk[(a)]
#define TARGET _stk[arg0]

// Each handler is introduced by SQ_OPCODE and ends in SQ_DISPATCH, which
// fetches and decodes the next instruction. With SQ_COMPUTED_GOTO the fetch
// jumps straight to the next handler through a table of label addresses (one
// indirect jump per handler, which predicts better); otherwise it enters the
// switch at the top again. The switch is compiled in both forms, so the
// handlers are written once.
#if SQ_COMPUTED_GOTO
#define SQ_OPCODE_LABEL(op) \
    case op:                \
        L##op:
#define SQ_OPDEFAULT \
    default:         \
    L_invalid:
// Unknown opcodes lead to the invalid-instruction error through the table.
#define SQ_DISPATCH_SWITCH(op) \
    goto* s_dispatch[(op)];    \
    switch (0)
#else
#define SQ_OPCODE_LABEL(op) case op:
#define SQ_OPDEFAULT default:
#define SQ_DISPATCH_SWITCH(op) switch (op)
#endif
// SQ_DISPATCH reloads the frame (registers and instruction pointer) from the
// call record before the next instruction: handlers that call out, enter or
// leave frames or may grow the stack end with it. SQ_NEXT keeps both in
// registers, for the handlers that only touch the frame's own registers.
// Handlers introduced by SQ_OPCODE first store ip in the call record, where
// errors, calls, generators, saves and debug hooks read where the frame
// stands. Those introduced by SQ_OPCODE_LOCAL work on the frame's registers
// only and skip the store; where they leave their fast path (to call out,
// raise an error or take the general path) they store it with SQ_SYNC_IP.
// Until then the record may point at an earlier instruction of the same
// frame, which only a release hook run by a register write could see.
#define SQ_SYNC_IP() (ci->_ip = ip)
#define SQ_OPCODE(op)   \
    SQ_OPCODE_LABEL(op) \
    SQ_SYNC_IP();
#define SQ_OPCODE_LOCAL(op) SQ_OPCODE_LABEL(op)
#define SQ_DISPATCH() goto dispatch_reload
#define SQ_NEXT() goto dispatch_next
// The instruction being run is the one before ip, so that one pointer stays
// live across handlers instead of two. Operands are read from the instruction
// where a handler uses them, before the handler moves ip.
#define _i_ (ip[-1])
#define arg0 ((SQInteger)ip[-1]._arg0)
#define arg1 ((SQInteger)ip[-1]._arg1)
#define arg2 ((SQInteger)ip[-1]._arg2)
#define arg3 ((SQInteger)ip[-1]._arg3)

// The step of a for loop is followed by the jump back to its test: that
// jump is taken with the step, saving its dispatch.
#define SQ_LOOP_STEP_JUMP()                 \
    if (ip->op == _OP_JMP) {                \
        const SQInteger offset = ip->_arg1; \
        ip += 1 + offset;                   \
    }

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

namespace {

// An own slot of a table, a member of an instance or, for strings, numbers
// and arrays with a key that is no index and for generators and threads, an
// entry of their default delegate:
// read as Get reads them, without a copy (the caller takes its reference
// before any register it overwrites is released).
__attribute__((always_inline)) inline bool FindOwn(SQSharedState* ss, const SQObjectPtr& self,
                                                   const SQObjectPtr& key, SQObject& found)
{
    // Names of table slots and instance members are the common case.
    if (sq_type(key) == OT_STRING) {
        if (sq_type(self) == OT_TABLE) {
            const SQTable::_HashNode* n = _table(self)->GetByString(key);
            if (!n) return false;
            found = _realval(n->val);
            return true;
        }
        if (sq_type(self) == OT_INSTANCE) {
            SQInstance* inst = _instance(self);
            const SQTable::_HashNode* n = inst->_class->_members->GetByString(key);
            if (!n) return false;
            const SQObjectPtr& idx = n->val;
            found = _isfield(idx) ? _realval(inst->_values[_member_idx(idx)])
                                  : (SQObject)inst->_class->_methods[_member_idx(idx)].val;
            return true;
        }
    }
    if (sq_type(key) == OT_NULL) return false;
    SQTable* t;
    switch (sq_type(self)) {
        case OT_TABLE:
            t = _table(self);
            break;
        case OT_INSTANCE: {
            SQInstance* inst = _instance(self);
            const SQTable::_HashNode* n = inst->Member(key);
            if (!n) return false;
            const SQObjectPtr& idx = n->val;
            found = _isfield(idx) ? _realval(inst->_values[_member_idx(idx)])
                                  : (SQObject)inst->_class->_methods[_member_idx(idx)].val;
            return true;
        }
        case OT_STRING:
            if (sq_isnumeric(key)) return false;
            t = _table(ss->_string_default_delegate);
            break;
        case OT_ARRAY:
            if (sq_isnumeric(key)) return false;
            t = _table(ss->_array_default_delegate);
            break;
        case OT_INTEGER:
        case OT_FLOAT:
        case OT_BOOL:
            t = _table(ss->_number_default_delegate);
            break;
        case OT_GENERATOR:
            t = _table(ss->_generator_default_delegate);
            break;
        case OT_THREAD:
            t = _table(ss->_thread_default_delegate);
            break;
        default:
            return false;
    }
    // Method names are strings: their lookup needs no hash by type.
    const SQTable::_HashNode* n =
        sq_type(key) == OT_STRING ? t->GetByString(key) : t->_Get(key, HashObj(key) & (t->_numofnodes - 1));
    if (!n) return false;
    found = _realval(n->val);
    return true;
}

}  // namespace

bool SQVM::Execute(SQObjectPtr& closure, SQInteger target, SQInteger nargs, SQInteger stackbase,
                   SQObjectPtr& outres, SQBool raiseerror, ExecutionType et)
{
    (void)target;
    if ((_nnativecalls + 1) > MAX_NATIVE_CALLS && NativeCallsExhausted()) {
        Raise_Overflow(_SC("Native stack overflow"));
        return false;
    }
    // A thread that is woken up was checked where the wake-up began (see
    // SQVM::WakeUp); where only this deeper frame finds the C stack
    // exhausted, it takes the error where it was suspended, so that its
    // frames are left as any error leaves them. Other calls fail before they
    // start.
    const bool cstackexhausted = CStackExhausted();
    if (cstackexhausted && et != ET_RESUME_VM && et != ET_RESUME_THROW_VM) {
        Raise_Overflow(_SC("stack overflow"));
        return false;
    }
    _nnativecalls++;
    AutoDec ad(&_nnativecalls);
    SQObjectPtr clo = closure;
    SQInteger basecalls = _callsstacksize;
    // A failed allocation anywhere in the loop raises "out of memory" where
    // it happened, and the loop goes on as after any raised error: to a trap
    // of its frames, or out of them. The frames stay consistent, as every
    // step that grows a container does so before it changes the thread. The
    // loop stays inside the one try, so that entering a call costs nothing more.
    for (;;) {
        try {
            switch (et) {
                case ET_CALL: {
                    SQObjectPtr gen;
                    if (!StartCallOrGenerator(_closure(clo), -1, nargs, stackbase, true, gen)) {
                        // No frame is left entered: nothing to unwind.
                        if (raiseerror) {
                            SQObjectPtr err = _lasterror;
                            CallErrorHandler(err);
                        }
                        return false;
                    }
                    if (sq_type(gen) != OT_NULL) {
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
                    if (cstackexhausted) {
                        Raise_Overflow(_SC("stack overflow"));
                        goto exception_trap;
                    }
                    if (et == ET_RESUME_THROW_VM) goto exception_trap;
                    break;
                case ET_UNWIND_ERROR:
                    goto exception_trap;
            }

        exception_restore : {
#if SQ_COMPUTED_GOTO
#include "sqvmjumptab.h"
#endif
            // The running frame's registers and its next instruction. Handlers
            // store ip in the call record as they need it (see SQ_OPCODE).
            SQObjectPtr* _stk;
            SQInstruction* ip;
            // Set by the labels of instructions that share a handler: which of
            // them runs. Handlers do not read the opcode back, so that the
            // dispatch need not keep it.
            bool variant;
            // Handlers leave through an ordinary goto so that their locals are
            // destroyed; the jump to the next handler happens at the label.
        dispatch_reload:
            _stk = _stack._vals + _stackbase;
            ip = ci->_ip;
        dispatch_next:
            ++ip;
            SQ_DISPATCH_SWITCH(ip[-1].op)
            {
                SQ_OPCODE(_OP_LINE)
                if (sq_type(_debughook) != OT_NULL && _rawval(_debughook) != _rawval(ci->_closure))
                    CallDebugHook(_SC('l'), arg1);
                SQ_DISPATCH();

                SQ_OPCODE_LOCAL(_OP_LOAD)
                TARGET = ci->_literals[arg1];
                SQ_NEXT();

                SQ_OPCODE_LOCAL(_OP_LOADINT)
                TARGET = (SQInteger)arg1;
                SQ_NEXT();

                SQ_OPCODE_LOCAL(_OP_LOADFLOAT)
                {
                    SQFloat f;
                    SQInt32 bits = (SQInt32)arg1;
                    std::memcpy(&f, &bits, sizeof(f));
                    TARGET = f;
                    SQ_NEXT();
                }

                SQ_OPCODE_LOCAL(_OP_DLOAD)
                TARGET = ci->_literals[arg1];
                STK(arg2) = ci->_literals[arg3];
                SQ_NEXT();

                SQ_OPCODE(_OP_TAILCALL)
                {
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

                SQ_OPCODE(_OP_CALL)
                {
                    if (sq_type(STK(arg1)) == OT_CLOSURE) {
                        SQClosure* callee = _closure(STK(arg1));
                        const SQInteger target = arg0;
                        const SQInteger newbase = _stackbase + arg2;
                        _GUARD(StartCallQuick(callee, target, arg3, newbase));
                        if (callee->Proto()->_bgenerator) {
                            // The frame just entered becomes the generator's, and
                            // the caller gets the generator.
                            SQObjectPtr gen;
                            _GUARD(WrapFrameInGenerator(callee, gen));
                            STK(target) = gen;
                            SQ_DISPATCH();
                        }
                        // The new frame starts at its first instruction: no need to
                        // read back what was just written to the call record.
                        _stk = _stack._vals + newbase;
                        ip = callee->Proto()->_instructions;
                        SQ_NEXT();
                    }
                    if (sq_type(STK(arg1)) == OT_NATIVECLOSURE &&
                        _nativeclosure(STK(arg1))->_quick != eQuickNone) {
                        SQNativeClosure* nc = _nativeclosure(STK(arg1));
                        // suspend(), thread.wakeup() and thread.getstatus() run here, with
                        // what running them through CallNative changes, unless they
                        // were bound or would fail or grow the stack there. Their
                        // parameter checks pass with a thread first (and for getstatus
                        // nothing else); suspend takes anything.
                        if (QuickNativeCallIsPlain(arg3, _stackbase + arg2) && arg3 >= 1) {
                            if (nc->_quick == eQuickThreadStatus && arg3 == 1 &&
                                sq_type(STK(arg2)) == OT_THREAD) {
                                // The status goes to the target through the slot above
                                // the argument, which is left null.
                                STK(arg2 + 1).Null();
                                STK(arg0) = _thread(STK(arg2))->StatusString();
                                SQ_NEXT();
                            }
                            if (nc->_quick == eQuickSuspend && !_suspended && _nnativecalls == 1) {
                                // The last argument is the value of the suspension, moved
                                // out of its register; without one, null through the slot
                                // above. Marking the suspension releases nothing, so the
                                // value goes to outres first.
                                if (arg3 >= 2) {
                                    outres = std::move(STK(arg2 + arg3 - 1));
                                } else {
                                    STK(arg2 + 1).Null();
                                    outres.Null();
                                }
                                EnterSuspension(arg0, basecalls);
                                return true;
                            }
                            if (nc->_quick == eQuickThreadWakeUp && sq_type(STK(arg2)) == OT_THREAD &&
                                _thread(STK(arg2))->State() == SQ_VMSTATE_SUSPENDED) {
                                SQObjectPtr ret;
                                _GUARD(WakeUpFromCall(nc, arg3, _stackbase + arg2, ret));
                                STK(arg0) = std::move(ret);
                                SQ_DISPATCH();
                            }
                        }
                    }
                    // Anything else callable: natives, classes and objects with _call.
                    SQObjectPtr cl = STK(arg1);
                    switch (sq_type(cl)) {
                        case OT_NATIVECLOSURE: {
                            bool suspend;
                            SQObjectPtr ret;
                            _GUARD(CallNative(_nativeclosure(cl), arg3, _stackbase + arg2, ret, suspend));
                            if (suspend) {
                                EnterSuspension(arg0, basecalls);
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
                                    // A generator constructor only makes its generator, which is dropped.
                                    SQObjectPtr gen;
                                    _GUARD(StartCallOrGenerator(_closure(constr), -1, arg3, _stackbase + arg2,
                                                                false, gen));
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

                SQ_OPCODE_LOCAL(_OP_PREPCALL)
                variant = false;
                goto prepcall;

                SQ_OPCODE_LOCAL(_OP_PREPCALLK)
                variant = true;
                {
                prepcall:
                    // variant: the key is a literal (PREPCALLK).
                    const SQObjectPtr& key = variant ? ci->_literals[arg1] : STK(arg1);
                    SQObjectPtr& o = STK(arg2);
                    // Own slots of tables and members of instances need no full lookup.
                    SQObject found;
                    if (FindOwn(_ss(this), o, key, found)) {
                        SQObjectPtr value(found);
                        STK(arg3) = o;
                        TARGET = std::move(value);
                        SQ_NEXT();
                    }
                    SQ_SYNC_IP();
                    if (!Get(o, key, temp_reg, false, true)) {
                        if (sq_type(o) == OT_CLASS && _class_ddel->Get(key, temp_reg)) {
                            STK(arg3) = o;
                            _Swap(TARGET, temp_reg);
                            temp_reg.Null();
                            SQ_DISPATCH();
                        }
                        Raise_LookupError(key);
                        SQ_THROW();
                    }
                    STK(arg3) = sq_type(o) == OT_CLASS ? STK(0) : o;
                    _Swap(TARGET, temp_reg);
                    temp_reg.Null();
                    SQ_DISPATCH();
                }

                SQ_OPCODE_LOCAL(_OP_GETK)
                {
                    // Own slots of tables and members of instances need no full lookup.
                    SQObject found;
                    if (FindOwn(_ss(this), STK(arg2), ci->_literals[arg1], found)) {
                        SQObjectPtr value(found);
                        TARGET = std::move(value);
                        SQ_NEXT();
                    }
                }
                SQ_SYNC_IP();
                if (!Get(STK(arg2), ci->_literals[arg1], temp_reg, false, true)) {
                    Raise_LookupError(ci->_literals[arg1]);
                    SQ_THROW();
                }
                _Swap(TARGET, temp_reg);
                temp_reg.Null();
                SQ_DISPATCH();

                SQ_OPCODE_LOCAL(_OP_MOVE)
                TARGET = STK(arg1);
                SQ_NEXT();

                SQ_OPCODE(_OP_NEWSLOT)
                _GUARD(NewSlot(STK(arg1), STK(arg2), STK(arg3), false));
                if (arg0 != arg3) TARGET = STK(arg3);
                SQ_DISPATCH();

                SQ_OPCODE(_OP_DELETE)
                _GUARD(DeleteSlot(STK(arg1), STK(arg2), temp_reg));
                _Swap(TARGET, temp_reg);
                temp_reg.Null();
                SQ_DISPATCH();

                SQ_OPCODE_LOCAL(_OP_SET)
                {
                    // Existing slots of tables, fields of instances and elements of
                    // arrays are assigned in place; the rest takes the full path.
                    SQObjectPtr& self = STK(arg1);
                    SQObjectPtr& key = STK(arg2);
                    bool done = false;
                    switch (sq_type(self)) {
                        case OT_TABLE:
                            done = _table(self)->Set(key, STK(arg3));
                            break;
                        case OT_INSTANCE:
                            done = _instance(self)->Set(key, STK(arg3));
                            break;
                        case OT_ARRAY:
                            done = sq_type(key) == OT_INTEGER && _array(self)->Set(_integer(key), STK(arg3));
                            break;
                        default:
                            break;
                    }
                    if (done) {
                        if (arg0 != arg3) TARGET = STK(arg3);
                        SQ_NEXT();
                    }
                }
                SQ_SYNC_IP();
                if (!Set(STK(arg1), STK(arg2), STK(arg3), true)) {
                    Raise_LookupError(STK(arg2));
                    SQ_THROW();
                }
                if (arg0 != arg3) TARGET = STK(arg3);
                SQ_DISPATCH();

                SQ_OPCODE_LOCAL(_OP_GET)
                {
                    SQObjectPtr& self = STK(arg1);
                    SQObjectPtr& key = STK(arg2);
                    SQObject found;
                    if (FindOwn(_ss(this), self, key, found)) {
                        SQObjectPtr value(found);
                        TARGET = std::move(value);
                        SQ_NEXT();
                    }
                    if (sq_type(self) == OT_ARRAY && sq_type(key) == OT_INTEGER &&
                        _array(self)->Get(_integer(key), temp_reg)) {
                        _Swap(TARGET, temp_reg);
                        temp_reg.Null();
                        SQ_NEXT();
                    }
                }
                SQ_SYNC_IP();
                if (!Get(STK(arg1), STK(arg2), temp_reg, false, true)) {
                    Raise_LookupError(STK(arg2));
                    SQ_THROW();
                }
                _Swap(TARGET, temp_reg);
                temp_reg.Null();
                SQ_DISPATCH();

                SQ_OPCODE_LOCAL(_OP_EQ)
                variant = true;
                goto equality;

                SQ_OPCODE_LOCAL(_OP_NE)
                variant = false;
                {
                equality:
                    // variant: EQ rather than NE.
                    // Values of one type are equal when their bits are, numbers
                    // of two types when their values are.
                    const SQObjectPtr& a = STK(arg2);
                    const SQObjectPtr& b = arg3 ? ci->_literals[arg1] : STK(arg1);
                    bool res;
                    if (sq_type(a) == sq_type(b))
                        res = _rawval(a) == _rawval(b);
                    else
                        res = sq_isnumeric(a) && sq_isnumeric(b) && tofloat(a) == tofloat(b);
                    TARGET = variant ? res : !res;
                    SQ_NEXT();
                }

                SQ_OPCODE_LOCAL(_OP_ARITH)
                {
                    SQObjectPtr& a = STK(arg2);
                    SQObjectPtr& b = STK(arg1);
                    if (sq_type(a) == OT_INTEGER && sq_type(b) == OT_INTEGER) {
                        uint32_t u1 = (uint32_t)_integer(a), u2 = (uint32_t)_integer(b);
                        // Addition and subtraction by compare and branch, which
                        // predicts better than the switch's table jump.
                        if (arg3 == '+') {
                            TARGET = (SQInteger)(u1 + u2);
                            SQ_NEXT();
                        }
                        if (arg3 == '-') {
                            TARGET = (SQInteger)(u1 - u2);
                            SQ_NEXT();
                        }
                        switch (arg3) {
                            case '*':
                                TARGET = (SQInteger)(u1 * u2);
                                SQ_NEXT();
                            // A positive divisor is never zero nor the -1 that overflows.
                            case '/':
                                if (_integer(b) > 0) {
                                    TARGET = _integer(a) / _integer(b);
                                    SQ_NEXT();
                                }
                                break;
                            case '%':
                                if (_integer(b) > 0) {
                                    TARGET = _integer(a) % _integer(b);
                                    SQ_NEXT();
                                }
                                break;
                            default:
                                break;
                        }
                    } else if (sq_type(a) == OT_FLOAT && sq_type(b) == OT_FLOAT) {
                        switch (arg3) {
                            case '+':
                                TARGET = _float(a) + _float(b);
                                SQ_NEXT();
                            case '-':
                                TARGET = _float(a) - _float(b);
                                SQ_NEXT();
                            case '*':
                                TARGET = _float(a) * _float(b);
                                SQ_NEXT();
                            case '/':
                                TARGET = _float(a) / _float(b);
                                SQ_NEXT();
                            default:
                                break;
                        }
                    }
                    SQ_SYNC_IP();
                    // A string joined with a string or an integer, as ARITH_OP would.
                    if (arg3 == '+' && sq_type(a) == OT_STRING &&
                        (sq_type(b) == OT_STRING || sq_type(b) == OT_INTEGER)) {
                        _GUARD(StringCat(a, b, temp_reg));
                    } else {
                        _GUARD(ARITH_OP((SQUnsignedInteger)arg3, temp_reg, a, b));
                    }
                    _Swap(TARGET, temp_reg);
                    temp_reg.Null();
                    SQ_DISPATCH();
                }

                SQ_OPCODE_LOCAL(_OP_BITW)
                if (sq_type(STK(arg2)) == OT_INTEGER && sq_type(STK(arg1)) == OT_INTEGER &&
                    (arg3 == BW_AND || arg3 == BW_OR || arg3 == BW_XOR)) {
                    const SQInteger x = _integer(STK(arg2)), y = _integer(STK(arg1));
                    TARGET = arg3 == BW_AND ? (x & y) : (arg3 == BW_OR ? (x | y) : (x ^ y));
                    SQ_NEXT();
                }
                SQ_SYNC_IP();
                _GUARD(BW_OP((SQUnsignedInteger)arg3, temp_reg, STK(arg2), STK(arg1)));
                _Swap(TARGET, temp_reg);
                temp_reg.Null();
                SQ_DISPATCH();

                SQ_OPCODE(_OP_RETURN)
                if (ci->_generator) {
                    ci->_generator->Kill();
                }
                // The value of the loop's root frame goes straight to the caller.
                if (Return(arg0, arg1, outres)) return true;
                // The caller's frame goes on where its call left it.
                _stk = _stack._vals + _stackbase;
                ip = ci->_ip;
                SQ_NEXT();

                SQ_OPCODE_LOCAL(_OP_LOADNULLS)
                for (SQInteger n = 0; n < arg1; n++) STK(arg0 + n).Null();
                SQ_NEXT();

                SQ_OPCODE_LOCAL(_OP_LOADROOTTABLE)
                TARGET = _roottable;
                SQ_NEXT();

                SQ_OPCODE_LOCAL(_OP_LOADBOOL)
                TARGET = arg1 ? true : false;
                SQ_NEXT();

                SQ_OPCODE_LOCAL(_OP_DMOVE)
                STK(arg0) = STK(arg1);
                STK(arg2) = STK(arg3);
                SQ_NEXT();

                SQ_OPCODE_LOCAL(_OP_JMP)
                ip += arg1;
                SQ_NEXT();

                SQ_OPCODE_LOCAL(_OP_JNZ)
                if (!IsFalse(STK(arg0))) ip += arg1;
                SQ_NEXT();

                SQ_OPCODE_LOCAL(_OP_JZ)
                if (IsFalse(STK(arg0))) ip += arg1;
                SQ_NEXT();

                SQ_OPCODE_LOCAL(_OP_LOADFREEVAR)
                {
                    SQClosure* c = _closure(ci->_closure);
                    if (arg1 < 0 || arg1 >= (SQInteger)c->_outervalues.size()) {
                        SQ_SYNC_IP();
                        Raise_Error(_SC("invalid outer value"));
                        SQ_THROW();
                    }
                    TARGET = c->_outervalues[arg1];
                    SQ_NEXT();
                }

                SQ_OPCODE_LOCAL(_OP_VARGC)
                TARGET = (SQInteger)ci->_vargs.size;
                SQ_NEXT();

                SQ_OPCODE(_OP_GETVARGV)
                _GUARD(GETVARGV_OP(TARGET, STK(arg1), ci));
                SQ_DISPATCH();

                SQ_OPCODE(_OP_NEWTABLE)
                TARGET = SQTable::Create(_ss(this), arg1 < 0 ? 0 : (arg1 > 4096 ? 4096 : arg1));
                SQ_DISPATCH();

                SQ_OPCODE(_OP_NEWARRAY)
                {
                    SQArray* a = SQArray::Create(_ss(this), 0);
                    a->Reserve(arg1 < 0 ? 0 : (arg1 > 4096 ? 4096 : arg1));
                    TARGET = a;
                    SQ_DISPATCH();
                }

                SQ_OPCODE(_OP_APPENDARRAY)
                if (sq_type(STK(arg0)) != OT_ARRAY) {
                    Raise_Error(_SC("appending to a %s"), GetTypeName(STK(arg0)));
                    SQ_THROW();
                }
                _array(STK(arg0))->Append(arg3 != 0 ? ci->_literals[arg1] : STK(arg1));
                SQ_DISPATCH();

                SQ_OPCODE(_OP_GETPARENT)
                {
                    SQObjectPtr o = STK(arg1);
                    _GUARD(GETPARENT_OP(o, TARGET));
                    SQ_DISPATCH();
                }

                SQ_OPCODE_LOCAL(_OP_COMPARITH)
                {
                    SQInteger selfidx = (SQInteger)(((uint32_t)arg1 & 0xFFFF0000u) >> 16);
                    // An integer field of an instance or own slot of a table, changed
                    // by an integer: in place, as the full read, operation and write.
                    SQObjectPtr& self = STK(selfidx);
                    SQObjectPtr& incr = STK(arg1 & 0x0000FFFF);
                    if (sq_type(incr) == OT_INTEGER && (arg3 == '+' || arg3 == '-' || arg3 == '*')) {
                        SQObjectPtr* slot = nullptr;
                        if (sq_type(self) == OT_INSTANCE) {
                            SQTable::_HashNode* n = _instance(self)->Member(STK(arg2));
                            if (n && _isfield(n->val)) slot = &_instance(self)->_values[_member_idx(n->val)];
                        } else if (sq_type(self) == OT_TABLE && sq_type(STK(arg2)) != OT_NULL) {
                            SQTable* t = _table(self);
                            SQTable::_HashNode* n =
                                t->_Get(STK(arg2), HashObj(STK(arg2)) & (t->_numofnodes - 1));
                            if (n) slot = &n->val;
                        }
                        if (slot && sq_type(*slot) == OT_INTEGER) {
                            uint32_t u1 = (uint32_t)_integer(*slot), u2 = (uint32_t)_integer(incr);
                            slot->_unVal.raw = sq_rawint(
                                (SQInteger)(arg3 == '+' ? u1 + u2 : (arg3 == '-' ? u1 - u2 : u1 * u2)));
                            TARGET = *slot;
                            SQ_NEXT();
                        }
                    }
                    SQ_SYNC_IP();
                    _GUARD(DerefInc(arg3, TARGET, STK(selfidx), STK(arg2), STK(arg1 & 0x0000FFFF), false));
                    SQ_DISPATCH();
                }

                SQ_OPCODE_LOCAL(_OP_COMPARITHL)
                {
                    SQObjectPtr& a = STK(arg1);
                    SQObjectPtr& b = STK(arg2);
                    if (sq_type(a) == OT_INTEGER && sq_type(b) == OT_INTEGER &&
                        (arg3 == '+' || arg3 == '-' || arg3 == '*')) {
                        uint32_t u1 = (uint32_t)_integer(a), u2 = (uint32_t)_integer(b);
                        a._unVal.raw =
                            sq_rawint((SQInteger)(arg3 == '+' ? u1 + u2 : (arg3 == '-' ? u1 - u2 : u1 * u2)));
                        TARGET = a;
                        SQ_NEXT();
                    }
                    SQ_SYNC_IP();
                    _GUARD(LOCAL_INC(arg3, TARGET, a, b));
                    SQ_DISPATCH();
                }

                SQ_OPCODE(_OP_INC)
                variant = false;
                goto increment;

                SQ_OPCODE(_OP_PINC)
                variant = true;
                {
                increment:
                    // variant: the postfix increment.
                    SQObjectPtr incr((SQInteger)(signed char)arg3);
                    _GUARD(DerefInc('+', TARGET, STK(arg1), STK(arg2), incr, variant));
                    SQ_DISPATCH();
                }

                SQ_OPCODE_LOCAL(_OP_INCL)
                {
                    SQObjectPtr& a = STK(arg1);
                    if (sq_type(a) == OT_INTEGER) {
                        a._unVal.raw = sq_rawint((SQInteger)((uint32_t)a._unVal.nInteger +
                                                             (uint32_t)(SQInteger)(signed char)arg3));
                        TARGET = a;
                        SQ_LOOP_STEP_JUMP();
                        SQ_NEXT();
                    } else {
                        SQ_SYNC_IP();
                        SQObjectPtr incr((SQInteger)(signed char)arg3);
                        _GUARD(LOCAL_INC('+', TARGET, a, incr));
                    }
                    SQ_DISPATCH();
                }

                SQ_OPCODE_LOCAL(_OP_PINCL)
                {
                    SQObjectPtr& a = STK(arg1);
                    if (sq_type(a) == OT_INTEGER) {
                        SQInteger old = _integer(a);
                        a._unVal.raw =
                            sq_rawint((SQInteger)((uint32_t)old + (uint32_t)(SQInteger)(signed char)arg3));
                        TARGET = old;
                        SQ_LOOP_STEP_JUMP();
                        SQ_NEXT();
                    } else {
                        SQ_SYNC_IP();
                        SQObjectPtr incr((SQInteger)(signed char)arg3);
                        _GUARD(PLOCAL_INC('+', TARGET, a, incr));
                    }
                    SQ_DISPATCH();
                }

                SQ_OPCODE_LOCAL(_OP_CMP)
                {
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
                        // A loop or an if tests the result at once: that JZ is
                        // taken here, saving its dispatch.
                        const SQInstruction& next = *ip;
                        if (next.op == _OP_JZ && next._arg0 == _i_._arg0) {
                            const SQInteger offset = next._arg1;
                            ++ip;
                            if (!r) ip += offset;
                        }
                        SQ_NEXT();
                    }
                    SQ_SYNC_IP();
                    _GUARD(CMP_OP((CmpOP)arg3, a, b, temp_reg));
                    _Swap(TARGET, temp_reg);
                    temp_reg.Null();
                    SQ_DISPATCH();
                }

                SQ_OPCODE_LOCAL(_OP_EXISTS)
                {
                    // A key of a table without delegate: one look in its nodes.
                    SQObjectPtr& self = STK(arg1);
                    SQObjectPtr& key = STK(arg2);
                    if (sq_type(self) == OT_TABLE && !_table(self)->_delegate && sq_type(key) != OT_NULL) {
                        SQTable* t = _table(self);
                        TARGET = t->_Get(key, HashObj(key) & (t->_numofnodes - 1)) != nullptr;
                        SQ_NEXT();
                    }
                }
                SQ_SYNC_IP();
                TARGET = RawExists(STK(arg1), STK(arg2));
                SQ_DISPATCH();

                SQ_OPCODE(_OP_INSTANCEOF)
                if (sq_type(STK(arg1)) != OT_CLASS || sq_type(STK(arg2)) != OT_INSTANCE) {
                    Raise_Error(_SC("cannot apply instanceof between a %s and a %s"), GetTypeName(STK(arg1)),
                                GetTypeName(STK(arg2)));
                    SQ_THROW();
                }
                TARGET = _instance(STK(arg2))->InstanceOf(_class(STK(arg1)));
                SQ_DISPATCH();

                SQ_OPCODE_LOCAL(_OP_AND)
                if (IsFalse(STK(arg2))) {
                    TARGET = STK(arg2);
                    ip += arg1;
                }
                SQ_NEXT();

                SQ_OPCODE_LOCAL(_OP_OR)
                if (!IsFalse(STK(arg2))) {
                    TARGET = STK(arg2);
                    ip += arg1;
                }
                SQ_NEXT();

                SQ_OPCODE(_OP_NEG)
                {
                    SQObjectPtr o = STK(arg1);
                    _GUARD(NEG_OP(TARGET, o));
                    SQ_DISPATCH();
                }

                SQ_OPCODE_LOCAL(_OP_NOT)
                TARGET = IsFalse(STK(arg1));
                SQ_NEXT();

                SQ_OPCODE(_OP_BWNOT)
                if (sq_type(STK(arg1)) == OT_INTEGER) {
                    SQInteger t = _integer(STK(arg1));
                    TARGET = (SQInteger)(~t);
                    SQ_DISPATCH();
                }
                Raise_Error(_SC("attempt to perform a bitwise op on a %s"), GetTypeName(STK(arg1)));
                SQ_THROW();

                SQ_OPCODE(_OP_CLOSURE)
                {
                    SQClosure* c = _closure(ci->_closure);
                    SQFunctionProto* fp = c->Proto();
                    if (arg1 < 0 || arg1 >= fp->_nfunctions) {
                        Raise_Error(_SC("invalid function"));
                        SQ_THROW();
                    }
                    _GUARD(CLOSURE_OP(TARGET, _funcproto(fp->_functions[arg1])));
                    SQ_DISPATCH();
                }

                SQ_OPCODE(_OP_YIELD)
                {
                    if (ci->_generator && sq_type(_debughook) == OT_NULL) {
                        // The frame moves into its generator and is left; the
                        // value goes to the resumer's target, as Return would
                        // move it there. It is held as the scratch register
                        // would hold it (whose old value goes first, as
                        // writing it would release it), and passes through
                        // that register only where the general Yield runs.
                        SQGenerator* gen = ci->_generator;
                        if (sq_type(temp_reg) != OT_NULL) temp_reg.Null();
                        SQObjectPtr value;
                        if (arg0 != 0xFF) value = STK(arg1);
                        if (!YieldGeneratorQuick(gen)) {
                            temp_reg = std::move(value);
                            _GUARD(gen->Yield(this));
                            value = std::move(temp_reg);
                        }
                        const SQBool broot = ci->_root;
                        const SQInteger target = ci->_target;
                        LeaveMovedFrame();
                        if (broot) {
                            outres = std::move(value);
                            return true;
                        }
                        if (target != -1) _stack[_stackbase + target] = std::move(value);
                        value.Null();
                        _stk = _stack._vals + _stackbase;
                        ip = ci->_ip;
                        // A foreach resumed the generator: its POSTFOREACH
                        // follows, run here to save its dispatch.
                        if (ip->op == _OP_POSTFOREACH) {
                            const SQObjectPtr& container = STK(ip->_arg0);
                            const SQInteger offset = ip->_arg1;
                            ++ip;
                            if (sq_type(container) == OT_GENERATOR && _generator(container)->_state == eDead)
                                ip += offset - 1;
                        }
                        SQ_NEXT();
                    }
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

                SQ_OPCODE(_OP_RESUME)
                if (sq_type(STK(arg1)) != OT_GENERATOR) {
                    Raise_Error(_SC("trying to resume a '%s',only genenerator can be resumed"),
                                GetTypeName(STK(arg1)));
                    SQ_THROW();
                } else {
                    SQObjectPtr g = STK(arg1);
                    if (!ResumeGeneratorQuick(_generator(g), arg0)) _GUARD(_generator(g)->Resume(this, arg0));
                }
                SQ_DISPATCH();

                SQ_OPCODE_LOCAL(_OP_FOREACH)
                {
                    // Arrays and tables step here, when the container's register is
                    // none of the key, value and position registers it writes.
                    SQObjectPtr& container = STK(arg0);
                    SQObjectPtr& pos = STK(arg2 + 2);
                    // The step is SQArray::Next and SQTable::Next written out: key,
                    // value and position are written in the same order.
                    if ((sq_type(pos) == OT_NULL || sq_type(pos) == OT_INTEGER) &&
                        (arg0 < arg2 || arg0 > arg2 + 2)) {
                        // A null position is the start; a negative one is past the end.
                        SQUnsignedInteger idx =
                            sq_type(pos) == OT_NULL ? 0 : (SQUnsignedInteger)_integer(pos);
                        if (sq_type(container) == OT_ARRAY) {
                            SQObjectPtrVec& values = _array(container)->_values;
                            if (idx < values.size()) {
                                STK(arg2) = (SQInteger)idx;
                                STK(arg2 + 1) = _realval(values[idx]);
                                pos = (SQInteger)(idx + 1);
                                ip += 1;
                            } else {
                                ip += arg1;
                            }
                            SQ_NEXT();
                        }
                        if (sq_type(container) == OT_TABLE) {
                            SQTable* t = _table(container);
                            const SQUnsignedInteger nodes = (SQUnsignedInteger)t->_numofnodes;
                            while (idx < nodes && sq_type(t->_nodes[idx].key) == OT_NULL) ++idx;
                            if (idx < nodes) {
                                SQTable::_HashNode& n = t->_nodes[idx];
                                STK(arg2) = n.key;
                                STK(arg2 + 1) = _realval(n.val);
                                pos = (SQInteger)(idx + 1);
                                ip += 1;
                            } else {
                                ip += arg1;
                            }
                            SQ_NEXT();
                        }
                        if (sq_type(container) == OT_GENERATOR &&
                            _generator(container)->_state == eSuspended) {
                            // The generator's frame is entered with its next value
                            // going to the value register; POSTFOREACH follows.
                            SQ_SYNC_IP();
                            const SQInteger next = sq_type(pos) == OT_INTEGER ? _integer(pos) + 1 : 0;
                            STK(arg2) = next;
                            pos = next;
                            SQGenerator* gen = _generator(container);
                            if (!ResumeGeneratorQuick(gen, arg2 + 1)) _GUARD(gen->Resume(this, arg2 + 1));
                            SQ_DISPATCH();
                        }
                    }
                }
                {
                    SQ_SYNC_IP();
                    int tojump;
                    _GUARD(FOREACH_OP(STK(arg0), STK(arg2), STK(arg2 + 1), STK(arg2 + 2), arg2, (int)arg1,
                                      tojump));
                    ci->_ip += tojump;
                    SQ_DISPATCH();
                }

                SQ_OPCODE_LOCAL(_OP_POSTFOREACH)
                if (sq_type(STK(arg0)) == OT_GENERATOR && _generator(STK(arg0))->_state == eDead)
                    ip += (arg1 - 1);
                SQ_NEXT();

                SQ_OPCODE(_OP_DELEGATE)
                {
                    SQObjectPtr t = STK(arg1), d = STK(arg2);
                    _GUARD(DELEGATE_OP(TARGET, t, d));
                    SQ_DISPATCH();
                }

                SQ_OPCODE(_OP_CLONE)
                {
                    SQObjectPtr o = STK(arg1);
                    _GUARD(Clone(o, temp_reg));
                    _Swap(TARGET, temp_reg);
                    temp_reg.Null();
                    SQ_DISPATCH();
                }

                SQ_OPCODE(_OP_TYPEOF)
                {
                    SQObjectPtr o = STK(arg1);
                    TypeOf(o, temp_reg);
                    _Swap(TARGET, temp_reg);
                    temp_reg.Null();
                    SQ_DISPATCH();
                }

                SQ_OPCODE(_OP_TOSTRING)
                {
                    SQObjectPtr o = STK(arg1);
                    ToString(o, temp_reg);
                    _Swap(TARGET, temp_reg);
                    temp_reg.Null();
                    SQ_DISPATCH();
                }

                SQ_OPCODE(_OP_PUSHTRAP)
                _etraps.push_back(SQExceptionTrap(_top, _stackbase, ci->_ip + arg1, arg0));
                ci->_etraps++;
                SQ_DISPATCH();

                SQ_OPCODE(_OP_POPTRAP)
                // A thread restored from a save has trap counts but no records.
                for (SQInteger i = 0; i < arg0; i++) {
                    if (ci->_etraps > 0 && !_etraps.empty()) {
                        _etraps.pop_back();
                        ci->_etraps--;
                    }
                }
                SQ_DISPATCH();

                SQ_OPCODE(_OP_THROW)
                Raise_Error(TARGET);
                SQ_THROW();

                SQ_OPCODE(_OP_CLASS)
                _GUARD(CLASS_OP(TARGET, arg1, arg2));
                SQ_DISPATCH();

                SQ_OPCODE(_OP_NEWSLOTA)
                {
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

                SQ_OPDEFAULT
                SQ_SYNC_IP();
                Raise_Error(_SC("invalid instruction"));
                SQ_THROW();
            }
        }

#undef _i_
#undef arg0
#undef arg1
#undef arg2
#undef arg3
        exception_trap:
            if (UnwindToTrap(basecalls, raiseerror)) goto exception_restore;
            return false;
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        RaiseOutOfMemory();
        et = ET_UNWIND_ERROR;
    }
}
