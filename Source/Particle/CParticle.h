#pragma once
// CParticle: the particle subsystem's listings of its engine-wide caches.
#include <string>
#include <vector>

namespace Vaskel {

class CParticle {
public:
    // Empties list, then fills it: with an empty name, the names of all
    // cached definitions; otherwise the definition names that the file map
    // lists under that name (nothing when there is no such entry).
    static void collectNameList(const std::string& name, std::vector<std::string>& list);
    // Empties list, then fills it with the file map's keys in key order.
    static void collectFileList(std::vector<std::string>& list);
};

}  // namespace Vaskel
