// The physics world against the simulation library driven directly: the
// same scene (500 spheres, boxes and capsules falling onto a plane, 50 of
// them hung in pairs on ball joints), stepped 600 frames of 1/60 s, and
// 10,000 rays cast into it. The scene is also built from the engine's
// rigid-body wrappers, whose per-frame update runs for every body as the
// script objects run it.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <string>
#include <vector>

#include "App/CApp.h"
#include "CTestApp.h"
#include "Scene/CRigidBody.h"
#include "Vurne/ICore.h"
#include "Vurne/IPhysicsBody.h"
#include "Vurne/IPhysicsJoint.h"
#include "Vurne/IPhysicsWorld.h"

namespace {

constexpr int kBodies = 500;
constexpr int kJoints = 50;
constexpr int kFrames = 600;
constexpr int kRays = 10000;
// 1/60 s as a float, so the 600 frames of a stepping run simulate about 10 seconds.
constexpr float kFrame = 0.016666668f;

// Body i of the scene: its shape kind (0 sphere, 1 box, 2 capsule) and start.
int KindOf(int i)
{
    // Kinds repeat sphere, box, capsule, so neighbouring indices differ in kind and the pairs
    // joined below are mixed: bodies 0 and 1 are a sphere and a box, 2 and 3 a capsule and a
    // sphere.
    return i % 3;
}

// Lays the bodies out 20 along x, 5 along z and 100 to a layer, 1.5 apart. Body 137 starts at
// (25.5, 3.5, 1.5): 137 % 20 = 17, 137 / 100 = 1 and (137 / 20) % 5 = 1. The 500 bodies fill five
// layers, from y = 2 to y = 8.
btVector3 StartOf(int i)
{
    return {static_cast<float>(i % 20) * 1.5f, 2.0f + static_cast<float>(i / 100) * 1.5f,
            static_cast<float>((i / 20) % 5) * 1.5f};
}

class CMiddlewareScene {
public:
    CMiddlewareScene() : core(CreateVurne()), world(core->CreatePhysicsWorld())
    {
        // The plane takes index 0, so scene body i sits at bodies[i + 1]. The joint loop relies on
        // this offset.
        bodies.push_back(world->CreatePlaneBody({0, 0, 0}, {0, 1, 0}));
        for (int i = 0; i < kBodies; ++i) {
            const btVector3 s = StartOf(i);
            const Vurne::Vector3D at{s.x(), s.y(), s.z()};
            const float radius = 0.4f;
            const float height = 0.5f;
            switch (KindOf(i)) {
                case 0:
                    bodies.push_back(world->CreateSphereBody(1, at, radius, {}));
                    break;
                case 1:
                    bodies.push_back(world->CreateBoxBody(1, at, {0.8f, 0.8f, 0.8f}, {}));
                    break;
                default:
                    bodies.push_back(world->CreateCapsuleBody(1, at, radius, height, {}));
                    break;
            }
        }
        for (int j = 0; j < kJoints; ++j) {
            Vurne::IPhysicsJoint* joint = world->CreateJoint();
            // Joint j links scene bodies 2j and 2j + 1, past the plane at index 0. The 50 joints
            // use bodies 0 to 99, the whole lowest layer, and no body is in two joints.
            Vurne::IPhysicsBody* a = bodies[1 + 2 * j];
            Vurne::IPhysicsBody* b = bodies[2 + 2 * j];
            Vurne::Vector3D pa;
            Vurne::Vector3D pb;
            a->GetPosition(&pa);
            b->GetPosition(&pb);
            joint->SetUpBall(a, b, (pa + pb) * 0.5f, 1);
            joints.push_back(joint);
        }
    }
    ~CMiddlewareScene()
    {
        // Releases run against the order of creation: joints before the bodies they link, bodies
        // before their world, and the world before the core that made it.
        for (auto* joint : joints) joint->Release();
        for (auto* body : bodies) body->Release();
        world->Release();
        ReleaseVurne(core);
    }

    // Must stay declared before world: members are initialised in declaration order, and world is
    // created through core.
    Vurne::ICore* core;
    Vurne::IPhysicsWorld* world;
    std::vector<Vurne::IPhysicsBody*> bodies;
    std::vector<Vurne::IPhysicsJoint*> joints;
};

// The same scene made of engine wrappers in an application world.
class CWrapperScene {
public:
    static constexpr int kWorldId = 1;

