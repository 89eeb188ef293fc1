#include "Particle/CParticle.h"

#include "App/CFile.h"
#include "Particle/ParticleCaches.h"
#include "Particle/ParticleDefinitionFile.h"
#include "Particle/ParticleFields.h"

namespace Vaskel {

namespace {

// Handed out for every name without a definition; cleared again each time,
// so a caller that wrote into it cannot affect the next one.
const SParticleDefinition& emptyParticleDefinition()
{
    static SParticleDefinition empty;
    empty.clear();
    return empty;
}

bool readThroughFileSystem(const std::string& path, std::vector<uint8_t>& bytes)
{
    CFile file(path);
    if (!file.isOpened()) return false;
    const uint32_t size = file.load();
    const uint8_t* data = file.getLoadData();
    if (size == 0 || !data) return false;
    bytes.assign(data, data + size);
    return true;
}

}  // namespace

const SParticleDefinition& CParticle::loadDefinition(const std::string& name)
{
    return loadDefinition(name, readThroughFileSystem);
}

const SParticleDefinition& CParticle::loadDefinition(const std::string& name, const FileReader& read)
{
    if (name.empty()) return emptyParticleDefinition();
    auto& cache = particleDefinitionCache();
    if (const auto it = cache.find(name); it != cache.end()) return it->second;

    std::vector<uint8_t> bytes;
    SParticleDefinition loaded;
    if (!read("media/particle/" + name + ".particle", bytes) ||
        !parseParticleDefinition(bytes.data(), bytes.size(), loaded))
        return emptyParticleDefinition();

    // An entry already under the record's own name stays as it is.
    const std::string recordName =
        particleText(loaded.parameter.particle_name, sizeof(loaded.parameter.particle_name));
    cache.emplace(recordName, std::move(loaded));
    // try_emplace default-constructs an all-zero entry when the record named
    // itself otherwise.
    return cache.try_emplace(name).first->second;
}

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
