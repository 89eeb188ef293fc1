// The field table against the record's file layout: every keyed byte once,
// the key paths at the offsets the files are written with, and the typed
// record members at the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Particle/ParticleFields.h"

using namespace Vaskel;

namespace {

// Checks the table from particleFields() in several independent ways, each test standing alone.
// One walk counts the owners of each byte, another feeds every path back through
// findParticleField, and a list of literal offsets pins selected paths. The last two tests write
// into a record through looked-up fields and read it back, first through the struct's own members
// and then as bounded text. A change to a member, a size or a path has to keep all of these in
// agreement.
TEST(ParticleFields, CoverEveryKeyedByteExactlyOnce)
{
    std::vector<int> owners(SParticleParameter::kSize, 0);
    std::map<EParticleFieldType, int> byType;
    for (const SParticleField& field : particleFields()) {
        ++byType[field.type];
        // Checked with ASSERT before the counting loop, so a field reaching past the keyed bytes
        // ends the test instead of indexing owners out there.
        ASSERT_LE(field.offset + field.size, SParticleParameter::kKeyedEnd) << field.path;
        for (uint32_t at = field.offset; at < field.offset + field.size; ++at) ++owners[at];
    }
    // A gap in the table leaves a 0 and two overlapping fields leave a 2, so either fails at its
    // byte. Bytes from kKeyedEnd on must have no owner.
    for (std::size_t at = 0; at < SParticleParameter::kSize; ++at)
        ASSERT_EQ(owners[at], at < SParticleParameter::kKeyedEnd ? 1 : 0) << "byte " << at;
    // The three type counts add up to the total, 287 + 197 + 17 = 501, which leaves no room for a
    // field of another type.
    EXPECT_EQ(particleFields().size(), 501u);
    EXPECT_EQ(byType[EParticleFieldType::Int], 287);
    EXPECT_EQ(byType[EParticleFieldType::Float], 197);
    EXPECT_EQ(byType[EParticleFieldType::Text], 17);
}

TEST(ParticleFields, KeyPathsAreUniqueAndFoundByPath)
{
    std::map<std::string, int> seen;
    for (const SParticleField& field : particleFields()) {
        EXPECT_EQ(++seen[field.path], 1) << field.path;
        // Compares addresses, not contents: the lookup must return the table's own entry, and
        // particleFields() must hand out the same storage on each call.
        EXPECT_EQ(findParticleField(field.path), &field) << field.path;
    }
    EXPECT_EQ(findParticleField("sprite.size"), nullptr);  // a table, not a field
    EXPECT_EQ(findParticleField("reserved"), nullptr);
}

// One expected row. It holds no size, because a wrong size shows up as a gap or an overlap in the
// byte coverage test.
struct SFieldSample {
    const char* path;
    EParticleFieldType type;
    uint32_t offset;
};

// Offsets are literal byte counts from the start of the record, not derived from the struct, so
// moving a member cannot shift the expectation along with it. Paths must be spelled exactly as the
// table spells them.
const SFieldSample kSamples[] = {
    {"is_use_particle", EParticleFieldType::Int, 0},
    {"particle_name", EParticleFieldType::Text, 4},
    {"animation.filename", EParticleFieldType::Text, 360},
    {"sprite.size.start.random_range.y", EParticleFieldType::Float, 660},
    {"sprite.size.middle.tempo", EParticleFieldType::Int, 708},
    {"sprite.size.frame.random_range", EParticleFieldType::Int, 760},
    {"sprite.color.middle.random_range.a", EParticleFieldType::Int, 848},
    {"occur.particle_num.num", EParticleFieldType::Int, 920},
    {"occur.patturn", EParticleFieldType::Int, 948},
    {"occur.delay.order", EParticleFieldType::Int, 976},
    {"occur.endress_make_particle.delay.random_range", EParticleFieldType::Int, 1220},
    {"occur.lost_time_make_particle.particle_name", EParticleFieldType::Text, 1232},
    {"sound.lost_time_play.play_per_particle", EParticleFieldType::Int, 1876},
    {"location.box.size.back", EParticleFieldType::Float, 1980},
    {"location.box.aspect.front", EParticleFieldType::Int, 2024},
    {"rotate.y.resist.add_resist", EParticleFieldType::Float, 2224},
    {"move.regist.z.add_resist", EParticleFieldType::Float, 2384},
    {"move.attract.power.is_reverse_value", EParticleFieldType::Int, 2684},
    {"move.box_range.touch_sound_files.left", EParticleFieldType::Text, 3072},
    {"move.box_range.touch_sound_files.back", EParticleFieldType::Text, 4096},
    {"move.box_range.touch_sound_files.front", EParticleFieldType::Text, 4352},
    {"turn.radius.end.z.random_range", EParticleFieldType::Float, 5004},
    {"turn.angular_velocity.z.frame.random_range", EParticleFieldType::Int, 5236},
    {"turn.angular_velocity.end.tempo", EParticleFieldType::Int, 5360},
    {"version", EParticleFieldType::Int, 5364},
    {"font.name", EParticleFieldType::Text, 5380},
    {"polyline.shulink_tail_enable", EParticleFieldType::Int, 5496},
    {"polyline.sync_life_time", EParticleFieldType::Int, 5504},
};

TEST(ParticleFields, KeyPathsReachTheBytesOfTheFileLayout)
{
    for (const SFieldSample& sample : kSamples) {
        SCOPED_TRACE(sample.path);
        const SParticleField* field = findParticleField(sample.path);
        // Must be an ASSERT, since the next lines dereference field. A missing path therefore ends
        // the test at that row.
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->offset, sample.offset);
        EXPECT_EQ(field->type, sample.type);
    }
}

