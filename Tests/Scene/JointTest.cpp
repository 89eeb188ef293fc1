// The joint wrapper: its set-ups, the parameter block it keeps, the setting
// record round trip under a model scale, and what it does once its body's
// wrapper is gone.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "ByteIO/CByteWriter.h"
#include "PhysicsTestApp.h"
#include "Scene/CJoint.h"
#include "Scene/CRigidBody.h"
#include "Scene/SJointSetting.h"
#include "Scene/SRigidBodySetting.h"
#include "Vurne/IPhysicsJoint.h"

using namespace Vaskel;
using Vurne::Matrix4x4;
using Vurne::Vector3D;

namespace {

constexpr int kWorld = 1;

// Comparing the written bytes covers the whole record at once, as the file would hold it.
std::vector<std::uint8_t> bytesOf(const SJointSetting& record)
{
    ByteIO::CByteWriter writer;
    record.write(writer);
    return writer.buffer();
}

// The values differ from axis to axis, so that a mix-up shows. The lengths are sums of powers of
// two: scaling by 2 and back, as from 0.5 to 1.0 to 0.5, loses no bit, which the byte comparison
// depends on.
SJointSetting sampleJointRecord()
{
    SJointSetting record;
    setSettingName(record.name, "knee");
    setSettingName(record.bodyNameA, "thigh");
    setSettingName(record.bodyNameB, "shin");
    record.frameA = Matrix4x4::RotationZXY(0, 0, 90);
    record.frameA[12] = 0.5f;
    record.frameA[13] = -1.0f;
    record.frameB[13] = 1.25f;
    record.setupFlag = 1;
    record.erp = 0.2f;
    record.cfm = 0.0f;
    record.breakingImpulseThreshold = FLT_MAX;
    record.kind = CJoint::kSixDof;
    auto& p = record.parameters;
    p.angularLowerLimit = {-0.5f, -0.25f, 0};
    p.angularUpperLimit = {0.5f, 0.25f, 0};
    // The 2 is deliberate input: the flags are integers and must come back as given, not reduced
    // to 0 or 1.
    p.angularSpringEnabled = {1, 0, 2};
    p.angularSpringStiffness = {10, 20, 30};
    p.angularSpringDamping = {0.5f, 0.5f, 0.5f};
    p.linearLowerLimit = {-0.25f, -0.5f, -1};
    p.linearUpperLimit = {0.25f, 0.5f, 1};
    p.linearSpringEnabled = {0, 1, 0};
    p.linearSpringStiffness = {1, 2, 3};
    p.linearSpringDamping = {0.125f, 0.25f, 0.375f};
    return record;
}

class JointTest : public ::testing::Test {
protected:
    // The world must exist before a body is made in it.
    void SetUp() override { app.makeWorld(kWorld); }

    // A body made from a record, as a model import makes it: no user pointer.
    CRigidBody* recordBody(const char* name, float y)
    {
        // The caller gets the creating reference and has to release the body.
        auto* wrapper = new CRigidBody(name);
        SRigidBodySetting record;
        record.shapeKind = CRigidBody::kBox;
        record.shapeSize = {0.5f, 1, 0.5f};
        record.mass = 1.0f;
        wrapper->createFromRecord({2, 2, 2}, record, kWorld);
        wrapper->move({0, y, 0}, 0, 0);
        return wrapper;
    }

    PhysicsTestApp app;
};

}  // namespace

// The scale is applied when the joint is made and taken out again when it is written, so both
// calls must get the same one. Only lengths change: the frame offset 0.5 becomes 1.0 in the
// middleware and the linear limit 1 becomes 2, while angles and flags stay.
TEST_F(JointTest, RecordJointBetweenRecordBodiesWritesBackByteEqual)
{
    CRigidBody* thigh = recordBody("thigh", 2);
    CRigidBody* shin = recordBody("shin", 0);
    const SJointSetting record = sampleJointRecord();
    const Vector3D scale{2, 2, 2};
    thigh->attachJointFromRecord(shin, scale, record);
    CJoint* joint = thigh->getJoint("knee");
    ASSERT_NE(joint, nullptr);

    // The middleware got frames and linear limits under the scale, the rest as read.
    Matrix4x4 frameA;
    joint->getMiddlewareJoint()->GetFrameA(&frameA);
    EXPECT_EQ(frameA[12], 1.0f);
    EXPECT_EQ(frameA[13], -2.0f);
    EXPECT_EQ(joint->getParameters().linearUpperLimit, (std::array<float, 3>{0.5f, 1, 2}));
    EXPECT_EQ(joint->getParameters().angularSpringEnabled, record.parameters.angularSpringEnabled);
    // Simulates for a while first, since writing must give the settings and not the state the
    // bodies have moved into.
    app.step(10);

    SJointSetting written;
    ASSERT_EQ(joint->writeRecord(scale, written), 0);
    EXPECT_EQ(bytesOf(written), bytesOf(record));
    joint->release();
    thigh->release();
    shin->release();
}

