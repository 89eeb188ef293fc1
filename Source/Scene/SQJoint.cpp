#include "Scene/SQJoint.h"

namespace Vaskel::Squirrel {

void SQJoint::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQJoint>(v, "SQJoint", {renderingObjectMethods<SQJoint>()});
}

}  // namespace Vaskel::Squirrel
