// The state records of a particle system and its particle objects: their
// layout, what a load rebuilds, and damaged records that must fail cleanly
// with the stream at the record's end.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "App/CFile.h"
#include "ParticleTestSupport.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace {

using namespace ParticleTest;
using TestFiles::putWord;
using TestFiles::readBytes;
using TestFiles::wordAt;
using TestFiles::writeBytes;
using Vaskel::CFile;
using Vaskel::CParticle;
using Vaskel::SParticleDefinition;

// Saves particle systems to a file, checks the bytes at known offsets, and loads whole or damaged
// copies back. A test steps a system through some frames, turns it into bytes, and feeds those
// bytes, changed or not, to another system. Saving and loading share one path per test, so the
// bytes are kept in memory between the two. A record opens with the position of its end, and check
// words holding their own position stand before the fields. A failed load must return 0 and still
// leave the stream at that end, so that a following record can be read.
constexpr uint32_t kObjectRecord = 1456;
// The system record's fixed part: end word and nine checked fields, then the
// checked object count.
constexpr uint32_t kObjectCountAt = 88;
// Entries repeat every 1460 bytes, 1456 of record and 4 for the check word before the next one, so
// the third object starts at 96 + 2 * 1460 = 3016.
constexpr uint32_t kFirstObjectAt = 96;  // after its check word at 92

float floatAt(const std::vector<uint8_t>& bytes, size_t at)
{
    // Reinterprets the bits and converts nothing: the word 0x3E800000 reads as 0.25.
    return std::bit_cast<float>(wordAt(bytes, at));
}

// Particles that spin, turn, move, change size and colour and animate over
// three frames of a sheet, with lives long enough to stay put over the test.
SParticleDefinition movingDefinition(int count, const std::string& name, const std::string& sheet)
{
    SParticleDefinition definition = makeDefinition(count, name);
    auto& p = definition.parameter;
    p.occur_use_particle_age = 1;
    // The longest run here is 40 steps of 16.67, about 667 in all, far below 5000, so no particle
    // reaches the end of its life while records are compared.
    p.occur_particle_age = {5000, 1, 8000};
    p.rotate_z.velocity = {3.0f, 1, 6.0f};
    p.turn_radius.y.value = 12.0f;
    p.turn_angular_velocity_y.velocity = {2.0f, 0, 0.0f, 1};
    p.move_velocity = {{1.0f, 1, 3.0f, 1}, {-2.0f, 1, -1.0f, 0}, {0.0f, 0, 0.0f, 0}};
    p.move_use_gravity = 1;
    p.move_gravity_acceleration = 0.05f;
    p.move_gravity_factor = 1.0f;
    p.sprite_size_use_end = 1;
    p.sprite_size_end = {4.0f, 4.0f, 0, 0.0f, 0.0f, 0};
    p.sprite_color_use_end = 1;
    p.sprite_color_end = {20, 40, 80, 100};
    // setText cuts what does not fit, so the temporary path of the sheet must be shorter than
    // animation_filename.
    setText(p.animation_filename, sizeof p.animation_filename, sheet);
    p.animation_loop = 1;
    return definition;
}

SParticleDefinition withChildren(SParticleDefinition definition, const std::string& childName, int kinds)
{
    for (int kind = 0; kind < kinds; ++kind) {
        // childRecord hands out a const reference. Casting it away is allowed because it refers
        // into this function's own non-const copy, which is then returned.
        auto& record =
            const_cast<Vaskel::SChildParticle&>(CParticle::childRecord(definition.parameter, kind));
        record.enable = 1;
        setText(record.particle_name, sizeof record.particle_name, childName);
    }
    return definition;
}

class ParticleStateRecordTest : public ParticleFixture {
protected:
    ParticleStateRecordTest()
    {
        const auto dir = TestPaths::makeTempDir("particle-state");
        path = (dir / "state.bin").string();
        sheet = (dir / "sheet.txt").string();
        std::ofstream(sheet) << "50,0,0,8,8\n50,8,0,8,8\n50,16,0,8,8\n";
        // The base constructor has already emptied the caches, so the child definition has to be
        // cached here, before a test makes a system that names it.
        cache(makeDefinition(2, "child"));
    }

    CParticle* running(const SParticleDefinition& definition, int frames)
    {
        CParticle* system = make(definition);
        // ASSERT_NE cannot be used in a function that returns a value, so a failed set-up is
        // recorded here and null goes back for the caller to assert on.
        EXPECT_NE(system, nullptr);
        if (!system) return nullptr;
        system->set3DMode(0);
        system->restart();
        system->play();
        for (int frame = 0; frame < frames; ++frame) system->advance(16.666666f);
        return system;
    }

