/*
 * Registers a script class whose one stateful method stores a text.
 */
#include "Script/SQProcess.h"

#include "Script/ScriptCall.h"

namespace Vaskel::Squirrel {

void SQProcess::registerClass(HSQUIRRELVM v)
{
    static const SScriptMethod<SQProcess> methods[] = {
        {"create", &SQProcess::create},
        {"serialize", &SQProcess::serialize},
        {"deserialize", &SQProcess::deserialize},
    };
    RegisterScriptClass<SQProcess>(v, "SQProcess", {methods});
}

// Copies the text, since the argument is valid for the call only.
int SQProcess::create(const char* text)
{
    m_processText = text;
    return 0;
}

}  // namespace Vaskel::Squirrel
