// Physics-setting files of a model: reading bodies and joints onto the
// model's frames, writing them back, and files that are cut, carry a wrong
// tag or counts past their end.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "../Scene/PhysicsTestApp.h"
#include "ByteIO/CByteWriter.h"
#include "CFileSizeLimit.h"
#include "Model/CModelBase.h"
#include "Model/CModelFrame.h"
#include "Model/CPhysicsObjectMap.h"
#include "Model/CPhysicsSettingFile.h"
#include "Scene/CJoint.h"
#include "Scene/CRigidBody.h"
#include "Scene/SJointSetting.h"
#include "Scene/SRigidBodySetting.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/IPhysicsBody.h"

using namespace Vaskel;
using Bytes = std::vector<uint8_t>;

namespace {

// The fixture creates its world under this number and every import names the same one, so both
// sides have to use this constant.
constexpr int kWorld = 3;
// Handed to both read and write. With one on each axis, the values in these tests pass through
// unscaled.
const Vurne::Vector3D kScale{1, 1, 1};

// Friction, restitution and the two dampings all get different values, so a reader that mixes up
// two fields shows in the import test. Friction is a parameter so that a test can tell one body
// from another. Fields not set here keep the defaults of SRigidBodySetting.
SRigidBodySetting bodyRecord(const std::string& name, const std::string& frame, float friction = 0.5f)
{
    SRigidBodySetting record;
    setSettingName(record.name, name);
    setSettingName(record.frameName, frame);
    record.mass = 1.0f;
    record.friction = friction;
    record.restitution = 0.25f;
    record.linearDamping = 0.1f;
    record.angularDamping = 0.2f;
    record.gravityEnabled = 1;
    record.shapeKind = CRigidBody::kSphere;
    record.shapeSize = {2, 0, 0};
    return record;
}

// A joint refers to its two bodies by name, not by index. Nothing here checks that the names
// exist, which lets a case point a joint at a body the file does not hold.
SJointSetting jointRecord(const std::string& name, const std::string& a, const std::string& b)
{
    SJointSetting record;
    setSettingName(record.name, name);
    setSettingName(record.bodyNameA, a);
    setSettingName(record.bodyNameB, b);
    return record;
}

// Builds the bytes of a setting file in memory: a 4-byte tag, a 32-byte version, the body count,
// the bodies, the joint count and the joints. The body count therefore sits at offset 36, the
// first body at 40, and the joint count at 40 plus the bodies' size. The defaults give a
// well-formed file, and a test changes just the part it wants broken.
struct SFile {
    std::string tag = "PHYS";
    // Differs from the "1.00" that an export writes, so the round-trip test can tell a freshly
    // written version from one carried over.
    std::string version = "2.50";
    std::vector<SRigidBodySetting> bodies;
    std::vector<SJointSetting> joints;
    // Replaces only the number written, not the records, so a count can claim more than the file
    // holds. Left empty, the true size is written. The joint count works the same way.
    std::optional<uint32_t> bodyCount;
    std::optional<uint32_t> jointCount;
    // Length in bytes to keep. It can only shorten the file: a value at or past the full size
    // changes nothing.
    std::optional<size_t> cutAt;

