#pragma once
// SParticleDefinition: one particle definition as the engine keeps it: the
// parameter record and the texture file names the system draws with. The
// first name is the record's texture_filename; the others come from the
// definition file. Copying a definition copies the record and the names.
#include <string>
#include <vector>

#include "Particle/SParticleParameter.h"

namespace Vaskel {

struct SParticleDefinition {
    SParticleParameter parameter{};
    std::vector<std::string> textureNames;

    // All-zero record, no names.
    void clear()
    {
        parameter = SParticleParameter{};
        textureNames.clear();
    }
};

}  // namespace Vaskel
