#include "Sprite/SQSpriteRenderTarget.h"

namespace Vaskel::Squirrel {

void SQSpriteRenderTarget::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQSpriteRenderTarget>(v, "SQSpriteRenderTarget",
                                              {renderingObjectMethods<SQSpriteRenderTarget>()});
}

}  // namespace Vaskel::Squirrel