    Bytes bytes() const
    {
        ByteIO::CByteWriter writer;
        writer.text(tag);
        std::string padded = version;
        // The version field has a fixed width. Without the padding, the counts and records would
        // move forward and the offsets used in the tests (36, 40, 44) would be wrong.
        padded.resize(32, '\0');
        writer.text(padded);
        writer.u32(bodyCount.value_or(static_cast<uint32_t>(bodies.size())));
        for (const auto& record : bodies) record.write(writer);
        writer.u32(jointCount.value_or(static_cast<uint32_t>(joints.size())));
        for (const auto& record : joints) record.write(writer);
        Bytes out = writer.buffer();
        // The cut comes last, on the finished bytes, so it can fall in the middle of a record
        // while the counts before it still promise the whole.
        if (cutAt && *cutAt < out.size()) out.resize(*cutAt);
        return out;
    }
};

// Two bodies on the frames "hip" and "arm" (below "hip") and a joint.
SFile figureFile()
{
    SFile file;
    // The arm's friction of 0.75 differs from the default 0.5 on the hip, so a test can see that
    // each body took its own record.
    file.bodies = {bodyRecord("hip_body", "hip"), bodyRecord("arm_body", "arm", 0.75f)};
    file.joints = {jointRecord("shoulder", "hip_body", "arm_body")};
    return file;
}

SFile oneBody(const std::string& name, const std::string& frame)
{
    SFile file;
    file.bodies = {bodyRecord(name, frame)};
    return file;
}

// Gives each test its own world, temporary folder, object map and model. The frames form a small
// tree: "root" holds "hip" and "other", and "hip" holds "arm". Export tests rely on this shape,
// because an export covers a frame and those below it.
class PhysicsSettingFile : public testing::Test {
protected:
    PhysicsSettingFile()
    {
        app.makeWorld(kWorld);
        auto* root = new CModelFrame("root");
        auto* hip = new CModelFrame("hip", root);
        auto* arm = new CModelFrame("arm", hip);
        auto* other = new CModelFrame("other", root);
        for (CModelFrame* frame : {root, hip, arm, other}) {
            model->addFrame(frame);
            // Gives up the reference that came with new. The model keeps the frame alive from here
            // on, and tests reach it by name through findFrame.
            frame->release();
        }
    }
    ~PhysicsSettingFile() override
    {
        // The map goes before the model because its entries point at the model's frames. The world
        // outlives both, since app is a member and is destroyed only after this body has run.
        objects.reset();
        model->release();
    }

    std::string put(const std::string& name, const Bytes& bytes)
    {
        const auto path = folder / name;
        TestFiles::writeBytes(path, bytes);
        return path.string();
    }
    // Adds to whatever the map already holds, so a second call in one test accumulates bodies.
    // Returns 0 or one of the error codes of CPhysicsSettingFile.
    int import(const std::string& path, const std::string& group = "")
    {
        return CPhysicsSettingFile::read(path, group, kWorld, *model, *objects, kScale);
    }
    // The frame has to be one the fixture made, because the result of findFrame is dereferenced
    // directly.
    int exportFrom(const std::string& frame, const std::string& path)
    {
        return CPhysicsSettingFile::write(path, *model->findFrame(frame), *objects, kScale);
    }
    // Names come in the map's order, which is sorted by name and not by place in the file, and a
    // name held twice is listed twice. Expected lists must be written in that order.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& [name, object] : objects->entries()) out.push_back(name);
        return out;
    }

    // Declared first so that it is destroyed last, after the objects living in its world.
    PhysicsTestApp app;
    const std::filesystem::path folder = TestPaths::makeTempDir("phys");
    CModelBase* model = new CModelBase("model");
    std::unique_ptr<CPhysicsObjectMap> objects = std::make_unique<CPhysicsObjectMap>();
};

TEST_F(PhysicsSettingFile, ImportMakesBodiesOnTheirFramesWithTheirSettings)
{
    ASSERT_EQ(import(put("a.phys", figureFile().bytes()), "figure"), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"arm_body", "hip_body"}));
    // The first entry is "arm_body", although the file lists "hip_body" first, because entries are
    // ordered by name.
    const SPhysicsObject& arm = objects->entries().begin()->second;
    EXPECT_EQ(arm.frame, model->findFrame("arm"));
    EXPECT_EQ(arm.body->getGroupName(), "figure");
    // An entry can exist without a physics body, as with an unknown shape, so this has to hold
    // before the values below are read.
    ASSERT_NE(arm.body->getBody(), nullptr);
    EXPECT_FLOAT_EQ(arm.body->getBody()->GetFriction(), 0.75f);
    EXPECT_FLOAT_EQ(arm.body->getBody()->GetRestitution(), 0.25f);
    EXPECT_FLOAT_EQ(arm.body->getBody()->GetAngularDamping(), 0.2f);
    // The joint is looked up on the first body it names. The bad-file cases, which total the
    // joints over all bodies, show that it is held once and not by both.
    EXPECT_EQ(objects->find("hip_body")->getJoints().count("shoulder"), 1u);
}

