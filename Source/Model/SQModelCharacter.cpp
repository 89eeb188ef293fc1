#include "Model/SQModelCharacter.h"

namespace Vaskel::Squirrel {

void SQModelCharacter::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQModelCharacter>(v, "SQModelCharacter",
                                          {renderingObjectMethods<SQModelCharacter>()});
}

}  // namespace Vaskel::Squirrel
