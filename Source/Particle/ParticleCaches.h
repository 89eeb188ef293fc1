#pragma once
// The particle subsystem's two engine-wide caches: definitions by name and
// the lists of definition names by file. The soft reset empties both.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Vaskel {

struct SParticleDefinition;

std::map<std::string, std::shared_ptr<SParticleDefinition>>& particleDefinitionCache();
std::map<std::string, std::vector<std::string>>& particleFileMap();

void clearParticleCaches();

}  // namespace Vaskel
