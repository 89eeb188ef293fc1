#include "Sprite/SQDisplacementMap.h"

namespace Vaskel::Squirrel {

void SQDisplacementMap::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQDisplacementMap>(v, "SQDisplacementMap",
                                           {renderingObjectMethods<SQDisplacementMap>()});
}

}  // namespace Vaskel::Squirrel
