// The script-table form of particle definitions: round trips, the type
// coercions of the reader and what it leaves alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../Script/ScriptBindingTestVm.h"
#include "Particle/ParticleFields.h"
#include "Particle/ParticleParameterTable.h"

using namespace Vaskel;
using Vaskel::Squirrel::SquirrelObject;

namespace {

// Gives each test its own script VM, so that values the tests need can be written as script text.
// evaluate turns such text into an object, the readers under test copy it into a record, and the
// record is compared with plain C++ values. The random helpers feed the round trip from the other
// end, starting with a record and passing through the table form.
class ParticleParameterTable : public testing::Test {
protected:
    // The value of a script expression.
    SquirrelObject evaluate(const std::string& expression)
    {
        // The <- operator creates the root slot on the first call and overwrites it afterwards, so
        // one VM serves a whole loop of cases.
        const std::string error = vm.run("particleTableTestValue <- (" + expression + ");");
        // EXPECT rather than ASSERT, since ASSERT can only stand in a function that returns void.
        EXPECT_EQ(error, "") << expression;
        return vm.global("particleTableTestValue");
    }

    // Locals of a test body are destroyed before the fixture's members, so objects obtained from
    // evaluate are released while their VM still exists.
    ScriptBindingTestVm vm;
};

std::string randomText(std::mt19937& random, std::size_t maxLength)
{
    // Both bounds are inclusive: the text may be empty or exactly maxLength bytes long.
    std::string text(std::uniform_int_distribution<std::size_t>(0, maxLength)(random), ' ');
    // Zero is left out because zero bytes pad the rest of a text field. Values above 127 stay in,
    // so texts need not be valid UTF-8. The distribution draws int because the standard does not
    // define it for character types.
    for (char& c : text) c = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
    return text;
}

// Every field random (finite floats of any sign and size, texts up to one
// byte short of their field), reserved bytes random too.
SParticleDefinition randomDefinition(std::mt19937& random)
{
    SParticleDefinition definition;
    auto* bytes = reinterpret_cast<uint8_t*>(&definition.parameter);
    // Must come first: it gives the integers and reserved bytes their final values, while the loop
    // below rewrites the texts and replaces unusable floats.
    for (std::size_t i = 0; i < sizeof(definition.parameter); ++i) bytes[i] = static_cast<uint8_t>(random());
    for (const SParticleField& field : particleFields()) {
        if (field.type == EParticleFieldType::Text)
            setParticleTextAt(definition.parameter, field, randomText(random, field.size - 1));
        // A float whose eight exponent bits are all ones, about one random pattern in 256, is
        // infinite or NaN. Negative zero takes its place because a lost sign bit then shows up in
        // a byte comparison, though 0.0f and -0.0f compare equal as numbers.
        if (field.type == EParticleFieldType::Float &&
            !std::isfinite(particleFloatAt(definition.parameter, field.offset)))
            setParticleFloatAt(definition.parameter, field.offset, -0.0f);
    }
    const int names = std::uniform_int_distribution<int>(0, 4)(random);
    // List entries may reach 256 bytes, one more than the texture_filename field accepts, because
    // the list is not stored in that field.
    for (int i = 0; i < names; ++i) definition.textureNames.push_back(randomText(random, 256));
    return definition;
}

int countLeaves(const SquirrelObject& table)
{
    // Counts each value that is not a table, at any depth; an array counts once, whatever it
    // holds. For { a = 1, b = { c = 2, d = [3, 4] } } the result is 3: a, c and d.
    int leaves = 0;
    table.BeginIteration();
    SquirrelObject key, value;
    std::vector<SquirrelObject> tables;
    while (table.Next(key, value)) {
        // Subtables are only collected here and descended into after the loop, so two iterations
        // never overlap on the VM stack.
        if (value.GetType() == OT_TABLE)
            tables.push_back(value);
        else
            ++leaves;
    }
    // Removes the table and its iterator, which stay on the stack during the iteration; left
    // there, they would pile up with each table visited.
    sq_pop(Squirrel::BindingVm(), 2);
    for (const SquirrelObject& sub : tables) leaves += countLeaves(sub);
    return leaves;
}

TEST_F(ParticleParameterTable, RandomDefinitionsRoundTripByteForByte)
{
    // The fixed seed repeats the same definitions on each run of a build, so the round number in a
    // failure is enough to find it again.
    std::mt19937 random(20261214);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const SParticleDefinition source = randomDefinition(random);
        SParticleDefinition copy;
        ASSERT_EQ(readParticleParameterTable(makeParticleParameterTable(source), copy), 0);
        // Comparing bytes also covers the sign of zero and the padding behind each text. It stops
        // at kKeyedEnd because the reserved bytes beyond are random in the source and zero in the
        // copy.
        EXPECT_EQ(std::memcmp(&copy.parameter, &source.parameter, SParticleParameter::kKeyedEnd), 0);
        EXPECT_EQ(copy.textureNames, source.textureNames);
        for (uint8_t reserved : copy.parameter.reserved) ASSERT_EQ(reserved, 0);  // no key reaches them
        EXPECT_EQ(copy.parameter.reserved_word, 0);
    }
}

