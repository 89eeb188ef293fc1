// The two model file readers over small fixtures: the smallest text model
// and its binary twin, the format rules, and the records the final step
// prepares for the render device.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "CModelFileWriter.h"
#include "Model/CModelAnimation.h"
#include "Model/CModelBase.h"
#include "Model/CModelFrame.h"
#include "ModelFixtures.h"
#include "ModelTestSupport.h"
#include "SceneTestApp.h"
#include "TestFiles.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IMeshBuffer.h"

using namespace Vaskel;
using namespace ModelFixture;
using ModelTest::EEntry;
using ModelTest::loadBytes;
using ModelTest::loadText;

namespace {

// A version-1 vertex is seven numbers, a position and a colour. VRTX and FACE begin with their
// counts, and "MLST { 1 0 0" means one range that runs from face 0 to face 0.
const char* const kSmallestText =
    "VRSN { 1 } FRME \"root\" { } MESH body { VRTX { 3 0 0 0 1 1 1 1 1 0 0 1 1 1 1 0 1 0 1 1 1 1 } "
    "FACE { 1 0 1 2 } MLST { 1 0 0 MTRL \"mat\" { } } }";

// The binary twin of the smallest text model, written by the fixture writer.
SModel smallest()
{
    // Gives no colours, whereas the text spells out white. The test therefore also shows that both
    // ways end in the same vertex bytes.
    SModel model;
    model.version = 1;
    model.frames = {{"root", std::nullopt, {}}};
    SMesh body;
    body.name = "body";
    body.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    body.indices = {0, 1, 2};
    body.ranges = {{0, 0}};
    body.materials = {{"mat", {}, std::nullopt, {}}};
    model.meshes.push_back(body);
    return model;
}

// Goes by the string's length, so zero bytes inside the string reach the loader.
std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Each test gets a new model. The destructor's body releases it while the app, a member, is still
// there.
class ModelLoaderTest : public testing::Test {
protected:
    ModelLoaderTest() : model(new CModelBase("model")) {}
    ~ModelLoaderTest() override { model->release(); }

    // at() throws when the mesh is missing, so a load that lost a mesh ends in a clear failure and
    // not in a read past the array.
    SModelMesh& mesh(size_t index = 0) { return model->getMeshes().at(index); }
    std::vector<std::string> frameNames() const
    {
        std::vector<std::string> names;
        for (const CModelFrame* frame : model->getFrames()) names.push_back(frame->getName());
        return names;
    }

