// The rigid-body wrapper: its create operations, the setting record under
// a model scale, the pose tweens and the joints it keeps by name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Model/CModelFrame.h"
#include "PhysicsTestApp.h"
#include "Scene/CJoint.h"
#include "Scene/CRigidBody.h"
#include "Scene/SRigidBodySetting.h"
#include "Vurne/IPhysicsBody.h"

using namespace Vaskel;
using Vurne::Vector3D;

namespace {

// The one world that SetUp makes. The other ids used below, 42 and 99, belong to no world.
constexpr int kWorld = 1;

// Wrappers are locals of the test bodies, so they are destroyed before the fixture's application
// and its world.
class RigidBodyTest : public ::testing::Test {
protected:
    void SetUp() override { app.makeWorld(kWorld); }

    // Asks the physics body itself, so a test can tell a pose that has reached the simulation from
    // one the wrapper merely holds. The wrapper must have a body.
    Vector3D bodyPosition(const CRigidBody& wrapper)
    {
        Vector3D p;
        wrapper.getBody()->GetPosition(&p);
        return p;
    }

    PhysicsTestApp app;
};

// Describes one create call and what the wrapper must remember of it. Unused size components are
// zero, and a plane stores its normal there.
struct ShapeCase {
    const char* label;
    // A plain function pointer, so the lambdas in the table cannot capture anything and take the
    // wrapper as an argument.
    int (*create)(CRigidBody&, const Vector3D& position);
    int kind;
    Vector3D size;
};

const ShapeCase kShapes[] = {
    {"sphere",
     [](CRigidBody& b, const Vector3D& p) { return b.createSphere(1.0f, p, 0.5f, kWorld); },
     CRigidBody::kSphere,
     {0.5f, 0.0f, 0.0f}},
    {"box",
     [](CRigidBody& b, const Vector3D& p) {
         return b.createBox(1.0f, p, {1, 2, 3}, kWorld);
     },
     CRigidBody::kBox,
     {1.0f, 2.0f, 3.0f}},
    {"cylinder",
     [](CRigidBody& b, const Vector3D& p) { return b.createCylinder(1.0f, p, 0.5f, 2.0f, kWorld); },
     CRigidBody::kCylinder,
     {0.5f, 2.0f, 0.0f}},
    {"capsule",
     [](CRigidBody& b, const Vector3D& p) { return b.createCapsule(2.0f, p, 0.25f, 1.0f, kWorld); },
     CRigidBody::kCapsule,
     {0.25f, 1.0f, 0.0f}},
    {"plane",
     [](CRigidBody& b, const Vector3D& p) {
         return b.createPlane(p, {0, 1, 0}, kWorld);
     },
     CRigidBody::kPlane,
     {0.0f, 1.0f, 0.0f}},
};

}  // namespace

TEST_F(RigidBodyTest, EveryShapeRemembersItsKindAndSizeAndTagsItsBody)
{
    for (const ShapeCase& shape : kShapes) {
        SCOPED_TRACE(shape.label);
        CRigidBody wrapper("body");
        ASSERT_EQ(shape.create(wrapper, {1, 2, 3}), 0);
        ASSERT_NE(wrapper.getBody(), nullptr);
        EXPECT_EQ(wrapper.getShapeKind(), shape.kind);
        EXPECT_EQ(wrapper.getShapeSize(), shape.size);
        // The body points back to its wrapper, which is how code that meets the body can find its
        // owner. createFromRecord leaves this pointer null.
        EXPECT_EQ(wrapper.getBody()->GetUserPointer(), &wrapper);
        EXPECT_FALSE(wrapper.isMoving());
    }
}

