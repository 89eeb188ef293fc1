#pragma once
// SQProcess: a named script object of its task that keeps one text; its
// save and load methods do nothing.
#include <string>

#include "Script/SQObject.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

class SQProcess : public SQObject {
public:
    explicit SQProcess(const std::string& name) : SQObject(name) {}

    // Defines the script class "SQProcess": a constructor that takes the name and 3 methods.
    static void registerClass(HSQUIRRELVM v);

    int create(const char* text);
    void serialize(const char*) {}
    void deserialize(const char*) {}

private:
    std::string m_processText;
};

}  // namespace Vaskel::Squirrel
