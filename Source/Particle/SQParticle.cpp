#include "Particle/SQParticle.h"

namespace Vaskel::Squirrel {

void SQParticle::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQParticle>(v, "SQParticle", {renderingObjectMethods<SQParticle>()});
}

}  // namespace Vaskel::Squirrel
