#pragma once
// SQJoint: the script class "SQJoint". It looks up a joint that a script
// rigid body made, by body object name and joint name, keeps a reference to
// it and forwards limits, springs, ERP, CFM and the breaking impulse
// threshold to it. Every method but "create" does nothing without a held
// joint (getters answer 0). The reference keeps the joint alive on its own,
// detached once its body's wrapper is gone.
#include <string>

#include "Script/SQRenderingObject.h"
#include "squirrel.h"

namespace Vaskel {
class CJoint;
}

namespace Vaskel::Squirrel {

class SQJoint : public SQRenderingObject {
public:
    explicit SQJoint(const std::string& name) : SQRenderingObject(name) {}
    ~SQJoint() override;

    static void registerClass(HSQUIRRELVM v);

    int create(const char* bodyName, const char* jointName);
    void setAngularUpperLimit(float x, float y, float z);
    void setAngularLowerLimit(float x, float y, float z);
    void setAngularEnableSpring(int x, int y, int z);
    void setAngularSpringStiffness(float x, float y, float z);
    void setAngularSpringDamping(float x, float y, float z);
    void setLinearUpperLimit(float x, float y, float z);
    void setLinearLowerLimit(float x, float y, float z);
    void setLinearEnableSpring(int x, int y, int z);
    void setLinearSpringStiffness(float x, float y, float z);
    void setLinearSpringDamping(float x, float y, float z);
    void setERP(float value);
    float getERP();
    void setCFM(float value);
    float getCFM();
    void setBreakingImpulseThreshold(float value);
    float getBreakingImpulseThreshold();

private:
    void hold(CJoint* joint);

    CJoint* heldJoint = nullptr;  // one reference
};

}  // namespace Vaskel::Squirrel
