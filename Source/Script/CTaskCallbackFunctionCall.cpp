/*
 * Calls the held script closure, passing a null object as environment.
 */
#include "Script/CTaskCallbackFunctionCall.h"

#include "Script/CSquirrel.h"

void CTaskCallbackFunctionCall::execute()
{
    Vaskel::callScriptFunction(Vaskel::Squirrel::SquirrelObject(), closure);
}
