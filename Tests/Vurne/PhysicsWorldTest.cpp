// The physics world, its bodies and joints: what the engine's wrappers and
// scripts rely on, and the values that must never reach the simulation.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Vurne/ICore.h"
#include "Vurne/IPhysicsBody.h"
#include "Vurne/IPhysicsJoint.h"
#include "Vurne/IPhysicsWorld.h"

using Vurne::IPhysicsBody;
using Vurne::IPhysicsJoint;
using Vurne::IPhysicsWorld;
using Vurne::Matrix4x4;
using Vurne::SPhysicsHit;
using Vurne::Vector3D;

namespace {

// A sixtieth of a second, so 60 calls of Step make one simulated second. The fall distances
// expected below are worked out from it.
constexpr float kFrame = 0.016666668f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Gives each test its own core and world. Objects passed through keep() or made by joint() are
// released in TearDown; what a test creates straight from the world it must release itself.
class PhysicsWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        core = CreateVurne();
        ASSERT_NE(core, nullptr);
        world = core->CreatePhysicsWorld();
        ASSERT_NE(world, nullptr);
    }

    void TearDown() override
    {
        // Joints go first, then bodies, the world and last the core, so users are released before
        // what they use. world is null when SetUp failed early or when a test has already released
        // it.
        for (auto* joint : joints) joint->Release();
        for (auto* body : bodies) body->Release();
        if (world) world->Release();
        ReleaseVurne(core);
    }

    // Takes over the caller's reference. A null from a refused creation passes through unrecorded,
    // so the test can still check it and TearDown has nothing null to release.
    IPhysicsBody* keep(IPhysicsBody* body)
    {
        if (body) bodies.push_back(body);
        return body;
    }

    // An endless plane through the origin facing up, so a resting body's height is the distance
    // from its centre to its underside.
    IPhysicsBody* ground() { return keep(world->CreatePlaneBody({0, 0, 0}, {0, 1, 0})); }
    IPhysicsBody* sphere(float mass, const Vector3D& at, float radius = 0.5f)
    {
        return keep(world->CreateSphereBody(mass, at, radius, Matrix4x4()));
    }
    IPhysicsJoint* joint()
    {
        IPhysicsJoint* made = world->CreateJoint();
        if (made) joints.push_back(made);
        return made;
    }

    void step(int frames)
    {
        for (int i = 0; i < frames; ++i) world->Step(kFrame);
    }

    static Vector3D positionOf(IPhysicsBody* body)
    {
        Vector3D p;
        body->GetPosition(&p);
        return p;
    }

    Vurne::ICore* core = nullptr;
    IPhysicsWorld* world = nullptr;
    std::vector<IPhysicsBody*> bodies;
    std::vector<IPhysicsJoint*> joints;
};

TEST_F(PhysicsWorld, ShapesRestOnTheGroundAtTheirSize)
{
    ground();
    struct Case {
        const char* shape;
        IPhysicsBody* body;
        float restingY;
    };
    const float radius = 0.5f;
    const float height = 2.0f;
    // The bodies stand 5 apart along x and cannot touch one another. The box is given full sides,
    // so a height of 3 rests at 1.5, and the cylinder of height 1 at 0.5. The capsule rests at
    // half its straight part plus one cap: 2 / 2 + 0.5 = 1.5.
    const Case cases[] = {
        {"sphere", world->CreateSphereBody(1, {0, 3, 0}, radius, Matrix4x4()), radius},
        {"box (full sides)", world->CreateBoxBody(1, {5, 3, 0}, {1, 3, 1}, Matrix4x4()), 1.5f},
        {"cylinder", world->CreateCylinderBody(1, {10, 1, 0}, 2 * radius, 1.0f, Matrix4x4()), 0.5f},
        // The capsule's height is its straight part: the caps add a radius each.
        {"capsule", world->CreateCapsuleBody(1, {15, 5, 0}, radius, height, Matrix4x4()),
         height / 2 + radius},
    };
    // All bodies are recorded before the first assertion, so a fatal failure on one shape does not
    // leak the others.
    for (const Case& c : cases) keep(c.body);
    // About 6.7 seconds, enough for the capsule, which starts highest, to land and settle.
    step(400);
    for (const Case& c : cases) {
        ASSERT_NE(c.body, nullptr) << c.shape;
        EXPECT_NEAR(positionOf(c.body).y, c.restingY, 0.05f) << c.shape;
    }
}

