// Loading ".particle" files of every layout into the definition cache, with
// the files served from memory so that every open is counted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CParticleFileWriter.h"
#include "Particle/CParticle.h"
#include "Particle/ParticleCaches.h"
#include "Particle/ParticleDefinitionFile.h"
#include "TestPaths.h"

using namespace Vaskel;

namespace {

// Offsets of the file layout, as a file writer sees them.
constexpr std::size_t kName = 4, kTexture = 104, kSizeMiddleTempo = 708, kSizeEndTempo = 744;
constexpr std::size_t kColorMiddleTempo = 828, kAngularEndTempo = 5360;
constexpr std::size_t kVersion = 5364, kTextureCount = 5368, kTextureUseCount = 5372;
constexpr std::size_t kFontName = 5380, kFontSize = 5480, kPolylineNum = 5488, kPolylineTime = 5492;
constexpr std::size_t kPolylineFlags[] = {5496, 5500, 5504};
constexpr std::size_t kReserved = 5508, kReservedWord = 5552;

// The caches outlive a single test, so they are emptied before and after each one. Files and open
// counts are members, and the new fixture object made for each test starts them empty.
class ParticleDefinitionLoad : public testing::Test {
protected:
    void SetUp() override { clearParticleCaches(); }
    void TearDown() override { clearParticleCaches(); }

    // The key must equal the path that loadDefinition() asks for, or the file counts as missing.
    // Putting a name again replaces its bytes but leaves a cached definition in place.
    void put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        files["media/particle/" + name + ".particle"] = bytes;
    }
    // Looking up a name that was never opened adds it to the map with 0, so a check that opens is
    // empty has to come before this call.
    int opensOf(const std::string& name) { return opens["media/particle/" + name + ".particle"]; }

    const SParticleDefinition& load(const std::string& name)
    {
        return CParticle::loadDefinition(name, [this](const std::string& path, std::vector<uint8_t>& bytes) {
            // Counted before the lookup, so failed opens count too; the test on missing names
            // depends on that.
            ++opens[path];
            const auto it = files.find(path);
            if (it == files.end()) return false;
            bytes = it->second;
            return true;
        });
    }

    std::map<std::string, std::vector<uint8_t>> files;
    std::map<std::string, int> opens;
};

// A current-layout file named "fx" with one texture.
CParticleFileWriter namedFile(int32_t version, std::size_t recordSize = CParticleFileWriter::kRecordSize)
{
    CParticleFileWriter file(recordSize);
    file.pokeText(kName, 100, "fx");
    file.pokeText(kTexture, 256, "fx.png");
    if (recordSize == CParticleFileWriter::kRecordSize) {
        file.pokeInt(kVersion, version);
        file.pokeInt(kTextureCount, 1);
        file.pokeInt(kTextureUseCount, 1);
    }
    return file;
}

