/*
 * Forwards joint set-ups, limits and springs to a middleware joint and mirrors what it forwards,
 * so that the joint can be written out as a setting record and rebuilt from one. attachToWorld has
 * to come first, because it makes the joint that the set-ups and setters need. Limits and springs
 * belong after a six-axis set-up, which clears the mirrored parameters; setUpFromRecord follows
 * that order. Records hold lengths free of the model scale: setUpFromRecord multiplies it in and
 * writeRecord divides it out.
 */
#include "Scene/CJoint.h"

#include "Scene/CRigidBody.h"
#include "Scene/SJointSetting.h"
#include "Vurne/IPhysicsBody.h"
#include "Vurne/IPhysicsJoint.h"
#include "Vurne/IPhysicsWorld.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel {

using Vurne::Matrix4x4;
using Vurne::Vector3D;

namespace {

// A null wrapper becomes a null body, which the set-ups pass on to the middleware as it is.
Vurne::IPhysicsBody* bodyOf(const CRigidBody* wrapper)
{
    return wrapper ? wrapper->getBody() : nullptr;
}

std::string nameOf(const CRigidBody* wrapper)
{
    return wrapper ? wrapper->getName() : std::string();
}

// Elements 12 to 14 hold the translation; the rotation part must stay unscaled. With scale.x 2, an
// x offset of 3 becomes 6.
void scaleTranslation(Matrix4x4& m, const Vector3D& scale)
{
    m[12] *= scale.x;
    m[13] *= scale.y;
    m[14] *= scale.z;
}

// Divides unchecked: writeRecord turns away zero scale components before it gets here.
void unscaleTranslation(Matrix4x4& m, const Vector3D& scale)
{
    m[12] /= scale.x;
    m[13] /= scale.y;
    m[14] /= scale.z;
}

void unscale(std::array<float, 3>& limit, const Vector3D& scale)
{
    limit[0] /= scale.x;
    limit[1] /= scale.y;
    limit[2] /= scale.z;
}

// The wrapper a body carries, or the name remembered at set-up for a body
// that carries none (one made from a record).
std::string wrapperNameOr(Vurne::IPhysicsBody* body, const std::string& remembered)
{
    // The body must not be null, and its user pointer is read as a CRigidBody. A wrapper still
    // present wins, so a name changed since set-up is the one returned.
    const auto* wrapper = static_cast<const CRigidBody*>(body->GetUserPointer());
    return wrapper ? wrapper->getName() : remembered;
}

}  // namespace

CJoint::CJoint(const std::string& name) : CObject(name) {}

CJoint::~CJoint()
{
    // Release gives up only this reference, so Detach is needed to take the joint out of the world
    // even if someone else still holds it.
    if (joint) {
        joint->Detach();
        joint->Release();
    }
    joint = nullptr;
    if (world) world->Release();
    world = nullptr;
}

int CJoint::attachToWorld(Vurne::IPhysicsWorld* newWorld)
{
    if (world) world->Release();
    world = newWorld;
    if (!world) return -1;
    world->AddRef();
    if (joint) {
        joint->Detach();
        joint->Release();
    }
    // The fresh joint receives no set-up here: kind, the parameters and the body names keep their
    // earlier values until a set-up runs.
    joint = world->CreateJoint();
    return joint ? 0 : -1;
}

// Copies the names instead of keeping the wrappers, so nothing here depends on how long the
// wrappers live. A null wrapper leaves an empty name.
void CJoint::rememberBodies(const CRigidBody* a, const CRigidBody* b)
{
    bodyNameA = nameOf(a);
    bodyNameB = nameOf(b);
}

void CJoint::setUpBall(CRigidBody* a, CRigidBody* b, const Vector3D& pivot, int flag)
{
    if (!joint) return;
    kind = kBall;
    setupFlag = flag;
    rememberBodies(a, b);
    joint->SetUpBall(bodyOf(a), bodyOf(b), pivot, flag);
}