TEST_F(PhysicsWorld, StepsOnlyWhileActiveAndKeepsTheActiveValue)
{
    EXPECT_EQ(*world->GetGravity(), Vector3D(0, -9.8f, 0));
    IPhysicsBody* ball = sphere(1, {0, 10, 0});
    world->SetActive(0);
    step(30);
    EXPECT_EQ(positionOf(ball).y, 10.0f);
    // Any value other than zero switches the world on, and the value reads back as it was given
    // instead of as 1.
    world->SetActive(7);
    EXPECT_EQ(world->IsActive(), 7);
    // The drop in this one step is 9.8 / 60 / 60, about 0.0027, hence the tight tolerance on the
    // height.
    world->Step(kFrame);
    // One fixed step, no interpolation: v = g t, then y -= v t.
    EXPECT_NEAR(positionOf(ball).y, 10.0f - 9.8f * kFrame * kFrame, 1e-5f);
}

TEST_F(PhysicsWorld, GravityChangeReachesSleepingBodies)
{
    ground();
    // Placed touching the ground, at a height equal to its radius, so it can come to rest at once
    // and fall asleep within the 5 seconds stepped.
    IPhysicsBody* ball = sphere(1, {0, 0.5f, 0});
    step(300);
    // State 1 means awake here. Without this check the test could pass on a ball that had stayed
    // awake and so prove nothing about waking it.
    ASSERT_NE(ball->GetStateFlags(), 1) << "the ball should have fallen asleep";
    // The solver skips sleeping bodies, so the change has to wake them; otherwise the ball would
    // stay at 0.5. Half a second of upward gravity lifts it by about 1.2, well past the 1.0 asked
    // for.
    world->SetGravity({0, 9.8f, 0});
    step(30);
    EXPECT_GT(positionOf(ball).y, 1.0f);
}

TEST_F(PhysicsWorld, UnusableValuesMakeNoBody)
{
    const Matrix4x4 identity;
    Matrix4x4 singular;
    std::memset(singular.m, 0, sizeof singular.m);
    Matrix4x4 nanRotation;
    // An element on the diagonal; the rest of the matrix stays the identity, so the NaN is the
    // sole reason for a refusal.
    nanRotation.m[5] = kNaN;
    const Vector3D at{0, 1, 0};
    struct Case {
        const char* what;
        std::function<IPhysicsBody*()> make;
    };
    // Each entry spoils one argument and keeps the others usable. Finite values are refused too
    // when they are too large, such as a radius of 2e6 or a coordinate of -1e7. Scaling by (-1, 1,
    // 1) can be inverted, but its determinant is -1, so it mirrors and is no rotation.
    const std::vector<Case> cases = {
        {"zero radius", [&] { return world->CreateSphereBody(1, at, 0, identity); }},
        {"negative radius", [&] { return world->CreateSphereBody(1, at, -1, identity); }},
        {"NaN radius", [&] { return world->CreateSphereBody(1, at, kNaN, identity); }},
        {"huge radius", [&] { return world->CreateSphereBody(1, at, 2e6f, identity); }},
        {"negative mass", [&] { return world->CreateSphereBody(-1, at, 1, identity); }},
        {"infinite mass", [&] { return world->CreateSphereBody(kInf, at, 1, identity); }},
        {"NaN position",
         [&] {
             return world->CreateSphereBody(1, {kNaN, 0, 0}, 1, identity);
         }},
        {"huge position",
         [&] {
             return world->CreateSphereBody(1, {0, 0, -1e7f}, 1, identity);
         }},
        {"NaN rotation", [&] { return world->CreateSphereBody(1, at, 1, nanRotation); }},
        {"singular rotation", [&] { return world->CreateSphereBody(1, at, 1, singular); }},
        {"mirroring rotation",
         [&] { return world->CreateSphereBody(1, at, 1, Matrix4x4::Scaling(-1, 1, 1)); }},
        {"flat box",
         [&] {
             return world->CreateBoxBody(1, at, {1, 0, 1}, identity);
         }},
        {"cylinder without height", [&] { return world->CreateCylinderBody(1, at, 1.0f, 0.0f, identity); }},
        {"capsule with NaN radius", [&] { return world->CreateCapsuleBody(1, at, kNaN, 1.0f, identity); }},
        {"zero plane normal",
         [&] {
             return world->CreatePlaneBody(at, {0, 0, 0});
         }},
        {"NaN plane normal",
         [&] {
             return world->CreatePlaneBody(at, {0, kNaN, 0});
         }},
    };
    for (const Case& c : cases) {
        IPhysicsBody* body = c.make();
        EXPECT_EQ(body, nullptr) << c.what;
        // Reached only when a case wrongly made a body; releasing it keeps the remaining cases
        // independent of it.
        if (body) body->Release();
    }
}