// A ball joint sets no limits or springs, so its parameter block equals a default one.
TEST_F(JointTest, BallJointRecordKeepsKindZeroAndTheParametersLastSet)
{
    CRigidBody a("a"), b("b");
    ASSERT_EQ(a.createSphere(1.0f, {0, 0, 0}, 0.5f, kWorld), 0);
    ASSERT_EQ(b.createSphere(1.0f, {2, 0, 0}, 0.5f, kWorld), 0);
    a.attachWithBallJoint("ball", &b, {1, 0, 0}, 1);
    CJoint* joint = a.getJoint("ball");
    ASSERT_NE(joint, nullptr);
    SJointSetting record;
    ASSERT_EQ(joint->writeRecord({1, 1, 1}, record), 0);
    EXPECT_EQ(record.kind, CJoint::kBall);
    EXPECT_EQ(record.setupFlag, 1);
    EXPECT_EQ(bytesOf(record).size(), SJointSetting::kSize);
    const SJointParameters none;
    EXPECT_EQ(std::memcmp(&record.parameters, &none, sizeof(SJointParameters)), 0);
    EXPECT_EQ(record.erp, 0.2f);
    EXPECT_EQ(record.breakingImpulseThreshold, FLT_MAX);
    EXPECT_EQ(settingNameText(record.bodyNameA), "a");
    EXPECT_EQ(settingNameText(record.bodyNameB), "b");

    // The setter takes world lengths and the record holds unscaled ones: -4 and -2 under a scale
    // of 2 are written as -2 and -1. A scale with a zero axis cannot be divided out and is refused
    // with -1.
    joint->setLinearLowerLimit(-4, -2, 0);
    ASSERT_EQ(joint->writeRecord({2, 2, 2}, record), 0);
    EXPECT_EQ(record.parameters.linearLowerLimit, (std::array<float, 3>{-2, -1, 0}));
    EXPECT_EQ(joint->writeRecord({2, 0, 2}, record), -1);
    joint->release();
}

// A joint that was never attached has no middleware joint: its setters store nothing, its getters
// give 0 and writing fails. Once attached, ERP, CFM and the breaking threshold start at the
// middleware's values and read back as set.
TEST_F(JointTest, SettersStoreOnlyWithAMiddlewareJointAndSolverValuesPassThrough)
{
    CJoint loose("loose");
    loose.setAngularUpperLimit(1, 2, 3);
    loose.setERP(0.9f);
    EXPECT_EQ(loose.getParameters().angularUpperLimit, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(loose.getERP(), 0.0f);
    EXPECT_EQ(loose.getBreakingImpulseThreshold(), 0.0f);
    SJointSetting record;
    EXPECT_EQ(loose.writeRecord({1, 1, 1}, record), -1);
    EXPECT_EQ(loose.attachToWorld(nullptr), -1);

    CRigidBody a("a"), b("b");
    ASSERT_EQ(a.createSphere(1.0f, {}, 0.5f, kWorld), 0);
    ASSERT_EQ(b.createSphere(1.0f, {2, 0, 0}, 0.5f, kWorld), 0);
    a.attachWith6DOFJoint("six", &b, {1, 0, 0}, {0, 0, 0}, 0);
    CJoint* joint = a.getJoint("six");
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->getERP(), 0.2f);
    EXPECT_EQ(joint->getCFM(), 0.0f);
    EXPECT_EQ(joint->getBreakingImpulseThreshold(), FLT_MAX);
    joint->setERP(0.5f);
    joint->setCFM(0.01f);
    joint->setBreakingImpulseThreshold(100.0f);
    EXPECT_EQ(joint->getERP(), 0.5f);
    EXPECT_EQ(joint->getCFM(), 0.01f);
    EXPECT_EQ(joint->getBreakingImpulseThreshold(), 100.0f);
    // Neither 2 nor -1 is turned into 1.
    joint->setAngularSpringEnabled(2, 0, -1);
    EXPECT_EQ(joint->getParameters().angularSpringEnabled, (std::array<std::int32_t, 3>{2, 0, -1}));
    joint->release();
}

// Writing needs two bodies, and names that fit their fields with a terminating zero.
TEST_F(JointTest, AJointToTheWorldOrWithAnOverlongNameIsNotWritten)
{
    CRigidBody a("a");
    ASSERT_EQ(a.createSphere(1.0f, {}, 0.5f, kWorld), 0);
    a.attachWithBallJoint("anchor", nullptr, {0, 1, 0}, 0);
    CJoint* anchor = a.getJoint("anchor");
    ASSERT_NE(anchor, nullptr);
    SJointSetting record;
    EXPECT_EQ(anchor->writeRecord({1, 1, 1}, record), -1);
    anchor->release();

    CRigidBody b("b");
    ASSERT_EQ(b.createSphere(1.0f, {2, 0, 0}, 0.5f, kWorld), 0);
    SJointSetting longName = sampleJointRecord();
    // With the field full to its last byte, reading still gives a name of 128 letters, which is
    // why the joint can be found. Writing it back would leave no room for the zero, so writeRecord
    // returns -1.
    std::memset(longName.name.data(), 'j', longName.name.size());  // no terminating zero
    a.attachJointFromRecord(&b, {1, 1, 1}, longName);
    CJoint* joint = a.getJoint(std::string(128, 'j'));
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->writeRecord({1, 1, 1}, record), -1);
    joint->release();
}
