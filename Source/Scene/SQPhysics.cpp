#include "Scene/SQPhysics.h"

#include "Script/ScriptCall.h"

namespace Vaskel::Squirrel {

void SQPhysics::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQPhysics>(v, "SQPhysics", std::span<const SScriptMethod<SQPhysics>>{});
}

}  // namespace Vaskel::Squirrel