    CWrapperScene()
    {
        app->createPhysicsWorld(kWorldId);
        // A borrowed pointer, kept for stepping and ray calls; the destructor here releases the
        // bodies and the ground but not the world.
        world = app->physicsWorlds.at(kWorldId);
        ground = new Vaskel::CRigidBody("ground");
        ground->createPlane({0, 0, 0}, {0, 1, 0}, kWorldId);
        for (int i = 0; i < kBodies; ++i) {
            const btVector3 s = StartOf(i);
            const Vurne::Vector3D at{s.x(), s.y(), s.z()};
            auto* body = new Vaskel::CRigidBody("body" + std::to_string(i));
            switch (KindOf(i)) {
                case 0:
                    body->createSphere(1, at, 0.4f, kWorldId);
                    break;
                case 1:
                    body->createBox(1, at, {0.8f, 0.8f, 0.8f}, kWorldId);
                    break;
                default:
                    body->createCapsule(1, at, 0.4f, 0.5f, kWorldId);
                    break;
            }
            bodies.push_back(body);
        }
        for (int j = 0; j < kJoints; ++j) {
            // The ground is held apart from this vector, so the indices are one lower than in
            // CMiddlewareScene while the pairs are the same.
            Vaskel::CRigidBody* a = bodies[2 * j];
            Vaskel::CRigidBody* b = bodies[1 + 2 * j];
            a->attachWithBallJoint("pair", b, (a->getPosition() + b->getPosition()) * 0.5f, 1);
        }
    }
    ~CWrapperScene()
    {
        for (auto* body : bodies) body->release();
        ground->release();
    }

    // The application's world goes with it, after the bodies.
    Harness::CTestApp base{Harness::STestAppOptions().named("bench").withCore(Harness::ECore::Made)};
    // Read from base, which therefore has to be declared first.
    Vaskel::CApp* app = base.app;
    Vurne::IPhysicsWorld* world = nullptr;
    Vaskel::CRigidBody* ground = nullptr;
    std::vector<Vaskel::CRigidBody*> bodies;
};

// Builds the scene from Bullet's own classes. Bullet keeps only raw pointers to shapes, bodies and
// constraints, so the vectors here own them, and the destructor detaches them from the world
// before they are freed.
class CDirectScene {
public:
    CDirectScene() : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration)
    {
        // Set before any body is added, because addRigidBody hands the world's gravity to each
        // non-static body.
        world.setGravity(btVector3(0, -9.8f, 0));
        add(std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0), 0, btVector3(0, 0, 0));
        for (int i = 0; i < kBodies; ++i) {
            switch (KindOf(i)) {
                case 0:
                    add(std::make_unique<btSphereShape>(0.4f), 1, StartOf(i));
                    break;
                case 1:
                    // btBoxShape takes half extents, so 0.4 gives a box with edges of 0.8.
                    add(std::make_unique<btBoxShape>(btVector3(0.4f, 0.4f, 0.4f)), 1, StartOf(i));
                    break;
                default:
                    add(std::make_unique<btCapsuleShape>(0.4f, 0.5f), 1, StartOf(i));
                    break;
            }
        }
        for (int j = 0; j < kJoints; ++j) {
            btRigidBody& a = *bodies[1 + 2 * j];
            btRigidBody& b = *bodies[2 + 2 * j];
            // The pivot is found in world space and then moved into each body's own frame, as the
            // constraint expects. For joint 0 the origins are (0, 2, 0) and (1.5, 2, 0), the pivot
            // is (0.75, 2, 0), and the local pivots are +0.75 and -0.75 on x.
            const btVector3 pivot =
                (a.getWorldTransform().getOrigin() + b.getWorldTransform().getOrigin()) * 0.5f;
            auto joint = std::make_unique<btPoint2PointConstraint>(
                a, b, a.getWorldTransform().inverse() * pivot, b.getWorldTransform().inverse() * pivot);
            // The true turns off collision between the two linked bodies.
            world.addConstraint(joint.get(), true);
            joints.push_back(std::move(joint));
        }
    }
    ~CDirectScene()
    {
        // Constraints go first, since each body holds references to its constraints until they are
        // removed. The world outlives the vectors, which are declared after it, and would
        // otherwise be left with dangling pointers.
        for (auto& joint : joints) world.removeConstraint(joint.get());
        for (auto& body : bodies) world.removeRigidBody(body.get());
    }

    void add(std::unique_ptr<btCollisionShape> shape, float mass, const btVector3& at)
    {
        btVector3 inertia(0, 0, 0);
        // Mass 0 makes a static body in Bullet, which keeps zero inertia; a moving one needs the
        // shape's inertia to rotate.
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape.get(), inertia);
        info.m_startWorldTransform.setOrigin(at);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        // Group 1 with every mask bit set lets all bodies collide with one another and lets the
        // ray mask 0xFFFF match them.
        world.addRigidBody(bodies.back().get(), 1, -1);
        // Moving the pointer leaves the shape at its address, so the body's raw pointer to it
        // stays valid.
        shapes.push_back(std::move(shape));
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Holds pointers to the four members above, so it must be declared after them and destroyed
    // before them.
    btDiscreteDynamicsWorld world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
};

