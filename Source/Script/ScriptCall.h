#pragma once
// Calls from scripts into native code, driven by the native signature.
// Included only by the files that register script classes and globals.
//
// A class registers as a table of methods:
//
//     const SScriptMethod<SQFile> methods[] = {
//         {"open",  &SQFile::open},    // int (str, str)
//         {"close", &SQFile::close},   // void ()
//     };
//     RegisterScriptClass<SQFile>(v, "SQFile", methods);
//
// Methods shared by a base are listed once in a table of the base's member
// pointers and passed alongside (RegisterScriptClass takes several tables).
//
// Argument checks are strict: each script argument must have exactly the
// script type of its native parameter (an integer never matches a float
// parameter, nor a float an integer one). A missing argument reads as null;
// extra arguments are ignored. A failed check raises "Incorrect function
// argument" and the native function is not called.
//
// Parameter types: int, float, const char* (valid for the call only),
// SquirrelObject (any value, null included), Vurne::Vector3D& (a bound
// Vector3D instance) and Vurne::Vector3D* (the same, or null). Results:
// void, int, unsigned (the same 32 bits as a signed integer), float,
// const char* (copied; null pushes null) and SquirrelObject.
//
// The machine cannot unwind C++ exceptions, so every native entry point runs
// inside GuardNative: a SquirrelError becomes a script error with its text.
#include <array>
#include <concepts>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "Script/ClassType.h"
#include "Script/ScriptClass.h"
#include "Script/SquirrelError.h"
#include "Script/SquirrelObject.h"
#include "Vurne/Vector3D.h"
#include "squirrel.h"

namespace Vurne {
struct Vector2D;
struct ColorF;
}  // namespace Vurne

// Names of the bound value types (every other bound type has none).
template <>
struct SqPlus::ClassTypeName<Vurne::Vector2D> {
    static constexpr const char* value = "Vector2D";
};
template <>
struct SqPlus::ClassTypeName<Vurne::Vector3D> {
    static constexpr const char* value = "Vector3D";
};
template <>
struct SqPlus::ClassTypeName<Vurne::ColorF> {
    static constexpr const char* value = "ColorF";
};
template <>
struct SqPlus::ClassTypeName<float> {
    static constexpr const char* value = "float";
};