TEST_F(PhysicsWorld, UnusableValuesLeaveTheBodyAsItWas)
{
    IPhysicsBody* ball = sphere(1, {0, 5, 0});
    // Usable values go in first, so the checks at the end can tell a refused value from one that
    // was replaced by a default.
    ball->SetFriction(0.25f);
    ball->SetLinearVelocity({1, 0, 0});
    Matrix4x4 bad;
    // One NaN element must be enough to refuse the whole transform, not just the part it belongs
    // to.
    bad.m[12] = kNaN;
    ball->SetFriction(kNaN);
    ball->SetLinearVelocity({kInf, 0, 0});
    ball->SetPosition({0, 2e6f, 0});
    ball->SetTransform(bad);
    ball->SetRotation(Matrix4x4::Scaling(0, 0, 0));
    world->SetGravity({0, kNaN, 0});
    // The world is active and the ball has both velocity and gravity acting on it, so a step that
    // ran at all would move it. The exact comparison of the position below therefore covers the
    // NaN time step as well as the refused poses.
    world->Step(kNaN);
    EXPECT_EQ(ball->GetFriction(), 0.25f);
    EXPECT_EQ(*ball->GetLinearVelocity(nullptr), Vector3D(1, 0, 0));
    EXPECT_EQ(positionOf(ball), Vector3D(0, 5, 0));
    EXPECT_EQ(*world->GetGravity(), Vector3D(0, -9.8f, 0));
}

TEST_F(PhysicsWorld, SwitchesDecideHowABodyMoves)
{
    // Five spheres 2 apart with a radius of 0.5, so none touches another, and there is no ground
    // to hold them up. What keeps a sphere at height 10 is its own setting alone.
    IPhysicsBody* normal = sphere(2, {0, 10, 0});
    IPhysicsBody* massless = sphere(0, {2, 10, 0});
    IPhysicsBody* noDynamics = sphere(2, {4, 10, 0});
    IPhysicsBody* noGravity = sphere(2, {6, 10, 0});
    IPhysicsBody* controlled = sphere(2, {8, 10, 0});
    noDynamics->SetDynamicsEnabled(0);
    noGravity->SetGravityEnabled(0);
    controlled->SetControllerEnabled(1);
    step(40);
    // In 40 frames, two thirds of a second, free fall covers about 2.2, so the normal sphere is
    // near 7.8.
    EXPECT_LT(positionOf(normal).y, 9.0f);
    EXPECT_EQ(positionOf(massless).y, 10.0f);
    EXPECT_EQ(positionOf(noDynamics).y, 10.0f);
    EXPECT_EQ(positionOf(noGravity).y, 10.0f);
    EXPECT_EQ(noGravity->IsGravityEnabled(), 0);
    EXPECT_EQ(positionOf(controlled).y, 10.0f);
    controlled->SetTransform(Matrix4x4::Translation(8, 3, 0));
    step(1);
    EXPECT_EQ(positionOf(controlled), Vector3D(8, 3, 0)) << "a kinematic body goes where it is put";
    // The mass given is answered, whatever the switches made of it.
    EXPECT_EQ(noDynamics->GetMass(), 2.0f);
    EXPECT_EQ(controlled->GetMass(), 2.0f);
    // Turning dynamics back on must restore the mass given at creation, or the body would go on
    // standing still.
    noDynamics->SetDynamicsEnabled(1);
    step(40);
    EXPECT_LT(positionOf(noDynamics).y, 9.0f);
}

