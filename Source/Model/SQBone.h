#pragma once
// SQBone: the script class "SQBone", which follows one bone (a model frame)
// of the engine model of an SQModel or SQModelCharacter object of its task.
// It reports the bone's world position, its rotation as Euler angles in
// degrees (of the un-mirrored rotation when the bone's basis is mirrored),
// its axes, and the names of its child bones in the model's frame tree. It
// keeps its frame alive with one reference and reads the world matrix as
// the model last computed it. Before a successful create the queries write
// nothing and answer 0 or "".
#include <string>

#include "Script/SQObject.h"
#include "squirrel.h"

namespace Vaskel {
class CModelFrame;
}

namespace Vaskel::Squirrel {

class SQBone : public SQObject {
public:
    explicit SQBone(const std::string& name) : SQObject(name) {}
    ~SQBone() override;

    // Defines the script class "SQBone" and its methods.
    static void registerClass(HSQUIRRELVM v);

    int create(const char* modelObjectName, const char* boneName);
    void getPosition();
    void getRotate();
    void getUp();
    void getRight();
    void getFront();
    int getChildNum();
    const char* getChildName(int index);  // "" outside 0 .. count - 1
    int attachRigidBody(const char* bodyName, int a, int b, int c);
    void detachRigidBody() {}

    CModelFrame* bone = nullptr;  // one reference; null until create finds it
    std::string modelObjectName;
    std::string boneName;
};

}  // namespace Vaskel::Squirrel