TEST_F(RigidBodyTest, AnUnknownWorldChangesNothingAndARefusedSizeLeavesNoBody)
{
    CRigidBody wrapper("body");
    ASSERT_EQ(wrapper.createSphere(1.0f, {0, 5, 0}, 0.5f, kWorld), 0);
    Vurne::IPhysicsBody* first = wrapper.getBody();
    // An unknown world is refused before anything is dropped, so the earlier body, world and shape
    // kind all remain.
    EXPECT_EQ(wrapper.createBox(1.0f, {}, {1, 1, 1}, 99), -1);
    EXPECT_EQ(wrapper.getBody(), first);
    EXPECT_EQ(wrapper.getWorld(), app.world(kWorld));
    EXPECT_EQ(wrapper.getShapeKind(), CRigidBody::kSphere);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With a valid world, a refused size does cost the wrapper its old body: the sphere made above
    // is gone after the first pass. 2.0e6 stands for sizes that are finite but too large.
    for (float radius : {0.0f, -1.0f, nan, 2.0e6f}) {
        SCOPED_TRACE(radius);
        EXPECT_EQ(wrapper.createSphere(1.0f, {}, radius, kWorld), -1);
        EXPECT_EQ(wrapper.getBody(), nullptr);
    }
    EXPECT_EQ(wrapper.createPlane({}, {0, 0, 0}, kWorld), -1);
    // The mass and the position are checked as well as the size, so a NaN in either one fails the
    // call.
    EXPECT_EQ(wrapper.createSphere(nan, {}, 1.0f, kWorld), -1);
    EXPECT_EQ(wrapper.createSphere(1.0f, {nan, 0, 0}, 1.0f, kWorld), -1);
}

namespace {

// Sizes in a record are unscaled. The body gets them multiplied by the model scale, and bodySize
// is that product.
struct RecordCase {
    const char* label;
    int kind;
    Vector3D recordSize;
    Vector3D scale;
    Vector3D bodySize;
};

// The sphere's radius becomes 0.5 * 3 = 1.5 under (2, 3, 1). The cylinder's radius becomes 1 * 4,
// from the larger of x = 2 and z = 4, and its height 2 * 3 = 6. The capsule's radius becomes 0.5 *
// 4 = 2 and its height 1 * 2 = 2.
const RecordCase kRecordCases[] = {
    {"sphere takes the largest axis", CRigidBody::kSphere, {0.5f, 0, 0}, {2, 3, 1}, {1.5f, 0, 0}},
    {"box per axis", CRigidBody::kBox, {1, 2, 3}, {2, 3, 4}, {2, 6, 12}},
    {"cylinder takes the larger of x and z", CRigidBody::kCylinder, {1, 2, 0}, {2, 3, 4}, {4, 6, 0}},
    {"capsule likewise", CRigidBody::kCapsule, {0.5f, 1, 0}, {4, 2, 1}, {2, 2, 0}},
    {"plane normal is never scaled", CRigidBody::kPlane, {0, 0, 1}, {2, 3, 4}, {0, 0, 1}},
};

// A plane gets mass 0 while the other shapes get 2.
SRigidBodySetting recordOf(int kind, const Vector3D& size)
{
    SRigidBodySetting record;
    record.shapeKind = kind;
    record.shapeSize = size;
    record.mass = kind == CRigidBody::kPlane ? 0.0f : 2.0f;
    return record;
}

}  // namespace

TEST_F(RigidBodyTest, RecordsAreScaledOnReadAndUnscaledOnWrite)
{
    CModelFrame frame("frame");
    for (const RecordCase& c : kRecordCases) {
        SCOPED_TRACE(c.label);
        CRigidBody wrapper("body");
        ASSERT_EQ(wrapper.createFromRecord(c.scale, recordOf(c.kind, c.recordSize), kWorld), 0);
        ASSERT_NE(wrapper.getBody(), nullptr);
        EXPECT_EQ(wrapper.getShapeSize(), c.bodySize);
        // Counterpart of the tagged bodies above: one made from a record does not lead back to its
        // wrapper.
        EXPECT_EQ(wrapper.getBody()->GetUserPointer(), nullptr);
        EXPECT_EQ(bodyPosition(wrapper), Vector3D());

        SRigidBodySetting written;
        ASSERT_EQ(wrapper.writeRecord(frame.rigidBodyFrame(), c.scale, written), 0);
        EXPECT_EQ(written.shapeKind, c.kind);
        // Writing with the same scale must undo the factor that reading applied, for example 1.5 /
        // 3 = 0.5 for the sphere, or saving a model would change its shapes.
        EXPECT_EQ(written.shapeSize, c.recordSize);
        EXPECT_EQ(settingNameText(written.name), "body");
        EXPECT_EQ(settingNameText(written.frameName), "frame");
    }
}

