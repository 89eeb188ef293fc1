#include "Text/SQText.h"

namespace Vaskel::Squirrel {

void SQText::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQText>(v, "SQText", {renderingObjectMethods<SQText>()});
}

}  // namespace Vaskel::Squirrel