TEST_F(PhysicsWorld, ABodyWithoutCollisionFallsThroughTheGround)
{
    ground();
    IPhysicsBody* ghost = sphere(1, {0, 1, 0});
    // With collision on, the sphere would come to rest at 0.5. In one second of free fall it drops
    // about 4.9 from height 1, far below the -1 checked here.
    ghost->SetCollisionEnabled(0);
    step(60);
    EXPECT_LT(positionOf(ghost).y, -1.0f);
}

TEST_F(PhysicsWorld, PoseVelocityAndResetRoundTrip)
{
    IPhysicsBody* box = keep(world->CreateBoxBody(1, {0, 0, 0}, {1, 1, 1}, Matrix4x4::RotationY(30)));
    Matrix4x4 rotation;
    box->GetRotation(&rotation);
    const Matrix4x4 expected = Matrix4x4::RotationY(30);
    // Compared with a tolerance, since the rotation may be rounded on its way through the
    // simulation; the position below must come back exactly.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(rotation.m[i], expected.m[i], 1e-6f) << i;
    // The rotation applies first and the translation after it, so the position is (1, 2, 3)
    // unchanged. Multiplied the other way round, the quarter turn would carry it to (1, -3, 2).
    box->SetTransform(Matrix4x4::RotationX(90) * Matrix4x4::Translation(1, 2, 3));
    EXPECT_EQ(positionOf(box), Vector3D(1, 2, 3));
    box->GetRotation(&rotation);
    EXPECT_NEAR(rotation(1, 2), 1.0f, 1e-6f) << "the local y axis turned onto z";
    box->SetGravityEnabled(0);
    box->SetLinearVelocity({1, 0, 0});
    box->SetAngularVelocity({0, 1, 0});
    Vector3D velocity;
    // The getter both fills the vector passed in and returns a pointer to the result. With null,
    // as after Reset, only the returned pointer carries the value.
    EXPECT_EQ(*box->GetAngularVelocity(&velocity), Vector3D(0, 1, 0));
    EXPECT_EQ(velocity, Vector3D(0, 1, 0));
    box->Reset();
    EXPECT_EQ(*box->GetLinearVelocity(nullptr), Vector3D());
    EXPECT_EQ(*box->GetAngularVelocity(nullptr), Vector3D());
    int owner = 0;
    // The pointer is null until it is set, and then reads back as given. It points to a local
    // here, so the body must not treat it as something to free.
    EXPECT_EQ(box->GetUserPointer(), nullptr);
    box->SetUserPointer(&owner);
    EXPECT_EQ(box->GetUserPointer(), &owner);
}

