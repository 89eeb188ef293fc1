#pragma once
// SQRigidBody: the script class "SQRigidBody", a script's rigid body. It
// holds one CRigidBody wrapper, made afresh by every create method, and
// drives the wrapper's tweens once per frame. Methods that need a body do
// nothing (getters answer 0) without a wrapper or without a middleware
// body. Vector arguments are any values with "x", "y" and "z"; vector
// results go to SQMATH_RET_1..3.
#include <string>

#include "Script/SQRenderingObject.h"
#include "Script/SquirrelObject.h"
#include "squirrel.h"

namespace Vurne {
class IPhysicsBody;
}

namespace Vaskel {
class CRigidBody;
}

namespace Vaskel::Squirrel {

class SQRigidBody : public SQRenderingObject {
public:
    explicit SQRigidBody(const std::string& name) : SQRenderingObject(name) {}
    ~SQRigidBody() override;

    static void registerClass(HSQUIRRELVM v);

    int create(const char* objectName);
    int createPlane(SquirrelObject position, SquirrelObject normal, int worldId);
    int createSphere(float mass, SquirrelObject position, float radius, int worldId);
    int createBox(float mass, SquirrelObject position, SquirrelObject size, int worldId);
    int createCylinder(float mass, SquirrelObject position, float radius, float height, int worldId);
    int createCapsule(float mass, SquirrelObject position, float radius, float height, int worldId);
    void setEnableDynamics(int enable);
    void setEnableCollision(int enable);
    void setEnableGravity(int enable);
    void setEnableControler(int enable);
    int attachWithBallJoint(const char* jointName, const char* otherName, SquirrelObject pivot, int flag);
    int attachWith6DOFJoint(const char* jointName, const char* otherName, SquirrelObject position,
                            SquirrelObject rotation, int flag);
    int releaseJoint(const char* jointName);
    void reset();
    void setFrictionalCoefficient(float value);
    float getFrictionalCoefficient();
    void setRestitutionCoefficient(float value);
    float getRestitutionCoefficient();
    void setLinearDamping(float value);
    void setAngularDamping(float value);
    void setLinearFactor(float x, float y, float z);
    void setAngularFactor(float x, float y, float z);
    void addForce(SquirrelObject force, int, int);
    void addForceAt(SquirrelObject force, SquirrelObject point, int, int);
    void addTorque(SquirrelObject torque, int, int);
    void setLinearVelocity(SquirrelObject velocity);
    void setAngularVelocity(SquirrelObject velocity);
    void getLinearVelocity();
    void getAngularVelocity();
    void move(float x, float y, float z, int durationMs, int easing);
    void rotate(float x, float y, float z, int durationMs, int easing);
    void getMove() { getPosition(); }
    void getRotate();
    void getPosition();
    int isMoving();
    int isRotating();

    // Runs the wrapper's update: 0, or -1 without a wrapper.
    int update() override;

    CRigidBody* getRigidBody() const { return rigidBody; }
    // The middleware body, or null without a wrapper or body.
    Vurne::IPhysicsBody* body() const;

private:
    // The script rigid body of that name in this object's task that holds a
    // middleware body; null for an empty name, no object, or any other kind.
    SQRigidBody* findBodyObject(const char* name) const;
    // Drops the held wrapper and holds a new one named after this object.
    void renewWrapper();

    CRigidBody* rigidBody = nullptr;  // one reference
};

}  // namespace Vaskel::Squirrel
