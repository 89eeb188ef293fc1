#include "Scene/SQLine.h"

namespace Vaskel::Squirrel {

void SQLine::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQLine>(v, "SQLine", {renderingObjectMethods<SQLine>()});
}

}  // namespace Vaskel::Squirrel
