/*
 * Registers SQBone with the script machine, with an empty method list.
 */
#include "Scene/SQBone.h"

#include "Script/ScriptCall.h"

namespace Vaskel::Squirrel {

void SQBone::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQBone>(v, "SQBone", std::span<const SScriptMethod<SQBone>>{});
}

}  // namespace Vaskel::Squirrel
