#include "Particle/CParticle.h"

#include "Particle/ParticleCaches.h"

namespace Vaskel {

void CParticle::collectNameList(const std::string& name, std::vector<std::string>& list)
{
    list.clear();
    if (name.empty()) {
        for (const auto& [definitionName, definition] : particleDefinitionCache())
            list.push_back(definitionName);
        return;
    }
    const auto& files = particleFileMap();
    const auto it = files.find(name);
    if (it != files.end()) list = it->second;
}

void CParticle::collectFileList(std::vector<std::string>& list)
{
    list.clear();
    for (const auto& [file, names] : particleFileMap()) list.push_back(file);
}

}  // namespace Vaskel
