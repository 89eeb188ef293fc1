/*
 * Turns a script value into a vector by reading its x, y and z slots. The type is checked first,
 * then each slot is converted, and one missing slot rejects the whole value.
 */
#include "Scene/ScriptVectorValue.h"

namespace Vaskel {

namespace {

bool canHoldSlots(const Squirrel::SquirrelObject& value)
{
    const SQObjectType type = value.GetType();
    return type == OT_TABLE || type == OT_INSTANCE || type == OT_CLASS;
}

std::optional<float> slotAsFloat(const Squirrel::SquirrelObject& value, const char* key)
{
    if (!value.Exists(key)) return std::nullopt;
    const Squirrel::SquirrelObject member = value.GetValue(key);
    if (member.GetType() == OT_INTEGER) return static_cast<float>(member.ToInteger());
    if (member.GetType() == OT_FLOAT) return member.ToFloat();
    // A slot of another type counts as present: x = 1, y = "a", z = 2 gives (1, 0, 2).
    return 0.0f;
}

}  // namespace

std::optional<Vurne::Vector3D> scriptVector(const Squirrel::SquirrelObject& value)
{
    if (!canHoldSlots(value)) return std::nullopt;
    const auto x = slotAsFloat(value, "x");
    const auto y = slotAsFloat(value, "y");
    const auto z = slotAsFloat(value, "z");
    if (!x || !y || !z) return std::nullopt;
    return Vurne::Vector3D{*x, *y, *z};
}

}  // namespace Vaskel
