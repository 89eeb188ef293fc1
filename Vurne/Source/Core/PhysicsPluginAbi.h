#pragma once
// What the core and the physics plugin agree on: the plugin's file name and
// the name of the function that makes a world. The name carries a version,
// to be raised whenever the physics interfaces change, so that a plugin of
// another build is refused by name instead of called through the wrong
// virtual tables.
#define VURNE_PHYSICS_PLUGIN_ENTRY VurneCreatePhysicsWorld_v1
#define VURNE_PHYSICS_PLUGIN_ENTRY_NAME "VurneCreatePhysicsWorld_v1"
#define VURNE_PHYSICS_PLUGIN_FILE "libvaskel-physics.so"