    SceneTestApp app;
    CModelBase* model;
};

TEST_F(ModelLoaderTest, SmallestTextModelAndItsBinaryTwinLoadToEqualRecords)
{
    ASSERT_EQ(loadText(*model, kSmallestText), 0);
    auto* twin = new CModelBase("twin");
    ASSERT_EQ(loadBytes(*twin, CModelFileWriter::binaryModel(smallest())), 0);
    // C++ does not fix which argument is evaluated first. It makes no difference here, since the
    // last model written before this statement was smallest() as well.
    EXPECT_TRUE(CModelFileWriter::strayTags(CModelFileWriter::binaryModel(smallest()),
                                            CModelFileWriter::lastChunkOffsets())
                    .empty());

    for (CModelBase* loaded : {model, twin}) {
        SCOPED_TRACE(loaded->getName());
        ASSERT_EQ(loaded->getFrames().size(), 1u);
        EXPECT_EQ(loaded->getFrames()[0]->getName(), "root");
        // A frame at the top of the file hangs from the model itself.
        EXPECT_EQ(loaded->getFrames()[0]->getParent(), loaded);
        ASSERT_EQ(loaded->getMeshes().size(), 1u);
        const SModelMesh& body = loaded->getMeshes()[0];
        EXPECT_EQ(body.name, "body");
        EXPECT_EQ(body.sourceName, "model");
        EXPECT_EQ(body.vertexCount, 3u);
        EXPECT_EQ(body.faceCount, 1u);
        // A mesh is tied to the frame of the same name. This model has only "root", so the mesh
        // "body" gets none.
        EXPECT_EQ(body.frame, nullptr);
        ASSERT_EQ(body.subsets.size(), 1u);
        EXPECT_EQ(body.subsets[0].materialName, "mat");
        EXPECT_EQ(body.subsets[0].startIndex, 0u);
        EXPECT_EQ(body.subsets[0].faceCount, 1u);
        const std::vector<uint8_t>& positions = body.vertexBuffer->GetPositionBytes();
        // 3 vertices of 16 bytes: three floats of position and four colour bytes.
        ASSERT_EQ(positions.size(), 48u);
        // The colour follows the 12 position bytes, so for vertex 1 it is read at 1 * 16 + 12 =
        // 28.
        for (size_t v = 0; v < 3; ++v)
            EXPECT_EQ(TestFiles::wordAt(positions, v * 16 + 12), 0xFFFFFFFFu) << "white vertex " << v;
        // The indices 0, 1 and 2 as 16-bit numbers, low byte first.
        const std::vector<uint8_t> indices{0, 0, 1, 0, 2, 0};
        EXPECT_EQ(body.vertexBuffer->GetIndexBytes(), indices);
    }
    EXPECT_EQ(mesh().vertexBuffer->GetPositionBytes(), twin->getMeshes()[0].vertexBuffer->GetPositionBytes());
    twin->release();
}

// A mesh's material list is text inside the binary format: whatever follows
// it (the mesh's closing brace, another mesh, a morph) must still be read.
TEST_F(ModelLoaderTest, BinaryChunksAfterAMaterialListAreRead)
{
    // With two meshes and a morph, the first material list is followed by a mesh and the second by
    // a morph, so the step back from text to binary is tested before both kinds of chunk.
    SModel figure = smallest();
    SMesh head = figure.meshes[0];
    head.name = "head";
    head.materials[0].name = "face";
    figure.meshes.push_back(head);
    // 0.98046875f is stored as 00 00 7B 3F: a "{" byte inside the morph's data.
    figure.morphs.push_back({"smile", "body", {{0, 0, 0}, {0.98046875f, 0, 0}, {0, 1, 0}}, {}, std::nullopt});
    ASSERT_EQ(loadBytes(*model, CModelFileWriter::binaryModel(figure)), 0);
    ASSERT_EQ(model->getMeshes().size(), 2u);
    EXPECT_EQ(mesh(0).subsets.at(0).materialName, "mat");
    EXPECT_EQ(mesh(1).name, "head");
    EXPECT_EQ(mesh(1).subsets.at(0).materialName, "face");
    EXPECT_EQ(mesh(0).morphs.count("smile"), 1u);
}

// Format rules that both readers share or where they differ, one row each.
TEST_F(ModelLoaderTest, FormatRules)
{
    // Each row loads its own files into the new model it is given, so no row sees what another
    // left behind.
    struct SRow {
        const char* rule;
        std::function<void(CModelBase&)> check;
    };
    const std::vector<SRow> rows = {
        {"version-0 MLST 3 3 5 5 5 3 gives three subsets",
         [](CModelBase& m) {
             SModel d;
             d.version = 0;
             SMesh mesh;
             mesh.name = "m";
             // Every face can be the same triangle, because only the face counts and the material
             // numbers matter here.
             mesh.positions.assign(3, {0, 0, 0});
             for (int f = 0; f < 6; ++f) mesh.indices.insert(mesh.indices.end(), {0, 1, 2});
             mesh.materialNumbers = {3, 3, 5, 5, 5, 3};
             d.meshes.push_back(mesh);
             ASSERT_EQ(loadBytes(m, CModelFileWriter::binaryModel(d)), 0);
             const auto& subsets = m.getMeshes().at(0).subsets;
             // A subset is a run of equal neighbours, not a material: the last 3 does not join the
             // first two.
             ASSERT_EQ(subsets.size(), 3u);
             // Start indices count indices and not faces. The runs begin at faces 0, 2 and 5,
             // which gives 0, 6 and 15.
             EXPECT_EQ(std::make_pair(subsets[0].startIndex, subsets[0].faceCount), std::make_pair(0u, 2u));
             EXPECT_EQ(std::make_pair(subsets[1].startIndex, subsets[1].faceCount), std::make_pair(6u, 3u));
             EXPECT_EQ(std::make_pair(subsets[2].startIndex, subsets[2].faceCount), std::make_pair(15u, 1u));
         }},
        {"version-1 ranges: one (0, 100) over 100 faces, or (0, 49) and (50, 99)",
         [](CModelBase& m) {
             // Range ends are inclusive, so (0, 49) is 50 faces. (0, 100) would be 101 and is held
             // to the 100 faces there are.
             for (const auto& ranges : {std::vector<std::pair<uint32_t, uint32_t>>{{0, 100}},
                                        std::vector<std::pair<uint32_t, uint32_t>>{{0, 49}, {50, 99}}}) {
                 SModel d;
                 SMesh mesh;
                 // Named "1" or "2" after the number of ranges, since both meshes are loaded into
                 // the same model and looked up by name below.
                 mesh.name = std::to_string(ranges.size());
                 mesh.positions.assign(3, {0, 0, 0});
                 for (int f = 0; f < 100; ++f) mesh.indices.insert(mesh.indices.end(), {0, 1, 2});
                 mesh.ranges = ranges;
                 mesh.materials.resize(ranges.size());
                 d.meshes.push_back(mesh);
                 ASSERT_EQ(loadBytes(m, CModelFileWriter::binaryModel(d), EEntry::Model, mesh.name), 0);
             }
             ASSERT_EQ(m.findMesh("1")->subsets.size(), 1u);
             EXPECT_EQ(m.findMesh("1")->subsets[0].faceCount, 100u);
             ASSERT_EQ(m.findMesh("2")->subsets.size(), 2u);
             EXPECT_EQ(m.findMesh("2")->subsets[0].faceCount, 50u);
             // The second range starts at face 50, which is index 50 * 3 = 150.
             EXPECT_EQ(m.findMesh("2")->subsets[1].startIndex, 150u);
             EXPECT_EQ(m.findMesh("2")->subsets[1].faceCount, 50u);
         }},
        {"a BONE naming vertex 7 twice fills two slots of it",
         [](CModelBase& m) {
             SModel d = ModelTest::figure();
             // The repeated vertex is not merged into one weight of 1: it takes two slots, and
             // maxInfluences is 2 although there is a single bone.
             d.meshes[0].bones = {{"body", {7, 7}, {0.25f, 0.75f}, kIdentity}};
             ASSERT_EQ(loadBytes(m, CModelFileWriter::binaryModel(d)), 0);
             const SModelMesh& body = m.getMeshes().at(0);
             EXPECT_EQ(body.skinned, 1);
             EXPECT_EQ(body.maxInfluences, 2);
             EXPECT_EQ(body.boneCount, 1);
             ASSERT_EQ(body.boneMatrices.size(), 1u);
             // The mesh points at the frame's own skin matrix, so it sees later changes without a
             // copy and the frame has to stay alive as long as it is used.
             EXPECT_EQ(body.boneMatrices[0], &m.findFrame("body")->skinMatrix);
         }},
        {"60 frames at 30 frames per second last 2000 ms",
         [](CModelBase& m) {
             SModel d = ModelTest::figure(2);
             d.motions = {{"wave",
                           30,
                           60,
                           {{0, "arm_L", std::nullopt}, {1, "nobody", std::nullopt}},
                           {},
                           true,
                           std::nullopt}};
             ASSERT_EQ(loadBytes(m, CModelFileWriter::binaryModel(d)), 0);
             const CModelAnimation* wave = m.findMotion("wave");
             ASSERT_NE(wave, nullptr);
             // 60 frames / 30 per second * 1000 = 2000 ms.
             EXPECT_FLOAT_EQ(wave->lengthMs, 2000.0f);
             EXPECT_EQ(wave->frameCount, 60u);
             EXPECT_EQ(wave->trackCount, 2u);
             // 60 frames * 2 tracks. The keys of the track that names no frame are kept and
             // trackCount stays 2, so the remaining track's key index still finds the right keys.
             EXPECT_EQ(wave->keys.size(), 120u);
             ASSERT_EQ(wave->tracks.size(), 1u) << "the track naming no frame is dropped";
             EXPECT_EQ(wave->tracks[0].frame, m.findFrame("arm_L"));
         }},
        {"\"FRME{\" is not a root frame",
         [](CModelBase& m) {
             // The length is given because the literal contains a zero byte; without it the string
             // would end after "x", at 16 bytes and not 19.
             ASSERT_EQ(loadBytes(m, bytesOf(std::string("BINVRSN{1}FRME{x\0{}", 19))), 0);
             EXPECT_TRUE(m.getFrames().empty());
         }},
        {"\"BIN\" plus 4 bytes is an empty model",
         [](CModelBase& m) {
             // The data ends right after the tag, before any name or count could be read.
             ASSERT_EQ(loadBytes(m, bytesOf("BINMESH")), 0);
             EXPECT_TRUE(m.getFrames().empty());
             EXPECT_TRUE(m.getMeshes().empty());
         }},
        {"colour bytes: 1.0, 0.5, 2.0 and -1.0 give 255, 127, 254 and the low byte of -255",
         [](CModelBase& m) {
             ASSERT_EQ(loadText(m, "VRSN { 1 } MESH c { VRTX { 1 0 0 0 1.0 0.5 2.0 -1.0 } }"), 0);
             const std::vector<uint8_t>& bytes = m.getMeshes().at(0).vertexBuffer->GetPositionBytes();
             ASSERT_EQ(bytes.size(), 16u);
             // The colour is scaled by 255 and cut to its low byte, without rounding or clamping:
             // 127.5 gives 127, 510 is 0x1FE and gives 254, and -255 ends in the byte 1.
             EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.end()),
                       (std::vector<uint8_t>{255, 127, 254, 1}));
         }},
        {"a version-0 text vertex is three numbers and white",
         [](CModelBase& m) {
             ASSERT_EQ(loadText(m, "VRSN { 0 } MESH c { VRTX { 2 0 0 0 1 1 1 } }"), 0);
             const std::vector<uint8_t>& bytes = m.getMeshes().at(0).vertexBuffer->GetPositionBytes();
             ASSERT_EQ(bytes.size(), 32u);
             // Offset 28 is the colour of the second vertex, 16 + 12.
             EXPECT_EQ(TestFiles::wordAt(bytes, 28), 0xFFFFFFFFu);
         }},
        {"a quoted text mesh name is one token: \"my mesh\" fails",
         [](CModelBase& m) {
             // Frame names may hold spaces between their quotes, but a mesh name ends at the
             // space. The rest of the name then stands where the brace should be.
             EXPECT_EQ(loadText(m, "VRSN { 1 } MESH \"my mesh\" { }"), -1);
             EXPECT_TRUE(m.getMeshes().empty());
         }},
        {"a NRML count mismatch drops a binary mesh but fails a text load",
         [](CModelBase& m) {
             SModel d = ModelTest::figure();
             // The count of 7 agrees with the seven normals left after the pop below, so the chunk
             // itself is whole and the one fault is that the mesh has eight vertices.
             d.meshes[0].normalCountWritten = 7;
             d.meshes[0].normals.pop_back();
             // The text load needs a model of its own, since the first already holds the five
             // frames from the binary one.
             auto* other = new CModelBase("other");
             EXPECT_EQ(loadBytes(m, CModelFileWriter::binaryModel(d)), 0);
             EXPECT_TRUE(m.getMeshes().empty());
             EXPECT_EQ(m.getFrames().size(), 5u);
             EXPECT_EQ(loadText(*other, CModelFileWriter::textModel(d)), -1);
             EXPECT_TRUE(other->getMeshes().empty());
             EXPECT_EQ(other->getFrames().size(), 5u) << "what was read before the failure stays";
             other->release();
         }},
        {"indices are 16-bit below 65535 and 32-bit from there",
         [](CModelBase& m) {
             // 21844 faces have 65532 indices and 21845 have exactly 65535. The width depends on
             // the number of indices, not on the largest one, which is 2 in both meshes.
             for (uint32_t faces : {21844u, 21845u}) {
                 SModel d;
                 SMesh mesh;
                 mesh.name = std::to_string(faces);
                 mesh.positions.assign(3, {0, 0, 0});
                 for (uint32_t f = 0; f < faces; ++f) mesh.indices.insert(mesh.indices.end(), {0, 1, 2});
                 d.meshes.push_back(mesh);
                 ASSERT_EQ(loadBytes(m, CModelFileWriter::binaryModel(d), EEntry::Model, mesh.name), 0);
             }
             EXPECT_EQ(m.findMesh("21844")->vertexBuffer->GetIndexBytes().size(), 21844u * 3 * 2);
             EXPECT_EQ(m.findMesh("21845")->vertexBuffer->GetIndexBytes().size(), 21845u * 3 * 4);
         }},
        {"a text motion file loads and adds no motion",
         [](CModelBase& m) {
             // The load reports success, so a caller cannot tell from the result that no motion
             // was added.
             EXPECT_EQ(loadText(m, "VRSN { 1 } AMST { ANIM { { \"a\" } AKEY { } SAME { } x } LOOP { } }",
                                EEntry::Motions),
                       0);
             EXPECT_TRUE(m.getMotions().empty());
         }},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.rule);
        auto* fresh = new CModelBase("rule");
        // A failed ASSERT in the row returns from the row's function alone, so the release below
        // still runs.
        row.check(*fresh);
        fresh->release();
    }
}

