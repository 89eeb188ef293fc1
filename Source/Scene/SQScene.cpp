#include "Scene/SQScene.h"

namespace Vaskel::Squirrel {

void SQScene::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQScene>(v, "SQScene", {renderingObjectMethods<SQScene>()});
}

}  // namespace Vaskel::Squirrel
