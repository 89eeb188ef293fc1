// Raising errors, the error handler and the debug hook, and unwinding the
// frames of an interpreter loop to the nearest exception trap.
#include <cstring>
#include <string>
#include <string_view>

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

namespace {

// "the index '<key>' does not exist", put together without a formatting
// pass, and kept for the next key that is the same string. The key ends at
// its first zero byte, as a "%s" would end it.
__attribute__((noinline)) SQObjectPtr NewMissingKeyError(SQVM* v, const SQObject& o)
{
    SQSharedState* ss = _ss(v);
    SQObjectPtr oval = v->PrintObjVal(o);
    static constexpr std::string_view kBefore = "the index '", kAfter = "' does not exist";
    const std::string_view key(_stringval(oval));
    SQChar small[128];
    const size_t len = kBefore.size() + key.size() + kAfter.size();
    std::string large;
    SQChar* text = small;
    if (len > sizeof(small)) {
        large.resize(len);
        text = large.data();
    }
    std::memcpy(text, kBefore.data(), kBefore.size());
    std::memcpy(text + kBefore.size(), key.data(), key.size());
    std::memcpy(text + kBefore.size() + key.size(), kAfter.data(), kAfter.size());
    SQObjectPtr error(SQString::Create(ss, text, (SQInteger)len));
    if (sq_type(o) == OT_STRING) {
        ss->_missingkey = o;
        ss->_missingkeyerror = error;
    }
    return error;
}

// Scripts catch this error often (a missing key is how they test for one):
// the text of the last string key is raised again as it is.
__attribute__((always_inline)) inline void RaiseMissingKey(SQVM* v, const SQObject& o)
{
    SQSharedState* ss = _ss(v);
    if (sq_type(o) == OT_STRING && sq_type(ss->_missingkey) == OT_STRING &&
        _string(o) == _string(ss->_missingkey)) {
        v->Raise_Error(ss->_missingkeyerror);
        return;
    }
    v->Raise_Error(NewMissingKeyError(v, o));
}

}  // namespace

void SQVM::Raise_LookupError(const SQObject& key)
{
    if (!_lookupoverflowed && !_lookuppassedoverflow) [[likely]] {
        RaiseMissingKey(this, key);
        return;
    }
    const bool overflowed = _lookupoverflowed;
    _lookupoverflowed = false;
    _lookuppassedoverflow = false;
    if (overflowed) return;
    // The lookup could not tell the key missing: a metamethod that might
    // have had it ran out of stack.
    Raise_Overflow(_SC("stack overflow"));
}

void SQVM::Raise_IdxError(const SQObject& o)
{
    RaiseMissingKey(this, o);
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
    // Most messages fit the buffer on the stack: one formatting pass, no
    // allocation. A longer one is formatted again at its length.
    SQChar small[256];
    int n = std::vsnprintf(small, sizeof(small), s, vl2);
    va_end(vl2);
    if (n < 0) n = 0;
    if ((size_t)n < sizeof(small)) {
        va_end(vl);
        _lasterror = SQString::Create(_ss(this), small, n);
    } else {
        std::string buf((size_t)n + 1, '\0');
        std::vsnprintf(buf.data(), (size_t)n + 1, s, vl);
        va_end(vl);
        _lasterror = SQString::Create(_ss(this), buf.c_str(), n);
    }
    _overflowraised = false;
    _lookupoverflowed = false;
    _lookuppassedoverflow = false;
}

void SQVM::Raise_Error(const SQObjectPtr& desc)
{
    _lasterror = desc;
    _overflowraised = false;
    _lookupoverflowed = false;
    _lookuppassedoverflow = false;
}

void SQVM::Raise_Overflow(const SQChar* text)
{
    Raise_Error(_SC("%s"), text);
    _overflowraised = true;
}

bool SQVM::CallFramesExhausted() const
{
    return !_inerrorhandler || _callsstacksize >= MAX_CALL_FRAMES + ERRORHANDLER_CALL_FRAMES;
}

bool SQVM::NativeCallsExhausted() const
{
    return !_inerrorhandler || _nnativecalls + 1 > MAX_NATIVE_CALLS + ERRORHANDLER_NATIVE_CALLS;
}

void SQVM::CallErrorHandler(SQObjectPtr& error)
{
    if (sq_type(_errorhandler) != OT_NULL && !_inerrorhandler) {
        _inerrorhandler = true;
        SQObjectPtr out;
        SQObjectPtr handler = _errorhandler;
        SQObjectPtr err = error;
        SQObjectPtr saved = _lasterror;
        const bool savedoverflow = _overflowraised;
        if (EnsureStack(2)) {
            Push(_roottable);
            Push(err);
            Call(handler, 2, _top - 2, out, SQFalse);
            Pop(2);
        }
        _lasterror = saved;
        _overflowraised = savedoverflow;
        _inerrorhandler = false;
    }
}

void SQVM::CallDebugHook(SQInteger type, SQInteger forcedline)
{
    if (_inerrorhandler || !ci || sq_type(ci->_closure) != OT_CLOSURE) return;
    SQObjectPtr hook = _debughook;
    SQObjectPtr saved = _lasterror;
    const bool savedoverflow = _overflowraised;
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
    _overflowraised = savedoverflow;
}

bool SQVM::UnwindToTrap(SQInteger basecalls, SQBool raiseerror)
{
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
        // The error is the script's value now.
        _overflowraised = false;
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
        return true;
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
