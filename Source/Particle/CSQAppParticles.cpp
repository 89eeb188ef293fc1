/*
 * Answers the script side's questions about particles by handing each one to CParticle's static
 * functions. The lists come back by value, and the parameter table is built from a definition
 * loaded by name.
 */
#include "Particle/CSQAppParticles.h"

#include "Particle/CParticle.h"
#include "Particle/ParticleParameterTable.h"
#include "Script/SquirrelObject.h"

namespace Vaskel::Squirrel {

std::vector<std::string> CSQAppParticles::nameList(const char* name)
{
    std::vector<std::string> names;
    CParticle::collectNameList(name, names);
    return names;
}

std::vector<std::string> CSQAppParticles::fileList()
{
    std::vector<std::string> files;
    CParticle::collectFileList(files);
    return files;
}

SquirrelObject CSQAppParticles::parameterTable(const char* name)
{
    return makeParticleParameterTable(CParticle::loadDefinition(name));
}

}  // namespace Vaskel::Squirrel
