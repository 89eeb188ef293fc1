#include "Sprite/SQShadeMask.h"

namespace Vaskel::Squirrel {

void SQShadeMask::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQShadeMask>(v, "SQShadeMask", {renderingObjectMethods<SQShadeMask>()});
}

}  // namespace Vaskel::Squirrel