TEST_F(ModelLoaderTest, FigureFillsFramesSkinMorphsAndDrawObjectsInBothFormats)
{
    const SModel figure = ModelTest::figure();
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        auto* loaded = new CModelBase("figure");
        const int result = binary ? loadBytes(*loaded, CModelFileWriter::binaryModel(figure))
                                  : loadText(*loaded, CModelFileWriter::textModel(figure));
        ASSERT_EQ(result, 0);
        std::vector<std::string> names;
        for (const CModelFrame* frame : loaded->getFrames()) names.push_back(frame->getName());
        // A parent comes before its children, and siblings keep the order of the file.
        EXPECT_EQ(names, (std::vector<std::string>{"root", "body", "head", "arm_L", "arm_R"}));
        CModelFrame* body = loaded->findFrame("body");
        EXPECT_EQ(body->getModelParent(), loaded->findFrame("root"));
        EXPECT_EQ(body->getModelChildren().size(), 3u);
        EXPECT_FLOAT_EQ(body->bindMatrix.m[13], 1.5f);
        // The local matrix starts out equal to the bind matrix, so the frame stands in its bind
        // pose until something moves it.
        EXPECT_FLOAT_EQ(body->getLocalMatrix().m[13], 1.5f);

        SModelMesh& mesh = loaded->getMeshes().at(0);
        EXPECT_EQ(mesh.frame, body);
        ASSERT_EQ(mesh.subsets.size(), 2u);
        EXPECT_EQ(mesh.subsets[0].materialName, "skin");
        EXPECT_EQ(mesh.subsets[1].materialName, "cloth");
        EXPECT_EQ(mesh.skinned, 1);
        EXPECT_EQ(mesh.boneCount, 2);
        // Two bones, but "body" holds vertices 0 to 3 and "head" 4 to 7, so no vertex has more
        // than one influence.
        EXPECT_EQ(mesh.maxInfluences, 1);
        ASSERT_EQ(mesh.morphs.count("smile"), 1u);
        // Morph vertices follow the order of the base mesh, so entry 5 belongs to mesh vertex 5.
        const SMorphVertex& moved = mesh.morphs["smile"][5];
        EXPECT_FLOAT_EQ(moved.position.z, 0.25f);
        EXPECT_FLOAT_EQ(moved.normal.z, -1.0f) << "a morph without normals takes the base mesh's";

        // Finalized: constant buffers 0, 1 (skinned) and 2 (morphs), shared by every subset.
        ASSERT_NE(mesh.constants, nullptr);
        EXPECT_NE(mesh.meshConstants, nullptr);
        EXPECT_NE(mesh.boneConstants, nullptr);
        EXPECT_NE(mesh.morphConstants, nullptr);
        ASSERT_NE(mesh.deviceState, nullptr);
        for (const SModelSubset& subset : mesh.subsets) {
            ASSERT_NE(subset.constants, nullptr);
            // Buffer 1 is the mesh's own bone buffer and not a copy, so filling it once serves
            // every subset.
            EXPECT_EQ(subset.constants->GetBuffer(1), mesh.boneConstants);
            EXPECT_NE(subset.deviceState, nullptr);
        }
        loaded->release();
    }
}