void CJoint::setFrame(CRigidBody* a, CRigidBody* b, const Vector3D& position, const Vector3D& rotationDegrees,
                      int flag)
{
    if (!joint) return;
    // The angles are in degrees. The position is written into the translation elements afterwards,
    // so the rotation does not turn it.
    Matrix4x4 frame = Matrix4x4::RotationZXY(rotationDegrees.x, rotationDegrees.y, rotationDegrees.z);
    frame[12] = position.x;
    frame[13] = position.y;
    frame[14] = position.z;
    rememberBodies(a, b);
    joint->SetUp6DOF(bodyOf(a), bodyOf(b), frame, flag);
    kind = kSixDof;
    // Limits mirrored for the previous set-up no longer count; callers give them again after this
    // call.
    parameters = {};
    setupFlag = flag;
}

void CJoint::setUpFromRecord(CRigidBody* a, CRigidBody* b, const Vector3D& scale, const SJointSetting& record)
{
    // Works on copies because the record is const and must keep its unscaled frames.
    Matrix4x4 frameA = record.frameA;
    Matrix4x4 frameB = record.frameB;
    scaleTranslation(frameA, scale);
    scaleTranslation(frameB, scale);
    if (joint) {
        rememberBodies(a, b);
        joint->SetUp6DOFWithFrames(bodyOf(a), bodyOf(b), frameA, frameB, record.setupFlag);
        kind = kSixDof;
        parameters = {};
        setupFlag = record.setupFlag;
    }
    // These calls must follow the set-up above, which resets the mirror they fill. Without a joint
    // each one returns at once.
    const SJointParameters& p = record.parameters;
    setAngularUpperLimit(p.angularUpperLimit[0], p.angularUpperLimit[1], p.angularUpperLimit[2]);
    setAngularLowerLimit(p.angularLowerLimit[0], p.angularLowerLimit[1], p.angularLowerLimit[2]);
    setAngularSpringEnabled(p.angularSpringEnabled[0], p.angularSpringEnabled[1], p.angularSpringEnabled[2]);
    setAngularSpringDamping(p.angularSpringDamping[0], p.angularSpringDamping[1], p.angularSpringDamping[2]);
    setAngularSpringStiffness(p.angularSpringStiffness[0], p.angularSpringStiffness[1],
                              p.angularSpringStiffness[2]);
    // Linear limits are lengths and take the scale, while angles and spring values do not. A limit
    // of 0.5 under scale 2 is set and mirrored as 1.0, and writeRecord turns it back into 0.5.
    setLinearUpperLimit(p.linearUpperLimit[0] * scale.x, p.linearUpperLimit[1] * scale.y,
                        p.linearUpperLimit[2] * scale.z);
    setLinearLowerLimit(p.linearLowerLimit[0] * scale.x, p.linearLowerLimit[1] * scale.y,
                        p.linearLowerLimit[2] * scale.z);
    setLinearSpringEnabled(p.linearSpringEnabled[0], p.linearSpringEnabled[1], p.linearSpringEnabled[2]);
    setLinearSpringDamping(p.linearSpringDamping[0], p.linearSpringDamping[1], p.linearSpringDamping[2]);
    setLinearSpringStiffness(p.linearSpringStiffness[0], p.linearSpringStiffness[1],
                             p.linearSpringStiffness[2]);
}

// Each triple setter reaches the middleware joint first and keeps the
// values only when there is one.
#define VASKEL_JOINT_TRIPLE_SETTER(Name, Type, Field) \
    void CJoint::set##Name(Type x, Type y, Type z)    \
    {                                                 \
        if (!joint) return;                           \
        joint->Set##Name(x, y, z);                    \
        parameters.Field = {x, y, z};                 \
    }

