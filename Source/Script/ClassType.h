#pragma once
// SqPlus::ClassType<T>: one process-wide object per native type bound to the
// script machine. Its address is the type's tag: the tag of the type's script
// class, and the key of a native object in an instance's "__ot" table. The
// objects live until the process ends, so tags stay the same across machines.

namespace SqPlus {

class ClassTypeBase {
public:
    explicit ClassTypeBase(const char* typeName) : name(typeName) {}
    ClassTypeBase(const ClassTypeBase&) = delete;
    ClassTypeBase& operator=(const ClassTypeBase&) = delete;
    const char* getName() const { return name; }

private:
    const char* name;  // null for the engine's script classes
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