TEST_F(ModelLoaderTest, MeshesWithoutSkinOrMorphsGetNoSuchBuffersAndASecondLoadReplacesDrawObjects)
{
    ASSERT_EQ(loadText(*model, kSmallestText), 0);
    EXPECT_EQ(mesh().skinned, 0);
    EXPECT_EQ(mesh().boneConstants, nullptr);
    EXPECT_EQ(mesh().morphConstants, nullptr);
    Vurne::IConstantBufferSet* first = mesh().constants;
    // Keeps the first set alive through the second load. Its count can then be read, and its
    // address cannot be reused for the new set, which would spoil the comparison below.
    first->AddRef();
    // The second load adds a mesh and a frame to the model, and its final step rebuilds the draw
    // objects of the mesh that was already there.
    ASSERT_EQ(loadText(*model, kSmallestText, EEntry::Model, "again"), 0);
    EXPECT_EQ(model->getMeshes().size(), 2u);
    EXPECT_NE(mesh().constants, first);
    // Release returns the references that remain. 0 means that the test held the last one, so the
    // mesh had given up its own.
    EXPECT_EQ(first->Release(), 0) << "the first set was released when it was replaced";
    EXPECT_EQ(model->getFrames().size(), 2u);
    EXPECT_EQ(model->getFrames()[0]->getParent(), model);
}