// Compares two exports with each other rather than with the imported file, whose version text
// differs from the one an export writes.
TEST_F(PhysicsSettingFile, ExportThenImportGivesTheSameBytes)
{
    ASSERT_EQ(import(put("a.phys", figureFile().bytes())), 0);
    const std::string first = (folder / "first.phys").string();
    ASSERT_EQ(exportFrom("root", first), 0);

    auto again = std::make_unique<CPhysicsObjectMap>();
    // Puts an empty map in place, so the second import does not add to the first one's bodies. The
    // old objects stay alive in again until the test ends.
    std::swap(objects, again);
    ASSERT_EQ(import(first), 0);
    const std::string second = (folder / "second.phys").string();
    ASSERT_EQ(exportFrom("root", second), 0);
    const Bytes bytes = TestFiles::readBytes(first);
    EXPECT_EQ(bytes, TestFiles::readBytes(second));
    // 44 is the tag (4), the version (32) and the two counts (4 each). A wrong size stops the test
    // here, before the fixed offsets below are read.
    ASSERT_EQ(bytes.size(), 44 + 2 * SRigidBodySetting::kSize + SJointSetting::kSize);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "1.00");
    EXPECT_EQ(TestFiles::wordAt(bytes, 36), 2u);
    EXPECT_EQ(TestFiles::wordAt(bytes, 40 + 2 * SRigidBodySetting::kSize), 1u);
}

TEST_F(PhysicsSettingFile, ExportGathersTheFrameAndWhatHangsBelowIt)
{
    SFile file = figureFile();
    file.bodies.push_back(bodyRecord("aside", "other"));
    ASSERT_EQ(import(put("a.phys", file.bytes())), 0);
    const std::string path = (folder / "hip.phys").string();
    ASSERT_EQ(exportFrom("hip", path), 0);
    const Bytes bytes = TestFiles::readBytes(path);
    // "hip" brings its own body and the one on "arm" below it.
    EXPECT_EQ(TestFiles::wordAt(bytes, 36), 2u);  // not the body on "other"
    ASSERT_EQ(exportFrom("arm", path), 0);
    EXPECT_EQ(TestFiles::wordAt(TestFiles::readBytes(path), 36), 1u);
    // With a single body the joint count follows at 40 plus one record. It is 0 because "shoulder"
    // also needs "hip_body", which lies above the exported frame.
    EXPECT_EQ(TestFiles::wordAt(TestFiles::readBytes(path), 40 + SRigidBodySetting::kSize), 0u);
    // The folder "no" does not exist, so the file cannot be created.
    EXPECT_EQ(CPhysicsSettingFile::write((folder / "no" / "x.phys").string(), *model->findFrame("hip"),
                                         *objects, kScale),
              CPhysicsSettingFile::kFileError);
}

// An export takes its path's place only whole: one past the file size
// limit answers the file error, names the path and the reason, and keeps
// the old file and nothing beside it.
TEST_F(PhysicsSettingFile, AFailedExportKeepsTheOldFile)
{
    ASSERT_EQ(import(put("a.phys", figureFile().bytes())), 0);
    const std::string path = put("old.phys", {'o', 'l', 'd'});
    int result = 0;
    testing::internal::CaptureStderr();
    {
        // Less than the file's 1448 bytes; enough for the line naming the
        // failure, which goes under the same limit.
        CFileSizeLimit limit(512);
        result = exportFrom("root", path);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vurne: cannot save " + path + ": File too large\n");
    EXPECT_EQ(result, CPhysicsSettingFile::kFileError);
    EXPECT_EQ(TestFiles::readBytes(path), (Bytes{'o', 'l', 'd'}));
    // Only the import's source and the old file remain, so no partly written file was left behind
    // under another name.
    EXPECT_EQ(TestFiles::namesIn(folder), (std::set<std::string>{"a.phys", "old.phys"}));
}

TEST_F(PhysicsSettingFile, BodiesOfOneNameAllStayAndJointsTakeTheFirst)
{
    SFile file;
    file.bodies = {bodyRecord("twin", "hip", 0.1f), bodyRecord("twin", "arm", 0.9f), bodyRecord("b", "arm")};
    file.joints = {jointRecord("j", "twin", "b")};
    ASSERT_EQ(import(put("a.phys", file.bytes())), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "twin", "twin"}));
    // The lookup by name gives the twin that came first in the file, recognised by its friction of
    // 0.1.
    CRigidBody* first = objects->find("twin");
    EXPECT_FLOAT_EQ(first->getBody()->GetFriction(), 0.1f);
    EXPECT_EQ(first->getJoints().size(), 1u);
    // Equal names are neighbours in the map, so one step on reaches the second twin, which must
    // have received no joint.
    EXPECT_TRUE(std::next(objects->entries().find("twin"))->second.body->getJoints().empty());
}