namespace Vaskel::Squirrel {

inline constexpr const char* kIncorrectArgument = "Incorrect function argument";
inline constexpr const char* kInvalidInstanceType = "Invalid Instance Type";

template <class Body>
SQInteger GuardNative(HSQUIRRELVM v, Body&& body)
{
    try {
        return body();
    } catch (const SquirrelError& error) {
        return sq_throwerror(v, error.message().c_str());
    } catch (const std::bad_alloc&) {
        return sq_throwerror(v, "out of memory");
    }
}

// Argument checks and fetches; a slot past the stack top reads as null.
bool MatchInt(HSQUIRRELVM v, SQInteger index);
bool MatchFloat(HSQUIRRELVM v, SQInteger index);
bool MatchString(HSQUIRRELVM v, SQInteger index);
bool MatchInstance(HSQUIRRELVM v, SQInteger index);        // a bound Vector3D
bool MatchInstanceOrNull(HSQUIRRELVM v, SQInteger index);  // the same, or null
int GetInt(HSQUIRRELVM v, SQInteger index);
float GetFloat(HSQUIRRELVM v, SQInteger index);
const char* GetString(HSQUIRRELVM v, SQInteger index);
SquirrelObject GetSquirrelObject(HSQUIRRELVM v, SQInteger index);
Vurne::Vector3D& GetInstance(HSQUIRRELVM v, SQInteger index);
Vurne::Vector3D* GetInstanceOrNull(HSQUIRRELVM v, SQInteger index);
void PushInt(HSQUIRRELVM v, int value);
void PushUInt(HSQUIRRELVM v, unsigned value);

template <class T>
struct ScriptArg;  // no specialisation: the type cannot be a script parameter

template <>
struct ScriptArg<int> {
    static bool matches(HSQUIRRELVM v, SQInteger i) { return MatchInt(v, i); }
    static int fetch(HSQUIRRELVM v, SQInteger i) { return GetInt(v, i); }
};
template <>
struct ScriptArg<float> {
    static bool matches(HSQUIRRELVM v, SQInteger i) { return MatchFloat(v, i); }
    static float fetch(HSQUIRRELVM v, SQInteger i) { return GetFloat(v, i); }
};
template <>
struct ScriptArg<const char*> {
    static bool matches(HSQUIRRELVM v, SQInteger i) { return MatchString(v, i); }
    static const char* fetch(HSQUIRRELVM v, SQInteger i) { return GetString(v, i); }
};
template <>
struct ScriptArg<SquirrelObject> {
    static bool matches(HSQUIRRELVM, SQInteger) { return true; }
    static SquirrelObject fetch(HSQUIRRELVM v, SQInteger i) { return GetSquirrelObject(v, i); }
};
template <>
struct ScriptArg<Vurne::Vector3D> {
    static bool matches(HSQUIRRELVM v, SQInteger i) { return MatchInstance(v, i); }
    static Vurne::Vector3D& fetch(HSQUIRRELVM v, SQInteger i) { return GetInstance(v, i); }
};
template <>
struct ScriptArg<Vurne::Vector3D*> {
    static bool matches(HSQUIRRELVM v, SQInteger i) { return MatchInstanceOrNull(v, i); }
    static Vurne::Vector3D* fetch(HSQUIRRELVM v, SQInteger i) { return GetInstanceOrNull(v, i); }
};
template <>
struct ScriptArg<const Vurne::Vector3D*> : ScriptArg<Vurne::Vector3D*> {
};

template <class T>
using ScriptArgOf = ScriptArg<std::remove_cvref_t<T>>;

template <class R>
struct ScriptResult;

template <>
struct ScriptResult<int> {
    static void push(HSQUIRRELVM v, int value) { PushInt(v, value); }
};
template <>
struct ScriptResult<unsigned> {
    static void push(HSQUIRRELVM v, unsigned value) { PushUInt(v, value); }
};
template <>
struct ScriptResult<float> {
    static void push(HSQUIRRELVM v, float value) { sq_pushfloat(v, value); }
};
template <>
struct ScriptResult<const char*> {
    static void push(HSQUIRRELVM v, const char* text) { text ? sq_pushstring(v, text, -1) : sq_pushnull(v); }
};
template <>
struct ScriptResult<SquirrelObject> {
    static void push(HSQUIRRELVM v, const SquirrelObject& value)
    {
        sq_pushobject(v, value.GetObjectHandle());
    }
};

// Checks every argument (slots 2..), then fetches them, calls and pushes the result.
template <class R, class... A, class Call, std::size_t... I>
SQInteger CallChecked(HSQUIRRELVM v, Call& call, std::index_sequence<I...>)
{
    constexpr SQInteger kFirstArgument = 2;
    if (!(ScriptArgOf<A>::matches(v, kFirstArgument + SQInteger(I)) && ...))
        return sq_throwerror(v, kIncorrectArgument);
    if constexpr (std::is_void_v<R>) {
        call(ScriptArgOf<A>::fetch(v, kFirstArgument + SQInteger(I))...);
        return 0;
    } else {
        ScriptResult<std::remove_cvref_t<R>>::push(
            v, call(ScriptArgOf<A>::fetch(v, kFirstArgument + SQInteger(I))...));
        return 1;
    }
}

template <class Member>
struct MemberSignature;
template <class C, class R, class... A>
struct MemberSignature<R (C::*)(A...)> {
    using Owner = C;
    template <class Call>
    static SQInteger call(HSQUIRRELVM v, Call& c)
    {
        return CallChecked<R, A...>(v, c, std::index_sequence_for<A...>{});
    }
};
template <class C, class R, class... A>
struct MemberSignature<R (C::*)(A...) const> : MemberSignature<R (C::*)(A...)> {
};

// Body of every method closure of class T with member pointers of type Member.
template <class T, class Member>
SQInteger DispatchMethod(HSQUIRRELVM v)
{
    return GuardNative(v, [v]() -> SQInteger {
        Member member{};
        T* object = static_cast<T*>(GetCallTarget(v, SqPlus::ClassType<T>::tag(), &member, sizeof member));
        if (!object) return sq_throwerror(v, kInvalidInstanceType);
        typename MemberSignature<Member>::Owner& target = *object;
        auto call = [&](auto&&... args) -> decltype(auto) {
            return (target.*member)(std::forward<decltype(args)>(args)...);
        };
        return MemberSignature<Member>::call(v, call);
    });
}

// Body of every global closure with function pointers of type R (*)(A...).
template <class R, class... A>
SQInteger DispatchGlobal(HSQUIRRELVM v)
{
    return GuardNative(v, [v]() -> SQInteger {
        R (*function)(A...) = nullptr;
        if (!GetGlobalTarget(v, &function, sizeof function) || !function)
            return sq_throwerror(v, kInvalidInstanceType);
        auto call = [&](auto&&... args) -> decltype(auto) {
            return function(std::forward<decltype(args)>(args)...);
        };
        return CallChecked<R, A...>(v, call, std::index_sequence_for<A...>{});
    });
}

// The bytes of a native function or member pointer with its dispatch body.
struct SNativeTargetBytes {
    static constexpr std::size_t kCapacity = 2 * sizeof(void*);
    std::array<unsigned char, kCapacity> bytes{};
    std::size_t size = 0;

