/*
 * Gives binding tests C++ objects whose state shows what a script call really did.
 * registerTestGadgets passes the method tables to the binding templates, so calls on the two
 * script classes end in the methods defined here. Most setters store into public fields that a
 * getter or the test itself reads back, while one counter shared by all gadgets tracks how many
 * exist.
 */
#pragma once
// Small engine classes registered through the binding machinery for tests:
// a base with methods shared by every derived class, a class with one method
// per parameter and result kind, and an unrelated class.
#include <string>

#include "Script/ScriptCall.h"
#include "Vurne/Vector3D.h"

class CTestGadgetBase {
public:
    virtual ~CTestGadgetBase() = default;
    void setPriority(int value) { priority = value; }
    int getPriority() const { return priority; }

    int priority = 0;
};

class CTestGadget : public CTestGadgetBase {
public:
    // The name must not be null, because it is copied into a std::string. The destructor takes
    // back the count added here, so a test can tell when a script's gadget was destroyed.
    explicit CTestGadget(const char* gadgetName) : name(gadgetName) { ++alive; }
    ~CTestGadget() override { --alive; }

    void setInt(int value) { intValue = value; }
    int getInt() { return intValue; }
    void setFloat(float value) { floatValue = value; }
    float getFloat() { return floatValue; }
    void setText(const char* value) { text = value; }
    // Empty text comes back as null, which covers a null string result. Otherwise the pointer is
    // valid only until text changes or the gadget dies.
    const char* getText() { return text.empty() ? nullptr : text.c_str(); }
    const char* getName() { return name.c_str(); }
    // All 32 bits set is beyond the signed range: read as a signed 32-bit value it would be -1.
    unsigned getMask() { return 0xFFFFFFFFu; }
    int measure(const char* value, int repeat)
    {
        // Counts bytes, not characters: "abc" with repeat 2 gives 6.
        return static_cast<int>(std::string(value).size()) * repeat;
    }
    void keep(Vaskel::Squirrel::SquirrelObject value) { kept = value; }
    Vaskel::Squirrel::SquirrelObject getKept() { return kept; }
    float sumVectors(Vurne::Vector3D& a, Vurne::Vector3D* b)
    {
        a.x += 1.0f;  // reaches the script's instance
        // A null b adds 100 instead, so the sum shows which way the call went: a = (1, 2, 3)
        // without b gives 2 + 2 + 3 + 100 = 107.
        return a.x + a.y + a.z + (b ? b->x + b->y + b->z : 100.0f);
    }
    int mix(int i, float f, const char* s, Vaskel::Squirrel::SquirrelObject o)
    {
        // Each argument adds its own share, so a lost or swapped one shifts the sum: 1, 2.9, "abc"
        // and an object holding 4 give 1 + 2 + 3 + 4 = 10.
        return i + static_cast<int>(f) + static_cast<int>(std::string(s).size()) + o.ToInteger();
    }
    void fail() { throw Vaskel::Squirrel::SquirrelError("gadget failed"); }

    static inline int alive = 0;
    std::string name;
    int intValue = 0;
    float floatValue = 0.0f;
    std::string text;
    Vaskel::Squirrel::SquirrelObject kept;
};

class CTestOther {
public:
    explicit CTestOther(const char*) {}
    // Shares its script name with the gadget's getInt; the fixed 7 shows which class answered.
    int getInt() { return 7; }
};

inline void registerTestGadgets(HSQUIRRELVM v)
{
    using Vaskel::Squirrel::RegisterScriptClass;
    using Vaskel::Squirrel::SScriptMethod;
    // Typed for the derived class although the methods belong to the base.
    static const SScriptMethod<CTestGadget> shared[] = {
        {"setPriority", &CTestGadgetBase::setPriority},
        {"getPriority", &CTestGadgetBase::getPriority},
    };
    static const SScriptMethod<CTestGadget> methods[] = {
        {"setInt", &CTestGadget::setInt},     {"getInt", &CTestGadget::getInt},
        {"setFloat", &CTestGadget::setFloat}, {"getFloat", &CTestGadget::getFloat},
        {"setText", &CTestGadget::setText},   {"getText", &CTestGadget::getText},
        {"getName", &CTestGadget::getName},   {"getMask", &CTestGadget::getMask},
        {"measure", &CTestGadget::measure},   {"keep", &CTestGadget::keep},
        {"getKept", &CTestGadget::getKept},   {"sumVectors", &CTestGadget::sumVectors},
        {"mix", &CTestGadget::mix},           {"fail", &CTestGadget::fail},
    };
    static const SScriptMethod<CTestOther> otherMethods[] = {{"getInt", &CTestOther::getInt}};
    RegisterScriptClass<CTestGadget>(v, "Gadget", {shared, methods});
    RegisterScriptClass<CTestOther>(v, "Other", otherMethods);
}
