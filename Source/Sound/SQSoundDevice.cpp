#include "Sound/SQSoundDevice.h"

#include "Script/ScriptCall.h"

namespace Vaskel::Squirrel {

void SQSoundDevice::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQSoundDevice>(v, "SQSoundDevice", std::span<const SScriptMethod<SQSoundDevice>>{});
}

}  // namespace Vaskel::Squirrel
