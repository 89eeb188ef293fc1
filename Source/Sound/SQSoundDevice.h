#pragma once
// SQSoundDevice: the script class "SQSoundDevice", registered in its place among the
// engine's script classes. For now scripts can only construct it by name
// (and use the methods every object of its base shares); its own
// methods come with its engine object.
#include <string>

#include "App/CTaskObject.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

class SQSoundDevice : public CTaskObject {
public:
    explicit SQSoundDevice(const std::string& name) : CTaskObject(name) {}

    // Defines the script class "SQSoundDevice" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);
};

}  // namespace Vaskel::Squirrel