    template <class P>
    static SNativeTargetBytes of(P pointer)
    {
        static_assert(sizeof(P) <= kCapacity);
        SNativeTargetBytes target;
        std::memcpy(target.bytes.data(), &pointer, sizeof pointer);
        target.size = sizeof pointer;
        return target;
    }
};

// One method of script class T; `member` may belong to T or to a base of T.
template <class T>
struct SScriptMethod {
    template <class Member>
    requires std::is_member_function_pointer_v<Member> SScriptMethod(const char* methodName, Member member)
        : name(methodName), dispatch(&DispatchMethod<T, Member>), target(SNativeTargetBytes::of(member))
    {
        static_assert(std::is_base_of_v<typename MemberSignature<Member>::Owner, T>);
    }
    const char* name;
    SQFUNCTION dispatch;
    SNativeTargetBytes target;
};

// One global function of the root table.
struct SScriptGlobal {
    template <class R, class... A>
    SScriptGlobal(const char* functionName, R (*function)(A...))
        : name(functionName), dispatch(&DispatchGlobal<R, A...>), target(SNativeTargetBytes::of(function))
    {
    }
    const char* name;
    SQFUNCTION dispatch;
    SNativeTargetBytes target;
};

inline void RegisterGlobals(HSQUIRRELVM v, std::span<const SScriptGlobal> globals)
{
    for (const SScriptGlobal& global : globals) {
        RegisterGlobal(v, global.name, global.dispatch, global.target.bytes.data(), global.target.size);
    }
}

// The machine frees an instance: drop the script's hold on its native object.
template <class T>
SQInteger ReleaseHook(SQUserPointer object, SQInteger)
{
    if (!object) return 0;
    if constexpr (requires(T * t) { t->release(); }) {
        static_cast<T*>(object)->release();
    } else {
        delete static_cast<T*>(object);
    }
    return 0;
}

// "constructor" of an engine class: T(name) for the script call T("name").
// The instance must belong to T's class (or a script class derived from it).
template <class T>
SQInteger DispatchConstructor(HSQUIRRELVM v)
{
    return GuardNative(v, [v]() -> SQInteger {
        if (!MatchString(v, 2)) return sq_throwerror(v, kIncorrectArgument);
        if (!IsInstanceOfTag(v, 1, SqPlus::ClassType<T>::tag()))
            return sq_throwerror(v, kInvalidInstanceType);
        T* object = new T(GetString(v, 2));
        SQInteger result = BindNativeInstance(v, SqPlus::ClassType<T>::tag(), object, &ReleaseHook<T>);
        sq_pushinteger(v, result);
        return 1;
    });
}

// Default "constructor" of a value class: a fresh T for the instance.
template <class T>
SQInteger DispatchValueConstructor(HSQUIRRELVM v)
{
    return GuardNative(v, [v]() -> SQInteger {
        if (!IsInstanceOfTag(v, 1, SqPlus::ClassType<T>::tag()))
            return sq_throwerror(v, kInvalidInstanceType);
        return BindNativeInstance(v, SqPlus::ClassType<T>::tag(), new T{}, &ReleaseHook<T>);
    });
}

// Registers script class T: the class with its constructor T(name), then
// every method of every table, in order.
template <class T>
SquirrelObject RegisterScriptClass(HSQUIRRELVM v, const char* className,
                                   std::span<const std::span<const SScriptMethod<T>>> methodTables)
{
    ClassDef def{v, className, {}, nullptr};
    def.classObject =
        DefineScriptClass(v, SqPlus::ClassType<T>::tag(), className, nullptr, &DispatchConstructor<T>);
    if (def.classObject.IsNull()) return def.classObject;
    RegisterConstructor(v, &DispatchConstructor<T>, def.classObject);  // no parameter check: it checks itself
    for (std::span<const SScriptMethod<T>> table : methodTables) {
        for (const SScriptMethod<T>& method : table) {
            RegisterMethod(v, method.name, method.dispatch, method.target.bytes.data(), method.target.size,
                           def.classObject);
        }
    }
    return def.classObject;
}

template <class T>
SquirrelObject RegisterScriptClass(HSQUIRRELVM v, const char* className,
                                   std::initializer_list<std::span<const SScriptMethod<T>>> methodTables)
{
    return RegisterScriptClass<T>(
        v, className,
        std::span<const std::span<const SScriptMethod<T>>>(methodTables.begin(), methodTables.size()));
}

template <class T>
SquirrelObject RegisterScriptClass(HSQUIRRELVM v, const char* className,
                                   std::span<const SScriptMethod<T>> methods)
{
    return RegisterScriptClass<T>(v, className, {methods});
}

}  // namespace Vaskel::Squirrel
