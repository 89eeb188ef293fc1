/*
 * Opens the physics plugin once per process and calls its entry function for each new world. The
 * outcome, good or bad, is kept in a function-local static, so a failed open is not tried again
 * and later calls report the same reason.
 */
#include "Core/PhysicsPlugin.h"

#include <filesystem>
#include <system_error>

#include "Core/PhysicsPluginAbi.h"
#include "Platform/CSharedLibrary.h"

namespace Vurne {

namespace {

using CreateWorld = IPhysicsWorld* (*)();

std::filesystem::path ExecutableFolder()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

std::filesystem::path PluginPath()
{
    return ExecutableFolder() / VURNE_PHYSICS_PLUGIN_FILE;
}

struct SPlugin {
    CreateWorld create = nullptr;
    std::string failure;
};

SPlugin Open()
{
    // Static so that the library object outlives this function: the entry pointer in the result
    // leads into it.
    static Platform::CSharedLibrary library;
    SPlugin plugin;
    std::string failure;
    if (!library.open(PluginPath().c_str(), failure) ||
        !library.resolve(VURNE_PHYSICS_PLUGIN_ENTRY_NAME, plugin.create, failure)) {
        plugin.create = nullptr;
        plugin.failure = "the physics plugin cannot be used: " + failure;
    }
    return plugin;
}

}  // namespace

IPhysicsWorld* CreatePluginPhysicsWorld(std::string& failure)
{
    static const SPlugin plugin = Open();
    failure = plugin.failure;
    return plugin.create ? plugin.create() : nullptr;
}

}  // namespace Vurne
