#pragma once
// SQSound3D: the script class "SQSound3D", registered in its place among the
// engine's script classes. For now scripts can only construct it by name
// (and use the methods every object of its base shares); its own
// methods come with its engine object.
#include <string>

#include "Script/SQObject.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

class SQSound3D : public SQObject {
public:
    explicit SQSound3D(const std::string& name) : SQObject(name) {}

    // Defines the script class "SQSound3D" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);
};

}  // namespace Vaskel::Squirrel