    std::vector<uint8_t> saved(CParticle& system, int expectedResult = 1)
    {
        {
            // The inner block ends the CFile's life before readBytes opens the same path.
            CFile file;
            EXPECT_EQ(file.open(path, 0, 1, 0), 0);
            EXPECT_EQ(system.save(file), expectedResult);
        }
        return readBytes(path);
    }

    // Loads bytes into system; the result and where the stream ended.
    std::pair<int, uint32_t> load(CParticle& system, const std::vector<uint8_t>& bytes)
    {
        writeBytes(path, bytes);
        CFile file;
        EXPECT_EQ(file.open(path, 0, 0, 0), 0);
        const int result = system.load(file);
        // The position is read while the file is still open, straight after the load, so it shows
        // where the load left the stream whether it failed or not.
        return {result, file.getPosition()};
    }

    std::string path;
    std::string sheet;
};

// The size adds up as 4 for the end word, 8 each for eight one-word fields with their check words,
// 16 for the three-word colour, and 8 for each of the two counts: 4 + 64 + 16 + 16 = 100. The
// colour is why the check words jump from 60 to 76.
TEST_F(ParticleStateRecordTest, AnEmptySystemRecordHoldsTheNineFieldsAndTwoZeroCounts)
{
    CParticle* system = make(makeDefinition(0, "empty"));
    ASSERT_NE(system, nullptr);
    system->setAlpha(0.25f);
    system->setColor({0.5f, 0.75f, 1.0f});
    const std::vector<uint8_t> bytes = saved(*system);
    ASSERT_EQ(bytes.size(), 100u);
    EXPECT_EQ(wordAt(bytes, 0), 100u);
    for (uint32_t check : {4u, 12u, 20u, 28u, 36u, 44u, 52u, 60u, 76u, 84u, 92u})
        EXPECT_EQ(wordAt(bytes, check), check) << "check word at " << check;
    EXPECT_EQ(floatAt(bytes, 32), 0.25f);
    EXPECT_EQ(floatAt(bytes, 64), 0.5f);
    EXPECT_EQ(floatAt(bytes, 68), 0.75f);
    EXPECT_EQ(floatAt(bytes, 72), 1.0f);
    EXPECT_EQ(wordAt(bytes, kObjectCountAt), 0u);
    EXPECT_EQ(wordAt(bytes, 96), 0u);
}

TEST_F(ParticleStateRecordTest, AnObjectRecordPutsEachValueAtItsOffsetAfterItsCheckWord)
{
    CParticle* system = running(movingDefinition(3, "moving", sheet), 20);
    ASSERT_NE(system, nullptr);
    // The last of three objects is examined, so a wrong entry size would be added up twice and
    // move every offset below.
    const auto* particle = system->particles()[2];
    const std::vector<uint8_t> bytes = saved(*system);
    ASSERT_EQ(bytes.size(), 92 + 3 * (kObjectRecord + 4) + 8);  // three entries, then no children
    const size_t base = kFirstObjectAt + 2 * (kObjectRecord + 4);
    // The end word is a position in the stream, not a length: 3016 + 1456 = 4472 for this object.
    EXPECT_EQ(wordAt(bytes, base), base + kObjectRecord);

    // An offset from the object's start and the word expected there. Comparing bits lets floats,
    // flags and integers share one table and leaves no room for rounding.
    struct SValue {
        uint32_t at;
        uint32_t bits;
    };
    const auto& motion = particle->motion();
    const SValue values[] = {
        {8, 2u},  // index
        {16, static_cast<uint32_t>(particle->isAlive())},
        {24, static_cast<uint32_t>(particle->isStarted())},
        {32, std::bit_cast<uint32_t>(particle->getAge())},
        {40, std::bit_cast<uint32_t>(particle->getLife())},
        {296, std::bit_cast<uint32_t>(particle->rotation(2).angle)},
        {528 + 4, std::bit_cast<uint32_t>(particle->orbit().angles.y)},
        {840, std::bit_cast<uint32_t>(particle->scale().size.x)},
        {936 + 8, std::bit_cast<uint32_t>(particle->color().colour.z)},
        {1064, std::bit_cast<uint32_t>(motion.position.x)},
        {1368, std::bit_cast<uint32_t>(particle->getPosition().x)},
        {1368 + 4, std::bit_cast<uint32_t>(particle->getPosition().y)},
        {1400, 1u},  // animation enabled
        {1436, static_cast<uint32_t>(particle->animation().index)},
        {1452, 1u},  // loop
    };
    for (const SValue& v : values) {
        SCOPED_TRACE(v.at);
        EXPECT_EQ(wordAt(bytes, base + v.at), v.bits);
    }
    // Every check word of the fixed offsets holds its own position.
    for (uint32_t at : {8u, 72u, 408u, 424u, 440u, 840u, 852u, 936u, 956u, 1064u, 1368u, 1384u, 1416u, 1452u})
        EXPECT_EQ(wordAt(bytes, base + at - 4), base + at - 4) << "check before " << at;
}

