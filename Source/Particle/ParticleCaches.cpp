#include "Particle/ParticleCaches.h"

namespace Vaskel {

std::map<std::string, std::shared_ptr<SParticleDefinition>>& particleDefinitionCache()
{
    static std::map<std::string, std::shared_ptr<SParticleDefinition>> cache;
    return cache;
}

std::map<std::string, std::vector<std::string>>& particleFileMap()
{
    static std::map<std::string, std::vector<std::string>> files;
    return files;
}

void clearParticleCaches()
{
    particleDefinitionCache().clear();
    particleFileMap().clear();
}

}  // namespace Vaskel
