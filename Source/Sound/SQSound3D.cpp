#include "Sound/SQSound3D.h"

#include "Script/ScriptCall.h"

namespace Vaskel::Squirrel {

void SQSound3D::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQSound3D>(v, "SQSound3D", std::span<const SScriptMethod<SQSound3D>>{});
}

}  // namespace Vaskel::Squirrel
