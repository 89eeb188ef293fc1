// The material table of SQModel.setMaterialTable: which material operations
// a table leads to, in which order and with which values, and what its pixel
// parameters write into the material's pixel constants.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Model/CModel.h"
#include "Model/SQModelMaterialTable.h"
#include "ModelRenderTestSupport.h"
#include "Script/ScriptBinding.h"
#include "Vurne/IConstantBufferSet.h"

using namespace Vaskel;

namespace {

constexpr int kPixelBytes = 64;

// A model with one mesh ("fig.bin", "body") whose material "skin" has a
// 64-byte pixel buffer 0; the material operations are recorded, not run.
class CRecordingModel : public CModel {
public:
    CRecordingModel() : CModel("fig")
    {
        SModelMesh mesh = ModelTest::finalizedMesh("body");
        mesh.sourceName = "fig.bin";
        mesh.subsets[0].constants->CreatePixelBuffer(0, kPixelBytes);
        meshes.push_back(std::move(mesh));
    }

    Vurne::IConstantBuffer& pixels() { return *meshes[0].subsets[0].constants->GetPixelBuffer(0); }

    int setMaterialVisible(const std::string& s, const std::string& m, const std::string& n,
                           int visible) override
    {
        return record("visible " + address(s, m, n) + std::to_string(visible));
    }
    int setMaterialRenderState(const std::string& s, const std::string& m, const std::string& n, int blend,
                               int lighting, int cull, int shadow) override
    {
        return record("state " + address(s, m, n) + std::to_string(blend) + " " + std::to_string(lighting) +
                      " " + std::to_string(cull) + " " + std::to_string(shadow));
    }
    int setMaterialTexture(const std::string& s, const std::string& m, const std::string& n, int slot,
                           const std::string& path) override
    {
        return record("texture " + address(s, m, n) + std::to_string(slot) + " " + path);
    }
    int setMaterialSampler(const std::string& s, const std::string& m, const std::string& n, int slot,
                           int filter, int addressMode) override
    {
        return record("sampler " + address(s, m, n) + std::to_string(slot) + " " + std::to_string(filter) +
                      " " + std::to_string(addressMode));
    }
    // Also tells whether the pixel constants were still untouched then.
    int resetMaterial(const std::string& s, const std::string& m, const std::string& n) override
    {
        const std::vector<uint8_t> now(pixels().GetData(), pixels().GetData() + kPixelBytes);
        return record("reset " + address(s, m, n) +
                      (now == std::vector<uint8_t>(kPixelBytes, 0xee) ? "before" : "after"));
    }

    std::vector<std::string> calls;

private:
    static std::string address(const std::string& s, const std::string& m, const std::string& n)
    {
        return s + "/" + m + "/" + n + " ";
    }
    int record(const std::string& call)
    {
        calls.push_back(call);
        return -1;  // a failing engine call changes nothing of the table's result
    }
};

class MaterialTable : public testing::Test {
protected:
    ~MaterialTable() override { model->release(); }

    // The table a script expression gives.
    Squirrel::SquirrelObject table(const std::string& expression)
    {
        EXPECT_EQ(fixture.app.run("materialTable <- " + expression), "") << expression;
        return Squirrel::GetRootTable().GetValue("materialTable");
    }
    // Applies the table to fig.bin/body/skin over pixel constants filled with 0xee.
    int apply(const std::string& expression, const SMaterialAddress& at = {"fig.bin", "body", "skin"})
    {
        const std::vector<uint8_t> fill(kPixelBytes, 0xee);
        model->pixels().Write(0, 0, fill.data(), kPixelBytes);
        model->calls.clear();
        return applyMaterialTable(*model, at, table(expression));
    }
    // The 32-bit words of the pixel constants, as floats or as integers.
    float pixelFloat(int word)
    {
        float value = 0;
        std::memcpy(&value, model->pixels().GetData() + word * 4, 4);
        return value;
    }
    uint32_t pixelWord(int word)
    {
        uint32_t value = 0;
        std::memcpy(&value, model->pixels().GetData() + word * 4, 4);
        return value;
    }

    ModelTest::RenderFixture fixture;
    CRecordingModel* model = new CRecordingModel;
};

constexpr uint32_t kUntouched = 0xeeeeeeee;
constexpr const char* kReset = "reset fig.bin/body/skin before";

TEST_F(MaterialTable, KeysLeadToTheirOperationsInOrder)
{
    struct Case {
        const char* table;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"{}", {kReset}},
        {"{ visible = false }", {"visible fig.bin/body/skin 0", kReset}},
        {"{ visible = \"yes\" }", {"visible fig.bin/body/skin 0", kReset}},
        {"{ visible = 7 }", {"visible fig.bin/body/skin 1", kReset}},
        // One key of the render state gives all four, the others at their keep values.
        {"{ cull_mode = 1 }", {"state fig.bin/body/skin 0 0 1 -1", kReset}},
        {"{ lighting = 2.9, shadow_attribute = 10000000000.0 * 10000000000.0, blend_mode = null }",
         {"state fig.bin/body/skin 0 2 -1 2147483647", kReset}},
        {"{ texture = [ { slot = 1, file_name = \"a.png\" }, { slot = 2 }, 5, { file_name = \"b.png\" },"
         "  { slot = 3, file_name = 7 }, { slot = 4.5, file_name = \"c.png\" } ] }",
         {"texture fig.bin/body/skin 1 a.png", "texture fig.bin/body/skin 4 c.png", kReset}},
        {"{ texture = { slot = 1, file_name = \"a.png\" } }", {kReset}},
        {"{ sampler = [ { slot = 1, filter = 2, address = 3 }, { slot = 1, filter = 2 }, null,"
         "  { slot = 0, filter = true, address = \"x\" } ] }",
         {"sampler fig.bin/body/skin 1 2 3", "sampler fig.bin/body/skin 0 1 0", kReset}},
        {"{ sampler = [ { slot = 1, filter = 2, address = 3 } ], texture = [ { slot = 0, file_name = \"t\" } "
         "],"
         "  cull_mode = 0, visible = 1, param_pixel = [ { b = 0, r = 0, offset = 0, float1 = [ 1 ] } ] }",
         {"visible fig.bin/body/skin 1", "state fig.bin/body/skin 0 0 0 -1", "texture fig.bin/body/skin 0 t",
          "sampler fig.bin/body/skin 1 2 3", kReset}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apply(c.table), 0) << c.table;
        EXPECT_EQ(model->calls, c.calls) << c.table;
    }
}

