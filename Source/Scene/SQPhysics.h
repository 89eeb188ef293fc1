#pragma once
// SQPhysics: the script class "SQPhysics", registered in its place among the
// engine's script classes. For now scripts can only construct it by name
// (and use the methods every object of its base shares); its own
// methods come with its engine object.
#include <string>

#include "Script/SQObject.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

class SQPhysics : public SQObject {
public:
    explicit SQPhysics(const std::string& name) : SQObject(name) {}

    // Defines the script class "SQPhysics" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);
};

}  // namespace Vaskel::Squirrel