// The ray of number r: straight down onto the grid of bodies.
btVector3 RayStart(int r)
{
    // x runs from 0 to 29.7 and z from 0 to 7.2, which makes 2,500 different rays; 10,000 casts go
    // over them four times. Ray 2537 equals ray 37, at x = 11.1 and z = 0.
    return {static_cast<float>(r % 100) * 0.3f, 20.0f, static_cast<float>((r / 100) % 25) * 0.3f};
}

void PhysicsStepThroughWorld(benchmark::State& state)
{
    for (auto _ : state) {
        // The scene is built and torn down inside the timed loop, so the figure includes both
        // besides the 600 steps. Each iteration thus starts from the same layout.
        CMiddlewareScene scene;
        for (int f = 0; f < kFrames; ++f) scene.world->Step(kFrame);
    }
}
BENCHMARK(PhysicsStepThroughWorld)->Unit(benchmark::kMillisecond);

void PhysicsStepThroughWrappers(benchmark::State& state)
{
    for (auto _ : state) {
        CWrapperScene scene;
        for (int f = 0; f < kFrames; ++f) {
            scene.world->Step(kFrame);
            // Adds 500 updates per frame, 300,000 per iteration; the ground is not updated.
            for (auto* body : scene.bodies) body->update();
        }
    }
}
BENCHMARK(PhysicsStepThroughWrappers)->Unit(benchmark::kMillisecond);

void PhysicsStepDirect(benchmark::State& state)
{
    for (auto _ : state) {
        CDirectScene scene;
        // With 0 as the maximum of substeps, Bullet takes exactly one step of the given length,
        // with no accumulated time or interpolation.
        for (int f = 0; f < kFrames; ++f) scene.world.stepSimulation(kFrame, 0, kFrame);
    }
}
BENCHMARK(PhysicsStepDirect)->Unit(benchmark::kMillisecond);

void PhysicsRayThroughWorld(benchmark::State& state)
{
    CMiddlewareScene scene;
    // Two simulated seconds, run before timing starts. The timed loop never steps the world, so
    // each iteration casts the same rays into the same poses.
    for (int f = 0; f < 120; ++f) scene.world->Step(kFrame);
    Vurne::SPhysicsHit hit;
    for (auto _ : state) {
        int hits = 0;
        for (int r = 0; r < kRays; ++r) {
            const btVector3 from = RayStart(r);
            hits += scene.world->RayTest({from.x(), from.y(), from.z()}, {from.x(), -1.0f, from.z()}, &hit,
                                         0xFFFF);
        }
        // Uses the count so that the compiler cannot drop the casts as dead code.
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(PhysicsRayThroughWorld)->Unit(benchmark::kMillisecond);

void PhysicsRayDirect(benchmark::State& state)
{
    CDirectScene scene;
    // Free fall from the top layer at y = 8 takes under 1.3 s at 9.8, so after these two seconds
    // the rays meet a fallen heap rather than the starting grid.
    for (int f = 0; f < 120; ++f) scene.world.stepSimulation(kFrame, 0, kFrame);
    for (auto _ : state) {
        int hits = 0;
        for (int r = 0; r < kRays; ++r) {
            const btVector3 from = RayStart(r);
            const btVector3 to(from.x(), -1.0f, from.z());
            // Made anew for each ray, because it keeps the closest hit fraction so far and an old
            // value would hide farther hits.
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            callback.m_collisionFilterMask = 0xFFFF;
            // The segment from y = 20 to y = -1 crosses the ground plane at y = 0, so a ray that
            // passes between the bodies still has the plane to meet.
            scene.world.rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(PhysicsRayDirect)->Unit(benchmark::kMillisecond);

}  // namespace
