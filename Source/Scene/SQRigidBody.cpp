#include "Scene/SQRigidBody.h"

namespace Vaskel::Squirrel {

void SQRigidBody::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQRigidBody>(v, "SQRigidBody", {renderingObjectMethods<SQRigidBody>()});
}

}  // namespace Vaskel::Squirrel