TEST_F(ParticleParameterTable, WrittenTableHoldsExactlyTheKeys)
{
    SParticleDefinition definition;
    definition.textureNames = {"a.png", "b.png"};
    const SquirrelObject table = makeParticleParameterTable(definition);
    EXPECT_EQ(countLeaves(table), 501 + 1);  // the fields, and the name list (an array)
    EXPECT_EQ(table.GetValue("texture_filename_list").Len(), 2);
    // Three levels down there is still a table, so countLeaves counts its entries and not the
    // table itself.
    EXPECT_EQ(table.GetValue("move").GetValue("box_range").GetValue("touch_sound_files").GetType(), OT_TABLE);
}

struct SCoercionCase {
    // Dotted path of the field, split by nested() into one table per step.
    const char* path;
    const char* script;  // the value, as script text
    // A double holds each int32_t exactly, so one column serves both kinds; the field's type picks
    // the cast.
    double expected;     // ints and floats
};

// Floats lose their fraction towards zero for an integer field (-2.9 gives -2), and 1e20 is held
// at the int32_t limits, while NaN gives 0. Booleans count as numbers for integer fields only:
// true is 1 there but 0.0 in a float field. Strings, null and containers give zero, even "1".
const SCoercionCase kNumberCases[] = {
    {"is_use_particle", "true", 1},
    {"is_use_particle", "false", 0},
    {"is_use_particle", "2.9", 2},
    {"is_use_particle", "-2.9", -2},
    {"is_use_particle", "10000000000.0 * 10000000000.0", std::numeric_limits<int32_t>::max()},
    {"is_use_particle", "-10000000000.0 * 10000000000.0", std::numeric_limits<int32_t>::min()},
    {"is_use_particle", "0.0 / 0.0", 0},
    {"is_use_particle", "\"1\"", 0},
    {"is_use_particle", "null", 0},
    {"is_use_particle", "[1]", 0},
    {"occur.particle_num.num", "-7", -7},
    {"location.circle.radius", "3", 3.0},
    {"location.circle.radius", "2.5", 2.5},
    {"location.circle.radius", "true", 0.0},
    {"location.circle.radius", "\"3\"", 0.0},
    {"location.circle.radius", "{}", 0.0},
    {"polyline.time", "-1", -1.0},
};

// Builds { a = { b = { c = VALUE } } } for the path "a.b.c".
std::string nested(const std::string& path, const std::string& value)
{
    std::string opened, closed;
    std::size_t start = 0;
    // For "a.b.c" the loop runs twice, leaving opened as "a = { b = { ", closed as " } }" and
    // start at the c. A path without a dot skips the loop and gives a single table.
    for (std::size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', start)) {
        opened += path.substr(start, dot - start) + " = { ";
        closed += " }";
        start = dot + 1;
    }
    return "{ " + opened + path.substr(start) + " = " + value + closed + " }";
}

TEST_F(ParticleParameterTable, NumbersFollowTheCoercionTable)
{
    for (const SCoercionCase& coercion : kNumberCases) {
        SCOPED_TRACE(std::string(coercion.path) + " = " + coercion.script);
        // Dereferenced unchecked, so each path in kNumberCases must name an existing field.
        const SParticleField& field = *findParticleField(coercion.path);
        SParticleParameter record{};
        // A nonzero start value tells a field set to zero from one that was skipped: a value of
        // the wrong type must clear the field, not keep what was there.
        setParticleIntAt(record, field.offset, 12345);
        ASSERT_EQ(readParticleParameters(evaluate(nested(coercion.path, coercion.script)), record), 0);
        if (field.type == EParticleFieldType::Int)
            EXPECT_EQ(particleIntAt(record, field.offset), static_cast<int32_t>(coercion.expected));
        else
            EXPECT_EQ(particleFloatAt(record, field.offset), static_cast<float>(coercion.expected));
    }
}

