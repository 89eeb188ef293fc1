/*
 * Gives scripts gravity, activity and hit queries on one physics world. init picks the world and
 * holds it until the next init or destruction; the other methods read that pointer and fall back
 * to zero or null without it. Both queries cut the mask to its filter bits, ask the world for a
 * hit and turn it into a script table through hitTable, which needs the body's user pointer to
 * find the name.
 */
#include "Scene/SQPhysics.h"

#include "App/CApp.h"
#include "App/CTask.h"
#include "Scene/CRigidBody.h"
#include "Scene/SQRigidBody.h"
#include "Script/ScriptBinding.h"
#include "Script/ScriptCall.h"
#include "Script/ScriptMathResults.h"
#include "Vurne/IPhysicsBody.h"
#include "Vurne/IPhysicsWorld.h"
#include "Vurne/SPhysicsHit.h"

namespace Vaskel::Squirrel {

using Vurne::SPhysicsHit;
using Vurne::Vector3D;

namespace {

// Only the low 16 bits of a script's mask select filter groups.
int filterMask(int mask)
{
    // Going through unsigned keeps the bits of a negative mask: -1 gives 65535, and 0x10001 gives
    // 1.
    return static_cast<int>(static_cast<unsigned>(mask) & 0xffffu);
}

SquirrelObject vectorTable(const Vector3D& v)
{
    SquirrelObject table = CreateTable();
    table.SetValue("x", v.x);
    table.SetValue("y", v.y);
    table.SetValue("z", v.z);
    return table;
}

// The hit as a script table, or null when no script wrapper owns the body hit.
SquirrelObject hitTable(const SPhysicsHit& hit)
{
    // The cast is unchecked, so code that sets a body's user pointer must store a CRigidBody there
    // or leave it null.
    const auto* wrapper = hit.body ? static_cast<const CRigidBody*>(hit.body->GetUserPointer()) : nullptr;
    if (!wrapper) return {};
    SquirrelObject table = CreateTable();
    table.SetValue("name", wrapper->getName().c_str());
    table.SetValue("normal", vectorTable(hit.normal));
    table.SetValue("position", vectorTable(hit.position));
    return table;
}

}  // namespace

SQPhysics::~SQPhysics()
{
    dropWorld();
}

void SQPhysics::dropWorld()
{
    if (world) world->Release();
    world = nullptr;
}

int SQPhysics::init(int id)
{
    // The old world goes first, so an unknown id leaves none held. The new pointer is stored
    // without adding a reference; dropWorld later releases the one that came with it.
    dropWorld();
    world = CApp::instance ? CApp::instance->getPhysicsWorld(id) : nullptr;
    return world ? 1 : 0;
}

void SQPhysics::setGravity(float x, float y, float z)
{
    if (world) world->SetGravity({x, y, z});
}

// The vector reaches the script through writeScriptVector, not as a return value, and is zero
// without a world.
void SQPhysics::getGravity()
{
    const Vector3D* gravity = world ? world->GetGravity() : nullptr;
    writeScriptVector(gravity ? *gravity : Vector3D{});
}

void SQPhysics::setActive(int active)
{
    if (world) world->SetActive(active);
}

int SQPhysics::isActive()
{
    return world ? world->IsActive() : 0;
}

SquirrelObject SQPhysics::rayTest(float fromX, float fromY, float fromZ, float toX, float toY, float toZ,
                                  int mask)
{
    if (!world) return {};
    SPhysicsHit hit;
    if (!world->RayTest({fromX, fromY, fromZ}, {toX, toY, toZ}, &hit, filterMask(mask))) return {};
    return hitTable(hit);
}

// The world is checked before the name, so without one the answer is null even for an unknown
// body. bodyName must be non-null; an empty one gives -1.
SquirrelObject SQPhysics::sweepTest(const char* bodyName, float toX, float toY, float toZ, float sweepValue,
                                    int mask)
{
    if (!world) return {};
    const CTask* task = getTask();
    auto* object = *bodyName && task ? dynamic_cast<SQRigidBody*>(task->findObject(bodyName)) : nullptr;
    if (!object || !object->body()) {
        // The number -1 tells the script that the body is missing, while null means that nothing
        // usable was hit.
        SquirrelObject notFound;
        notFound = -1;
        return notFound;
    }
    SPhysicsHit hit;
    if (!world->SweepTest(object->body(), {toX, toY, toZ}, sweepValue, &hit, filterMask(mask))) return {};
    SquirrelObject table = hitTable(hit);
    // A hit on a body without a wrapper gives null, which can't take a field.
    if (!table.IsNull()) table.SetValue("distance", hit.distance);
    return table;
}

void SQPhysics::registerClass(HSQUIRRELVM v)
{
    static const SScriptMethod<SQPhysics> methods[] = {
        {"init", &SQPhysics::init},
        {"setGravity", &SQPhysics::setGravity},
        {"getGravity", &SQPhysics::getGravity},
        {"setActive", &SQPhysics::setActive},
        {"isActive", &SQPhysics::isActive},
        {"rayTest", &SQPhysics::rayTest},
        {"sweepTest", &SQPhysics::sweepTest},
    };
    RegisterScriptClass<SQPhysics>(v, "SQPhysics", {methods});
}

}  // namespace Vaskel::Squirrel