// One damaged file and what must remain after importing it. The file is given as a function, so it
// is built when the test runs. The bodies listed leave out the "earlier" one, which the test adds
// itself, and joints is the total over all bodies in the map.
struct SBadCase {
    const char* what;
    std::function<SFile()> file;
    int result;
    std::vector<std::string> bodies;
    size_t joints;
};

class BadFiles : public PhysicsSettingFile, public testing::WithParamInterface<SBadCase> {};

TEST_P(BadFiles, RefuseOrDropWhatIsMissing)
{
    // A body of an earlier import stays whatever the file holds.
    ASSERT_EQ(import(put("earlier.phys", oneBody("earlier", "root").bytes())), 0);

    EXPECT_EQ(import(put("bad.phys", GetParam().file().bytes())), GetParam().result);
    std::vector<std::string> expected = GetParam().bodies;
    expected.push_back("earlier");
    // names() answers in name order, so the list has to be sorted again once "earlier" is
    // appended.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
    size_t joints = 0;
    for (const auto& [name, object] : objects->entries()) joints += object.body->getJoints().size();
    EXPECT_EQ(joints, GetParam().joints);
}

// Only the wrong tag is answered with an error. The other cases return 0 and keep what could still
// be used: a damaged body section yields no bodies, a damaged joint section leaves the bodies
// without joints, and a record with an unknown name is dropped alone.
INSTANTIATE_TEST_SUITE_P(Cases, BadFiles,
                         testing::Values(SBadCase{"wrong tag",
                                                  [] {
                                                      auto f = figureFile();
                                                      f.tag = "PHYZ";
                                                      return f;
                                                  },
                                                  CPhysicsSettingFile::kBadTag,
                                                  {},
                                                  0},
                                         SBadCase{"only a tag",
                                                  [] {
                                                      auto f = figureFile();
                                                      f.cutAt = 4;
                                                      return f;
                                                  },
                                                  0,
                                                  {},
                                                  0},
                                         SBadCase{"cut inside the bodies",
                                                  [] {
                                                      auto f = figureFile();
                                                      // Ends ten bytes into the second body. The first
                                                      // record is complete, yet no body at all is
                                                      // expected.
                                                      f.cutAt = 40 + SRigidBodySetting::kSize + 10;
                                                      return f;
                                                  },
                                                  0,
                                                  {},
                                                  0},
                                         SBadCase{"cut inside the joints",
                                                  [] {
                                                      auto f = figureFile();
                                                      // 44 plus two bodies is where the joint records
                                                      // start, so the cut falls 100 bytes into the only
                                                      // joint. The bodies before it are kept.
                                                      f.cutAt = 44 + 2 * SRigidBodySetting::kSize + 100;
                                                      return f;
                                                  },
                                                  0,
                                                  {"arm_body", "hip_body"},
                                                  0},
                                         SBadCase{"body count past the file",
                                                  [] {
                                                      auto f = figureFile();
                                                      // Only two records follow this count. The import
                                                      // must make neither of them, rather than read as far
                                                      // as the data goes.
                                                      f.bodyCount = 0xFFFFFFFFu;
                                                      return f;
                                                  },
                                                  0,
                                                  {},
                                                  0},
                                         SBadCase{"joint count past the file",
                                                  [] {
                                                      auto f = figureFile();
                                                      f.jointCount = 0x7FFFFFFFu;
                                                      return f;
                                                  },
                                                  0,
                                                  {"arm_body", "hip_body"},
                                                  0},
                                         SBadCase{"record naming a missing frame",
                                                  [] {
                                                      auto f = figureFile();
                                                      // The two good bodies and their joint must survive
                                                      // next to the dropped record, hence one joint in the
                                                      // result.
                                                      f.bodies.push_back(bodyRecord("lost", "nowhere"));
                                                      return f;
                                                  },
                                                  0,
                                                  {"arm_body", "hip_body"},
                                                  1},
                                         SBadCase{"joint naming a missing body",
                                                  [] {
                                                      auto f = figureFile();
                                                      // One of the two bodies exists, which is not enough:
                                                      // only "shoulder" is counted.
                                                      f.joints.push_back(
                                                          jointRecord("x", "hip_body", "ghost"));
                                                      return f;
                                                  },
                                                  0,
                                                  {"arm_body", "hip_body"},
                                                  1},
                                         SBadCase{"unknown shape keeps a wrapper without body",
                                                  [] {
                                                      SFile f;
                                                      f.bodies = {bodyRecord("odd", "hip")};
                                                      f.bodies[0].shapeKind = 9;
                                                      return f;
                                                  },
                                                  0,
                                                  {"odd"},
                                                  0}),
                         [](const testing::TestParamInfo<SBadCase>& info) {
                             std::string name = info.param.what;
                             // Test names may hold only letters, digits and underscores, so "only
                             // a tag" becomes "only_a_tag". Descriptions must still differ after
                             // this, because names within a suite have to be unique.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(PhysicsSettingFile, ACutOrMissingFileLeavesEarlierBodies)
{
    ASSERT_EQ(import(put("a.phys", figureFile().bytes())), 0);
    SFile cut = figureFile();
    // Ends ten bytes into the first body. The import still returns 0, unlike the missing file
    // below, and must neither add to the earlier bodies nor remove them.
    cut.cutAt = 50;
    EXPECT_EQ(import(put("cut.phys", cut.bytes())), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"arm_body", "hip_body"}));
    EXPECT_EQ(import((folder / "missing.phys").string()), CPhysicsSettingFile::kFileError);
}

