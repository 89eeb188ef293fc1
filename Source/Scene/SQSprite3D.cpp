#include "Scene/SQSprite3D.h"

namespace Vaskel::Squirrel {

void SQSprite3D::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQSprite3D>(v, "SQSprite3D", {renderingObjectMethods<SQSprite3D>()});
}

}  // namespace Vaskel::Squirrel
