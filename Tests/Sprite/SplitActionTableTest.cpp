// Stage tables of split actions read into SSplitActionDesc records: the
// keys and their defaults, wrong types, hostile numbers and odd shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "RunScriptText.h"
#include "Script/CSquirrel.h"
#include "Script/ScriptBinding.h"
#include "Script/SquirrelObject.h"
#include "Sprite/SplitActionTable.h"
#include "SpriteFixture.h"

using Vaskel::SSplitActionDesc;
using Vurne::Vector2D;
using Vurne::Vector3D;

namespace {

class SplitActionTableTest : public SpriteFixture {
protected:
    // Reads the value of the script expression; the reader's result (-2
    // when the expression did not run).
    int read(const std::string& expression, SSplitActionDesc& desc)
    {
        // The two locals let a table name numbers that a literal cannot give. big is 1e6 to the
        // sixth power, 1e36, which still fits a 32-bit float; a product of two or more of them
        // overflows it to infinity. The expression comes last because its text completes the
        // assignment to the root slot that is read below.
        const std::string text =
            "local big = 1000000.0; big = big * big * big * big * big;\n"
            "local nan = 0.0 / 0.0;\n::stage <- " +
            expression;
        // A script that fails must not reach the reader, since the slot could be absent. The value
        // -2 keeps that case apart from the reader's own -1.
        if (!Harness::runScriptText(app().scriptHost->vm, text).empty()) return -2;
        return Vaskel::Squirrel::readSplitActionTable(Vaskel::Squirrel::GetRootTable().GetValue("stage"),
                                                      desc);
    }
};

// One NaN or infinity among the fields listed here makes the answer false. The other blocks are
// not looked at, so a case that puts extreme numbers into them needs their fields added to the
// list.
bool allFinite(const SSplitActionDesc& d)
{
    const float numbers[] = {d.duration,
                             d.drag,
                             d.angularDrag,
                             d.velocity.min,
                             d.velocity.max,
                             d.velocity.direction.x,
                             d.velocity.direction.y,
                             d.delay.min,
                             d.delay.mask};
    for (float n : numbers)
        if (!std::isfinite(n)) return false;
    return true;
}

// One row: the name goes into the failure trace, the table is script source, and the check sees
// the record that was read from it.
struct STableCase {
    const char* name;
    const char* table;
    std::function<void(const SSplitActionDesc&)> check;
};

// Each component of (1, 1) after scaling to length 1, about 0.7071.
const float kHalfRoot = 1.0f / std::sqrt(2.0f);

// Every row has to be read with the result 0, because the loop below asserts it before the check
// runs. Values that the reader refuses belong in OnlyTablesAreRead.
const STableCase kTables[] = {
    {"Empty", "{}",
     [](const SSplitActionDesc& d) {
         EXPECT_EQ(d.duration, 0.0f);
         EXPECT_EQ(d.drag, 0.0f);
         EXPECT_EQ(d.velocity.enabled + d.acceleration.enabled + d.angularVelocity.enabled +
                       d.angularAcceleration.enabled + d.delay.enabled,
                   0);
     }},
    {"TimeInSeconds", "{time = 1500, regist = 2, ang_regist = 0.5}",
     [](const SSplitActionDesc& d) {
         // Scripts give milliseconds and the record holds seconds: 1500 / 1000 = 1.5.
         EXPECT_FLOAT_EQ(d.duration, 1.5f);
         EXPECT_EQ(d.drag, 2.0f);
         EXPECT_EQ(d.angularDrag, 0.5f);
     }},
    {"SeedDropsTheFraction", "{seed = 2.9}", [](const SSplitActionDesc& d) { EXPECT_EQ(d.seed, 2); }},
    {"SeedNaN", "{seed = nan}", [](const SSplitActionDesc& d) { EXPECT_EQ(d.seed, 0); }},
    {"SeedSaturates", "{seed = big}", [](const SSplitActionDesc& d) { EXPECT_EQ(d.seed, 2147483647); }},
    {"SeedOfWrongTypeKeepsTheClock", "{seed = \"7\"}",
     [](const SSplitActionDesc& d) { EXPECT_NE(d.seed, 7); }},
    {"NegativeTime", "{time = -300}", [](const SSplitActionDesc& d) { EXPECT_FLOAT_EQ(d.duration, -0.3f); }},
    {"HugeTime", "{time = big * big * big * big}",
     [](const SSplitActionDesc& d) { EXPECT_TRUE(allFinite(d)); }},
    {"WrongTypesSkipped",
     "{time = \"1500\", regist = [1], vel = {dist_min = \"a\", center = {x = \"a\", y = 3}}}",
     [](const SSplitActionDesc& d) {
         // Text is not converted to a number, so "1500" leaves the duration at 0.
         EXPECT_EQ(d.duration, 0.0f);
         EXPECT_EQ(d.drag, 0.0f);
         EXPECT_EQ(d.velocity.min, 0.0f);
         // Components are judged one by one: the bad x stays 0 while the integer y beside it is
         // still taken.
         EXPECT_EQ(d.velocity.centre, Vector3D(0.0f, 3.0f, 0.0f));
     }},
    {"BlockDefaults", "{vel = {}, delay = {}}",
     [](const SSplitActionDesc& d) {
         EXPECT_EQ(d.velocity.enabled, 1);
         EXPECT_EQ(d.velocity.mask, Vector3D(1.0f, 1.0f, 1.0f));
         EXPECT_EQ(d.velocity.edge, Vector2D(1.0f, 1.0f));
         EXPECT_EQ(d.velocity.direction, Vector3D(1.0f, 0.0f, 0.0f));
         EXPECT_EQ(d.delay.mask, 1.0f);
         EXPECT_EQ(d.acceleration.enabled, 0);
     }},
    {"BlockThatIsNotATable", "{vel = 5, ang_acc = null}",
     [](const SSplitActionDesc& d) {
         // The key alone enables a block, even with null as its value. The defaults of 1 for mask
         // and direction are filled in only from a table, so here they remain 0.
         EXPECT_EQ(d.velocity.enabled, 1);
         EXPECT_EQ(d.velocity.mask, Vector3D(0.0f, 0.0f, 0.0f));
         EXPECT_EQ(d.velocity.direction, Vector3D(0.0f, 0.0f, 0.0f));
         EXPECT_EQ(d.angularAcceleration.enabled, 1);
     }},
    {"Flags", "{vel = {inv = true, aspect = 0.9}, acc = {inv = 0.9, aspect = 3}}",
     [](const SSplitActionDesc& d) {
         // A bool counts as 0 or 1 and a float loses its fraction, so 0.9 becomes 0. An integer
         // such as 3 is kept and not narrowed to 1.
         EXPECT_EQ(d.velocity.invert, 1);
         EXPECT_EQ(d.velocity.aspect, 0);
         EXPECT_EQ(d.acceleration.invert, 0);
         EXPECT_EQ(d.acceleration.aspect, 3);
     }},
    {"DirectionKeepsOtherComponents", "{vel = {dir = {y = 1}, mask = {x = 0}, dist_edge = {front = 2}}}",
     [](const SSplitActionDesc& d) {
         // The missing x keeps its default of 1, so {y = 1} means (1, 1, 0), which is then scaled
         // to length 1.
         EXPECT_NEAR(d.velocity.direction.x, kHalfRoot, 1e-6f);
         EXPECT_NEAR(d.velocity.direction.y, kHalfRoot, 1e-6f);
         EXPECT_EQ(d.velocity.mask, Vector3D(0.0f, 1.0f, 1.0f));
         EXPECT_EQ(d.velocity.edge, Vector2D(2.0f, 1.0f));
     }},
    {"ZeroDirectionStaysZero", "{vel = {dir = {x = 0}}}",
     [](const SSplitActionDesc& d) { EXPECT_EQ(d.velocity.direction, Vector3D(0.0f, 0.0f, 0.0f)); }},
    {"RandomAddends",
     "{vel = {rand_min = {x = -1, z = 5}, rand_max = {x = 1, z = 5}}, delay = {rand_min = 0.1, rand_max = "
     "0.2}}",
     [](const SSplitActionDesc& d) {
         EXPECT_EQ(d.velocity.addMin, Vector3D(-1.0f, 0.0f, 5.0f));
         EXPECT_EQ(d.velocity.addMax, Vector3D(1.0f, 0.0f, 5.0f));
         EXPECT_FLOAT_EQ(d.delay.addMin, 0.1f);
         EXPECT_FLOAT_EQ(d.delay.addMax, 0.2f);
     }},
    {"ScalarMaskTableIgnored", "{delay = {mask = {x = 0}, dist_min = 0.5, dist_max = 0.5}}",
     [](const SSplitActionDesc& d) {
         // The delay's mask is a single number, so a table in its place is a wrong type and the
         // default of 1 stays.
         EXPECT_EQ(d.delay.mask, 1.0f);
         EXPECT_EQ(d.delay.min, 0.5f);
     }},
    {"DeepNestingIgnored", "{vel = {dir = {x = {y = {z = {}}}}, center = [1, 2]}}",
     [](const SSplitActionDesc& d) {
         // A table given for x is skipped like any other wrong type, and an array is not accepted
         // as a vector.
         EXPECT_EQ(d.velocity.direction, Vector3D(1.0f, 0.0f, 0.0f));
         EXPECT_EQ(d.velocity.centre, Vector3D(0.0f, 0.0f, 0.0f));
     }},
    {"HostileNumbers",
     "{regist = nan, vel = {dist_max = big * big * big, dir = {x = nan, y = -big * big * big}}}",
     [](const SSplitActionDesc& d) {
         EXPECT_TRUE(allFinite(d));
         // NaN is read as 0 and not passed on.
         EXPECT_EQ(d.drag, 0.0f);
     }},
};

TEST_F(SplitActionTableTest, TablesGiveTheirRecords)
{
    for (const STableCase& c : kTables) {
        SCOPED_TRACE(c.name);
        // A fresh record for each row keeps values of an earlier row out of its check.
        SSplitActionDesc desc;
        ASSERT_EQ(read(c.table, desc), 0);
        c.check(desc);
    }
}

TEST_F(SplitActionTableTest, SeedDefaultsToTheClockAtEachCall)
{
    SSplitActionDesc first;
    SSplitActionDesc second;
    ASSERT_EQ(read("{}", first), 0);
    nextFrame(40);
    ASSERT_EQ(read("{}", second), 0);
    // Without a seed key the seed follows the application's clock. The test moves that clock
    // itself, so the difference is exactly the 40 ms of the frame.
    EXPECT_EQ(second.seed - first.seed, 40);
}

TEST_F(SplitActionTableTest, OnlyTablesAreRead)
{
    for (const char* value : {"5", "null", "[{time = 100}]", "\"time\""}) {
        SCOPED_TRACE(value);
        SSplitActionDesc desc;
        // The 9 is a marker: a refused value must leave the caller's record as it was, so it has
        // to survive the call.
        desc.duration = 9.0f;
        EXPECT_EQ(read(value, desc), -1);
        EXPECT_EQ(desc.duration, 9.0f);
    }
}

}  // namespace
