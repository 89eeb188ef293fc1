// The entry point of the physics plugin, the shared library that holds the
// physics world and Bullet under it (Core/PhysicsPlugin.h opens it).
#include "Core/PhysicsPluginAbi.h"
#include "Physics/CPhysicsWorld.h"

extern "C" __attribute__((visibility("default"))) Vurne::IPhysicsWorld* VURNE_PHYSICS_PLUGIN_ENTRY()
{
    return new Vurne::Physics::CPhysicsWorld();
}