// The target has run 3 frames and the source 30, so equal ages and elapsed times can only come
// from the load. Both systems use the same fixed seed, so a matching life alone would prove
// little.
TEST_F(ParticleStateRecordTest, ARunningSystemComesBackWithItsPositionsAgesAndFrames)
{
    CParticle* source = running(withChildren(movingDefinition(5, "moving", sheet), "child", 1), 30);
    ASSERT_NE(source, nullptr);
    const std::vector<uint8_t> bytes = saved(*source);

    CParticle* target = running(withChildren(movingDefinition(5, "moving", sheet), "child", 1), 3);
    ASSERT_NE(target, nullptr);
    const auto [result, end] = load(*target, bytes);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(end, bytes.size());
    EXPECT_EQ(target->getElapsedTime(), source->getElapsedTime());
    ASSERT_EQ(target->particles().size(), source->particles().size());
    for (size_t i = 0; i < source->particles().size(); ++i) {
        SCOPED_TRACE(i);
        const auto* a = source->particles()[i];
        const auto* b = target->particles()[i];
        EXPECT_EQ(b->getPosition(), a->getPosition());
        EXPECT_EQ(b->getAge(), a->getAge());
        EXPECT_EQ(b->getLife(), a->getLife());
        EXPECT_EQ(b->animation().index, a->animation().index);
        EXPECT_EQ(b->motion().velocity, a->motion().velocity);
        EXPECT_EQ(b->rotation(2).angle, a->rotation(2).angle);
    }
    // Both run on alike from there.
    source->advance(16.666666f);
    target->advance(16.666666f);
    EXPECT_EQ(target->particles()[0]->getPosition(), source->particles()[0]->getPosition());
    // Comparing whole records also covers the child and the fields not looked at above. Each call
    // returns its own copy, so writing to the same path twice does no harm.
    EXPECT_EQ(saved(*target), saved(*source));
}

// Ten objects become three, with indices starting again at 0. The definitions differ in name and
// count, yet the load succeeds: fewer objects than the definition allows are accepted.
TEST_F(ParticleStateRecordTest, ALoadRemakesTheObjectsTheRecordCounts)
{
    CParticle* three = running(movingDefinition(3, "three", sheet), 10);
    ASSERT_NE(three, nullptr);
    const std::vector<uint8_t> bytes = saved(*three);
    CParticle* ten = running(movingDefinition(10, "ten", sheet), 10);
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(load(*ten, bytes).first, 1);
    ASSERT_EQ(ten->particles().size(), 3u);
    EXPECT_EQ(ten->particleCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ten->particles()[i]->getIndex(), i);
        EXPECT_EQ(ten->particles()[i]->getPosition(), three->particles()[i]->getPosition());
    }
}

// Unlike objects, children are not remade to match the record. Their number has to agree, and the
// target keeps the one child it had.
TEST_F(ParticleStateRecordTest, TwoChildrenIntoOneFailAtTheRecordsEnd)
{
    CParticle* two = running(withChildren(makeDefinition(2, "two"), "child", 2), 5);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->children().size(), 2u);
    const std::vector<uint8_t> bytes = saved(*two);
    CParticle* one = running(withChildren(makeDefinition(2, "one"), "child", 1), 5);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->children().size(), 1u);
    const auto [result, end] = load(*one, bytes);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(end, bytes.size());
    EXPECT_EQ(one->children().size(), 1u);
}

