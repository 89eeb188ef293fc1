/*
 * Ties one physics body to two tweens, a named set of joints and a saved record. A create call
 * finds the world, drops the old body and then asks the world for the new one; joints are made in
 * that same world. The pose has two sources: a running tween decides it, and once the tween rests
 * the simulated body does, so a new move starts from wherever physics has taken the body. Timed
 * tweens reach the body through update. What the three floats of shapeSize mean depends on the
 * shape kind.
 */
#include "Scene/CRigidBody.h"

#include <algorithm>

#include "App/CApp.h"
#include "Scene/CJoint.h"
#include "Scene/SJointSetting.h"
#include "Scene/SRigidBodyFrame.h"
#include "Scene/SRigidBodySetting.h"
#include "Scene/SceneMath.h"
#include "Vurne/IPhysicsBody.h"
#include "Vurne/IPhysicsJoint.h"
#include "Vurne/IPhysicsWorld.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel {

using Vurne::Matrix4x4;
using Vurne::Vector3D;

namespace {

float largest(float a, float b, float c)
{
    return std::max(a, std::max(b, c));
}

// Row-vector layout: elements 12 to 14, the fourth row, hold the position, so a point is turned
// first and then moved.
Matrix4x4 poseMatrix(const Vector3D& degrees, const Vector3D& position)
{
    Matrix4x4 m = Matrix4x4::RotationZXY(degrees.x, degrees.y, degrees.z);
    m[12] = position.x;
    m[13] = position.y;
    m[14] = position.z;
    return m;
}

}  // namespace

CRigidBody::CRigidBody(const std::string& name) : CObject(name)
{
    rotationTween.start({}, {}, 0u, 0);
    positionTween.start({}, {}, 0u, 0);
}

CRigidBody::~CRigidBody()
{
    for (auto& [name, joint] : joints) {
        joint->detach();
        joint->release();
    }
    joints.clear();
    dropBody();
    if (world) world->Release();
    world = nullptr;
}

void CRigidBody::dropBody()
{
    if (!body) return;
    // The body may outlive this wrapper (a joint or the world holds it).
    body->SetUserPointer(nullptr);
    body->Release();
    body = nullptr;
}

int CRigidBody::takeWorld(int worldId)
{
    // The lookup's reference is the one kept in world. The old one is released only afterwards, so
    // naming the same world again does not let go of it in between.
    Vurne::IPhysicsWorld* found = CApp::instance ? CApp::instance->getPhysicsWorld(worldId) : nullptr;
    if (!found) return -1;
    if (world) world->Release();
    world = found;
    return 0;
}

int CRigidBody::keepCreatedBody(Vurne::IPhysicsBody* created, ShapeKind kind, const Vector3D& size,
                                const Vector3D& position)
{
    body = created;
    if (!body) return -1;
    body->SetUserPointer(this);
    positionTween.start(positionTween.m_value, position, 0u, 0);
    shapeKind = kind;
    shapeSize = size;
    return 0;
}

int CRigidBody::createPlane(const Vector3D& position, const Vector3D& normal, int worldId)
{
    if (takeWorld(worldId) != 0) return -1;
    dropBody();
    // A plane has no size, so its normal is stored in shapeSize, and writeRecord copies it without
    // scaling.
    return keepCreatedBody(world->CreatePlaneBody(position, normal), kPlane, normal, position);
}

int CRigidBody::createSphere(float mass, const Vector3D& position, float radius, int worldId)
{
    if (takeWorld(worldId) != 0) return -1;
    dropBody();
    return keepCreatedBody(world->CreateSphereBody(mass, position, radius, Matrix4x4()), kSphere,
                           {radius, 0.0f, 0.0f}, position);
}

int CRigidBody::createBox(float mass, const Vector3D& position, const Vector3D& size, int worldId)
{
    if (takeWorld(worldId) != 0) return -1;
    dropBody();
    return keepCreatedBody(world->CreateBoxBody(mass, position, size, Matrix4x4()), kBox, size, position);
}

int CRigidBody::createCylinder(float mass, const Vector3D& position, float radius, float height, int worldId)
{
    if (takeWorld(worldId) != 0) return -1;
    dropBody();
    return keepCreatedBody(world->CreateCylinderBody(mass, position, radius, height, Matrix4x4()), kCylinder,
                           {radius, height, 0.0f}, position);
}

