/*
 * Turns a script table into a stage description by laying down defaults first and then overwriting
 * just the fields whose keys hold a usable value. readSplitActionTable resets the description,
 * reads the plain numbers and hands each generator block to the scalar or vector reader. Both go
 * through openBlock for the common keys and readPlacement for the reference point and direction.
 * Bad values are skipped silently, so the one failure reported is an argument that is not a table.
 */
#include "Sprite/SplitActionTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "App/CApp.h"
#include "Script/ReadTableInt.h"
#include "Vurne/ICore.h"

namespace Vaskel::Squirrel {

namespace {

// Booleans and numeric strings do not count as numbers; a key holding one leaves its default in
// place.
bool isNumber(const SquirrelObject& value)
{
    return value.GetType() == OT_INTEGER || value.GetType() == OT_FLOAT;
}

// A finite float: NaN reads as 0, infinities as the largest floats.
float finiteNumber(const SquirrelObject& value)
{
    const float number = value.ToFloat();
    // Must come before the clamp: comparisons with NaN are false, so clamp would let it through.
    if (std::isnan(number)) return 0.0f;
    constexpr float kMax = std::numeric_limits<float>::max();
    return std::clamp(number, -kMax, kMax);
}

// The value of key when table holds it, else null.
SquirrelObject slot(const SquirrelObject& table, const char* key)
{
    // A missing key gives null, which fails the callers' type checks just as a wrong type does.
    return table.Exists(key) ? table.GetValue(key) : SquirrelObject();
}

void readNumber(const SquirrelObject& table, const char* key, float& out)
{
    const SquirrelObject value = slot(table, key);
    if (isNumber(value)) out = finiteNumber(value);
}

// "inv" and "aspect": a number (fraction dropped) or a bool.
void readFlag(const SquirrelObject& table, const char* key, int& out)
{
    const SquirrelObject value = slot(table, key);
    if (isNumber(value) || value.GetType() == OT_BOOL) out = tableIntOf(value);
}

// A nested table: each named component that is present and numeric
// replaces that component; the others keep what they hold.
void readVector(const SquirrelObject& table, const char* key, Vurne::Vector3D& out)
{
    const SquirrelObject value = slot(table, key);
    if (value.GetType() != OT_TABLE) return;
    readNumber(value, "x", out.x);
    readNumber(value, "y", out.y);
    readNumber(value, "z", out.z);
}

void readEdge(const SquirrelObject& table, Vurne::Vector2D& out)
{
    const SquirrelObject value = slot(table, "dist_edge");
    if (value.GetType() != OT_TABLE) return;
    readNumber(value, "front", out.x);
    readNumber(value, "side", out.y);
}

// A present block key enables its generator, whatever its value; only a
// table gives the defaults and is read. The block's table, or null.
template <class Generator>
SquirrelObject openBlock(const SquirrelObject& stage, const char* key, Generator& generator)
{
    if (!stage.Exists(key)) return SquirrelObject();
    // Set before the type check, so a non-table value leaves an enabled generator with a zero
    // mask, which generates zero.
    generator.enabled = 1;
    SquirrelObject block = stage.GetValue(key);
    if (block.GetType() != OT_TABLE) return SquirrelObject();
    // A block that gives just front = 2 ends up with the edge (2, 1).
    generator.edge = Vurne::Vector2D(1.0f, 1.0f);
    generator.direction = Vurne::Vector3D(1.0f, 0.0f, 0.0f);
    readEdge(block, generator.edge);
    readNumber(block, "dist_min", generator.min);
    readNumber(block, "dist_max", generator.max);
    readNumber(block, "dist_rand_min", generator.randomMin);
    readNumber(block, "dist_rand_max", generator.randomMax);
    return block;
}

template <class Generator>
void readPlacement(const SquirrelObject& block, Generator& generator)
{
    readFlag(block, "inv", generator.invert);
    readVector(block, "center", generator.centre);
    readVector(block, "dir", generator.direction);
    readFlag(block, "aspect", generator.aspect);
    // Done after the merge with the default (1, 0, 0): a dir of just y = 1 becomes (1, 1, 0) and
    // then about (0.71, 0.71, 0). To point along y alone, the script must also give x = 0.
    generator.direction.Normalize();  // a zero direction stays zero
}

void readVectorBlock(const SquirrelObject& stage, const char* key, SSplitVectorGenerator& generator)
{
    const SquirrelObject block = openBlock(stage, key, generator);
    if (block.IsNull()) return;
    // Starts at one so that a mask of just z = 0 removes z and keeps x and y.
    generator.mask = Vurne::Vector3D(1.0f, 1.0f, 1.0f);
    readVector(block, "rand_min", generator.addMin);
    readVector(block, "rand_max", generator.addMax);
    readPlacement(block, generator);
    readVector(block, "mask", generator.mask);
}

void readScalarBlock(const SquirrelObject& stage, const char* key, SSplitScalarGenerator& generator)
{
    const SquirrelObject block = openBlock(stage, key, generator);
    if (block.IsNull()) return;
    generator.mask = 1.0f;
    // Plain numbers here, whereas the vector blocks expect tables under the same two keys.
    readNumber(block, "rand_min", generator.addMin);
    readNumber(block, "rand_max", generator.addMax);
    readPlacement(block, generator);
    readNumber(block, "mask", generator.mask);
}

int systemTime()
{
    CApp* app = CApp::instance;
    return app && app->core ? static_cast<int>(app->core->GetSystemTime()) : 0;
}

}  // namespace

int readSplitActionTable(const SquirrelObject& value, SSplitActionDesc& desc)
{
    if (value.GetType() != OT_TABLE) return -1;
    desc = SSplitActionDesc();
    // The fallback seed; a numeric "seed" replaces it below, which makes the stage's draws
    // repeatable.
    desc.seed = systemTime();
    readNumber(value, "regist", desc.drag);
    readNumber(value, "ang_regist", desc.angularDrag);
    float milliseconds = 0.0f;
    readNumber(value, "time", milliseconds);
    // A time of 1500 is stored as 1.5; without the key the duration is 0.
    desc.duration = milliseconds * 0.001f;
    const SquirrelObject seed = slot(value, "seed");
    if (isNumber(seed)) desc.seed = tableIntOf(seed);
    readScalarBlock(value, "delay", desc.delay);
    readVectorBlock(value, "vel", desc.velocity);
    readVectorBlock(value, "acc", desc.acceleration);
    readVectorBlock(value, "ang_vel", desc.angularVelocity);
    readVectorBlock(value, "ang_acc", desc.angularAcceleration);
    return 0;
}

}  // namespace Vaskel::Squirrel
