#pragma once
// CSQAppParticles: the particle subsystem's side of SQApp (see
// Script/ISQAppParticles.h): the names, files and parameters of the
// particle definitions, loaded when first asked for.
#include "Script/ISQAppParticles.h"

namespace Vaskel::Squirrel {

class CSQAppParticles final : public ISQAppParticles {
public:
    std::vector<std::string> nameList(const char* name) override;
    std::vector<std::string> fileList() override;
    SquirrelObject parameterTable(const char* name) override;
};

}  // namespace Vaskel::Squirrel
