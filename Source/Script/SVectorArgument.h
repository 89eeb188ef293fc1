#pragma once
// SVectorArgument: a script parameter that must be a bound Vector3D
// instance. Unlike a Vurne::Vector3D& parameter, which fails the argument
// check ("Incorrect function argument"), any value passes the check and a
// value that is not a Vector3D instance raises "GetInstance: Invalid
// argument type" when it is fetched, before the method runs.
#include "Script/ScriptCall.h"

namespace Vaskel::Squirrel {

struct SVectorArgument {
    Vurne::Vector3D* vector;
};

template <>
struct ScriptArg<SVectorArgument> {
    static bool matches(HSQUIRRELVM, SQInteger) { return true; }
    static SVectorArgument fetch(HSQUIRRELVM v, SQInteger i) { return {&GetInstance(v, i)}; }
};

}  // namespace Vaskel::Squirrel
