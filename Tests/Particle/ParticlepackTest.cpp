// particlepack: a definition table in, a ".particle" file out that the
// engine's loader reads back; mistakes the engine would pass over are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CChildProcess.h"
#include "Particle/ParticleDefinitionFile.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;
using namespace Vaskel;

namespace {

// Runs the particlepack tool as a separate process on a table script and checks the file it
// writes, or its refusal to write one. Each test has its own folder, removed afterwards. A good
// table goes through the tool and then through the engine's own parser, so both must agree on the
// format. A bad table must give exit status 1, a message naming the mistake, and no output file.
class Particlepack : public testing::Test {
protected:
    void SetUp() override { folder = TestPaths::makeTempDir("particlepack"); }
    void TearDown() override { fs::remove_all(folder); }

    // Packs the table script into NAME.particle; the exit status, with the
    // tool's messages in output.
    int pack(const std::string& table, const std::string& name)
    {
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before the tool starts.
        std::ofstream(folder / "table.nut") << table;
        // The tool must have been built into the Tools folder beside the tests' binaries.
        const fs::path tool = TestPaths::binaryDir() / "Tools" / "particlepack";
        SChildRun run = runChild(
            {tool.string(), (folder / "table.nut").string(), (folder / (name + ".particle")).string()},
            CChildProcess::currentEnvironment());
        output = std::move(run.output);
        return run.status;
    }

    SParticleDefinition load(const std::string& name)
    {
        const std::vector<uint8_t> bytes = TestFiles::readBytes(folder / (name + ".particle"));
        SParticleDefinition definition;
        // A parse failure is only recorded, and the definition is still returned, so the checks
        // that follow may fail as well.
        EXPECT_TRUE(parseParticleDefinition(bytes.data(), bytes.size(), definition));
        return definition;
    }

    fs::path folder;
    std::string output;
};

TEST_F(Particlepack, WritesACurrentVersionFileWithItsTextureNames)
{
    ASSERT_EQ(pack(R"(
        return {
            particle_name = "fx"
            texture_filename_list = ["a.png", "b.png", "c.png"]
            sprite = { size = { middle = { tempo = 3 } } }
            occur = { particle_num = { num = 40 }, patturn = true }
            location = { circle = { radius = 2 } }
        })",
                   "fx"),
              0)
        << output;
    const SParticleDefinition definition = load("fx");
    const SParticleParameter& p = definition.parameter;
    EXPECT_EQ(definition.textureNames, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    // The table gives no texture_filename; the packer fills it from the first entry of the list.
    EXPECT_STREQ(p.texture_filename, "a.png");
    EXPECT_EQ(p.version, 4);
    EXPECT_EQ(p.texture_count, 3);
    EXPECT_EQ(p.sprite_size_middle_tempo, 3);  // current codes are not upgraded again
    EXPECT_EQ(p.occur_particle_num.value, 40);
    // A true in the script is stored as the integer 1.
    EXPECT_EQ(p.occur_patturn, 1);
    EXPECT_EQ(p.location_circle_radius, 2.0f);
}

TEST_F(Particlepack, RefusesWhatTheEngineWouldPassOver)
{
    struct SRefusal {
        const char* name;
        std::string table;
        std::string message;
    };
    // Each table holds one mistake, and the message must name the key by its full path, or the
    // script, where there is one to name. The long texture name has 257 bytes, one more than the
    // 256 allowed.
    const SRefusal refusals[] = {
        {"misspelt_key", R"(return { particle_name = "fx", occur = { pattern = 1 } })",
         "unknown key occur.pattern"},
        {"text_too_long",
         "return { particle_name = \"fx\", font = { name = \"" + std::string(100, 'f') + "\" } }",
         "font.name is too long"},
        {"other_name", R"(return { particle_name = "other" })", "differs from the file name"},
        {"list_without_the_first", R"(return { particle_name = "fx", texture_filename = "a.png",
                                       texture_filename_list = ["b.png"] })",
         "must start with texture_filename"},
        {"long_texture_name",
         "return { particle_name = \"fx\", texture_filename_list = [\"a\", \"" + std::string(257, 'n') +
             "\"] }",
         "must have 1 to 256 bytes"},
        {"text_for_a_number",
         R"(return { particle_name = "fx", occur = { particle_num = { num = "many" } } })",
         "occur.particle_num.num must be an integer, not a string"},
        {"number_for_a_text", R"(return { particle_name = "fx", font = { name = 3 } })",
         "font.name must be a string, not an integer"},
        {"number_for_a_table", R"(return { particle_name = "fx", move = 5 })", "move must be a table"},
        {"not_a_table", "return [1, 2]", "not a table"},
        {"syntax_error", "return {", "table.nut:"},
        {"run_time_error", "return nothing.here", "table.nut: "},
    };
    for (const SRefusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // An output file left from before would make the last check below fail for the wrong
        // reason.
        fs::remove(folder / "fx.particle");
        // Status 1 is expected exactly, so a crash or a tool that did not start does not pass as a
        // refusal.
        EXPECT_EQ(pack(refusal.table, "fx"), 1);
        EXPECT_NE(output.find(refusal.message), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(folder / "fx.particle"));
    }
}

}  // namespace
