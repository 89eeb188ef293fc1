// Script closures and native closures.
#include "sqclosure.h"

#include "sqbaselib.h"
#include "sqpcheader.h"
#include "sqstate.h"
#include "sqvm.h"

// Creates, copies, marks and releases closures over script functions and over native functions.
// Each joins the shared collector chain in its constructor and leaves it in its destructor. A
// clone shares the function but has its own arrays of free variables. Native closures also carry a
// tag, set by UpdateQuick, that tells the call instruction whether it can run the native itself.
SQClosure::SQClosure(SQSharedState* ss, SQFunctionProto* func) : _function(func)
{
    INIT_CHAIN();
    ADD_TO_CHAIN(&_ss(this)->_gc_chain, this);
}

SQClosure* SQClosure::Create(SQSharedState* ss, SQFunctionProto* func)
{
    SQClosure* nc = (SQClosure*)ss->AllocClosureBlock(sizeof(SQClosure));
    new (nc) SQClosure(ss, func);
    return nc;
}

SQClosure::~SQClosure()
{
    RemoveFromChain(&_ss(this)->_gc_chain, this);
}

void SQClosure::Release()
{
    if (!BeginRelease()) return;
    // Fetched first, because the block goes back to the shared state after the destructor has
    // ended the life of the members.
    SQSharedState* ss = _ss(this);
    this->SQClosure::~SQClosure();
    ss->FreeClosureBlock(this, sizeof(SQClosure));
    EndRelease();
}

// Copies the array entries, not the objects they refer to, so both closures reach the same
// objects.
SQClosure* SQClosure::Clone()
{
    SQClosure* ret = SQClosure::Create(_ss(this), Proto());
    ret->_env = _env;
    ret->_outervalues.copy(_outervalues);
    ret->_defaultparams.copy(_defaultparams);
    return ret;
}

void SQClosure::Finalize()
{
    // Slots are kept (nulled) so that running code never indexes past them.
    for (auto& o : _outervalues) o.Null();
    for (auto& o : _defaultparams) o.Null();
    _env.Null();
}

void SQClosure::Mark(SQMarkList& worklist)
{
    for (auto& o : _outervalues) sq_markobject(o, worklist);
    for (auto& o : _defaultparams) sq_markobject(o, worklist);
    // _env is left out: it is a weak reference and must not keep the environment alive.
    sq_markobject(_function, worklist);
}

SQNativeClosure::SQNativeClosure(SQSharedState* ss, SQFUNCTION func)
{
    _function = func;
    // UpdateQuick accepts counts of 1 and -1 only, so a new native takes the general path until
    // its checks are set.
    _nparamscheck = 0;
    INIT_CHAIN();
    ADD_TO_CHAIN(&_ss(this)->_gc_chain, this);
}

SQNativeClosure* SQNativeClosure::Create(SQSharedState* ss, SQFUNCTION func)
{
    SQNativeClosure* nc = (SQNativeClosure*)SQ_MALLOC(sizeof(SQNativeClosure));
    new (nc) SQNativeClosure(ss, func);
    return nc;
}

SQNativeClosure* SQNativeClosure::Clone()
{
    SQNativeClosure* ret = SQNativeClosure::Create(_ss(this), _function);
    ret->_env = _env;
    ret->_name = _name;
    ret->_outervalues.copy(_outervalues);
    ret->_typecheck.copy(_typecheck);
    ret->_nparamscheck = _nparamscheck;
    // Comes last because the tag depends on the fields copied above.
    ret->UpdateQuick();
    return ret;
}

void SQNativeClosure::UpdateQuick()
{
    // getstatus takes a thread alone, wakeup a thread and any values, suspend
    // any values. Free variables and a bound environment change what the
    // native sees: those calls take the general path.
    const bool threadFirst = _typecheck.size() == 1 && _typecheck[0] == _RT_THREAD;
    // Tested first, so it overrides the matches below: wakeup with count -1 and one thread check
    // gets eQuickThreadWakeUp, but the same closure with an environment gets eQuickNone.
    if (!_outervalues.empty() || sq_type(_env) != OT_NULL)
        _quick = eQuickNone;
    else if (_function == thread_getstatus && _nparamscheck == 1 && threadFirst)
        _quick = eQuickThreadStatus;
    else if (_function == thread_wakeup && _nparamscheck == -1 && threadFirst)
        _quick = eQuickThreadWakeUp;
    else if (_function == base_suspend && _nparamscheck == -1 && _typecheck.empty())
        _quick = eQuickSuspend;
    else
        _quick = eQuickNone;
}

SQNativeClosure::~SQNativeClosure()
{
    RemoveFromChain(&_ss(this)->_gc_chain, this);
}

void SQNativeClosure::Release()
{
    if (!BeginRelease()) return;
    SQNativeClosure* self = this;
    sq_delete(self, SQNativeClosure);
    EndRelease();
}

void SQNativeClosure::Mark(SQMarkList& worklist)
{
    for (auto& o : _outervalues) sq_markobject(o, worklist);
}