int CRigidBody::createCapsule(float mass, const Vector3D& position, float radius, float height, int worldId)
{
    if (takeWorld(worldId) != 0) return -1;
    dropBody();
    return keepCreatedBody(world->CreateCapsuleBody(mass, position, radius, height, Matrix4x4()), kCapsule,
                           {radius, height, 0.0f}, position);
}

// Sets body directly instead of through keepCreatedBody, so the position tween is not restarted;
// with both tweens at rest the pose is read from the body.
int CRigidBody::createFromRecord(const Vector3D& scale, const SRigidBodySetting& record, int worldId)
{
    if (takeWorld(worldId) != 0) return -1;
    dropBody();
    const Vector3D origin;
    const Vector3D& size = record.shapeSize;
    shapeKind = record.shapeKind;
    switch (record.shapeKind) {
        case kPlane:
            body = world->CreatePlaneBody(origin, size);
            shapeSize = size;
            break;
        case kSphere: {
            // A sphere cannot stretch, so the largest factor wins: radius 2 under scale (1, 3, 2)
            // becomes 6.
            const float radius = size.x * largest(scale.x, scale.y, scale.z);
            body = world->CreateSphereBody(record.mass, origin, radius, Matrix4x4());
            shapeSize = {radius, 0.0f, 0.0f};
            break;
        }
        case kBox:
            shapeSize = {size.x * scale.x, size.y * scale.y, size.z * scale.z};
            body = world->CreateBoxBody(record.mass, origin, shapeSize, Matrix4x4());
            break;
        case kCylinder:
        case kCapsule: {
            // The height is scaled by y and the round section by the larger of x and z: radius 2
            // and height 5 under scale (1, 4, 3) become 6 and 20, and writeRecord divides them
            // back to 2 and 5.
            const float radius = size.x * std::max(scale.z, scale.x);
            const float height = size.y * scale.y;
            body = record.shapeKind == kCylinder
                       ? world->CreateCylinderBody(record.mass, origin, radius, height, Matrix4x4())
                       : world->CreateCapsuleBody(record.mass, origin, radius, height, Matrix4x4());
            shapeSize = {radius, height, 0.0f};
            break;
        }
        default:
            break;  // a kind this engine does not know: no body
    }
    return 0;
}

int CRigidBody::writeRecord(const SRigidBodyFrame& frame, const Vector3D& scale,
                            SRigidBodySetting& record) const
{
    if (!body) return -1;
    if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f) return -1;
    // The names go first because they can fail. The first may already be written when the second
    // does not fit, so both are blanked; no other field has been touched yet.
    if (!setSettingName(record.frameName, frame.name) || !setSettingName(record.name, getName())) {
        record.name.fill('\0');
        record.frameName.fill('\0');
        return -1;
    }
    // Multiplying on the left takes the scale out of the three axis rows but leaves the fourth row
    // alone, so the position is divided by hand: x = 10 under a scale of 2 is stored as 5.
    record.frameMatrix = Matrix4x4::Scaling(scale).Inverse() * frame.physicsMatrix;
    record.frameMatrix[12] /= scale.x;
    record.frameMatrix[13] /= scale.y;
    record.frameMatrix[14] /= scale.z;
    record.mass = body->GetMass();
    record.friction = body->GetFriction();
    record.restitution = body->GetRestitution();
    record.gravityEnabled = body->IsGravityEnabled();
    record.linearDamping = body->GetLinearDamping();
    record.angularDamping = body->GetAngularDamping();
    record.bodyState = body->GetStateFlags();
    record.reserved = frame.reserved;
    record.shapeKind = shapeKind;
    record.shapeSize = shapeSize;
    // Undoes the scaling of createFromRecord with the same choice of factor, so loading under the
    // same scale restores the shape.
    switch (shapeKind) {
        case kSphere:
            record.shapeSize.x /= largest(scale.x, scale.y, scale.z);
            break;
        case kBox:
            record.shapeSize = {shapeSize.x / scale.x, shapeSize.y / scale.y, shapeSize.z / scale.z};
            break;
        case kCylinder:
        case kCapsule:
            record.shapeSize.x /= std::max(scale.x, scale.z);
            record.shapeSize.y /= scale.y;
            break;
        default:
            break;  // a plane's normal carries no scale
    }
    return 0;
}