// A record of 3 particles and one child, damaged in one place each.
TEST_F(ParticleStateRecordTest, DamagedRecordsFailWithTheStreamAtTheirEnd)
{
    const SParticleDefinition definition = withChildren(movingDefinition(3, "damaged", sheet), "child", 1);
    CParticle* source = running(definition, 12);
    ASSERT_NE(source, nullptr);
    const std::vector<uint8_t> good = saved(*source);
    // With three objects this is 96 - 4 + 3 * 1460 + 4 = 4476. The child's own record begins 8
    // bytes later, at 4484, after the count and one more check word.
    const uint32_t childCountAt = kFirstObjectAt - 4 + 3 * (kObjectRecord + 4) + 4;
    const uint32_t childRecordAt = childCountAt + 8;

    struct SCase {
        const char* name;
        uint32_t at;
        uint32_t word;
    };
    // A count of 4 is one more than the definition's 3. 0xFFFFFFF0 would be -16 as a signed number
    // and slip under a plain upper limit. An object end of 3 lies before the object at 96, so
    // following it would send the stream backwards.
    const SCase cases[] = {
        {"system check word", 28, 1234},
        {"object count check word", kObjectCountAt - 4, 0},
        {"object entry check word", kFirstObjectAt - 4, 7},
        {"object field check word", kFirstObjectAt + (kObjectRecord + 4) + 1368 - 4, 99},
        {"child check word", childRecordAt + 4, 5},
        {"object count above the budget", kObjectCountAt, 4},
        {"object count near 2^32", kObjectCountAt, 0xFFFFFFF0u},
        {"child count mismatch", childCountAt, 2},
        {"object end word behind its start", kFirstObjectAt, 3},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        putWord(bytes, c.at, c.word);
        // Each case gets a new target, so objects left by one failed load cannot affect the next.
        CParticle* target = running(definition, 2);
        ASSERT_NE(target, nullptr);
        const auto [result, end] = load(*target, bytes);
        EXPECT_EQ(result, 0);
        // Even when the damage is inside an object or child, the stream must reach the end of the
        // whole record.
        EXPECT_EQ(end, bytes.size());
        EXPECT_LE(target->particles().size(), 3u);
        EXPECT_EQ(target->children().size(), 1u);
    }
}

TEST_F(ParticleStateRecordTest, ARecordCutAtAnyByteFailsWithoutReadingPastIt)
{
    const SParticleDefinition definition = withChildren(movingDefinition(2, "cut", sheet), "child", 1);
    CParticle* source = running(definition, 8);
    ASSERT_NE(source, nullptr);
    const std::vector<uint8_t> good = saved(*source);
    // One target takes every cut record in turn, so each failed load must leave it fit for the
    // next.
    CParticle* target = running(definition, 2);
    ASSERT_NE(target, nullptr);
    for (size_t size = 0; size < good.size(); ++size) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        const auto [result, end] = load(*target, cut);
        // ASSERT ends the test at the first bad length instead of repeating the failure for
        // thousands of others.
        ASSERT_EQ(result, 0) << "cut at " << size;
        // A readable end word sends the stream there; a cut one is all read.
        ASSERT_EQ(end, size < 4 ? size : good.size()) << "cut at " << size;
        ASSERT_LE(target->particles().size(), 2u);
    }
}

// The record is built in memory and handed to the file at once: a file that
// takes no bytes (none open, or opened for reading) fails the save.
TEST_F(ParticleStateRecordTest, ASaveIntoAFileThatTakesNothingFails)
{
    CParticle* system = running(movingDefinition(2, "refused", sheet), 3);
    ASSERT_NE(system, nullptr);
    CFile none;
    EXPECT_EQ(system->save(none), 0);
    // Writes a real file so that there is something to open for reading, and shows that the
    // refused save left the system able to save.
    saved(*system);
    CFile reading;
    ASSERT_EQ(reading.open(path, 0, 0, 0), 0);
    EXPECT_EQ(system->save(reading), 0);
}

// Two records stand back to back in one file. The first is made to fail, and the second must load
// from where that failure left the stream.
TEST_F(ParticleStateRecordTest, TheRecordAfterAFailedOneStillLoads)
{
    const SParticleDefinition definition = movingDefinition(3, "pair", sheet);
    CParticle* first = running(definition, 4);
    CParticle* second = running(definition, 40);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    uint32_t secondAt = 0;
    {
        CFile file;
        ASSERT_EQ(file.open(path, 0, 1, 0), 0);
        ASSERT_EQ(first->save(file), 1);
        secondAt = file.getPosition();
        ASSERT_EQ(second->save(file), 1);
    }
    std::vector<uint8_t> bytes = readBytes(path);
    // The first record starts at 0, so its object count is at the plain offset.
    putWord(bytes, kObjectCountAt, 1000);  // the first record asks for more than the budget
    writeBytes(path, bytes);

    CParticle* target = running(definition, 1);
    ASSERT_NE(target, nullptr);
    CFile file;
    ASSERT_EQ(file.open(path, 0, 0, 0), 0);
    EXPECT_EQ(target->load(file), 0);
    EXPECT_EQ(file.getPosition(), secondAt);
    EXPECT_EQ(target->load(file), 1);
    EXPECT_EQ(file.getPosition(), bytes.size());
    // The second system ran 40 frames and the first only 4, so this position shows which record
    // was loaded.
    EXPECT_EQ(target->particles()[1]->getPosition(), second->particles()[1]->getPosition());
}

}  // namespace