// Low byte first, the order in which the lengths before the names are stored: 257 becomes 1, 1.
// Writing a length by hand lets a case announce more bytes than follow it.
std::vector<uint8_t> u16(uint32_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

void expectAllZero(const SParticleDefinition& definition)
{
    const SParticleParameter zero{};
    EXPECT_EQ(std::memcmp(&definition.parameter, &zero, sizeof(zero)), 0);
    EXPECT_TRUE(definition.textureNames.empty());
}

struct SLayoutCase {
    const char* name;
    std::function<CParticleFileWriter()> make;
    std::function<void(const SParticleDefinition&)> check;
};

const SLayoutCase kLayoutCases[] = {
    {"old_layout_reads_as_version_0",
     [] {
         CParticleFileWriter file = namedFile(0, SParticleParameter::kOldLayoutSize);
         file.pokeInt(kSizeMiddleTempo, 3);
         file.pokeInt(kSizeEndTempo, 5);
         file.pokeInt(kAngularEndTempo, 150);
         return file;
     },
     [](const SParticleDefinition& d) {
         const SParticleParameter& p = d.parameter;
         EXPECT_EQ(p.version, 0);
         // The old record carries no counts, so one texture in use is assumed, and the name inside
         // the record still forms the list.
         EXPECT_EQ(p.texture_count, 1);
         EXPECT_EQ(p.texture_use_count, 1);
         EXPECT_EQ(p.texture_random, 0);
         EXPECT_EQ(p.font_name[0], 0);
         EXPECT_EQ(p.font_size, 0);
         EXPECT_EQ(p.polyline_num, 0);
         EXPECT_EQ(p.reserved_word, 0);
         EXPECT_EQ(p.sprite_size_middle_tempo, 5);  // each tempo mapped once: 3 -> 5, not 13
         EXPECT_EQ(p.sprite_size_end_tempo, 13);
         EXPECT_EQ(p.turn_angular_velocity_end_tempo, 160);
         EXPECT_EQ(d.textureNames, std::vector<std::string>{"fx.png"});
     }},
    {"version_2_clears_its_trail_fields",
     [] {
         CParticleFileWriter file = namedFile(2);
         file.pokeText(kFontName, 100, "Serif");
         file.pokeInt(kFontSize, 24);
         file.pokeInt(kPolylineNum, 8);
         file.pokeFloat(kPolylineTime, 1.5f);
         for (std::size_t flag : kPolylineFlags) file.pokeInt(flag, 1);
         // All four bytes are 9, so the first reserved byte reads 9 in either byte order.
         file.pokeInt(kReserved, 0x09090909);
         file.pokeInt(kReservedWord, 7);
         file.pokeInt(kColorMiddleTempo, 4);
         return file;
     },
     [](const SParticleDefinition& d) {
         const SParticleParameter& p = d.parameter;
         EXPECT_STREQ(p.font_name, "Serif");
         EXPECT_EQ(p.font_size, 24);
         EXPECT_EQ(p.polyline_num, 0);
         EXPECT_EQ(p.polyline_time, 0.0f);
         EXPECT_EQ(p.polyline_shulink_tail_enable + p.polyline_fade_tail_enable + p.polyline_sync_life_time,
                   0);
         EXPECT_EQ(p.reserved_word, 0);
         EXPECT_EQ(p.reserved[0], 9);                // reserved bytes are kept as read
         EXPECT_EQ(p.sprite_color_middle_tempo, 6);  // below version 4: upgraded
     }},
    {"version_4_keeps_everything",
     [] {
         CParticleFileWriter file = namedFile(4);
         // An upgrade would turn 3 into 5; from version 4 on the code is already current and stays
         // 3.
         file.pokeInt(kSizeMiddleTempo, 3);
         file.pokeInt(kPolylineNum, 8);
         file.pokeInt(kReservedWord, 7);
         return file;
     },
     [](const SParticleDefinition& d) {
         EXPECT_EQ(d.parameter.sprite_size_middle_tempo, 3);
         EXPECT_EQ(d.parameter.polyline_num, 8);
         EXPECT_EQ(d.parameter.reserved_word, 7);
     }},
    {"negative_version_counts_as_new",  // the version is compared unsigned
     [] {
         CParticleFileWriter file = namedFile(-1);
         file.pokeInt(kSizeMiddleTempo, 3);
         return file;
     },
     [](const SParticleDefinition& d) { EXPECT_EQ(d.parameter.sprite_size_middle_tempo, 3); }},
    {"texture_use_count_0_reads_as_1",
     [] {
         CParticleFileWriter file = namedFile(4);
         file.pokeInt(kTextureUseCount, 0);
         return file;
     },
     [](const SParticleDefinition& d) { EXPECT_EQ(d.parameter.texture_use_count, 1); }},
    {"further_names_follow_the_record",
     [] {
         CParticleFileWriter file = namedFile(4);
         // The count includes the name stored in the record itself, so 3 means that two names
         // follow.
         file.pokeInt(kTextureCount, 3);
         file.addTextureName("second-1.png");
         file.addTextureName("third");
         file.appendRaw({'x', 'y'});  // what follows the last name is never read
         return file;
     },
     [](const SParticleDefinition& d) {
         EXPECT_EQ(d.textureNames, (std::vector<std::string>{"fx.png", "second-1.png", "third"}));
         EXPECT_EQ(d.parameter.texture_count, 3);
     }},
    {"length_0_ends_the_names",
     [] {
         CParticleFileWriter file = namedFile(4);
         file.pokeInt(kTextureCount, 3);
         file.addTextureName("second-1.png");
         // A length of 0 stops the reading, so "third" is left out although the count of 3 asks
         // for it and its bytes are there.
         file.appendRaw(u16(0));
         file.addTextureName("third");
         return file;
     },
     [](const SParticleDefinition& d) {
         EXPECT_EQ(d.textureNames, (std::vector<std::string>{"fx.png", "second-1.png"}));
     }},
    {"length_257_ends_the_names",
     [] {
         CParticleFileWriter file = namedFile(4);
         file.pokeInt(kTextureCount, 2);
         // One more than the 256 bytes a name may have; a later case shows that 256 itself is
         // accepted. All 257 bytes are present, so it is the length that ends the list, not the
         // end of the file.
         file.appendRaw(u16(257));
         file.appendRaw(std::vector<uint8_t>(257, 'a'));
         return file;
     },
     [](const SParticleDefinition& d) { EXPECT_EQ(d.textureNames.size(), 1u); }},
    {"length_past_the_end_ends_the_names",
     [] {
         CParticleFileWriter file = namedFile(4);
         file.pokeInt(kTextureCount, 2);
         file.appendRaw(u16(10));
         file.appendRaw({'a', 'b', 'c'});
         return file;
     },
     [](const SParticleDefinition& d) { EXPECT_EQ(d.textureNames.size(), 1u); }},
    {"half_a_length_ends_the_names",
     [] {
         CParticleFileWriter file = namedFile(4);
         file.pokeInt(kTextureCount, 2);
         file.appendRaw({5});
         return file;
     },
     [](const SParticleDefinition& d) { EXPECT_EQ(d.textureNames.size(), 1u); }},
    {"huge_texture_count_reads_what_is_there",
     [] {
         CParticleFileWriter file = namedFile(4);
         file.pokeInt(kTextureCount, -2);  // 4294967294 names announced
         file.addTextureName("only");
         return file;
     },
     [](const SParticleDefinition& d) {
         EXPECT_EQ(d.textureNames, (std::vector<std::string>{"fx.png", "only"}));
     }},
    {"names_stop_at_a_zero_byte_and_stand_alone",
     [] {
         CParticleFileWriter file = namedFile(4);
         file.pokeInt(kTextureCount, 3);
         // The long name comes before "ab" so that leftovers of it would show up as extra letters.
         file.addTextureName("longer-name");
         file.appendRaw(u16(5));
         file.appendRaw({'a', 'b', 0, 'c', 'd'});
         return file;
     },
     [](const SParticleDefinition& d) {
         EXPECT_EQ(d.textureNames, (std::vector<std::string>{"fx.png", "longer-name", "ab"}));
     }},
    {"fields_without_a_zero_byte_stay_inside",
     [] {
         CParticleFileWriter file = namedFile(4);
         // The letters fill the field from offset 104 to 359 and leave no room for a zero, so the
         // reader has to stop after 256 characters by itself instead of running into the next
         // field.
         file.pokeText(kTexture, 256, std::string(256, 't'));
         file.pokeInt(kTextureCount, 2);
         file.addTextureName(std::string(256, 'u'));
         return file;
     },
     [](const SParticleDefinition& d) {
         EXPECT_EQ(d.textureNames, (std::vector<std::string>{std::string(256, 't'), std::string(256, 'u')}));
     }},
};

TEST_F(ParticleDefinitionLoad, LayoutTable)
{
    for (const SLayoutCase& layout : kLayoutCases) {
        SCOPED_TRACE(layout.name);
        // Every case is stored under "fx"; without this the first case's definition would be
        // returned for all the others.
        clearParticleCaches();
        put("fx", layout.make().bytes());
        const SParticleDefinition& definition = load("fx");
        layout.check(definition);
        EXPECT_EQ(&load("fx"), &definition);  // cached
    }
    // Clearing the caches does not reset the counts. Each case loads twice but opens once, as the
    // second load is served from the cache, so the total equals the number of cases.
    EXPECT_EQ(opensOf("fx"), static_cast<int>(std::size(kLayoutCases)));
}

TEST_F(ParticleDefinitionLoad, BadSizesGiveTheEmptyDefinitionAndAreNotCached)
{
    const std::vector<uint8_t> whole = namedFile(4).bytes();
    // 5363 cuts the last byte of the tempo at 5360, 5365 leaves one byte of the version, and 5555
    // cuts the last byte of the word at 5552. Nothing is kept in part: each size gives an all-zero
    // definition.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5363}, std::size_t{5365},
                             std::size_t{5400}, std::size_t{5555}}) {
        SCOPED_TRACE(size);
        opens.clear();
        put("fx", std::vector<uint8_t>(whole.begin(), whole.begin() + size));
        expectAllZero(load("fx"));
        expectAllZero(load("fx"));
        EXPECT_EQ(opensOf("fx"), 2);  // tried again
        EXPECT_TRUE(particleDefinitionCache().empty());
    }
    // The same name loads once its file is whole, because the failures before left nothing behind
    // in the cache.
    put("fx", whole);
    EXPECT_EQ(load("fx").textureNames.size(), 1u);  // the whole record loads
}

