#include "Sprite/SQSpriteMask.h"

namespace Vaskel::Squirrel {

void SQSpriteMask::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQSpriteMask>(v, "SQSpriteMask", {renderingObjectMethods<SQSpriteMask>()});
}

}  // namespace Vaskel::Squirrel
