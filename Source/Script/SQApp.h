#pragma once
// SQApp: the script class "SQApp", registered in its place among the
// engine's script classes. For now scripts can only construct it by name
// (and use the methods every object of its base shares); its own
// methods come with its engine object.
#include <string>

#include "App/CTaskObject.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

class SQApp : public CTaskObject {
public:
    explicit SQApp(const std::string& name) : CTaskObject(name) {}

    // Defines the script class "SQApp" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);
};

}  // namespace Vaskel::Squirrel
