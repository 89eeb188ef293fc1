#pragma once
// The particle subsystem's two engine-wide caches: definitions by name and
// the lists of definition names by file. Entries are never removed one by
// one (references to them stay valid); the soft reset empties both.
#include <map>
#include <string>
#include <vector>

#include "Particle/SParticleDefinition.h"

namespace Vaskel {

std::map<std::string, SParticleDefinition>& particleDefinitionCache();
std::map<std::string, std::vector<std::string>>& particleFileMap();

void clearParticleCaches();

}  // namespace Vaskel