TEST_F(ModelLoaderTest, MaterialBlocks)
{
    // Stops inside the open MLST and MESH blocks, so each row has to close its material and then
    // those two. The list has one range, hence the single subset expected below.
    const std::string mesh3 =
        "VRSN { 1 } FRME \"hand\" { } MESH m { VRTX { 3 0 0 0 1 1 1 1 1 0 0 1 1 1 1 0 1 0 1 1 1 1 } "
        "FACE { 1 0 1 2 } MLST { 1 0 0 ";
    struct SRow {
        const char* material;
        int result;
        // Null for the rows whose load fails, as those have no subset to look at.
        std::function<void(const SModelSubset&)> check;
    };
    const std::vector<SRow> rows = {
        {"MTRL \"m\" { DFSE { } } } }", 0, [](const SModelSubset& s) { EXPECT_EQ(s.materialName, "m"); }},
        {"MTRL \"m\" { DFSE { 1 } } } }", -1, nullptr},
        {"MTRL \"a\" { } MTRL \"surplus\" { } } }", 0,
         [](const SModelSubset& s) { EXPECT_EQ(s.materialName, "a"); }},
        {"MTRL \"m\" { SHDW { 1 2 } } } }", -1, nullptr},
        {"MTRL \"m\" { SBST { 2 1 2 3 4 BUND { 0 1 2 3 4 \"hand\" } } } } }", 0,
         [](const SModelSubset& s) {
             // SBST gives a count and then one pair of numbers per bound, here (1, 2) and (3, 4).
             // The BUND blocks after them fill the bounds in order.
             ASSERT_EQ(s.bounds.size(), 2u);
             EXPECT_EQ(s.bounds[0].first, 1);
             EXPECT_EQ(s.bounds[1].second, 4);
             // Shape 0 is followed by four values, and the last of them, the radius, is 4.
             EXPECT_FLOAT_EQ(s.bounds[0].values[3], 4.0f);
             EXPECT_NE(s.bounds[0].frame, nullptr);
             EXPECT_EQ(s.bounds[1].shape, 0);
             // One BUND for two bounds: the second keeps shape 0 and has no frame.
             EXPECT_EQ(s.bounds[1].frame, nullptr);
         }},
        {"MTRL \"m\" { SBST { 1 0 0 BUND { 5 { skipped } \"nowhere\" } BUND { 0 1 1 1 1 \"x\" } } } } }", 0,
         [](const SModelSubset& s) {
             ASSERT_EQ(s.bounds.size(), 1u) << "a BUND past the count is read and dropped";
             EXPECT_EQ(s.bounds[0].shape, 5);
             // A frame name that the model does not have is no error; the bound is kept with a
             // null frame.
             EXPECT_EQ(s.bounds[0].frame, nullptr);
         }},
        {"MTRL \"m\" { SBST { -1 } } } }", -1, nullptr},
        {"MTRL \"m\" { SBST { 99999 } } } }", -1, nullptr},
        {"MTRL \"m\" { XTRA { a { b } c } } } }", 0,
         [](const SModelSubset& s) { EXPECT_EQ(s.materialName, "m"); }},
        {"MTRL \"cut\" { XTRA { a { b } c } ", 0,
         [](const SModelSubset& s) {
             EXPECT_EQ(s.materialName, "cut") << "data ending in a list keeps what was read";
         }},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.material);
        auto* loaded = new CModelBase("materials");
        // The prefix and the row's text together form one whole file.
        EXPECT_EQ(loadText(*loaded, mesh3 + row.material), row.result);
        if (row.check) {
            ASSERT_EQ(loaded->getMeshes().size(), 1u);
            ASSERT_EQ(loaded->getMeshes()[0].subsets.size(), 1u);
            row.check(loaded->getMeshes()[0].subsets[0]);
        }
        loaded->release();
    }
    // Version 0 skips a SHDW block with content.
    auto* old = new CModelBase("old");
    // The same "SHDW { 1 2 }" fails the version-1 load in the table above.
    EXPECT_EQ(loadText(*old,
                       "VRSN { 0 } MESH m { VRTX { 3 0 0 0 1 0 0 0 1 0 } FACE { 1 0 1 2 } "
                       "MLST { 1 0 1 MTRL \"m\" { SHDW { 1 2 } } } }"),
              0);
    ASSERT_EQ(old->getMeshes().size(), 1u);
    EXPECT_EQ(old->getMeshes()[0].subsets.at(0).materialName, "m");
    old->release();
}

