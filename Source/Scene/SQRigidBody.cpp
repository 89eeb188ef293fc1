/*
 * Checks script arguments and passes them to a physics wrapper, which may be absent until a create
 * method has made one. There are two levels of guard: calls on the middleware object go through
 * body(), while tweens, position, rotation and velocity getters need just the wrapper. The shape
 * methods read their vectors first and replace the wrapper after that, so a bad vector leaves the
 * present body alone. Joints find their partner by name in the same task. Moves and rotations are
 * started on the wrapper and carried on by update.
 */
#include "Scene/SQRigidBody.h"

#include <optional>

#include "App/CTask.h"
#include "Scene/CRigidBody.h"
#include "Scene/ScriptVectorValue.h"
#include "Script/ScriptCall.h"
#include "Script/ScriptMathResults.h"
#include "Vurne/IPhysicsBody.h"

namespace Vaskel::Squirrel {

using Vurne::Vector3D;

namespace {

// Reduces a script's flag to exactly 0 or 1 for the calls that take a switch: 7 and -1 both become
// 1.
int asSwitch(int value)
{
    return value != 0 ? 1 : 0;
}

// Takes pointers, so the optionals are not copied into the list. The callers have already read all
// their vectors by then, so a bad first vector does not stop the second from being read.
bool allPresent(std::initializer_list<const std::optional<Vector3D>*> vectors)
{
    for (const auto* v : vectors)
        if (!v->has_value()) return false;
    return true;
}

}  // namespace

SQRigidBody::~SQRigidBody()
{
    if (rigidBody) rigidBody->release();
    rigidBody = nullptr;
}

// Looked up anew on each call and not stored, because renewWrapper can replace the wrapper between
// two calls.
Vurne::IPhysicsBody* SQRigidBody::body() const
{
    return rigidBody ? rigidBody->getBody() : nullptr;
}

// Gives up this object's reference to the old wrapper before taking a new one. A pointer fetched
// earlier through getRigidBody no longer has that reference behind it, so fetch it again after a
// create call.
void SQRigidBody::renewWrapper()
{
    if (rigidBody) rigidBody->release();
    rigidBody = new CRigidBody(getName());
}

SQRigidBody* SQRigidBody::findBodyObject(const char* name) const
{
    const CTask* task = getTask();
    // The null test has to come before the look at the first character.
    if (!name || !*name || !task) return nullptr;
    // The cast gives null both for a name that is not found and for an object of another class, so
    // one test below covers the two cases.
    auto* found = dynamic_cast<SQRigidBody*>(task->findObject(name));
    return found && found->body() ? found : nullptr;
}

int SQRigidBody::create(const char* objectName)
{
    const CTask* task = getTask();
    if (*objectName && task && task->findObject(objectName)) renewWrapper();
    return -1;
}

// Both vectors must be readable before anything changes. On a bad one the answer is -1 and the old
// wrapper, with its body, stays in use.
int SQRigidBody::createPlane(SquirrelObject position, SquirrelObject normal, int worldId)
{
    const auto p = scriptVector(position);
    const auto n = scriptVector(normal);
    if (!allPresent({&p, &n})) return -1;
    renewWrapper();
    return rigidBody->createPlane(*p, *n, worldId);
}

int SQRigidBody::createSphere(float mass, SquirrelObject position, float radius, int worldId)
{
    const auto p = scriptVector(position);
    if (!p) return -1;
    // From here on the former body is given up, even if the creation below reports a failure; its
    // result goes to the script unchanged.
    renewWrapper();
    return rigidBody->createSphere(mass, *p, radius, worldId);
}

// Position and size are checked together, as in createPlane, so a box with a readable position but
// an unreadable size does not replace the current body.
int SQRigidBody::createBox(float mass, SquirrelObject position, SquirrelObject size, int worldId)
{
    const auto p = scriptVector(position);
    const auto s = scriptVector(size);
    if (!allPresent({&p, &s})) return -1;
    renewWrapper();
    return rigidBody->createBox(mass, *p, *s, worldId);
}

// Mass, radius, height and world number are passed on as given; the position is the one argument
// checked here.
int SQRigidBody::createCylinder(float mass, SquirrelObject position, float radius, float height, int worldId)
{
    const auto p = scriptVector(position);
    if (!p) return -1;
    renewWrapper();
    return rigidBody->createCylinder(mass, *p, radius, height, worldId);
}

int SQRigidBody::createCapsule(float mass, SquirrelObject position, float radius, float height, int worldId)
{
    const auto p = scriptVector(position);
    if (!p) return -1;
    renewWrapper();
    return rigidBody->createCapsule(mass, *p, radius, height, worldId);
}

// A switch is not remembered. Without a body the call is dropped, so a script has to create the
// shape first and set its switches afterwards; the same holds for the friction, damping and factor
// setters.
void SQRigidBody::setEnableDynamics(int enable)
{
    if (auto* b = body()) b->SetDynamicsEnabled(asSwitch(enable));
}

void SQRigidBody::setEnableCollision(int enable)
{
    if (auto* b = body()) b->SetCollisionEnabled(asSwitch(enable));
}

void SQRigidBody::setEnableGravity(int enable)
{
    if (auto* b = body()) b->SetGravityEnabled(asSwitch(enable));
}

void SQRigidBody::setEnableControler(int enable)
{
    if (auto* b = body()) b->SetControllerEnabled(asSwitch(enable));
}

// Needs a body on both sides. The answer is -1 if this object has no wrapper or body, the pivot is
// unreadable or the partner is not found; 0 means that the request was passed on.
int SQRigidBody::attachWithBallJoint(const char* jointName, const char* otherName, SquirrelObject pivot,
                                     int flag)
{
    if (!rigidBody) return -1;
    const auto p = scriptVector(pivot);
    if (!p) return -1;
    SQRigidBody* other = findBodyObject(otherName);
    if (!other || !body()) return -1;
    // The partner's wrapper cannot be null here, since findBodyObject returns an object only if it
    // has a body, and a body is reached through a wrapper.
    rigidBody->attachWithBallJoint(jointName, other->rigidBody, *p, asSwitch(flag));
    return 0;
}

// Follows attachWithBallJoint, but takes a rotation as well, and both vectors must be readable.
int SQRigidBody::attachWith6DOFJoint(const char* jointName, const char* otherName, SquirrelObject position,
                                     SquirrelObject rotation, int flag)
{
    if (!rigidBody) return -1;
    const auto p = scriptVector(position);
    const auto r = scriptVector(rotation);
    if (!allPresent({&p, &r})) return -1;
    SQRigidBody* other = findBodyObject(otherName);
    if (!other || !body()) return -1;
    rigidBody->attachWith6DOFJoint(jointName, other->rigidBody, *p, *r, asSwitch(flag));
    return 0;
}

// Asks for a wrapper but not for a body, so 0 tells the script just that there was a wrapper to
// ask.
int SQRigidBody::releaseJoint(const char* jointName)
{
    if (!rigidBody) return -1;
    rigidBody->releaseJoint(jointName);
    return 0;
}

void SQRigidBody::reset()
{
    if (auto* b = body()) b->Reset();
}

void SQRigidBody::setFrictionalCoefficient(float value)
{
    if (auto* b = body()) b->SetFriction(value);
}

// A missing body also gives 0, so a script cannot tell it from a coefficient that really is 0.
float SQRigidBody::getFrictionalCoefficient()
{
    auto* b = body();
    return b ? b->GetFriction() : 0.0f;
}

void SQRigidBody::setRestitutionCoefficient(float value)
{
    if (auto* b = body()) b->SetRestitution(value);
}

float SQRigidBody::getRestitutionCoefficient()
{
    auto* b = body();
    return b ? b->GetRestitution() : 0.0f;
}

void SQRigidBody::setLinearDamping(float value)
{
    if (auto* b = body()) b->SetLinearDamping(value);
}

void SQRigidBody::setAngularDamping(float value)
{
    if (auto* b = body()) b->SetAngularDamping(value);
}

void SQRigidBody::setLinearFactor(float x, float y, float z)
{
    if (auto* b = body()) b->SetLinearFactor({x, y, z});
}

void SQRigidBody::setAngularFactor(float x, float y, float z)
{
    if (auto* b = body()) b->SetAngularFactor({x, y, z});
}

// The force methods are kept for scripts that call them; they move nothing.
void SQRigidBody::addForce(SquirrelObject force, int, int)
{
    if (rigidBody) scriptVector(force);
}

void SQRigidBody::addForceAt(SquirrelObject force, SquirrelObject point, int, int)
{
    if (rigidBody && scriptVector(force)) scriptVector(point);
}

void SQRigidBody::addTorque(SquirrelObject torque, int, int)
{
    if (rigidBody) scriptVector(torque);
}

void SQRigidBody::setLinearVelocity(SquirrelObject velocity)
{
    auto* b = body();
    // The argument is read only when there is a body. A value in v therefore also proves that b is
    // not null, which is why the next line tests v alone.
    const auto v = b ? scriptVector(velocity) : std::nullopt;
    if (v) b->SetLinearVelocity(*v);
}

void SQRigidBody::setAngularVelocity(SquirrelObject velocity)
{
    auto* b = body();
    const auto v = b ? scriptVector(velocity) : std::nullopt;
    if (v) b->SetAngularVelocity(*v);
}

// Writes a result in either case, so that without a wrapper the script reads zeros and not what an
// earlier call left behind. The vector getters share the same result slots, so a script must read
// them before it calls another one.
void SQRigidBody::getLinearVelocity()
{
    writeScriptVector(rigidBody ? rigidBody->getLinearVelocity() : Vector3D{});
}

void SQRigidBody::getAngularVelocity()
{
    writeScriptVector(rigidBody ? rigidBody->getAngularVelocity() : Vector3D{});
}

// Starts a tween on the wrapper, which update then advances. The duration becomes unsigned and
// must not be negative.
void SQRigidBody::move(float x, float y, float z, int durationMs, int easing)
{
    if (rigidBody) rigidBody->move({x, y, z}, static_cast<unsigned>(durationMs), easing);
}

void SQRigidBody::rotate(float x, float y, float z, int durationMs, int easing)
{
    if (rigidBody) rigidBody->rotate({x, y, z}, static_cast<unsigned>(durationMs), easing);
}

void SQRigidBody::getRotate()
{
    writeScriptVector(rigidBody ? rigidBody->getRotate() : Vector3D{});
}

void SQRigidBody::getPosition()
{
    writeScriptVector(rigidBody ? rigidBody->getPosition() : Vector3D{});
}

int SQRigidBody::isMoving()
{
    // The conditional applies to the whole test, so a missing wrapper gives 0 without a call on
    // it.
    return rigidBody && rigidBody->isMoving() ? 1 : 0;
}

int SQRigidBody::isRotating()
{
    return rigidBody && rigidBody->isRotating() ? 1 : 0;
}

int SQRigidBody::update()
{
    // Tests the wrapper and not body(), so the wrapper is updated even while it has no middleware
    // body.
    if (!rigidBody) return -1;
    rigidBody->update();
    return 0;
}

void SQRigidBody::registerClass(HSQUIRRELVM v)
{
    // Scripts find the position under two names, getMove and getPosition, which give the same
    // result.
    static const SScriptMethod<SQRigidBody> methods[] = {
        {"create", &SQRigidBody::create},
        {"createPlane", &SQRigidBody::createPlane},
        {"createSphere", &SQRigidBody::createSphere},
        {"createBox", &SQRigidBody::createBox},
        {"createCylinder", &SQRigidBody::createCylinder},
        {"createCapsule", &SQRigidBody::createCapsule},
        {"setEnableDynamics", &SQRigidBody::setEnableDynamics},
        {"setEnableCollision", &SQRigidBody::setEnableCollision},
        {"setEnableGravity", &SQRigidBody::setEnableGravity},
        {"setEnableControler", &SQRigidBody::setEnableControler},
        {"attachWithBallJoint", &SQRigidBody::attachWithBallJoint},
        {"attachWith6DOFJoint", &SQRigidBody::attachWith6DOFJoint},
        {"releaseJoint", &SQRigidBody::releaseJoint},
        {"reset", &SQRigidBody::reset},
        {"setFrictionalCoefficient", &SQRigidBody::setFrictionalCoefficient},
        {"getFrictionalCoefficient", &SQRigidBody::getFrictionalCoefficient},
        {"setRestitutionCoefficient", &SQRigidBody::setRestitutionCoefficient},
        {"getRestitutionCoefficient", &SQRigidBody::getRestitutionCoefficient},
        {"setLinearDamping", &SQRigidBody::setLinearDamping},
        {"setAngularDamping", &SQRigidBody::setAngularDamping},
        {"setLinearFactor", &SQRigidBody::setLinearFactor},
        {"setAngularFactor", &SQRigidBody::setAngularFactor},
        {"addForce", &SQRigidBody::addForce},
        {"addForceAt", &SQRigidBody::addForceAt},
        {"addTorque", &SQRigidBody::addTorque},
        {"setLinearVelocity", &SQRigidBody::setLinearVelocity},
        {"setAngularVelocity", &SQRigidBody::setAngularVelocity},
        {"getLinearVelocity", &SQRigidBody::getLinearVelocity},
        {"getAngularVelocity", &SQRigidBody::getAngularVelocity},
        {"move", &SQRigidBody::move},
        {"rotate", &SQRigidBody::rotate},
        {"getMove", &SQRigidBody::getMove},
        {"getRotate", &SQRigidBody::getRotate},
        {"getPosition", &SQRigidBody::getPosition},
        {"isMoving", &SQRigidBody::isMoving},
        {"isRotating", &SQRigidBody::isRotating},
    };
    RegisterScriptClass<SQRigidBody>(v, "SQRigidBody", {renderingObjectMethods<SQRigidBody>(), methods});
}

}  // namespace Vaskel::Squirrel
