#include "Model/SQModel.h"

namespace Vaskel::Squirrel {

void SQModel::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQModel>(v, "SQModel", {renderingObjectMethods<SQModel>()});
}

}  // namespace Vaskel::Squirrel
