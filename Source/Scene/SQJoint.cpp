/*
 * Forwards script calls to one reference-counted joint of a rigid body. create finds the body's
 * script object in the owning task, asks its rigid body for the named joint and passes the result
 * to hold, the one place where the held pointer changes. The setters and getters read that pointer
 * on each call, so a successful create has to come first.
 */
#include "Scene/SQJoint.h"

#include "App/CTask.h"
#include "Scene/CJoint.h"
#include "Scene/CRigidBody.h"
#include "Scene/SQRigidBody.h"
#include "Script/ScriptCall.h"

namespace Vaskel::Squirrel {

SQJoint::~SQJoint()
{
    hold(nullptr);
}

// Takes over the reference passed in without adding one, so the caller must hand over a reference
// of its own. Passing null just lets go of the current joint, which is how the destructor uses it.
void SQJoint::hold(CJoint* joint)
{
    if (heldJoint) heldJoint->release();
    heldJoint = joint;
}

// Answers 0 when the joint was found and -1 otherwise. Both names must be non-null, since their
// first characters are read straight away.
int SQJoint::create(const char* bodyName, const char* jointName)
{
    if (!*bodyName || !*jointName) return -1;
    const CTask* task = getTask();
    // An object of another kind under this name becomes null in the cast and ends in -1, like a
    // missing one.
    auto* owner = task ? dynamic_cast<SQRigidBody*>(task->findObject(bodyName)) : nullptr;
    if (!owner || !owner->getRigidBody()) return -1;
    // An unknown joint name gives null here, which drops the joint held before. The failures above
    // return earlier and leave that joint in place.
    hold(owner->getRigidBody()->getJoint(jointName));
    return heldJoint ? 0 : -1;
}

void SQJoint::setAngularUpperLimit(float x, float y, float z)
{
    if (heldJoint) heldJoint->setAngularUpperLimit(x, y, z);
}

void SQJoint::setAngularLowerLimit(float x, float y, float z)
{
    if (heldJoint) heldJoint->setAngularLowerLimit(x, y, z);
}

void SQJoint::setAngularEnableSpring(int x, int y, int z)
{
    if (heldJoint) heldJoint->setAngularSpringEnabled(x, y, z);
}

void SQJoint::setAngularSpringStiffness(float x, float y, float z)
{
    if (heldJoint) heldJoint->setAngularSpringStiffness(x, y, z);
}

void SQJoint::setAngularSpringDamping(float x, float y, float z)
{
    if (heldJoint) heldJoint->setAngularSpringDamping(x, y, z);
}

void SQJoint::setLinearUpperLimit(float x, float y, float z)
{
    if (heldJoint) heldJoint->setLinearUpperLimit(x, y, z);
}

void SQJoint::setLinearLowerLimit(float x, float y, float z)
{
    if (heldJoint) heldJoint->setLinearLowerLimit(x, y, z);
}

void SQJoint::setLinearEnableSpring(int x, int y, int z)
{
    if (heldJoint) heldJoint->setLinearSpringEnabled(x, y, z);
}

void SQJoint::setLinearSpringStiffness(float x, float y, float z)
{
    if (heldJoint) heldJoint->setLinearSpringStiffness(x, y, z);
}

void SQJoint::setLinearSpringDamping(float x, float y, float z)
{
    if (heldJoint) heldJoint->setLinearSpringDamping(x, y, z);
}

void SQJoint::setERP(float value)
{
    if (heldJoint) heldJoint->setERP(value);
}

// An answer of 0 can mean no held joint or a joint whose value is 0; the script can't tell them
// apart here.
float SQJoint::getERP()
{
    return heldJoint ? heldJoint->getERP() : 0.0f;
}

void SQJoint::setCFM(float value)
{
    if (heldJoint) heldJoint->setCFM(value);
}

float SQJoint::getCFM()
{
    return heldJoint ? heldJoint->getCFM() : 0.0f;
}

void SQJoint::setBreakingImpulseThreshold(float value)
{
    if (heldJoint) heldJoint->setBreakingImpulseThreshold(value);
}

float SQJoint::getBreakingImpulseThreshold()
{
    return heldJoint ? heldJoint->getBreakingImpulseThreshold() : 0.0f;
}

void SQJoint::registerClass(HSQUIRRELVM v)
{
    static const SScriptMethod<SQJoint> methods[] = {
        {"create", &SQJoint::create},
        {"setAngularUpperLimit", &SQJoint::setAngularUpperLimit},
        {"setAngularLowerLimit", &SQJoint::setAngularLowerLimit},
        {"setAngularEnableSpring", &SQJoint::setAngularEnableSpring},
        {"setAngularSpringStiffness", &SQJoint::setAngularSpringStiffness},
        {"setAngularSpringDamping", &SQJoint::setAngularSpringDamping},
        {"setLinearUpperLimit", &SQJoint::setLinearUpperLimit},
        {"setLinearLowerLimit", &SQJoint::setLinearLowerLimit},
        {"setLinearEnableSpring", &SQJoint::setLinearEnableSpring},
        {"setLinearSpringStiffness", &SQJoint::setLinearSpringStiffness},
        {"setLinearSpringDamping", &SQJoint::setLinearSpringDamping},
        {"setERP", &SQJoint::setERP},
        {"getERP", &SQJoint::getERP},
        {"setCFM", &SQJoint::setCFM},
        {"getCFM", &SQJoint::getCFM},
        {"setBreakingImpulseThreshold", &SQJoint::setBreakingImpulseThreshold},
        {"getBreakingImpulseThreshold", &SQJoint::getBreakingImpulseThreshold},
    };
    // The shared rendering-object methods are registered together with the table above.
    RegisterScriptClass<SQJoint>(v, "SQJoint", {renderingObjectMethods<SQJoint>(), methods});
}

}  // namespace Vaskel::Squirrel
