#pragma once
// Every name the engine puts into a new script machine's root table.
#include "squirrel.h"

namespace Vaskel {

void registerEngineScriptNames(HSQUIRRELVM v);

}  // namespace Vaskel
