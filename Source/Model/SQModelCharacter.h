#pragma once
// SQModelCharacter: the script class "SQModelCharacter", registered in its place among the
// engine's script classes. For now scripts can only construct it by name
// (and use the methods every drawn script object shares); its own
// methods come with its engine object.
#include <string>

#include "Script/SQRenderingObject.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

class SQModelCharacter : public SQRenderingObject {
public:
    explicit SQModelCharacter(const std::string& name) : SQRenderingObject(name) {}

    // Defines the script class "SQModelCharacter" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);
};

}  // namespace Vaskel::Squirrel
