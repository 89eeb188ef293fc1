#pragma once
// The physics plugin: the physics world and Bullet under it live in a shared
// library of their own, beside the executable, opened when a game first
// makes a world. Bullet's three libraries then cost a game without physics
// nothing at start-up (their mapping and symbol binding were about a tenth
// of loading the program).
#include <string>

#include "Vurne/IPhysicsWorld.h"

namespace Vurne {

// A new world, or null when the plugin cannot be opened (failure says why).
// The plugin is looked for beside the executable only, and stays open for
// the process.
IPhysicsWorld* CreatePluginPhysicsWorld(std::string& failure);

}  // namespace Vurne
