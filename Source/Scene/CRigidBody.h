#pragma once
// CRigidBody: the engine's handle on one rigid body of a physics world that
// the application keeps by id. It remembers the shape it was made with,
// moves and turns the body through two tweens, keeps the joints that start
// at this body by name, and reads and writes its physics-setting record.
//
// The body carries this wrapper as its user pointer (bodies made from a
// record carry none); the pointer is cleared before the wrapper lets go of
// the body, so a body that a joint or the world keeps alive never points at
// a freed wrapper.
#include <map>
#include <string>

#include "App/CObject.h"
#include "Tween/CTweenValue.h"
#include "Vurne/Vector3D.h"

namespace Vurne {
class IPhysicsBody;
class IPhysicsWorld;
}  // namespace Vurne

namespace Vaskel {

class CJoint;
struct SJointSetting;
struct SRigidBodyFrame;
struct SRigidBodySetting;

class CRigidBody : public CObject {
public:
    enum ShapeKind { kSphere = 0, kBox = 1, kCylinder = 2, kCapsule = 3, kPlane = 4 };

    explicit CRigidBody(const std::string& name);
    ~CRigidBody() override;

    // Each makes a new body in the world of the given id, replacing the one
    // held: 0, or -1 when the id names no world (nothing changes then) or
    // the world refuses the values (the wrapper is left without a body).
    int createPlane(const Vurne::Vector3D& position, const Vurne::Vector3D& normal, int worldId);
    int createSphere(float mass, const Vurne::Vector3D& position, float radius, int worldId);
    int createBox(float mass, const Vurne::Vector3D& position, const Vurne::Vector3D& size, int worldId);
    int createCylinder(float mass, const Vurne::Vector3D& position, float radius, float height, int worldId);
    int createCapsule(float mass, const Vurne::Vector3D& position, float radius, float height, int worldId);
    // A body at the origin from a record, its size under the model scale;
    // no user pointer. -1 without a world; an unknown shape kind makes no
    // body and still answers 0.
    int createFromRecord(const Vurne::Vector3D& scale, const SRigidBodySetting& record, int worldId);
    // Fills the record with the model scale taken out: 0, or -1 without a
    // body, for a name that does not fit its field or a zero scale component.
    int writeRecord(const SRigidBodyFrame& frame, const Vurne::Vector3D& scale,
                    SRigidBodySetting& record) const;

    // Tween the pose from where it is now; a duration of 0 places the body at once.
    void move(const Vurne::Vector3D& target, unsigned durationMs, int easing);
    void rotate(const Vurne::Vector3D& degrees, unsigned durationMs, int easing);
    // While a tween runs, its value; otherwise the body's own pose (the
    // tween's value without a body).
    Vurne::Vector3D getPosition() const;
    Vurne::Vector3D getRotate() const;
    // (0, 0, 0) without a body.
    Vurne::Vector3D getLinearVelocity() const;
    Vurne::Vector3D getAngularVelocity() const;

    // Advances both tweens and pushes the pose to the body when one ran or
    // a timed move or rotate started; 0.
    virtual int update();
    virtual int idle() { return 0; }

    // The joint of that name with an added reference, or null.
    CJoint* getJoint(const std::string& name) const;
    void releaseJoint(const std::string& name);
    // Each replaces a joint of the same name, then joins this body (A) to
    // other's body (B); a joint that cannot be made in this body's world is
    // dropped.
    void attachWithBallJoint(const std::string& name, CRigidBody* other, const Vurne::Vector3D& pivot,
                             int flag);
    void attachWith6DOFJoint(const std::string& name, CRigidBody* other, const Vurne::Vector3D& position,
                             const Vurne::Vector3D& rotation, int flag);
    void attachJointFromRecord(CRigidBody* other, const Vurne::Vector3D& scale, const SJointSetting& record);

    Vurne::IPhysicsBody* getBody() const { return body; }
    Vurne::IPhysicsWorld* getWorld() const { return world; }
    int getShapeKind() const { return shapeKind; }
    const Vurne::Vector3D& getShapeSize() const { return shapeSize; }
    bool isMoving() const { return positionTween.m_active != 0; }
    bool isRotating() const { return rotationTween.m_active != 0; }
    bool isTransformDirty() const { return transformDirty != 0; }
    const std::map<std::string, CJoint*>& getJoints() const { return joints; }
    const std::string& getGroupName() const { return groupName; }
    void setGroupName(const std::string& name) { groupName = name; }

private:
    // Looks the world up first: -1, changing nothing, when there is none.
    int takeWorld(int worldId);
    void dropBody();
    // The new body (or none) becomes the held one, tagged with this wrapper.
    int keepCreatedBody(Vurne::IPhysicsBody* created, ShapeKind kind, const Vurne::Vector3D& size,
                        const Vurne::Vector3D& position);
    // Makes a joint in this body's world; null when the world makes none.
    CJoint* newJoint(const std::string& name);

    CTweenValue3D rotationTween;
    CTweenValue3D positionTween;
    int transformDirty = 0;
    std::string groupName;
    std::map<std::string, CJoint*> joints;  // one reference each
    int shapeKind = kSphere;
    Vurne::Vector3D shapeSize;
    Vurne::IPhysicsWorld* world = nullptr;  // one reference
    Vurne::IPhysicsBody* body = nullptr;    // one reference
};

}  // namespace Vaskel
