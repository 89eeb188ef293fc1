#include "Scene/SQNull3D.h"

#include "Script/ScriptCall.h"

namespace Vaskel::Squirrel {

void SQNull3D::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQNull3D>(v, "SQNull3D", std::span<const SScriptMethod<SQNull3D>>{});
}

}  // namespace Vaskel::Squirrel
