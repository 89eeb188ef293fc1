// Loads arbitrary bytes as a particle definition file, then turns the
// definition into its script table and reads it back. Loading must never
// read past the bytes; a definition that loads must keep its texture names
// through the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Particle/CParticle.h"
#include "Particle/ParticleCaches.h"
#include "Particle/ParticleParameterTable.h"
#include "Script/ScriptBinding.h"
#include "squirrel.h"

using namespace Vaskel;

namespace {

struct SMachine {
    HSQUIRRELVM v = sq_open(1024);
    SMachine() { Squirrel::InstallScriptVm(v); }
    ~SMachine()
    {
        Squirrel::RemoveScriptVm();
        sq_close(v);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SMachine machine;
    clearParticleCaches();
    const std::vector<uint8_t> file(data, data + size);
    const SParticleDefinition& loaded =
        CParticle::loadDefinition("fuzz", [&file](const std::string&, std::vector<uint8_t>& bytes) {
            bytes = file;
            return true;
        });
    const SParticleDefinition definition = loaded;  // copied at once, as callers do
    if (size < SParticleParameter::kOldLayoutSize && !definition.textureNames.empty()) std::abort();

    SParticleDefinition back;
    if (readParticleParameterTable(makeParticleParameterTable(definition), back) != 0) std::abort();
    if (back.textureNames != definition.textureNames) std::abort();
    clearParticleCaches();
    return 0;
}