TEST_F(ParticleParameterTable, TextsAreKeptOnlyWhenTheyFit)
{
    struct STextCase {
        const char* path;
        std::string script;
        std::string expected;
    };
    // A text that is too long is dropped whole, never cut: 99 bytes fit particle_name, 100 give an
    // empty text. The number 7 is not turned into "7" either.
    const STextCase cases[] = {
        {"particle_name", "\"" + std::string(99, 'p') + "\"", std::string(99, 'p')},
        {"particle_name", "\"" + std::string(100, 'p') + "\"", ""},
        {"texture_filename", "\"" + std::string(255, 't') + "\"", std::string(255, 't')},
        {"texture_filename", "\"" + std::string(256, 't') + "\"", ""},
        {"font.name", "7", ""},
        {"move.box_range.touch_sound_files.front", "\"front.ogg\"", "front.ogg"},
    };
    for (const STextCase& text : cases) {
        SCOPED_TRACE(text.path);
        const SParticleField& field = *findParticleField(text.path);
        SParticleParameter record{};
        // Filling the field with 'x' makes stale bytes visible to the loop below, which wants
        // zeros from the end of the text to the end of the field.
        std::memset(reinterpret_cast<uint8_t*>(&record) + field.offset, 'x', field.size);
        ASSERT_EQ(readParticleParameters(evaluate(nested(text.path, text.script)), record), 0);
        EXPECT_EQ(particleTextAt(record, field), text.expected);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record) + field.offset;
        for (uint32_t i = static_cast<uint32_t>(text.expected.size()); i < field.size; ++i)
            ASSERT_EQ(bytes[i], 0);
    }
}

TEST_F(ParticleParameterTable, KeysATableLacksKeepTheirValues)
{
    SParticleParameter record{};
    record.sprite_blend_mode = 3;
    record.sprite_size_start.x = 1.5f;
    record.occur_count = 4;
    // Neither the number in place of a subtable nor the unknown key is an error; the result is
    // still 0. A missing key leaves its field alone, whereas a key present with the wrong type
    // clears it.
    ASSERT_EQ(readParticleParameters(evaluate("{ sprite = 5, occur = { unknown = 1 } }"), record), 0);
    EXPECT_EQ(record.sprite_blend_mode, 3);  // "sprite" is not a table: nothing below it is read
    EXPECT_EQ(record.sprite_size_start.x, 1.5f);
    EXPECT_EQ(record.occur_count, 4);
}

TEST_F(ParticleParameterTable, NonTableRootChangesNothing)
{
    for (const char* root : {"[1, 2]", "5", "null", "\"table\""}) {
        SCOPED_TRACE(root);
        SParticleDefinition definition;
        definition.parameter.occur_count = 9;
        definition.textureNames = {"kept.png"};
        EXPECT_EQ(readParticleParameterTable(evaluate(root), definition), -1);
        EXPECT_EQ(definition.parameter.occur_count, 9);
        // The names survive only because the root is refused before anything is touched; a table
        // root without a list empties them.
        EXPECT_EQ(definition.textureNames, std::vector<std::string>{"kept.png"});
        EXPECT_EQ(readParticleParameters(evaluate(root), definition.parameter), -1);
    }
}

TEST_F(ParticleParameterTable, TextureListKeepsOnlyStrings)
{
    struct SListCase {
        const char* script;
        std::vector<std::string> expected;
    };
    // A table works as a list through its values, but a lone string does not count as a list of
    // one. Entries of other types are skipped without leaving a gap, and the nested array is not
    // searched.
    const SListCase cases[] = {
        {R"({ texture_filename = "a.png" })", {}},
        {R"({ texture_filename_list = ["a.png", 3, null, "b.png", ["c"]] })", {"a.png", "b.png"}},
        {R"({ texture_filename_list = { only = "c.png" } })", {"c.png"}},
        {R"({ texture_filename_list = "a.png" })", {}},
    };
    for (const SListCase& list : cases) {
        SCOPED_TRACE(list.script);
        SParticleDefinition definition;
        // The old name must vanish in each case, including the one without the list key: the list
        // is replaced, never extended or kept.
        definition.textureNames = {"old.png"};
        ASSERT_EQ(readParticleParameterTable(evaluate(list.script), definition), 0);
        EXPECT_EQ(definition.textureNames, list.expected);
    }
}

}  // namespace