// The first argument names both setters and the last the mirror field: this line defines
// setAngularLowerLimit, which calls SetAngularLowerLimit and fills parameters.angularLowerLimit.
VASKEL_JOINT_TRIPLE_SETTER(AngularLowerLimit, float, angularLowerLimit)
VASKEL_JOINT_TRIPLE_SETTER(AngularUpperLimit, float, angularUpperLimit)
VASKEL_JOINT_TRIPLE_SETTER(AngularSpringEnabled, int, angularSpringEnabled)
VASKEL_JOINT_TRIPLE_SETTER(AngularSpringStiffness, float, angularSpringStiffness)
VASKEL_JOINT_TRIPLE_SETTER(AngularSpringDamping, float, angularSpringDamping)
VASKEL_JOINT_TRIPLE_SETTER(LinearLowerLimit, float, linearLowerLimit)
VASKEL_JOINT_TRIPLE_SETTER(LinearUpperLimit, float, linearUpperLimit)
VASKEL_JOINT_TRIPLE_SETTER(LinearSpringEnabled, int, linearSpringEnabled)
VASKEL_JOINT_TRIPLE_SETTER(LinearSpringStiffness, float, linearSpringStiffness)
VASKEL_JOINT_TRIPLE_SETTER(LinearSpringDamping, float, linearSpringDamping)

#undef VASKEL_JOINT_TRIPLE_SETTER

void CJoint::setERP(float value)
{
    // Not mirrored, unlike the triples: the joint alone holds this value, and writeRecord reads it
    // back from there.
    if (joint) joint->SetERP(value);
}

void CJoint::setCFM(float value)
{
    if (joint) joint->SetCFM(value);
}

void CJoint::setBreakingImpulseThreshold(float value)
{
    if (joint) joint->SetBreakingImpulseThreshold(value);
}

float CJoint::getERP() const
{
    return joint ? joint->GetERP() : 0.0f;
}

float CJoint::getCFM() const
{
    return joint ? joint->GetCFM() : 0.0f;
}

float CJoint::getBreakingImpulseThreshold() const
{
    // The middleware answers with a pointer, and a null one reads as 0.
    const float* value = joint ? joint->GetBreakingImpulseThreshold() : nullptr;
    return value ? *value : 0.0f;
}

void CJoint::detach()
{
    if (joint) joint->Detach();
}

int CJoint::writeRecord(const Vector3D& scale, SJointSetting& record) const
{
    if (!joint) return -1;
    if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f) return -1;
    Vurne::IPhysicsBody* a = joint->GetBodyA();
    Vurne::IPhysicsBody* b = joint->GetBodyB();
    // Both getters hand over a reference, so whichever body did arrive is released before giving
    // up.
    if (!a || !b) {
        if (a) a->Release();
        if (b) b->Release();
        return -1;
    }
    // The names are copied out before the releases, after which the bodies may no longer be used.
    const std::string nameA = wrapperNameOr(a, bodyNameA);
    const std::string nameB = wrapperNameOr(b, bodyNameB);
    a->Release();
    b->Release();

    // The names go in first and all together: if one does not fit, all three are blanked and the
    // other fields remain untouched.
    if (!setSettingName(record.name, getName()) || !setSettingName(record.bodyNameA, nameA) ||
        !setSettingName(record.bodyNameB, nameB)) {
        record.name.fill('\0');
        record.bodyNameA.fill('\0');
        record.bodyNameB.fill('\0');
        return -1;
    }
    record.kind = kind;
    record.parameters = parameters;
    record.setupFlag = setupFlag;
    record.cfm = joint->GetCFM();
    record.erp = joint->GetERP();
    record.breakingImpulseThreshold = getBreakingImpulseThreshold();
    joint->GetFrameA(&record.frameA);
    joint->GetFrameB(&record.frameB);
    // Only the record's copies are divided; the mirror keeps the scaled limits that the joint is
    // using.
    unscaleTranslation(record.frameA, scale);
    unscaleTranslation(record.frameB, scale);
    unscale(record.parameters.linearLowerLimit, scale);
    unscale(record.parameters.linearUpperLimit, scale);
    return 0;
}

}  // namespace Vaskel