TEST_F(RigidBodyTest, WrittenRecordCarriesTheBodyValuesAndTheUnscaledFramePose)
{
    CRigidBody wrapper("body");
    ASSERT_EQ(wrapper.createSphere(3.0f, {0, 4, 0}, 1.0f, kWorld), 0);
    // These values are exact in binary floating point, so the record can be compared with plain
    // equality.
    wrapper.getBody()->SetFriction(0.25f);
    wrapper.getBody()->SetRestitution(0.5f);
    wrapper.getBody()->SetLinearDamping(0.125f);
    wrapper.getBody()->SetAngularDamping(0.75f);
    wrapper.getBody()->SetGravityEnabled(0);
    CModelFrame frame("frame");
    SRigidBodySetting record;
    // Filled with sevens so that the zeros expected below show that writeRecord clears the field.
    record.reserved = {7, 7, 7};
    // The frame matrix comes from the frame passed in, not from the body: the body stands at y =
    // 4, yet the expected matrix has no translation.
    ASSERT_EQ(wrapper.writeRecord(frame.rigidBodyFrame(), {2, 4, 8}, record), 0);
    EXPECT_EQ(record.mass, 3.0f);
    EXPECT_EQ(record.friction, 0.25f);
    EXPECT_EQ(record.restitution, 0.5f);
    EXPECT_EQ(record.linearDamping, 0.125f);
    EXPECT_EQ(record.angularDamping, 0.75f);
    EXPECT_EQ(record.gravityEnabled, 0);
    EXPECT_EQ(record.reserved, (std::array<std::uint32_t, 3>{0, 0, 0}));
    EXPECT_EQ(record.bodyState, wrapper.getBody()->GetStateFlags());
    // The identity physics pose with the scale (2, 4, 8) taken out.
    EXPECT_EQ(record.frameMatrix, Vurne::Matrix4x4::Scaling(0.5f, 0.25f, 0.125f));
}

TEST_F(RigidBodyTest, RecordWritesThatCannotBeStoredAreRefused)
{
    CModelFrame frame("frame");
    SRigidBodySetting record;
    CRigidBody bodiless("body");
    // Without a body there are no values to store.
    EXPECT_EQ(bodiless.writeRecord(frame.rigidBodyFrame(), {1, 1, 1}, record), -1);

    CRigidBody wrapper("body");
    ASSERT_EQ(wrapper.createSphere(1.0f, {}, 1.0f, kWorld), 0);
    // Taking out the scale means dividing by it, so a zero on one axis is refused even for a
    // sphere, whose radius depends on the largest axis alone.
    for (const Vector3D& scale : {Vector3D{0, 1, 1}, Vector3D{1, 0, 1}, Vector3D{1, 1, 0}}) {
        EXPECT_EQ(wrapper.writeRecord(frame.rigidBodyFrame(), scale, record), -1);
    }

    // A name field holds 128 bytes including the final zero, so 127 characters fit and 128 do not.
    CModelFrame fits(std::string(127, 'f'));
    EXPECT_EQ(wrapper.writeRecord(fits.rigidBodyFrame(), {1, 1, 1}, record), 0);
    CModelFrame tooLong(std::string(128, 'f'));
    EXPECT_EQ(wrapper.writeRecord(tooLong.rigidBodyFrame(), {1, 1, 1}, record), -1);
    CRigidBody longName(std::string(128, 'n'));
    // The length limit belongs to the record. A wrapper with a longer name can still have a body.
    ASSERT_EQ(longName.createSphere(1.0f, {}, 1.0f, kWorld), 0);
    EXPECT_EQ(longName.writeRecord(frame.rigidBodyFrame(), {1, 1, 1}, record), -1);
}

TEST_F(RigidBodyTest, UnknownRecordKindMakesNoBodyYetSucceeds)
{
    CRigidBody wrapper("body");
    EXPECT_EQ(wrapper.createFromRecord({1, 1, 1}, recordOf(9, {1, 1, 1}), kWorld), 0);
    EXPECT_EQ(wrapper.getBody(), nullptr);
    // A missing world is an error even with a good record, unlike the unknown kind above, which
    // yields 0 and no body.
    EXPECT_EQ(wrapper.createFromRecord({1, 1, 1}, recordOf(CRigidBody::kBox, {1, 1, 1}), 42), -1);
}

