#include "Script/SQApp.h"

#include "Script/ScriptCall.h"

namespace Vaskel::Squirrel {

void SQApp::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQApp>(v, "SQApp", std::span<const SScriptMethod<SQApp>>{});
}

}  // namespace Vaskel::Squirrel
