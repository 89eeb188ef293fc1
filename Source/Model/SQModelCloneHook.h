#pragma once
// The copy a script's `clone` makes of a model script object. The machine
// copies the instance's fields but not its native object, then calls the
// class's "_cloned" with the original; this hook gives the copy a native
// object of its own, T's copy of the original's, so that the clone's
// methods work like any object's.
#include "Script/ScriptCall.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

// "_cloned" of class T: slot 1 holds the new instance, slot 2 the original.
template <class T>
SQInteger DispatchCloned(HSQUIRRELVM v)
{
    return GuardNative(v, [v]() -> SQInteger {
        void* tag = SqPlus::ClassType<T>::tag();
        auto* original = static_cast<T*>(NativeObjectOf(v, 2, tag));
        if (!original || !IsInstanceOfTag(v, 1, tag)) return sq_throwerror(v, kInvalidInstanceType);
        BindNativeInstance(v, tag, new T(*original), &ReleaseHook<T>);
        return 0;
    });
}

template <class T>
void RegisterCloneHook(HSQUIRRELVM v, const SquirrelObject& scriptClass)
{
    if (!scriptClass.IsNull()) RegisterMethod(v, "_cloned", &DispatchCloned<T>, nullptr, 0, scriptClass);
}

}  // namespace Vaskel::Squirrel
