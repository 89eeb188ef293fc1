#include "Sprite/SQSprite.h"

namespace Vaskel::Squirrel {

void SQSprite::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQSprite>(v, "SQSprite", {renderingObjectMethods<SQSprite>()});
}

}  // namespace Vaskel::Squirrel
