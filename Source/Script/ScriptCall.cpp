/*
 * Reads script arguments from the machine's stack in two steps. The Match functions only answer
 * whether a slot has the right type; the Get functions fetch the value and throw SquirrelError
 * when they cannot. CallChecked matches all arguments before it fetches the first. Both steps look
 * at types through typeAt, so they agree on missing arguments.
 */
#include "Script/ScriptCall.h"

namespace Vaskel::Squirrel {

namespace {

// Only absolute indexes work: 0 and negative ones read as null, as does index 3 on a stack of 2.
SQObjectType typeAt(HSQUIRRELVM v, SQInteger index)
{
    return index >= 1 && index <= sq_gettop(v) ? sq_gettype(v, index) : OT_NULL;
}

// Null covers both a value that is no instance and an instance without a native Vector3D.
Vurne::Vector3D* boundVector(HSQUIRRELVM v, SQInteger index)
{
    if (typeAt(v, index) != OT_INSTANCE) return nullptr;
    return static_cast<Vurne::Vector3D*>(NativeObjectOf(v, index, SqPlus::ClassType<Vurne::Vector3D>::tag()));
}

}  // namespace

bool MatchInt(HSQUIRRELVM v, SQInteger index)
{
    return typeAt(v, index) == OT_INTEGER;
}
bool MatchFloat(HSQUIRRELVM v, SQInteger index)
{
    return typeAt(v, index) == OT_FLOAT;
}
bool MatchString(HSQUIRRELVM v, SQInteger index)
{
    return typeAt(v, index) == OT_STRING;
}
bool MatchInstance(HSQUIRRELVM v, SQInteger index)
{
    return boundVector(v, index) != nullptr;
}

bool MatchInstanceOrNull(HSQUIRRELVM v, SQInteger index)
{
    return typeAt(v, index) == OT_NULL || MatchInstance(v, index);
}

// Looser than MatchInt, since a float is converted. In a checked call MatchInt has already refused
// floats, so this matters only to direct callers.
int GetInt(HSQUIRRELVM v, SQInteger index)
{
    SQObjectType type = typeAt(v, index);
    SQInteger value = 0;
    if ((type != OT_INTEGER && type != OT_FLOAT) || SQ_FAILED(sq_getinteger(v, index, &value))) {
        throw SquirrelError("sq_get*() failed (type error)");
    }
    return value;
}

float GetFloat(HSQUIRRELVM v, SQInteger index)
{
    SQObjectType type = typeAt(v, index);
    SQFloat value = 0.0f;
    if ((type != OT_INTEGER && type != OT_FLOAT) || SQ_FAILED(sq_getfloat(v, index, &value))) {
        throw SquirrelError("sq_get*() failed (type error)");
    }
    return value;
}

const char* GetString(HSQUIRRELVM v, SQInteger index)
{
    const SQChar* text = nullptr;
    if (typeAt(v, index) != OT_STRING || SQ_FAILED(sq_getstring(v, index, &text))) {
        throw SquirrelError("sq_get*() failed (type error)");
    }
    return text;
}

SquirrelObject GetSquirrelObject(HSQUIRRELVM v, SQInteger index)
{
    // Returns before sq_getstackobj, which must not be asked for a slot past the top.
    if (typeAt(v, index) == OT_NULL) return SquirrelObject();
    HSQOBJECT value;
    sq_getstackobj(v, index, &value);
    return SquirrelObject(value);
}

Vurne::Vector3D& GetInstance(HSQUIRRELVM v, SQInteger index)
{
    Vurne::Vector3D* vector = boundVector(v, index);
    if (!vector) throw SquirrelError("GetInstance: Invalid argument type");
    return *vector;
}

Vurne::Vector3D* GetInstanceOrNull(HSQUIRRELVM v, SQInteger index)
{
    // Only null or a missing argument gives a null pointer; any other value that is no Vector3D
    // still throws.
    if (typeAt(v, index) == OT_NULL) return nullptr;
    return &GetInstance(v, index);
}

void PushInt(HSQUIRRELVM v, int value)
{
    sq_pushinteger(v, value);
}
void PushUInt(HSQUIRRELVM v, unsigned value)
{
    sq_pushinteger(v, static_cast<SQInteger>(value));
}

}  // namespace Vaskel::Squirrel