TEST_F(ParticleDefinitionLoad, EmptyOrMissingNamesAreNotCached)
{
    expectAllZero(load(""));
    // An empty name is turned down before any open. This is checked while the map is still
    // untouched, since opensOf() adds entries.
    EXPECT_TRUE(opens.empty());
    expectAllZero(load("missing"));
    expectAllZero(load("missing"));
    EXPECT_EQ(opensOf("missing"), 2);
    EXPECT_TRUE(particleDefinitionCache().empty());
}

TEST_F(ParticleDefinitionLoad, SameNameReadsTheFileOnce)
{
    put("fx", namedFile(4).bytes());
    load("fx");
    load("fx");
    EXPECT_EQ(opensOf("fx"), 1);
}

TEST_F(ParticleDefinitionLoad, RecordNamedOtherwiseIsCachedUnderItsOwnName)
{
    CParticleFileWriter file = namedFile(4);
    file.pokeText(kName, 100, "b");
    put("a", file.bytes());

    // This load opens "a" and leaves two entries: the record under its own name "b", and an empty
    // one under "a". So "b" then loads without an open, and "a" is not opened again though it
    // stays empty.
    expectAllZero(load("a"));
    const SParticleDefinition& b = load("b");
    EXPECT_STREQ(b.parameter.particle_name, "b");
    EXPECT_EQ(b.textureNames, std::vector<std::string>{"fx.png"});
    EXPECT_EQ(opensOf("b"), 0);
    expectAllZero(load("a"));
    EXPECT_EQ(opensOf("a"), 1);

    std::vector<std::string> names;
    CParticle::collectNameList("", names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST_F(ParticleDefinitionLoad, AnEntryAlreadyCachedIsKept)
{
    // Both files hold a record named "shared". Loading "two" finds that entry taken and leaves it,
    // so the first texture remains. No file is called "shared", so the last load can only be
    // answered from the cache.
    CParticleFileWriter first = namedFile(4);
    first.pokeText(kName, 100, "shared");
    first.pokeText(kTexture, 256, "first.png");
    CParticleFileWriter second = first;
    second.pokeText(kTexture, 256, "second.png");
    put("one", first.bytes());
    put("two", second.bytes());
    load("one");
    load("two");
    EXPECT_EQ(load("shared").textureNames, std::vector<std::string>{"first.png"});
}

TEST_F(ParticleDefinitionLoad, SoftResetEmptiesTheCache)
{
    put("zeta", [] {
        CParticleFileWriter file = namedFile(4);
        file.pokeText(kName, 100, "zeta");
        return file.bytes();
    }());
    put("fx", namedFile(4).bytes());
    // Loaded in the reverse of alphabetical order, so the expected list shows that names come out
    // sorted.
    load("zeta");
    load("fx");
    std::vector<std::string> names;
    CParticle::collectNameList("", names);
    EXPECT_EQ(names, (std::vector<std::string>{"fx", "zeta"}));
    CParticle::collectFileList(names);
    EXPECT_TRUE(names.empty());

    clearParticleCaches();
    CParticle::collectNameList("", names);
    EXPECT_TRUE(names.empty());
    load("fx");
    EXPECT_EQ(opensOf("fx"), 2);
}

TEST_F(ParticleDefinitionLoad, ReadsFilesThroughTheEngineFileType)
{
    const std::filesystem::path folder = TestPaths::makeTempDir("particle-load");
    std::filesystem::create_directories(folder / "media" / "particle");
    ASSERT_TRUE(namedFile(4).save(folder / "media" / "particle" / "fx.particle"));
    // With no opener passed, the path is looked up relative to the working directory, so that is
    // switched to the temporary folder. It is put back before the result is checked, and the
    // assertion on save() comes before the switch, so a failed save does not leave it changed.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const SParticleDefinition& definition = CParticle::loadDefinition("fx");
    std::filesystem::current_path(previous);
    EXPECT_EQ(definition.textureNames, std::vector<std::string>{"fx.png"});
    std::filesystem::remove_all(folder);
}

TEST(ParticleEasing, LegacyCodesMapOnceAndOthersPassThrough)
{
    // No single offset fits: 3 moves by 2, 5 by 8 and 150 by 10. A result can itself be a legacy
    // code: 3 gives 5, and 5 gives 13, so a tempo passed through twice would end up wrong. 13 and
    // 160 are results that stay as they are.
    const std::pair<int32_t, int32_t> cases[] = {{3, 5},     {5, 13},    {22, 30}, {67, 69},
                                                 {118, 126}, {150, 160}, {0, 0},   {1, 1},
                                                 {13, 13},   {160, 160}, {-3, -3}};
    for (const auto& [legacy, current] : cases) EXPECT_EQ(upgradeLegacyEasing(legacy), current) << legacy;
}

}  // namespace