TEST_F(MaterialTable, AnythingButATableIsRefusedUntouched)
{
    for (const char* value : {"null", "5", "[ { visible = 0 } ]", "\"visible\""}) {
        EXPECT_EQ(apply(value), -1) << value;
        EXPECT_TRUE(model->calls.empty()) << value;
        EXPECT_EQ(pixelWord(0), kUntouched) << value;
    }
}

TEST_F(MaterialTable, PixelParametersWriteFullZeroPaddedVectors)
{
    apply("{ param_pixel = [ { b = 0, r = 0, offset = 0, float4 = [ 1, 2 ] } ] }");
    EXPECT_EQ(pixelFloat(0), 1.0f);
    EXPECT_EQ(pixelFloat(1), 2.0f);
    EXPECT_EQ(pixelWord(2), 0u);
    EXPECT_EQ(pixelWord(3), 0u);
    EXPECT_EQ(pixelWord(4), kUntouched);

    // The first vector key present decides; an int key truncates and saturates.
    apply(
        "{ param_pixel = [ { b = 0, r = 1, offset = 1, int4 = [ 9, 9, 9, 9 ], float2 = [ 5, 6.5 ] },"
        "  { b = 0, r = 2, offset = 0, int3 = [ -2.9, 10000000000.0 * 10000000000.0, \"x\", 7 ] } ] }");
    EXPECT_EQ(pixelWord(4), kUntouched);
    EXPECT_EQ(pixelFloat(5), 5.0f);
    EXPECT_EQ(pixelFloat(6), 6.5f);
    EXPECT_EQ(pixelWord(7), kUntouched);
    EXPECT_EQ(static_cast<int32_t>(pixelWord(8)), -2);
    EXPECT_EQ(pixelWord(9), 0x7fffffffu);
    EXPECT_EQ(pixelWord(10), 0u);
    EXPECT_EQ(pixelWord(11), kUntouched);
}

TEST_F(MaterialTable, PixelParametersThatCannotBeWrittenAreSkippedAlone)
{
    const char* skipped[] = {
        "{ b = 0, r = 0, float4 = [ 1 ] }",                            // no offset
        "{ b = 1, r = 0, offset = 0, float4 = [ 1 ] }",                // no such buffer
        "{ b = -1, r = 0, offset = 0, float4 = [ 1 ] }",               // no such buffer
        "{ b = 0, r = 0, offset = 0, float4 = \"1\", int1 = [ 1 ] }",  // the key decides, not an array
        "{ b = 0, r = 0, offset = 0 }",                                // no values
        "{ b = 0, r = 3, offset = 1, float4 = [ 1 ] }",                // past the buffer's end
        "{ b = 0, r = 4, offset = 0, float1 = [ 1 ] }",                // past the buffer's end
        "{ b = 0, r = -1, offset = 0, float1 = [ 1 ] }",               // before its start
        "{ b = 0, r = 0, offset = -1, float1 = [ 1 ] }",               // before its start
        ("{ b = 0, r = 10000000000.0 * 10000000000.0, offset = 10000000000.0 * 10000000000.0, "
         "float1 = [ 1 ] }"),  // saturated, still past the end
        "7",
    };
    for (const char* entry : skipped) {
        const std::string table =
            std::string("{ param_pixel = [ ") + entry + ", { b = 0, r = 3, offset = 3, float1 = [ 8 ] } ] }";
        EXPECT_EQ(apply(table), 0) << entry;
        for (int word = 0; word < 15; ++word)
            EXPECT_EQ(pixelWord(word), kUntouched) << entry << " word " << word;
        EXPECT_EQ(pixelFloat(15), 8.0f) << entry << ": the next entry is still written";
    }
}

TEST_F(MaterialTable, PixelParametersNeedTheSourceNameItself)
{
    // The other steps take an empty source name as any source; the pixel
    // parameters compare it as it stands.
    EXPECT_EQ(apply("{ visible = 0, param_pixel = [ { b = 0, r = 0, offset = 0, float1 = [ 1 ] } ] }",
                    {"", "body", "skin"}),
              0);
    EXPECT_EQ(model->calls, (std::vector<std::string>{"visible /body/skin 0", "reset /body/skin before"}));
    EXPECT_EQ(pixelWord(0), kUntouched);
    EXPECT_EQ(apply("{ param_pixel = [ { b = 0, r = 0, offset = 0, float1 = [ 1 ] } ] }",
                    {"fig.bin", "body", "hair"}),
              0);
    EXPECT_EQ(pixelWord(0), kUntouched);
}

}  // namespace
