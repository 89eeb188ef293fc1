#pragma once
// CParticle: particle definitions as the engine hands them out, loaded from
// "media/particle/NAME.particle" once and then kept in the engine-wide
// cache, and the listings of that cache.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Particle/SParticleDefinition.h"

namespace Vaskel {

class CParticle {
public:
    // Reads a whole file into bytes; false when it cannot be opened or read.
    using FileReader = std::function<bool(const std::string& path, std::vector<uint8_t>& bytes)>;

    // The definition of a name: its cache entry, which stays valid until the
    // soft reset, or the all-zero definition when there is none (an empty
    // name, a missing or unreadable file); failures are not cached, so the
    // next call tries the file again. A file is cached under the
    // particle_name its record holds; when that differs from the name asked
    // for, the name asked for gets an all-zero entry of its own.
    static const SParticleDefinition& loadDefinition(const std::string& name);
    // The same with the files read by read (tests count and supply them).
    static const SParticleDefinition& loadDefinition(const std::string& name, const FileReader& read);

    // Empties list, then fills it: with an empty name, the names of all
    // cached definitions; otherwise the definition names that the file map
    // lists under that name (nothing when there is no such entry).
    static void collectNameList(const std::string& name, std::vector<std::string>& list);
    // Empties list, then fills it with the file map's keys in key order.
    static void collectFileList(std::vector<std::string>& list);
};

}  // namespace Vaskel
