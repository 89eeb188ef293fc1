#include "Scene/SQCamera.h"

namespace Vaskel::Squirrel {

void SQCamera::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQCamera>(v, "SQCamera", {renderingObjectMethods<SQCamera>()});
}

}  // namespace Vaskel::Squirrel
