// Generators (a suspended frame kept outside the stack) and the suspension of
// a whole thread.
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
    // Room first: a failed allocation then leaves both sides untouched.
    _stack.resize((SQUnsignedInteger)size);
    _vargsstack.reservemore((SQUnsignedInteger)v->ci->_vargs.size);
    _etraps.reservemore((SQUnsignedInteger)v->ci->_etraps);
    _ci = *v->ci;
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
    // Room first: a failed allocation then leaves both sides untouched.
    v->_etraps.reservemore(_etraps.size());
    v->_vargsstack.reservemore(_vargsstack.size());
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