void CRigidBody::move(const Vector3D& target, unsigned durationMs, int easing)
{
    // getPosition is evaluated before start changes the tween, so a move given halfway through
    // another carries on from the point reached.
    positionTween.start(getPosition(), target, durationMs, easing);
    if (durationMs != 0) {
        transformDirty = 1;
    } else if (body) {
        body->SetPosition(positionTween.m_scaledValue);
    }
}

void CRigidBody::rotate(const Vector3D& degrees, unsigned durationMs, int easing)
{
    rotationTween.start(getRotate(), degrees, durationMs, easing);
    if (durationMs != 0) {
        transformDirty = 1;
    } else if (body) {
        const Vector3D& r = rotationTween.m_scaledValue;
        body->SetRotation(Matrix4x4::RotationZXY(r.x, r.y, r.z));
    }
}

Vector3D CRigidBody::getPosition() const
{
    if (!body || positionTween.m_active) return positionTween.m_scaledValue;
    Vector3D position;
    body->GetPosition(&position);
    return position;
}

Vector3D CRigidBody::getRotate() const
{
    if (!body || rotationTween.m_active) return rotationTween.m_scaledValue;
    Matrix4x4 rotation;
    body->GetRotation(&rotation);
    // The angles are recovered from a matrix, so whole turns are lost: 370 degrees and 10 degrees
    // read back alike.
    return matrixToEulerDegrees(rotation);
}

Vector3D CRigidBody::getLinearVelocity() const
{
    if (!body) return {};
    Vector3D velocity;
    body->GetLinearVelocity(&velocity);
    return velocity;
}

Vector3D CRigidBody::getAngularVelocity() const
{
    if (!body) return {};
    Vector3D velocity;
    body->GetAngularVelocity(&velocity);
    return velocity;
}

int CRigidBody::update()
{
    // Both updates are called before the test; inside the || a running rotation would skip the
    // position tween's step.
    const int rotating = rotationTween.update();
    const int moving = positionTween.update();
    if (rotating || moving || transformDirty) {
        // When just one tween runs, the other half of the pose is read from the body and written
        // back, which keeps what the simulation did to it.
        if (body) body->SetTransform(poseMatrix(getRotate(), getPosition()));
        transformDirty = 0;
    }
    return 0;
}

CJoint* CRigidBody::getJoint(const std::string& name) const
{
    const auto it = joints.find(name);
    if (it == joints.end()) return nullptr;
    // The caller owns this reference and must release it; the map keeps its own.
    it->second->addRef();
    return it->second;
}

void CRigidBody::releaseJoint(const std::string& name)
{
    const auto it = joints.find(name);
    if (it == joints.end()) return;
    CJoint* joint = it->second;
    // Erasing first keeps the map from holding a joint that release may free; the pointer was
    // copied out because erase ends the iterator.
    joints.erase(it);
    joint->release();
}

CJoint* CRigidBody::newJoint(const std::string& name)
{
    // The old joint goes before the new one is tried, so a failure leaves no joint under this
    // name.
    releaseJoint(name);
    auto* joint = new CJoint(name);
    if (joint->attachToWorld(world) != 0) {
        joint->release();
        return nullptr;
    }
    return joint;
}

void CRigidBody::attachWithBallJoint(const std::string& name, CRigidBody* other, const Vector3D& pivot,
                                     int flag)
{
    CJoint* joint = newJoint(name);
    if (!joint) return;
    joint->setUpBall(this, other, pivot, flag);
    // The creation reference from newJoint becomes the map's, so none is added.
    joints[name] = joint;
}

void CRigidBody::attachWith6DOFJoint(const std::string& name, CRigidBody* other, const Vector3D& position,
                                     const Vector3D& rotation, int flag)
{
    CJoint* joint = newJoint(name);
    if (!joint) return;
    joint->setFrame(this, other, position, rotation, flag);
    joints[name] = joint;
}

void CRigidBody::attachJointFromRecord(CRigidBody* other, const Vector3D& scale, const SJointSetting& record)
{
    const std::string name = settingNameText(record.name);
    CJoint* joint = newJoint(name);
    if (!joint) return;
    joint->setUpFromRecord(this, other, scale, record);
    joints[name] = joint;
}

}  // namespace Vaskel
