// Physics-setting records from files: the byte layout, records cut short,
// and damaged values, which must never reach the simulation nor crash it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ByteIO/CByteReader.h"
#include "ByteIO/CByteWriter.h"
#include "Model/CModelFrame.h"
#include "PhysicsTestApp.h"
#include "Scene/CJoint.h"
#include "Scene/CRigidBody.h"
#include "Scene/SJointSetting.h"
#include "Scene/SRigidBodySetting.h"

using namespace Vaskel;
using Vurne::Vector3D;

namespace {

// NaN compares false with everything, so a range check that only asks whether a value is too small
// or too large lets it through. The tables pair it with infinity to cover both ways a bit pattern
// can fail to be a number.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Serialises with the record's own write, so a test that patches a few bytes damages a genuine
// record instead of a hand-built buffer.
template <class Record>
std::vector<std::uint8_t> bytesOf(const Record& record)
{
    ByteIO::CByteWriter writer;
    record.write(writer);
    return writer.buffer();
}

template <class Record>
bool readBytes(const std::vector<std::uint8_t>& bytes, Record& record)
{
    ByteIO::CByteReader reader(bytes.data(), bytes.size());
    return record.read(reader);
}

// The caller must keep offset + 4 within the vector, as nothing checks it here. Copying bytes
// avoids writing a float through a pointer to byte storage.
void putFloat(std::vector<std::uint8_t>& bytes, std::size_t offset, float value)
{
    std::memcpy(&bytes[offset], &value, 4);  // the test machine is little-endian, as the file is
}

void putInt(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value)
{
    std::memcpy(&bytes[offset], &value, 4);
}

// A valid starting point. The damage tests change one value of it, so a refusal can be put down to
// that value.
SRigidBodySetting sphereRecord()
{
    SRigidBodySetting record;
    setSettingName(record.name, "ball");
    setSettingName(record.frameName, "root");
    record.mass = 1.0f;
    record.shapeKind = CRigidBody::kSphere;
    record.shapeSize = {0.5f, 0, 0};
    return record;
}

}  // namespace

TEST(PhysicsRecordLayout, RecordsHaveTheirFileSizesAndFieldOffsets)
{
    SRigidBodySetting body = sphereRecord();
    body.shapeKind = 3;
    body.shapeSize = {1.5f, 2.5f, 0};
    body.gravityEnabled = 1;
    std::vector<std::uint8_t> bytes = bytesOf(body);
    ASSERT_EQ(bytes.size(), SRigidBodySetting::kSize);
    // Five bytes take in the four letters and the terminating zero.
    EXPECT_EQ(std::memcmp(&bytes[0], "ball", 5), 0);
    EXPECT_EQ(std::memcmp(&bytes[128], "root", 5), 0);
    EXPECT_EQ(bytes[256], 0x00);  // frame matrix: identity, 1.0f = 00 00 80 3F
    EXPECT_EQ(bytes[259], 0x3F);
    EXPECT_EQ(bytes[340], 1);  // gravityEnabled
    EXPECT_EQ(bytes[360], 3);  // shapeKind
    float height = 0;
    // The shape size starts at 364, right after the four bytes of shapeKind at 360, so its second
    // component lies at 364 + 4 = 368.
    std::memcpy(&height, &bytes[368], 4);
    EXPECT_EQ(height, 2.5f);

    SJointSetting joint;
    joint.kind = 1;
    joint.parameters.linearSpringDamping[2] = 4.0f;
    bytes = bytesOf(joint);
    ASSERT_EQ(bytes.size(), SJointSetting::kSize);
    EXPECT_EQ(bytes[528], 1);  // kind
    float damping = 0;
    // Element 2 of the damping array is at 648, which puts the array's start at 648 - 2 * 4 = 640.
    std::memcpy(&damping, &bytes[648], 4);
    EXPECT_EQ(damping, 4.0f);

    SJointSetting back;
    ASSERT_TRUE(readBytes(bytes, back));
    // Comparing the rewritten bytes covers the fields that have no offset check of their own
    // above.
    EXPECT_EQ(bytesOf(back), bytes);
}

TEST(PhysicsRecordLayout, RecordsCutShortFailToRead)
{
    std::vector<std::uint8_t> body = bytesOf(sphereRecord());
    // One missing byte at the very end is enough: the read must fail rather than leave the last
    // field half filled.
    body.pop_back();
    SRigidBodySetting bodyRecord;
    EXPECT_FALSE(readBytes(body, bodyRecord));
    std::vector<std::uint8_t> joint = bytesOf(SJointSetting{});
    // The damping value tested above ends at byte 652, so 600 bytes stop in the middle of the
    // joint parameters.
    joint.resize(600);
    SJointSetting jointRecord;
    EXPECT_FALSE(readBytes(joint, jointRecord));
}

TEST(PhysicsRecordLayout, UnterminatedNamesStopAtTheirField)
{
    std::vector<std::uint8_t> bytes = bytesOf(sphereRecord());
    // The two names fill bytes 0 to 127 and 128 to 255. Reading up to the first zero would run
    // from one name into the next, so the text must be cut at 128 characters.
    std::memset(bytes.data(), 'n', 256);  // name and frame name without a zero
    SRigidBodySetting record;
    ASSERT_TRUE(readBytes(bytes, record));
    EXPECT_EQ(settingNameText(record.name), std::string(128, 'n'));
    EXPECT_EQ(settingNameText(record.frameName), std::string(128, 'n'));
}

