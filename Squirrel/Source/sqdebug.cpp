// Call-stack inspection for hosts and the debug library functions.
#include "sqclosure.h"
#include "sqfuncproto.h"
#include "sqpcheader.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqvm.h"

// Finds one active call by its level, counted from the innermost, and describes its function to
// the host. sq_getfunctioninfo answers for script closures alone and raises an error otherwise,
// while sq_stackinfos also describes native ones and reports a bad level only by its result.
SQRESULT sq_getfunctioninfo(HSQUIRRELVM v, SQInteger level, SQFunctionInfo* fi)
{
    SQInteger cssize = v->_callsstacksize;
    if (level >= 0 && cssize > level) {
        // The newest call is the last entry: with three calls, level 0 reads index 2 and level 2
        // reads index 0. The range test above keeps the index inside the array.
        SQVM::CallInfo& ci = v->_callsstack[cssize - level - 1];
        if (sq_isclosure(ci._closure)) {
            SQClosure* c = _closure(ci._closure);
            SQFunctionProto* proto = c->Proto();
            fi->funcid = proto;
            fi->name = sq_type(proto->_name) == OT_STRING ? _stringval(proto->_name) : _SC("unknown");
            fi->source =
                sq_type(proto->_sourcename) == OT_STRING ? _stringval(proto->_sourcename) : _SC("unknown");
            return SQ_OK;
        }
    }
    return sq_throwerror(v, _SC("the object is not a closure"));
}

SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si)
{
    SQInteger cssize = v->_callsstacksize;
    if (level >= 0 && cssize > level) {
        std::memset(si, 0, sizeof(SQStackInfos));
        SQVM::CallInfo& ci = v->_callsstack[cssize - level - 1];
        switch (sq_type(ci._closure)) {
            case OT_CLOSURE: {
                SQFunctionProto* func = _closure(ci._closure)->Proto();
                if (sq_type(func->_name) == OT_STRING) si->funcname = _stringval(func->_name);
                if (sq_type(func->_sourcename) == OT_STRING) si->source = _stringval(func->_sourcename);
                si->line = func->GetLine(ci._ip);
                break;
            }
            case OT_NATIVECLOSURE:
                si->source = _SC("NATIVE");
                si->funcname = _SC("unknown");
                if (sq_type(_nativeclosure(ci._closure)->_name) == OT_STRING)
                    si->funcname = _stringval(_nativeclosure(ci._closure)->_name);
                si->line = -1;
                break;
            default:
                break;
        }
        return SQ_OK;
    }
    return SQ_ERROR;
}
