#include "Model/SQBone.h"

#include "App/CTask.h"
#include "Model/CModelBase.h"
#include "Model/CModelFrame.h"
#include "Model/SQModel.h"
#include "Model/SQModelCharacter.h"
#include "Scene/SceneMath.h"
#include "Script/ScriptCall.h"
#include "Script/ScriptMathResults.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel::Squirrel {

namespace {

using Vurne::Matrix4x4;
using Vurne::Vector3D;

// The rotation part of a bone's world matrix.
Matrix4x4 rotationOf(const CModelFrame& frame)
{
    Matrix4x4 rotation;
    frame.getWorldMatrix().Dissolution(nullptr, nullptr, &rotation);
    return rotation;
}

// right x up; its dot with the front row is negative for a mirrored basis.
Vector3D handedFront(const Matrix4x4& rotation)
{
    Vector3D c;
    c.Cross(rotation.GetRight(), rotation.GetUp());
    return c;
}

// The engine model of a model script object of the task; null for any
// other object, or a model object with nothing loaded.
CModelBase* modelOf(CTaskObject* found)
{
    if (!found) return nullptr;
    if (!dynamic_cast<SQModel*>(found) && !dynamic_cast<SQModelCharacter*>(found)) return nullptr;
    return dynamic_cast<CModelBase*>(found->getEngineObject());
}

}  // namespace

SQBone::~SQBone()
{
    if (bone) bone->release();
}

int SQBone::create(const char* modelName, const char* frameName)
{
    if (!modelName || !modelName[0] || !getTask()) return -1;
    CModelBase* model = modelOf(getTask()->findObject(modelName));
    if (!model) return -1;
    CModelFrame* found = model->findFrame(frameName ? frameName : "");
    if (found) found->addRef();
    if (bone) bone->release();
    bone = found;
    if (!bone) return -1;
    modelObjectName = modelName;
    boneName = frameName;
    return 0;
}

void SQBone::getPosition()
{
    if (bone) writeScriptVector(bone->getWorldMatrix().GetPosition());
}

void SQBone::getRotate()
{
    if (!bone) return;
    Matrix4x4 rotation = rotationOf(*bone);
    const Vector3D c = handedFront(rotation);
    // A mirrored basis gets its front row flipped back (right x up), so the
    // angles are those of the rotation without the mirror. Negating right x
    // up here would keep the mirrored row and change nothing.
    if (c.Dot(rotation.GetFront()) < 0.0f) rotation.SetFront(c);
    writeScriptVector(matrixToEulerDegrees(rotation));
}

void SQBone::getUp()
{
    if (bone) writeScriptVector(rotationOf(*bone).GetUp());
}

void SQBone::getRight()
{
    if (bone) writeScriptVector(rotationOf(*bone).GetRight());
}

void SQBone::getFront()
{
    if (!bone) return;
    const Matrix4x4 rotation = rotationOf(*bone);
    const float side = handedFront(rotation).Dot(rotation.GetFront()) < 0.0f ? -1.0f : 1.0f;
    Vector3D front{0.0f, 0.0f, side};
    front.TransformCoord(rotation).Normalize();
    writeScriptVector(front);
}

int SQBone::getChildNum()
{
    return bone ? static_cast<int>(bone->getModelChildren().size()) : 0;
}

const char* SQBone::getChildName(int index)
{
    if (!bone || index < 0 || static_cast<size_t>(index) >= bone->getModelChildren().size()) return "";
    return bone->getModelChildren()[static_cast<size_t>(index)]->getName().c_str();
}

// Nothing is attached yet: the answer only says whether the body's object exists.
int SQBone::attachRigidBody(const char* bodyName, int, int, int)
{
    if (!bone || !bodyName || !bodyName[0] || !getTask()) return -1;
    return getTask()->findObject(bodyName) ? 0 : -1;
}

void SQBone::registerClass(HSQUIRRELVM v)
{
    using S = SQBone;
    static const SScriptMethod<S> methods[] = {
        {"create", &S::create},
        {"getPosition", &S::getPosition},
        {"getRotate", &S::getRotate},
        {"getUp", &S::getUp},
        {"getRight", &S::getRight},
        {"getFront", &S::getFront},
        {"getChildNum", &S::getChildNum},
        {"getChildName", &S::getChildName},
        {"attachRigidBody", &S::attachRigidBody},
        {"detachRigidBody", &S::detachRigidBody},
    };
    RegisterScriptClass<SQBone>(v, "SQBone", {methods});
}

}  // namespace Vaskel::Squirrel
