// Broken model files: a table of damaged fixtures with what each may leave
// in the model, and every fixture cut at every byte. None may crash, read
// past the data or leak; a broken chunk of a binary file is dropped on its
// own, while a broken text file fails the load.
#include <gtest/gtest.h>

#include <functional>

#include "CModelFileWriter.h"
#include "Model/CModelAnimation.h"
#include "Model/CModelBase.h"
#include "Model/CModelFrame.h"
#include "ModelFixtures.h"
#include "ModelTestSupport.h"
#include "SceneTestApp.h"

using namespace Vaskel;
using namespace ModelFixture;
using ModelTest::loadBytes;
using ModelTest::loadText;

namespace {

// Starts from a version-2 figure and adds one motion, "wave", with 3 frames and two tracks. The
// damage callback runs before the motion is stored, so each case spoils a single field of an
// otherwise ordinary motion.
SModel withMotion(std::function<void(SMotion&)> damage)
{
    SModel model = ModelTest::figure(2);
    // Key indices 0 and 1 are the whole valid range for two tracks, so a case that writes 2 is
    // just one past the end.
    SMotion motion{"wave", 30,   3,           {{0, "arm_L", std::nullopt}, {1, "arm_R", std::nullopt}},
                   {},     true, std::nullopt};
    damage(motion);
    model.motions.push_back(motion);
    return model;
}

// The version matters as much as the damage: figure(0) carries one material number per face, later
// versions carry face ranges. materialListCountWritten therefore falsifies a different list
// depending on the version passed.
SModel withMesh(std::function<void(SMesh&)> damage, uint32_t version = 1)
{
    SModel model = ModelTest::figure(version);
    damage(model.meshes[0]);
    return model;
}

// Opens the frames inside each other and closes none of them; a depth of 2 gives FRME "f0" { FRME
// "f1" { and then the end of the text.
std::string nestedFrames(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i) text += "FRME \"f" + std::to_string(i) + "\" { ";
    return text;
}

// Binary counterpart of nestedFrames: tag, name, zero byte, brace. The zero has to be added as a
// char, since a "\0" string literal would append nothing and the name would run on into the brace.
std::vector<uint8_t> nestedBinaryFrames(int depth)
{
    std::string bytes = "BINVRSN{1}";
    for (int i = 0; i < depth; ++i) bytes += std::string("FRME") + "f" + std::to_string(i) + '\0' + "{";
    return {bytes.begin(), bytes.end()};
}

// The file is a function, so its bytes are built when the case runs and not while the table is set
// up. A null left means that the load result is all the case checks.
struct SCase {
    const char* what;
    std::function<std::vector<uint8_t>()> file;
    int result;
    std::function<void(CModelBase&)> left;  // what must (or must not) be in the model afterwards
};

// Turns text into file bytes without a closing zero, so the reader has to stop by the length of
// the data.
std::vector<uint8_t> text(const std::string& value)
{
    return {value.begin(), value.end()};
}

