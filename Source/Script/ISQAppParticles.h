#pragma once
// ISQAppParticles: what the script class SQApp asks of the particle
// subsystem: the names, files and parameters of the particle definitions.
// Particle implements it and the engine's top installs that implementation
// before any script runs; without one, SQApp answers empty lists and an
// empty table.
#include <string>
#include <vector>

namespace Vaskel::Squirrel {

class SquirrelObject;

class ISQAppParticles {
public:
    // The installed implementation, or null.
    static ISQAppParticles* installed;

    virtual ~ISQAppParticles() = default;

    virtual std::vector<std::string> nameList(const char* name) = 0;
    virtual std::vector<std::string> fileList() = 0;
    // The table of the named definition's parameters (of the all-zero
    // definition for a name without one).
    virtual SquirrelObject parameterTable(const char* name) = 0;
};

}  // namespace Vaskel::Squirrel