TEST_F(PhysicsWorld, RayFindsTheClosestBodyThroughTheMask)
{
    IPhysicsBody* floor = ground();
    // Mass 0 makes the ball static, and the world is not stepped in this test, so ray queries must
    // find bodies that were placed but not yet simulated.
    IPhysicsBody* ball = sphere(0, {0, 2, 0}, 0.5f);
    SPhysicsHit hit;
    // Going down from 10, the ray meets the top of the ball at 2 + 0.5 = 2.5 before it reaches the
    // floor at 0, and the nearer body wins. At x = 3 it passes the ball and hits the floor.
    ASSERT_NE(world->RayTest({0, 10, 0}, {0, -10, 0}, &hit, 0xFFFF), 0);
    EXPECT_EQ(hit.body, ball);
    EXPECT_NEAR(hit.position.y, 2.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    ASSERT_NE(world->RayTest({3, 10, 0}, {3, -10, 0}, &hit, 1), 0);
    EXPECT_EQ(hit.body, floor);
    EXPECT_EQ(world->RayTest({0, 10, 0}, {0, -10, 0}, &hit, 0x10000), 0) << "bit 0 missing: no group hit";
    EXPECT_EQ(world->RayTest({0, 10, 0}, {0, -10, 0}, &hit, 2), 0);
    // A NaN end point counts as a miss; the mask is the one that found the floor above.
    EXPECT_EQ(world->RayTest({0, 10, 0}, {0, kNaN, 0}, &hit, 1), 0);
}

TEST_F(PhysicsWorld, SweepMovesTheBodysShapeAndNeverHitsItself)
{
    IPhysicsBody* floor = ground();
    IPhysicsBody* ball = sphere(1, {0, 5, 0}, 0.5f);
    IPhysicsBody* box = keep(world->CreateBoxBody(0, {3, 5, 0}, {1, 1, 1}, Matrix4x4()));
    SPhysicsHit hit;
    // The second argument is the point the body's centre would move to, not an offset: from height
    // 5 to -5 is a path of 10. The ball starts inside its own shape, so reporting the floor shows
    // that the swept body itself is left out.
    ASSERT_NE(world->SweepTest(ball, {0, -5, 0}, 0.0f, &hit, 0xFFFF), 0);
    EXPECT_EQ(hit.body, floor);
    EXPECT_NEAR(hit.distance, 4.5f, 0.02f) << "the sphere touches the floor after 4.5 of its 10";
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    // The box's near face is at 3 - 0.5 = 2.5, and the ball touches it when its centre is one
    // radius short of that, at 2.0.
    ASSERT_NE(world->SweepTest(ball, {6, 5, 0}, 0.0f, &hit, 0xFFFF), 0);
    EXPECT_EQ(hit.body, box);
    EXPECT_NEAR(hit.distance, 2.0f, 0.02f);
    EXPECT_EQ(world->SweepTest(ball, {0, -5, 0}, 0.0f, &hit, 0x10000), 0);
    // A body without a finite shape and a null body both give no hit.
    EXPECT_EQ(world->SweepTest(floor, {0, -5, 0}, 0.0f, &hit, 0xFFFF), 0) << "a plane cannot be swept";
    EXPECT_EQ(world->SweepTest(nullptr, {0, -5, 0}, 0.0f, &hit, 0xFFFF), 0);
    EXPECT_EQ(positionOf(ball), Vector3D(0, 5, 0)) << "sweeping does not move the body";
}

TEST_F(PhysicsWorld, BallJointHoldsThePendulumAtItsLength)
{
    // Mass 0 keeps the anchor fixed. The pivot is set at its centre, 2 units from the bob, which
    // makes 2 the length of the pendulum.
    IPhysicsBody* anchor = keep(world->CreateBoxBody(0, {0, 5, 0}, {0.2f, 0.2f, 0.2f}, Matrix4x4()));
    IPhysicsBody* bob = sphere(1, {2, 5, 0}, 0.25f);
    IPhysicsJoint* rope = joint();
    const int flag = 1;
    ASSERT_EQ(rope->SetUpBall(anchor, bob, {0, 5, 0}, flag), 0);
    Matrix4x4 frame;
    rope->GetFrameB(&frame);
    // The joint stores the world pivot relative to each body: (0, 5, 0) less the bob's position
    // (2, 5, 0) is (-2, 0, 0).
    EXPECT_EQ(frame.GetPosition(), Vector3D(-2, 0, 0)) << "the pivot in the bob's space";
    step(40);
    const Vector3D p = positionOf(bob);
    EXPECT_LT(p.y, 4.0f) << "the bob swung down";
    // The solver pulls the joint back together over several steps, so the length may stray a
    // little while the bob swings; hence the wide tolerance.
    EXPECT_NEAR((p - Vector3D(0, 5, 0)).Length(), 2.0f, 0.15f);
    // The bob is still moving down when it is let go, and one second of free fall takes it beyond
    // 3 units from the pivot, which an intact joint would prevent.
    rope->Detach();
    step(60);
    EXPECT_GT((positionOf(bob) - Vector3D(0, 5, 0)).Length(), 3.0f) << "detached, the bob falls free";
}

TEST_F(PhysicsWorld, SixDofFramesAndSolverValuesReadBackAsGiven)
{
    IPhysicsBody* a = sphere(1, {0, 0, 0});
    IPhysicsBody* b = sphere(1, {0, 2, 0});
    IPhysicsJoint* hinge = joint();
    // The defaults, checked before any setup. The breaking threshold starts at the largest float,
    // and its getter returns a pointer rather than a value.
    EXPECT_EQ(hinge->GetERP(), 0.2f);
    EXPECT_EQ(hinge->GetCFM(), 0.0f);
    EXPECT_EQ(*hinge->GetBreakingImpulseThreshold(), FLT_MAX);
    // Frames with a little scale and odd values come back bit for bit.
    Matrix4x4 frameA = Matrix4x4::RotationZXY(10, 20, 30) * Matrix4x4::Scaling(1.0001f, 1, 1);
    frameA.m[12] = 0.1f;
    // A third has no exact float form, so a round trip through other arithmetic would be likely to
    // change its last bits.
    frameA.m[13] = 1.0f / 3.0f;
    const Matrix4x4 frameB = Matrix4x4::Translation(0.7f, -1.0f, 1e-7f);
    ASSERT_EQ(hinge->SetUp6DOFWithFrames(a, b, frameA, frameB, 0), 0);
    Matrix4x4 out;
    // Compared byte by byte, with no tolerance. The joint has to keep the matrices as given, since
    // rebuilding them from a pure rotation would lose the 1.0001 scale. Both ways of reading are
    // covered, the matrix passed in and the pointer returned, also for a null argument.
    EXPECT_EQ(std::memcmp(hinge->GetFrameA(&out)->m, frameA.m, sizeof frameA.m), 0);
    EXPECT_EQ(std::memcmp(out.m, frameA.m, sizeof frameA.m), 0);
    EXPECT_EQ(std::memcmp(hinge->GetFrameB(nullptr)->m, frameB.m, sizeof frameB.m), 0);
    hinge->SetERP(0.5f);
    hinge->SetCFM(0.01f);
    hinge->SetBreakingImpulseThreshold(123.0f);
    // A NaN leaves the 0.5 set before it in place.
    hinge->SetERP(kNaN);
    EXPECT_EQ(hinge->GetERP(), 0.5f);
    EXPECT_EQ(hinge->GetCFM(), 0.01f);
    EXPECT_EQ(*hinge->GetBreakingImpulseThreshold(), 123.0f);
    // The limits and springs are set only to run the solver with them; after 30 steps the position
    // has to be a finite number, and no particular value is expected.
    hinge->SetAngularLowerLimit(-1, -1, -1);
    hinge->SetAngularUpperLimit(1, 1, 1);
    hinge->SetLinearSpringEnabled(1, 1, 1);
    hinge->SetLinearSpringStiffness(10, 10, 10);
    hinge->SetLinearSpringDamping(0.5f, 0.5f, 0.5f);
    step(30);
    EXPECT_TRUE(std::isfinite(positionOf(b).y));
}

TEST_F(PhysicsWorld, SixDofFromAWorldFrameLocksTheBodiesTogether)
{
    ground();
    IPhysicsBody* a = keep(world->CreateBoxBody(0, {0, 3, 0}, {1, 1, 1}, Matrix4x4()));
    IPhysicsBody* b = keep(world->CreateBoxBody(1, {0, 1.5f, 0}, {1, 1, 1}, Matrix4x4()));
    IPhysicsJoint* weld = joint();
    // The frame is given in world space, halfway between the boxes. In the lower box's space it
    // lies at 2.25 - 1.5 = 0.75.
    ASSERT_EQ(weld->SetUp6DOF(a, b, Matrix4x4::Translation(0, 2.25f, 0), 1), 0);
    Matrix4x4 frame;
    weld->GetFrameB(&frame);
    EXPECT_NEAR(frame.GetPosition().y, 0.75f, 1e-6f);
    // Every axis locked: lower equals upper.
    weld->SetLinearLowerLimit(0, 0, 0);
    weld->SetLinearUpperLimit(0, 0, 0);
    weld->SetAngularLowerLimit(0, 0, 0);
    weld->SetAngularUpperLimit(0, 0, 0);
    // Two seconds are enough for a loose box to drop onto the ground and rest at 0.5, so a height
    // still near 1.5 shows that the joint carries it.
    step(120);
    EXPECT_NEAR(positionOf(b).y, 1.5f, 0.05f);
}

TEST_F(PhysicsWorld, JointSetUpRefusesBodiesItCannotJoin)
{
    // A second world from the same core supplies a body that is valid in itself but belongs
    // elsewhere; a joint may connect bodies of its own world only.
    IPhysicsWorld* other = core->CreatePhysicsWorld();
    IPhysicsBody* foreign = other->CreateSphereBody(1, {0, 0, 0}, 1, Matrix4x4());
    IPhysicsBody* a = sphere(1, {0, 0, 0});
    IPhysicsJoint* j = joint();
    Matrix4x4 bad;
    bad.m[0] = kInf;
    EXPECT_LT(j->SetUpBall(nullptr, a, {0, 0, 0}, 0), 0);
    EXPECT_LT(j->SetUpBall(a, a, {0, 0, 0}, 0), 0);
    EXPECT_LT(j->SetUpBall(a, foreign, {0, 0, 0}, 0), 0);
    // A null body B is allowed, as the successful setup further down shows, so this call and the
    // next two fail for their NaN or infinite values alone.
    EXPECT_LT(j->SetUpBall(a, nullptr, {kNaN, 0, 0}, 0), 0);
    EXPECT_LT(j->SetUp6DOF(a, nullptr, bad, 0), 0);
    EXPECT_LT(j->SetUp6DOFWithFrames(a, nullptr, Matrix4x4(), bad, 0), 0);
    // After all the refusals the joint must still be empty, without a half-made connection holding
    // on to body A.
    EXPECT_EQ(j->GetBodyA(), nullptr);
    // Without body B the joint ties body A to the world.
    EXPECT_EQ(j->SetUpBall(a, nullptr, {0, 1, 0}, 0), 0);
    step(30);
    // The pivot is 1 above the body, which already hangs straight below it, so it should stay
    // where it is. Without the joint it would fall about 1.2 in these 30 steps.
    EXPECT_NEAR(positionOf(a).y, 0.0f, 0.05f);
    // The fixture knows nothing of the second world and its body, so they are released here, the
    // body first.
    foreign->Release();
    other->Release();
}

TEST_F(PhysicsWorld, ReferencesKeepWorldBodiesAndJointsAlive)
{
    // Made without keep(), because this test releases everything itself in an order that TearDown
    // does not use.
    IPhysicsBody* a = world->CreateSphereBody(1, {0, 5, 0}, 0.5f, Matrix4x4());
    IPhysicsBody* b = world->CreateSphereBody(1, {1, 5, 0}, 0.5f, Matrix4x4());
    IPhysicsJoint* j = world->CreateJoint();
    ASSERT_EQ(j->SetUpBall(a, b, {0.5f, 5, 0}, 0), 0);
    // One reference is the creator's and one the joint's. GetBodyB adds another for its caller,
    // which makes 3 for b and has to be given back.
    EXPECT_EQ(a->GetRefCount(), 2);
    IPhysicsBody* held = j->GetBodyB();
    EXPECT_EQ(held, b);
    EXPECT_EQ(b->GetRefCount(), 3);
    held->Release();
    // The world goes first, then the bodies: the joint still holds them all.
    world->Release();
    // Cleared so that TearDown does not release the world a second time.
    world = nullptr;
    a->Release();
    b->Release();
    // Only the first call has a connection to break. Neither it nor the repeats may drop the
    // bodies, since GetBodyA and GetBodyB must still return them although the test has released
    // its own references.
    for (int i = 0; i < 10; ++i) j->Detach();
    // Set up again on the same bodies: the old connection's references go.
    IPhysicsBody* againA = j->GetBodyA();
    IPhysicsBody* againB = j->GetBodyB();
    // The references just fetched keep both bodies alive while the joint swaps its old ones for
    // new.
    EXPECT_EQ(j->SetUpBall(againA, againB, {0, 0, 0}, 0), 0);
    againA->Release();
    againB->Release();
    // Release returns the count that is left; 0 means that nothing else held the joint. With it go
    // the last references to the bodies, after the test gave up the world long before.
    EXPECT_EQ(j->Release(), 0);
}

}  // namespace