TEST(ModelBadInput, DamagedFilesGiveMinusOneOrAPartialModel)
{
    // Declared before the loop so that it outlives the models, which are released inside it.
    SceneTestApp app;
    // The five frames are root, body, head, arm_L and arm_R. Finding them all shows that the load
    // dropped the mesh alone and kept the rest of the file.
    const auto noMeshes = [](CModelBase& m) {
        EXPECT_TRUE(m.getMeshes().empty());
        EXPECT_EQ(m.getFrames().size(), 5u);
    };
    const auto noMotion = [](CModelBase& m) {
        EXPECT_TRUE(m.getMotions().empty());
        EXPECT_EQ(m.getMeshes().size(), 1u);
    };
    const std::vector<SCase> cases = {
        {"binary vertex count past the data",
         [] {
             // The file still holds eight vertices; just the count lies. 1 << 30 times any vertex
             // size that is a multiple of four bytes is 0 in 32-bit arithmetic, so a size check
             // has to be done in wider numbers to notice it.
             return CModelFileWriter::binaryModel(
                 withMesh([](SMesh& m) { m.vertexCountWritten = 1u << 30; }));
         },
         0, noMeshes},
        {"binary face count past the data",
         [] {
             // Three indices per face for 0xFFFFFFFF faces no longer fit in 32 bits either.
             return CModelFileWriter::binaryModel(
                 withMesh([](SMesh& m) { m.faceCountWritten = 0xFFFFFFFFu; }));
         },
         0, noMeshes},
        {"binary face index past the vertices",
         [] { return CModelFileWriter::binaryModel(withMesh([](SMesh& m) { m.indices[4] = 8; })); }, 0,
         noMeshes},
        {"binary version-0 material numbers of another count",
         [] {
             // The figure has four faces and writes four material numbers, while the count in the
             // file says three.
             return CModelFileWriter::binaryModel(
                 withMesh([](SMesh& m) { m.materialListCountWritten = 3; }, 0));
         },
         0, noMeshes},
        {"binary range count past the data",
         [] {
             // At eight bytes a range, 1 << 29 ranges come to exactly 2^32 bytes, which is 0 in 32
             // bits.
             return CModelFileWriter::binaryModel(
                 withMesh([](SMesh& m) { m.materialListCountWritten = 1u << 29; }));
         },
         0, noMeshes},
        {"binary bone vertex past the vertices: no skin, the mesh stays",
         [] { return CModelFileWriter::binaryModel(withMesh([](SMesh& m) { m.bones[1].vertices[3] = 8; })); },
         0,
         [](CModelBase& m) {
             // A bad bone costs the mesh its skin and nothing more: the mesh is kept as a rigid
             // one, and no bone buffer is made for it.
             ASSERT_EQ(m.getMeshes().size(), 1u);
             EXPECT_EQ(m.getMeshes()[0].skinned, 0);
             EXPECT_EQ(m.getMeshes()[0].boneConstants, nullptr);
         }},
        {"binary vertex with five influences: no skin",
         [] {
             return CModelFileWriter::binaryModel(withMesh([](SMesh& m) {
                 // Each mention of a vertex in a bone takes one influence slot, so a single bone
                 // that names vertex 0 five times is enough to overfill it.
                 m.bones = {{"body", {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, kIdentity}};
             }));
         },
         0, [](CModelBase& m) { EXPECT_EQ(m.getMeshes().at(0).skinned, 0); }},
        {"binary range with s > e: that subset is dropped, the others keep their materials",
         [] {
             return CModelFileWriter::binaryModel(withMesh([](SMesh& m) { m.ranges = {{3, 1}, {2, 3}}; }));
         },
         0,
         [](CModelBase& m) {
             const auto& subsets = m.getMeshes().at(0).subsets;
             ASSERT_EQ(subsets.size(), 1u);
             // The dropped range was the first, yet the survivor is "cloth" and not "skin":
             // materials go by the position of the range in the file, not by its place among the
             // kept subsets.
             EXPECT_EQ(subsets[0].materialName, "cloth");
         }},
        {"binary morph of another vertex count",
         [] {
             SModel model = ModelTest::figure();
             // Eight positions are written under a count of 5, which disagrees with the eight
             // vertices of the base mesh.
             model.morphs[0].vertexCountWritten = 5;
             return CModelFileWriter::binaryModel(model);
         },
         0, [](CModelBase& m) { EXPECT_TRUE(m.getMeshes().at(0).morphs.empty()); }},
        {"motion key index past the tracks",
         [] {
             // Two tracks allow the key indices 0 and 1.
             return CModelFileWriter::binaryModel(withMotion([](SMotion& a) { a.tracks[1].keyIndex = 2; }));
         },
         0, noMotion},
        {"motion with fewer keys than frames x tracks",
         [] {
             return CModelFileWriter::binaryModel(withMotion([](SMotion& a) { a.keyCountWritten = 400000; }));
         },
         0, noMotion},
        {"motion with a negative speed",
         [] { return CModelFileWriter::binaryModel(withMotion([](SMotion& a) { a.speed = -30; })); }, 0,
         noMotion},
        {"motion frame name over 259 bytes",
         [] {
             return CModelFileWriter::binaryModel(
                 withMotion([](SMotion& a) { a.tracks[0].frame = std::string(300, 'x'); }));
         },
         0, noMotion},
        {"motion frame name length past the data",
         [] {
             return CModelFileWriter::binaryModel(
                 withMotion([](SMotion& a) { a.tracks[0].nameLengthWritten = 200; }));
         },
         0, noMotion},
        {"binary frames nested past the limit",
         [] { return nestedBinaryFrames(CMdlLoader::kMaxFrameDepth + 40); }, -1,
         [](CModelBase& m) {
             // The load fails, but the frames made up to the limit stay in the model.
             EXPECT_EQ(m.getFrames().size(), static_cast<size_t>(CMdlLoader::kMaxFrameDepth));
         }},
        {"text frames nested past the limit",
         [] { return text(nestedFrames(CMdlLoader::kMaxFrameDepth + 40)); }, -1, nullptr},
        {"text negative vertex count", [] { return text("VRSN { 1 } MESH m { VRTX { -3 } }"); }, -1, nullptr},
        {"text vertex count past the data",
         [] { return text("VRSN { 1 } MESH m { VRTX { 99999999 1 2 3 } }"); }, -1, nullptr},
        {"text face index past the vertices",
         [] { return text("VRSN { 0 } MESH m { VRTX { 3 0 0 0 1 0 0 0 1 0 } FACE { 1 0 1 3 } }"); }, -1,
         nullptr},
        {"text vertex with five influences",
         [] {
             // The same skin merely loses its bones in a binary file; in text it fails the load.
             return text(CModelFileWriter::textModel(withMesh([](SMesh& m) {
                 m.bones = {{"body", {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, kIdentity}};
             })));
         },
         -1, nullptr},
        {"text skin of 257 bones",
         [] {
             return text(CModelFileWriter::textModel(withMesh([](SMesh& m) {
                 // One bone more than 256. The bones name no vertices, so the bone count is the
                 // one thing wrong with this skin.
                 m.bones.assign(257, {"body", {}, {}, kIdentity});
             })));
         },
         -1, [](CModelBase& m) { EXPECT_TRUE(m.getMeshes().empty()); }},
        {"text version-0 material numbers of another count",
         [] {
             return text(
                 CModelFileWriter::textModel(withMesh([](SMesh& m) { m.materialListCountWritten = 3; }, 0)));
         },
         -1, nullptr},
        {"text morph of an unknown base mesh",
         [] {
             // The morph comes after the mesh, so the mesh read before the failure is still in the
             // model.
             SModel model = ModelTest::figure();
             model.morphs[0].baseMesh = "nobody";
             return text(CModelFileWriter::textModel(model));
         },
         -1, [](CModelBase& m) { EXPECT_EQ(m.getMeshes().size(), 1u); }},
        {"text block never closed", [] { return text("VRSN { 1 } FRME \"a\" { XTRA { b { c }"); }, -1,
         nullptr},
        {"text directive without a block", [] { return text("VRSN { 1 } FRME \"a\" { XTRA b c"); }, -1,
         nullptr},
        {"only a tag", [] { return text("MESH"); }, 0,
         [](CModelBase& m) { EXPECT_TRUE(m.getMeshes().empty()); }},
        {"empty file", [] { return std::vector<uint8_t>{}; }, 0, nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto* model = new CModelBase("bad");
        EXPECT_EQ(loadBytes(*model, c.file()), c.result);
        // An ASSERT that fails inside left returns from that function and not from the test, so
        // the model below is still released and the next cases run.
        if (c.left) c.left(*model);
        model->release();
    }
}

// Every prefix of a good file: the reader stops at the end of the data
// wherever it falls, for every entry operation.
TEST(ModelBadInput, FixturesCutAtEveryByte)
{
    SceneTestApp app;
    SModel model = ModelTest::figure(2);
    model.motions = {{"wave", 30, 2, {{0, "arm_L", std::nullopt}}, {}, true, std::nullopt}};
    model.effect = true;
    SModel textual = ModelTest::figure(1);
    // The bound lets the cuts fall inside the material's bound data as well.
    textual.meshes[0].materials[0].boundCount = 1;
    textual.meshes[0].materials[0].bounds = {{1, 2, 0, {0, 0, 0, 1}, "body"}};
    textual.effect = true;
    const std::string text = CModelFileWriter::textModel(textual);
    // The entry tells the loader how to read the bytes, as a whole model, as motions or as a morph
    // target. The morph target has 8 positions to match the mesh "body" it is loaded for.
    const std::vector<std::pair<std::vector<uint8_t>, ModelTest::EEntry>> files = {
        {CModelFileWriter::binaryModel(model), ModelTest::EEntry::Model},
        {std::vector<uint8_t>(text.begin(), text.end()), ModelTest::EEntry::Model},
        {CModelFileWriter::binaryMotions(model.motions), ModelTest::EEntry::Motions},
        {CModelFileWriter::binaryMorphTarget(1, {{"open", "", std::vector<std::array<float, 3>>(8), {}, {}}}),
         ModelTest::EEntry::MorphTarget},
    };
    // Motions name frames and a morph target needs a base mesh, so those files are read into a
    // model that already holds the figure.
    const std::vector<uint8_t> base = CModelFileWriter::binaryModel(ModelTest::figure());
    for (const auto& [bytes, entry] : files) {
        // Runs from the empty file up to and including the whole one.
        for (size_t length = 0; length <= bytes.size(); ++length) {
            auto* loaded = new CModelBase("cut");
            if (entry != ModelTest::EEntry::Model) {
                ASSERT_EQ(loadBytes(*loaded, base), 0);
            }
            // The copy holds just the bytes before the cut. A read past the end therefore leaves
            // the vector, and does not quietly find the good rest of the file.
            const int result = loadBytes(*loaded, std::vector<uint8_t>(bytes.begin(), bytes.begin() + length),
                                         entry, "cut", "body");
            // Either result is allowed, because it depends on where the cut falls: an empty file
            // gives 0, while a cut inside an open text block can give -1.
            EXPECT_TRUE(result == 0 || result == -1) << length;
            loaded->release();
        }
    }
}

}  // namespace