TEST_F(RigidBodyTest, MovesReachTheBodyAtOnceOrThroughTheNextUpdate)
{
    CRigidBody wrapper("body");
    ASSERT_EQ(wrapper.createSphere(0.0f, {0, 0, 0}, 1.0f, kWorld), 0);
    // With a duration of 0 the pose goes straight to the body, so nothing is left pending.
    wrapper.move({1, 2, 3}, 0, 0);
    EXPECT_FALSE(wrapper.isTransformDirty());
    EXPECT_EQ(bodyPosition(wrapper), Vector3D(1, 2, 3));

    // A timed move marks the transform as dirty and leaves the body where it was. update then
    // passes the pose on and clears the mark.
    wrapper.move({5, 2, 3}, 500, 0);
    EXPECT_TRUE(wrapper.isTransformDirty());
    EXPECT_EQ(bodyPosition(wrapper), Vector3D(1, 2, 3));
    EXPECT_TRUE(wrapper.isMoving());
    EXPECT_EQ(wrapper.update(), 0);
    EXPECT_FALSE(wrapper.isTransformDirty());
    // The test does not set how much of the 500 has run, so it names no fixed position.
    EXPECT_EQ(bodyPosition(wrapper), wrapper.getPosition());

    wrapper.rotate({0, 90, 0}, 0, 0);
    const Vector3D r = wrapper.getRotate();
    EXPECT_NEAR(r.y, 90.0f, 1e-3f);
}

TEST_F(RigidBodyTest, WithoutABodyThePoseComesFromTheTweens)
{
    CRigidBody wrapper("body");
    EXPECT_EQ(wrapper.getPosition(), Vector3D());
    // With no body to ask, the position is the move's end value, as its duration is 0.
    wrapper.move({4, 0, 0}, 0, 0);
    EXPECT_EQ(wrapper.getPosition(), Vector3D(4, 0, 0));
    EXPECT_EQ(wrapper.getLinearVelocity(), Vector3D());
    EXPECT_EQ(wrapper.update(), 0);
}

TEST_F(RigidBodyTest, JointsAreKeptByNameAndReplacedUnderTheSameName)
{
    CRigidBody a("a"), b("b");
    ASSERT_EQ(a.createSphere(1.0f, {0, 0, 0}, 0.5f, kWorld), 0);
    ASSERT_EQ(b.createSphere(1.0f, {2, 0, 0}, 0.5f, kWorld), 0);
    a.attachWithBallJoint("hinge", &b, {1, 0, 0}, 0);
    CJoint* first = a.getJoint("hinge");
    ASSERT_NE(first, nullptr);
    // The wrapper holds one reference and getJoint has added one for the caller.
    EXPECT_EQ(first->getRefCount(), 2);

    a.attachWith6DOFJoint("hinge", &b, {1, 0, 0}, {}, 1);
    CJoint* second = a.getJoint("hinge");
    // We still hold the first joint, so its memory cannot have been reused and differing addresses
    // mean differing joints.
    EXPECT_NE(second, first);
    EXPECT_EQ(first->getRefCount(), 1);  // only ours is left
    EXPECT_EQ(second->getKind(), CJoint::kSixDof);
    a.attachWithBallJoint("other", &b, {1, 0, 0}, 0);
    EXPECT_EQ(a.getJoints().size(), 2u);
    a.releaseJoint("other");
    // Releasing a name that is not kept does nothing; the count below falls by the one real
    // release.
    a.releaseJoint("never made");
    EXPECT_EQ(a.getJoints().size(), 1u);
    first->release();
    second->release();

    // A wrapper that was never created in a world cannot join anything, and no entry is stored
    // under the name.
    CRigidBody worldless("worldless");
    worldless.attachWithBallJoint("hinge", &b, {}, 0);
    EXPECT_TRUE(worldless.getJoints().empty());
}