// Damage is caught when a body is made, not when bytes are read: the read succeeds,
// createFromRecord returns 0 without making a body, and writeRecord then returns -1.
TEST(PhysicsRecordLayout, DamagedBodyValuesMakeNoBody)
{
    struct Case {
        const char* label;
        std::size_t offset;
        float value;
        // The shape the good record has before the patch, chosen so that the damaged component
        // matters to it. Height, for example, is tested on a cylinder and a capsule.
        std::int32_t kind;
    };
    const Case cases[] = {
        {"radius NaN", 364, kNaN, CRigidBody::kSphere},
        {"radius infinite", 364, kInf, CRigidBody::kSphere},
        {"radius zero", 364, 0.0f, CRigidBody::kSphere},
        {"radius negative", 364, -1.0f, CRigidBody::kSphere},
        {"radius above 1e6", 364, 2.0e6f, CRigidBody::kSphere},
        {"box side zero", 368, 0.0f, CRigidBody::kBox},
        {"cylinder height NaN", 368, kNaN, CRigidBody::kCylinder},
        {"capsule height negative", 368, -2.0f, CRigidBody::kCapsule},
        {"mass NaN", 320, kNaN, CRigidBody::kSphere},
        {"mass negative", 320, -1.0f, CRigidBody::kBox},
        {"mass infinite", 320, kInf, CRigidBody::kBox},
        {"plane normal zero", 364, 0.0f, CRigidBody::kPlane},
        {"plane normal NaN", 368, kNaN, CRigidBody::kPlane},
    };
    PhysicsTestApp app;
    app.makeWorld(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SRigidBodySetting good = sphereRecord();
        good.shapeKind = c.kind;
        // A plane keeps its normal in the size field and needs one of non-zero length. The other
        // shapes accept ones throughout.
        good.shapeSize = c.kind == CRigidBody::kPlane ? Vector3D{0, 1, 0} : Vector3D{1, 1, 1};
        std::vector<std::uint8_t> bytes = bytesOf(good);
        putFloat(bytes, c.offset, c.value);
        // The good normal is (0, 1, 0), so clearing x at 364 changes nothing. Clearing y at 368 as
        // well gives the zero-length normal.
        if (c.label == std::string("plane normal zero")) putFloat(bytes, 368, 0.0f);
        SRigidBodySetting record;
        ASSERT_TRUE(readBytes(bytes, record));
        CRigidBody wrapper("ball");
        // A return of 0 does not promise a body, so callers have to look at getBody.
        EXPECT_EQ(wrapper.createFromRecord({1, 1, 1}, record, 1), 0);
        EXPECT_EQ(wrapper.getBody(), nullptr);
        CModelFrame frame("root");
        SRigidBodySetting out;
        EXPECT_EQ(wrapper.writeRecord(frame.rigidBodyFrame(), {1, 1, 1}, out), -1);
    }
    // A negative kind, a small unknown one and the largest 32-bit one, any of which would go
    // astray if used as a table index.
    for (std::int32_t kind : {-1, 5, 0x7fffffff}) {
        std::vector<std::uint8_t> bytes = bytesOf(sphereRecord());
        putInt(bytes, 360, kind);
        SRigidBodySetting record;
        ASSERT_TRUE(readBytes(bytes, record));
        CRigidBody wrapper("ball");
        EXPECT_EQ(wrapper.createFromRecord({1, 1, 1}, record, 1), 0);
        EXPECT_EQ(wrapper.getBody(), nullptr);
    }
    // Stepping the world shows that the refused records left nothing behind that upsets the
    // simulation.
    app.step(3);
}

TEST(PhysicsRecordLayout, DamagedJointFramesLeaveTheJointUnconnected)
{
    PhysicsTestApp app;
    app.makeWorld(1);
    CRigidBody a("a"), b("b");
    ASSERT_EQ(a.createSphere(1.0f, {}, 0.5f, 1), 0);
    ASSERT_EQ(b.createSphere(1.0f, {0, 2, 0}, 0.5f, 1), 0);
    // The frames are 4x4 float matrices of 64 bytes, so B starts at 384 + 64 = 448. Offset 48
    // within a frame is element 12, the x translation, and 52 is the y translation.
    const std::size_t frameA = 384, frameB = 448;
    struct Case {
        const char* label;
        std::size_t offset;
        float value;
    };
    const Case cases[] = {
        {"frame A translation NaN", frameA + 48, kNaN},
        {"frame B rotation infinite", frameB, kInf},
        {"frame A translation above 1e6", frameA + 52, 5.0e6f},
        {"frame B singular", frameB + 20, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SJointSetting good;
        setSettingName(good.name, "n");
        good.kind = 1;
        std::vector<std::uint8_t> bytes = bytesOf(good);
        putFloat(bytes, c.offset, c.value);
        // Elements 0, 5 and 10, at offsets 0, 20 and 40, are the diagonal of the rotation part.
        // The table clears the middle one and this clears the other two.
        if (c.offset == frameB + 20) {
            putFloat(bytes, frameB, 0.0f);
            putFloat(bytes, frameB + 40, 0.0f);
        }
        SJointSetting record;
        ASSERT_TRUE(readBytes(bytes, record));
        a.attachJointFromRecord(&b, {1, 1, 1}, record);
        CJoint* joint = a.getJoint("n");
        // The joint object exists and is found by name even though its frames were refused. The
        // failing writeRecord below is what shows that it is unconnected.
        ASSERT_NE(joint, nullptr);
        SJointSetting out;
        EXPECT_EQ(joint->writeRecord({1, 1, 1}, out), -1);  // it joins nothing
        // getJoint hands out a reference of its own, which has to be given back here.
        joint->release();
        app.step(2);
    }
}