TEST_F(ModelLoaderTest, TextTokensStringsAndSkippedBlocks)
{
    // Longer than the 1023 bytes that the reader keeps of a name.
    const std::string longName(1500, 'n');
    // The words a and b before the brace belong to the unknown directive, and the nested braces
    // have to be counted. Stopping at the first closing brace would leave "e }" to be read as part
    // of the frame.
    ASSERT_EQ(loadText(*model, "FRME \"arm L  \" { XTRA a b { c { d } e } FRME \"f\" { } } FRME " + longName +
                                   " { } FRME \"end\" { }"),
              0);
    EXPECT_EQ(frameNames(), (std::vector<std::string>{"arm L", "f", std::string(1023, 'n'), "end"}))
        << "trailing spaces cut; the skipped block leaves f; a long name is cut at 1023 bytes";
    auto* atEnd = new CModelBase("end");
    // The last number sits right before the closing braces that end the file, so a reader that
    // drops the final token would lose the 7 in element 15.
    EXPECT_EQ(loadText(*atEnd, "FRME x { TRNS { 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 7 } }"), 0);
    EXPECT_FLOAT_EQ(atEnd->getFrames().at(0)->getLocalMatrix().m[15], 7.0f);
    atEnd->release();
}

TEST_F(ModelLoaderTest, MotionFilesAndMorphTargets)
{
    // The figure comes first, because the motions name its frame "body" and the morph targets its
    // mesh "body".
    ASSERT_EQ(loadBytes(*model, CModelFileWriter::binaryModel(ModelTest::figure())), 0);
    const std::vector<SMotion> motions = {
        {"idle", 30, 4, {{0, "body", std::nullopt}}, {}, true, std::nullopt},
        {"nokeys", 30, 4, {{0, "body", std::nullopt}}, {}, false, std::nullopt}};
    ASSERT_EQ(loadBytes(*model, CModelFileWriter::binaryMotions(motions), EEntry::Motions, "idle.anm"), 0);
    ASSERT_NE(model->findMotion("idle"), nullptr);
    EXPECT_EQ(model->findMotion("nokeys"), nullptr) << "a motion without keys is not registered";
    // The model holds the one reference, so the loader has kept none for itself.
    EXPECT_EQ(model->findMotion("idle")->getRefCount(), 1);

    // The morph names no base mesh, since a target file is applied to the mesh that the load call
    // names, here "body".
    SMorph target{"open", "", {}, {}, std::nullopt};
    for (int v = 0; v < 8; ++v) target.positions.push_back({0, 0, static_cast<float>(v)});
    ASSERT_EQ(loadBytes(*model, CModelFileWriter::binaryMorphTarget(1, {target}), EEntry::MorphTarget,
                        "open.bin", "body"),
              0);
    ASSERT_EQ(mesh().morphs.count("open"), 1u);
    // Each z is the number of its vertex, so a 7 in entry 7 shows that the order was kept.
    EXPECT_FLOAT_EQ(mesh().morphs["open"][7].position.z, 7.0f);
    const std::string text =
        CModelFileWriter::textMorphTarget(1, {SMorph{"shut", "", target.positions, {}, {}}});
    ASSERT_EQ(loadText(*model, text, EEntry::MorphTarget, "shut.txt", "body"), 0);
    EXPECT_EQ(mesh().morphs.count("shut"), 1u);

    // Leaves seven positions for a mesh of eight vertices. A bad target fails the load even in a
    // binary file, where a morph chunk inside a model would merely be dropped.
    target.positions.pop_back();
    EXPECT_EQ(
        loadBytes(*model, CModelFileWriter::binaryMorphTarget(1, {target}), EEntry::MorphTarget, "x", "body"),
        -1)
        << "a target of another vertex count fails";
    EXPECT_EQ(
        loadBytes(*model, CModelFileWriter::binaryMorphTarget(1, {target}), EEntry::MorphTarget, "x", "none"),
        -1)
        << "a target for a missing mesh fails";
}

}  // namespace
