/*
 * Defines the script classes for small native values. Each component becomes an instance member
 * described by its byte offset, which the variable metamethods later add to the address of the
 * instance's native object.
 */
#include "Script/ScriptValueClasses.h"

#include <cstddef>
#include <initializer_list>

#include "Script/ScriptBinding.h"
#include "Script/ScriptCall.h"
#include "Script/ScriptVariables.h"
#include "Vurne/ColorF.h"
#include "Vurne/Rect2D.h"
#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"

namespace Vaskel::Squirrel {

namespace {

struct SMember {
    const char* name;
    std::size_t offset;
};

template <class T>
void registerValueClass(HSQUIRRELVM v, const char* className, std::initializer_list<SMember> members)
{
    // offsetof is only certain to work for standard-layout types, and member access relies on
    // these offsets.
    static_assert(std::is_standard_layout_v<T>);
    ClassDef def{v, className, {}, nullptr};
    // The class and its members must carry the same tag, since the tag is what member access uses
    // to get the native object from an instance.
    void* tag = SqPlus::ClassType<T>::tag();
    def.classObject = DefineScriptClass(v, tag, className, nullptr, &DispatchValueConstructor<T>);
    // BindInstanceMember records every member as a float, so a component of another type must not
    // be listed.
    for (const SMember& member : members)
        BindInstanceMember(def.classObject, tag, member.offset, member.name);
}

}  // namespace

void registerValueClasses(HSQUIRRELVM v)
{
    using Vurne::ColorF;
    using Vurne::Rect2DF;
    using Vurne::Vector2D;
    using Vurne::Vector3D;
    registerValueClass<Vector2D>(v, "Vector2D", {{"x", offsetof(Vector2D, x)}, {"y", offsetof(Vector2D, y)}});
    registerValueClass<Vector3D>(
        v, "Vector3D",
        {{"x", offsetof(Vector3D, x)}, {"y", offsetof(Vector3D, y)}, {"z", offsetof(Vector3D, z)}});
    registerValueClass<ColorF>(v, "ColorF",
                               {{"r", offsetof(ColorF, r)},
                                {"g", offsetof(ColorF, g)},
                                {"b", offsetof(ColorF, b)},
                                {"a", offsetof(ColorF, a)}});
    registerValueClass<Rect2DF>(v, "Rect2DF",
                                {{"x", offsetof(Rect2DF, x)},
                                 {"y", offsetof(Rect2DF, y)},
                                 {"w", offsetof(Rect2DF, w)},
                                 {"h", offsetof(Rect2DF, h)}});
}

}  // namespace Vaskel::Squirrel
