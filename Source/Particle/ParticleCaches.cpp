/*
 * Keeps both maps as function-local statics, so each is built on its first use, in whatever order
 * other start-up code asks for them.
 */
#include "Particle/ParticleCaches.h"

namespace Vaskel {

std::map<std::string, SParticleDefinition>& particleDefinitionCache()
{
    static std::map<std::string, SParticleDefinition> cache;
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
