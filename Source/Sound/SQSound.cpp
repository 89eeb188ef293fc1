#include "Sound/SQSound.h"

#include "Script/ScriptCall.h"

namespace Vaskel::Squirrel {

void SQSound::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQSound>(v, "SQSound", std::span<const SScriptMethod<SQSound>>{});
}

}  // namespace Vaskel::Squirrel
