#include "Script/ScriptGlobals.h"

#include "Script/SQFile.h"
#include "Script/ScriptBinding.h"
#include "Script/ScriptMath.h"
#include "Script/ScriptValueClasses.h"

namespace Vaskel::Squirrel {

SQInteger Suspend(HSQUIRRELVM v) { return sq_suspendvm(v); }

void registerScriptGlobals(HSQUIRRELVM v, SMathRegisters& mathRegisters)
{
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, "Suspend", -1);
    sq_newclosure(v, Suspend, 0);
    sq_setnativeclosurename(v, -1, "Suspend");
    sq_newslot(v, -3, SQFalse);
    sq_settop(v, top);
    registerValueClasses(v);
    registerMathFunctions(v, mathRegisters);
    SQFile::registerClass(v);
}

}  // namespace Vaskel::Squirrel
