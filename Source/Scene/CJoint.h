#pragma once
// CJoint: the engine's handle on one joint between two rigid bodies. The
// body it starts from (A) keeps it by name; scripts may hold more
// references. It keeps a copy of the limits and springs last given, and the
// names of its two body wrappers as they were at set-up, so that its
// setting record can be written back even for bodies that carry no wrapper
// (those made from a record).
#include <string>

#include "App/CObject.h"
#include "Scene/SJointParameters.h"
#include "Vurne/Vector3D.h"

namespace Vurne {
class IPhysicsJoint;
class IPhysicsWorld;
}  // namespace Vurne

namespace Vaskel {

class CRigidBody;
struct SJointSetting;

class CJoint : public CObject {
public:
    enum Kind { kBall = 0, kSixDof = 1 };

    explicit CJoint(const std::string& name);
    ~CJoint() override;

    // Holds the world and takes a fresh joint from it: 0, or -1 for a null
    // world or when the world makes none.
    int attachToWorld(Vurne::IPhysicsWorld* world);
    // The set-ups act only while a middleware joint is held.
    void setUpBall(CRigidBody* a, CRigidBody* b, const Vurne::Vector3D& pivot, int flag);
    void setFrame(CRigidBody* a, CRigidBody* b, const Vurne::Vector3D& position,
                  const Vurne::Vector3D& rotationDegrees, int flag);
    // Frames and linear limits under the model scale; the record's ERP, CFM,
    // threshold and kind are not applied.
    void setUpFromRecord(CRigidBody* a, CRigidBody* b, const Vurne::Vector3D& scale,
                         const SJointSetting& record);

    // Each reaches the middleware joint and is then kept in the parameters;
    // without a middleware joint nothing happens.
    void setAngularLowerLimit(float x, float y, float z);
    void setAngularUpperLimit(float x, float y, float z);
    void setAngularSpringEnabled(int x, int y, int z);
    void setAngularSpringStiffness(float x, float y, float z);
    void setAngularSpringDamping(float x, float y, float z);
    void setLinearLowerLimit(float x, float y, float z);
    void setLinearUpperLimit(float x, float y, float z);
    void setLinearSpringEnabled(int x, int y, int z);
    void setLinearSpringStiffness(float x, float y, float z);
    void setLinearSpringDamping(float x, float y, float z);

    // Passed through to the middleware joint; getters answer 0 without one.
    void setERP(float value);
    void setCFM(float value);
    void setBreakingImpulseThreshold(float value);
    float getERP() const;
    float getCFM() const;
    float getBreakingImpulseThreshold() const;

    // Fills the record with the model scale taken out: 0, or -1 without a
    // middleware joint or one of its bodies, for a name that does not fit,
    // or a zero scale component.
    int writeRecord(const Vurne::Vector3D& scale, SJointSetting& record) const;

    // Takes the middleware joint out of the world; it stays held.
    void detach();
    virtual int update() { return 0; }

    int getKind() const { return kind; }
    const SJointParameters& getParameters() const { return parameters; }
    int getSetupFlag() const { return setupFlag; }
    Vurne::IPhysicsJoint* getMiddlewareJoint() const { return joint; }

private:
    void rememberBodies(const CRigidBody* a, const CRigidBody* b);

    int kind = kBall;
    SJointParameters parameters;
    int setupFlag = 0;
    Vurne::IPhysicsJoint* joint = nullptr;  // one reference
    Vurne::IPhysicsWorld* world = nullptr;  // one reference
    std::string bodyNameA;
    std::string bodyNameB;
};

}  // namespace Vaskel
