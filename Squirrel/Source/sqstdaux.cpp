// Error reports for hosts, printed through the VM's print function:
//
//   (empty line)
//   AN ERROR HAS OCCURED [message]
//   (empty line)
//   CALLSTACK
//   *FUNCTION [name()] source line [n]      one per call level, innermost first
//   (empty line)
//   LOCALS
//   [name] value                            levels 0 to 9, locals in index order
//
// The runtime error handler runs as a native function while the failing frames
// are still in place, so call level 0 is the handler itself and the report
// starts at level 1.
#include "sqstdaux.h"

namespace {

constexpr SQInteger kLocalLevels = 10;

const SQChar* typeWord(SQObjectType type)
{
    switch (type) {
        case OT_TABLE:
            return "TABLE";
        case OT_ARRAY:
            return "ARRAY";
        case OT_CLOSURE:
            return "CLOSURE";
        case OT_NATIVECLOSURE:
            return "NATIVECLOSURE";
        case OT_GENERATOR:
            return "GENERATOR";
        case OT_USERPOINTER:
            return "USERPOINTER";
        case OT_USERDATA:
            return "USERDATA";
        case OT_THREAD:
            return "THREAD";
        case OT_CLASS:
            return "CLASS";
        case OT_INSTANCE:
            return "INSTANCE";
        case OT_WEAKREF:
            return "WEAKREF";
        case OT_FUNCPROTO:
            return "FUNCPROTO";
        default:
            return "UNKNOWN";
    }
}

// Prints the value on the top of the stack as one LOCALS line.
void printLocal(HSQUIRRELVM v, SQPRINTFUNCTION pf, const SQChar* name)
{
    switch (sq_gettype(v, -1)) {
        case OT_NULL:
            pf(v, "[%s] NULL\n", name);
            break;
        case OT_INTEGER: {
            SQInteger i = 0;
            sq_getinteger(v, -1, &i);
            pf(v, "[%s] %d\n", name, static_cast<int>(i));
            break;
        }
        case OT_FLOAT: {
            SQFloat f = 0;
            sq_getfloat(v, -1, &f);
            pf(v, "[%s] %.14g\n", name, static_cast<double>(f));
            break;
        }
        case OT_BOOL: {
            SQBool b = SQFalse;
            sq_getbool(v, -1, &b);
            pf(v, "[%s] %s\n", name, b ? "true" : "false");
            break;
        }
        case OT_STRING: {
            const SQChar* s = "";
            sq_getstring(v, -1, &s);
            pf(v, "[%s] \"%s\"\n", name, s);
            break;
        }
        default:
            pf(v, "[%s] %s\n", name, typeWord(sq_gettype(v, -1)));
            break;
    }
}

SQInteger printError(HSQUIRRELVM v)
{
    SQPRINTFUNCTION pf = sq_getprintfunc(v);
    if (pf == nullptr) return 0;
    const SQChar* message = nullptr;
    if (sq_gettop(v) >= 2 && SQ_SUCCEEDED(sq_getstring(v, 2, &message))) {
        pf(v, "\nAN ERROR HAS OCCURED [%s]\n", message);
    } else {
        pf(v, "\nAN ERROR HAS OCCURED [unknown]\n");
    }
    sqstd_printcallstack(v);
    return 0;
}

void printCompileError(HSQUIRRELVM v, const SQChar* desc, const SQChar* source, SQInteger line,
                       SQInteger column)
{
    SQPRINTFUNCTION pf = sq_getprintfunc(v);
    if (pf == nullptr) return;
    pf(v, "%s line = (%d) column = (%d) : error %s\n", source != nullptr ? source : "",
       static_cast<int>(line), static_cast<int>(column), desc != nullptr ? desc : "");
}

}  // namespace

void sqstd_printcallstack(HSQUIRRELVM v)
{
    SQPRINTFUNCTION pf = sq_getprintfunc(v);
    if (pf == nullptr) return;
    pf(v, "\nCALLSTACK\n");
    SQStackInfos si{};
    for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level) {
        pf(v, "*FUNCTION [%s()] %s line [%d]\n", si.funcname != nullptr ? si.funcname : "unknown",
           si.source != nullptr ? si.source : "unknown", static_cast<int>(si.line));
    }
    pf(v, "\nLOCALS\n");
    for (SQInteger level = 0; level < kLocalLevels; ++level) {
        SQUnsignedInteger seq = 0;
        while (const SQChar* name = sq_getlocal(v, static_cast<SQUnsignedInteger>(level), seq)) {
            ++seq;
            printLocal(v, pf, name);
            sq_pop(v, 1);
        }
    }
}

void sqstd_seterrorhandlers(HSQUIRRELVM v)
{
    sq_setcompilererrorhandler(v, printCompileError);
    sq_newclosure(v, printError, 0);
    sq_seterrorhandler(v);
}
