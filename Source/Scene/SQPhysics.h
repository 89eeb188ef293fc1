#pragma once
// SQPhysics: the script class "SQPhysics", a script's handle on one of the
// physics worlds the application keeps by id. It reads and sets the world's
// gravity and activity and casts rays and sweeps bodies through it. A
// world deleted from the application stays alive while an object holds it.
#include <string>

#include "Script/SQObject.h"
#include "Script/SquirrelObject.h"
#include "squirrel.h"

namespace Vurne {
class IPhysicsWorld;
struct SPhysicsHit;
}  // namespace Vurne

namespace Vaskel::Squirrel {

class SQPhysics : public SQObject {
public:
    explicit SQPhysics(const std::string& name) : SQObject(name) {}
    ~SQPhysics() override;

    static void registerClass(HSQUIRRELVM v);

    // 1 when the id names a world (now held), else 0 and none held.
    int init(int id);
    void setGravity(float x, float y, float z);
    void getGravity();
    void setActive(int active);
    int isActive();
    // {name, normal, position}, or null without a world, on a miss, or on a
    // body no script wrapper owns. Only the mask's low 16 bits are used.
    SquirrelObject rayTest(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, int mask);
    // The same plus "distance"; -1 when bodyName names no script rigid body
    // that holds a body.
    SquirrelObject sweepTest(const char* bodyName, float toX, float toY, float toZ, float sweepValue,
                             int mask);

private:
    void dropWorld();

    Vurne::IPhysicsWorld* world = nullptr;  // one reference
};

}  // namespace Vaskel::Squirrel
