/*
 * Copies the text of the machine's last error into a SquirrelError while that string is still on
 * the stack, then restores the top.
 */
#include "Script/SquirrelError.h"

namespace Vaskel::Squirrel {

SquirrelError SquirrelError::fromMachine(HSQUIRRELVM v)
{
    if (!v) return SquirrelError("unknown error");
    SQInteger top = sq_gettop(v);
    sq_getlasterror(v);
    const SQChar* text = nullptr;
    std::string message = "unknown error";
    if (sq_gettype(v, -1) == OT_STRING && SQ_SUCCEEDED(sq_getstring(v, -1, &text))) message = text;
    sq_settop(v, top);
    return SquirrelError(std::move(message));
}

}  // namespace Vaskel::Squirrel
