#include "Scene/SQPointLight.h"

namespace Vaskel::Squirrel {

void SQPointLight::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQPointLight>(v, "SQPointLight", {renderingObjectMethods<SQPointLight>()});
}

}  // namespace Vaskel::Squirrel