// The same bytes through the field table and through the typed members.
TEST(ParticleFields, TypedMembersShareTheFieldBytes)
{
    SParticleParameter record{};
    // The int and float setters need just an offset, while the text setter takes the whole field.
    // All six paths used here are also rows of kSamples, where a missing one is reported by name.
    setParticleIntAt(record, findParticleField("occur.endress_make_particle.delay.random_range")->offset, 11);
    setParticleFloatAt(record, findParticleField("rotate.y.resist.add_resist")->offset, 2.5f);
    setParticleIntAt(record, findParticleField("turn.angular_velocity.z.frame.random_range")->offset, 12);
    setParticleTextAt(record, *findParticleField("move.box_range.touch_sound_files.front"), "front.ogg");
    setParticleTextAt(record, *findParticleField("font.name"), "Serif");
    setParticleIntAt(record, findParticleField("version")->offset, 4);

    EXPECT_EQ(record.occur_endress_make_particle.delay.random_range, 11);
    EXPECT_EQ(record.rotate_y.resist.add_resist, 2.5f);
    EXPECT_EQ(record.turn_angular_velocity_z.frame.random_range, 12);
    EXPECT_STREQ(record.move_box_range_touch_sound_files.front.text, "front.ogg");
    EXPECT_STREQ(record.font_name, "Serif");
    EXPECT_EQ(record.version, 4);
}

TEST(ParticleFields, TextsStayInsideTheirFields)
{
    SParticleParameter record{};
    const SParticleField& name = *findParticleField("particle_name");
    std::memset(record.particle_name, 'n', sizeof(record.particle_name));  // no zero byte
    record.texture_filename[0] = 't';
    // A full field without a terminator must read as its 100 characters; a reader running on would
    // pick up the 't' behind it.
    EXPECT_EQ(particleTextAt(record, name), std::string(100, 'n'));

    // 99 characters plus the closing zero fill the 100 bytes exactly, the longest text that fits.
    EXPECT_TRUE(setParticleTextAt(record, name, std::string(99, 'k')));
    EXPECT_EQ(particleTextAt(record, name), std::string(99, 'k'));
    // With 100 characters there is no room for the zero. The setter reports false and leaves the
    // field empty, neither cut short nor still holding the 99 characters from before.
    EXPECT_FALSE(setParticleTextAt(record, name, std::string(100, 'k')));
    EXPECT_EQ(particleTextAt(record, name), "");
    EXPECT_EQ(record.texture_filename[0], 't');  // the next field is untouched
}

}  // namespace
