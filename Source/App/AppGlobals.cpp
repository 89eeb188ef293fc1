/*
 * Holds the one set of process-wide values and the two setters that bring their input into the
 * stored form.
 */
#include "App/AppGlobals.h"

namespace Vaskel {

SAppGlobals& appGlobals()
{
    // Made at the first call, so other static initializers can use it.
    static SAppGlobals globals;
    return globals;
}

void queueArchiveMount(const std::string& name, const uint8_t* key, uint32_t keyLength)
{
    SPendingMount mount{name, {}};
    // Copied, so the caller may drop its key at once.
    if (key && keyLength != 0) mount.key.assign(key, key + keyLength);
    appGlobals().pendingMounts.push_back(std::move(mount));
}

void setSavePathRoot(const std::string& path)
{
    std::string root = path;
    if (!root.empty() && root.back() != '/') root += '/';
    appGlobals().savePathRoot = std::move(root);
}

}  // namespace Vaskel
