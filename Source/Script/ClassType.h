#pragma once
// SqPlus::ClassType<T>: one process-wide object per native type bound to the
// script machine. Its address is the type's tag, stored as the type tag of the
// type's script class. Tables that scripts can reach (an instance's "__ot"
// table, the root's "__SqTypes") key a type by its identity instead: a small
// integer that fits the machine's 32-bit integers on every build, so those
// tables survive a state file (a pointer key is not stored and reads back as
// null). The objects live until the process ends, so tags and identities stay
// the same across machines of one process.
#include <atomic>
#include <cstdint>

namespace SqPlus {

class ClassTypeBase {
public:
    explicit ClassTypeBase(const char* typeName) : name(typeName), identity(nextIdentity()) {}
    ClassTypeBase(const ClassTypeBase&) = delete;
    ClassTypeBase& operator=(const ClassTypeBase&) = delete;
    const char* getName() const { return name; }
    int32_t getIdentity() const { return identity; }

    // The identity of the type whose tag this is (every tag is a ClassType).
    static int32_t identityOf(const void* tag) { return static_cast<const ClassTypeBase*>(tag)->identity; }

private:
    static int32_t nextIdentity()
    {
        static std::atomic<int32_t> next{1};
        return next++;
    }

    const char* name;  // null for the engine's script classes
    int32_t identity;  // unique among the process's types, from 1
};

class ClassTypeCopyImpl : public ClassTypeBase {
public:
    using ClassTypeBase::ClassTypeBase;
};

// Specialise ClassTypeName<T> to give a type its name; the default is none.
template <class T>
struct ClassTypeName {
    static constexpr const char* value = nullptr;
};

template <class T>
class ClassType : public ClassTypeCopyImpl {
public:
    static ClassType* type()
    {
        static ClassType instance;
        return &instance;
    }
    static void* tag() { return type(); }

private:
    ClassType() : ClassTypeCopyImpl(ClassTypeName<T>::value) {}
};

}  // namespace SqPlus