TEST_F(PhysicsSettingFile, EraseByGroup)
{
    ASSERT_EQ(import(put("a.phys", figureFile().bytes()), "g"), 0);
    ASSERT_EQ(import(put("b.phys", oneBody("plain", "root").bytes())), 0);
    // An empty group name erases nothing, not even "plain", which was imported without a group.
    objects->erase("");
    EXPECT_EQ(names().size(), 3u);
    objects->erase("h");
    EXPECT_EQ(names().size(), 3u);
    objects->erase("g");
    EXPECT_EQ(names(), (std::vector<std::string>{"plain"}));
    // Null, unlike the empty string, means every group and empties the map.
    objects->erase(nullptr);
    EXPECT_TRUE(names().empty());
}

TEST_F(PhysicsSettingFile, ModelOperationsCheckTheirArguments)
{
    const std::string path = (folder / "model.phys").string();
    EXPECT_EQ(model->exportPhysicsSetting("nowhere", path.c_str()), -1);
    EXPECT_EQ(model->exportPhysicsSetting(nullptr, path.c_str()), -1);
    EXPECT_EQ(model->exportPhysicsSetting("root", nullptr), -1);
    // The refused exports must not have created the file on the way.
    EXPECT_FALSE(std::filesystem::exists(path));

    const int world = kWorld;
    const std::string file = put("a.phys", figureFile().bytes());
    EXPECT_EQ(model->importPhysicsSetting(file.c_str(), nullptr, &world), 0);
    // A group may be null, as the call above shows, but the world number is required. The count of
    // 2 below confirms that this call added nothing.
    EXPECT_EQ(model->importPhysicsSetting(file.c_str(), "g", nullptr), CPhysicsSettingFile::kFileError);
    EXPECT_EQ(model->getPhysicsObjects().entries().size(), 2u);
    EXPECT_EQ(model->exportPhysicsSetting("root", path.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    model->erasePhysicsObject("");
    EXPECT_EQ(model->getPhysicsObjects().entries().size(), 2u);
    model->erasePhysicsObject(nullptr);
    EXPECT_TRUE(model->getPhysicsObjects().entries().empty());
}

}  // namespace
