/*
 * Describes the keyed fields of the particle record as data: a dotted path, a type, a byte offset
 * and a size. A builder walks nested tables of keys once, on first use, and fills a key tree and a
 * flat field list together; tree leaves refer to the list by index, and a path index is made from
 * the finished list. The accessors at the end read and write the record's bytes at such offsets.
 * The offsets are written by hand, so the compile-time checks tie them to the struct, and moving a
 * member means changing both.
 */
#include "Particle/ParticleFields.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <map>

namespace Vaskel {

// The record's layout against the offsets its files are written with.
static_assert(offsetof(SParticleParameter, particle_name) == 4);
static_assert(offsetof(SParticleParameter, animation_filename) == 360);
static_assert(offsetof(SParticleParameter, is_no_anim) == 616);
static_assert(offsetof(SParticleParameter, sprite_size_start) == 644);
static_assert(offsetof(SParticleParameter, sprite_size_middle_tempo) == 708);
static_assert(offsetof(SParticleParameter, sprite_size_end_tempo) == 744);
static_assert(offsetof(SParticleParameter, sprite_color_culc_mode) == 764);
static_assert(offsetof(SParticleParameter, sprite_color_middle_tempo) == 828);
static_assert(offsetof(SParticleParameter, sprite_color_end_tempo) == 876);
static_assert(offsetof(SParticleParameter, sprite_color_frame) == 904);
static_assert(offsetof(SParticleParameter, occur_particle_num) == 920);
static_assert(offsetof(SParticleParameter, occur_delay_order) == 976);
static_assert(offsetof(SParticleParameter, occur_endress_make_particle) == 1104);
static_assert(offsetof(SParticleParameter, sound_same_time_play_filename) == 1352);
static_assert(offsetof(SParticleParameter, sound_lost_time_play_play_per_particle) == 1876);
static_assert(offsetof(SParticleParameter, location_circle_rotate) == 1892);
static_assert(offsetof(SParticleParameter, location_sphere_longitude_select_range) == 1956);
static_assert(offsetof(SParticleParameter, location_box_aspect) == 2004);
static_assert(offsetof(SParticleParameter, rotate_z) == 2028);
static_assert(offsetof(SParticleParameter, rotate_y) == 2172);
static_assert(offsetof(SParticleParameter, move_velocity) == 2244);
static_assert(offsetof(SParticleParameter, move_regist) == 2340);
static_assert(offsetof(SParticleParameter, move_absolute_vector) == 2396);
static_assert(offsetof(SParticleParameter, move_circle_diffuse_duration_angle) == 2464);
static_assert(offsetof(SParticleParameter, move_sphere_diffuse_type) == 2496);
static_assert(offsetof(SParticleParameter, move_attract_middle_tempo) == 2608);
static_assert(offsetof(SParticleParameter, move_attract_end_tempo) == 2668);
static_assert(offsetof(SParticleParameter, move_use_gravity) == 2688);
static_assert(offsetof(SParticleParameter, move_earth_touch_sound_filename) == 2716);
// The front face is the sixth text of 256 bytes in a block that starts at 3072: 3072 + 5 * 256 =
// 4352.
static_assert(offsetof(SParticleParameter, move_box_range_touch_sound_files.front) == 4352);
static_assert(offsetof(SParticleParameter, move_sphere_range_touch_sound_filename) == 4624);
static_assert(offsetof(SParticleParameter, turn_radius) == 4880);
static_assert(offsetof(SParticleParameter, turn_radius_middle_tempo) == 4964);
static_assert(offsetof(SParticleParameter, turn_radius_end_tempo) == 5012);
static_assert(offsetof(SParticleParameter, turn_first_angle_use_random) == 5044);
static_assert(offsetof(SParticleParameter, turn_angular_velocity_x) == 5048);
static_assert(offsetof(SParticleParameter, turn_angular_velocity_use_middle) == 5240);
static_assert(offsetof(SParticleParameter, turn_angular_velocity_middle_tempo) == 5300);
static_assert(offsetof(SParticleParameter, turn_angular_velocity_end_tempo) == 5360);
// Equal to the length of the old layout, so the fields from here on exist only in the longer
// record.
static_assert(offsetof(SParticleParameter, version) == 5364);
static_assert(offsetof(SParticleParameter, font_name) == 5380);
static_assert(offsetof(SParticleParameter, polyline_num) == 5488);
static_assert(offsetof(SParticleParameter, reserved) == 5508);
static_assert(offsetof(SParticleParameter, reserved_word) == 5552);

namespace {

// Text sizes are in bytes and include the terminating zero that setParticleTextAt keeps room for,
// so a short text holds at most 99 characters of one byte.
constexpr uint32_t kShortText = 100;
constexpr uint32_t kLongText = 256;

// Adds the keys of one table of the tree; sub-tables are built by a nested
// builder and moved into place when complete.
class CKeyTreeBuilder {
public:
    // The builder keeps references to the node and the list, so both must outlive it. The nested
    // builders share one field list, which makes a leaf's index valid for the whole tree.
    CKeyTreeBuilder(SParticleKeyNode& node, std::string prefix, std::vector<SParticleField>& fields)
        : m_node(node), m_prefix(std::move(prefix)), m_fields(fields)
    {
    }

    void i(const char* key, uint32_t offset) { leaf(key, EParticleFieldType::Int, offset, 4); }
    void f(const char* key, uint32_t offset) { leaf(key, EParticleFieldType::Float, offset, 4); }
    void s(const char* key, uint32_t offset, uint32_t size)
    {
        leaf(key, EParticleFieldType::Text, offset, size);
    }

    void table(const char* key, const std::function<void(CKeyTreeBuilder&)>& fill)
    {
        // The child is filled as a local and moved in last, so nothing refers to an element of the
        // parent's children while that vector grows.
        SParticleKeyNode child;
        child.key = key;
        CKeyTreeBuilder builder(child, pathOf(key), m_fields);
        fill(builder);
        m_node.children.push_back(std::move(child));
    }

private:
    // The root has an empty prefix and adds no dot: "sprite" at the top, then "sprite.size", then
    // "sprite.size.start".
    std::string pathOf(const char* key) const { return m_prefix.empty() ? key : m_prefix + "." + key; }

    void leaf(const char* key, EParticleFieldType type, uint32_t offset, uint32_t size)
    {
        SParticleKeyNode node;
        node.key = key;
        // Taken before the push, so it is the index the new field is about to get. The first leaf,
        // "is_use_particle", gets 0 and "particle_name" gets 1.
        node.field = static_cast<int>(m_fields.size());
        m_fields.push_back({pathOf(key), type, offset, size});
        m_node.children.push_back(std::move(node));
    }

    SParticleKeyNode& m_node;
    std::string m_prefix;
    std::vector<SParticleField>& m_fields;
};

using Block = void (*)(CKeyTreeBuilder&, uint32_t);

// Lays out 16 bytes from b. The use_frame flag is a neighbour of the "frame" table, not a key
// inside it, so the paths under sprite.size are "sprite.size.use_frame" and
// "sprite.size.frame.time".
void frameBlock(CKeyTreeBuilder& t, uint32_t b)
{
    t.i("use_frame", b);
    t.table("frame", [b](CKeyTreeBuilder& frame) {
        frame.i("time", b + 4);
        frame.i("use_random", b + 8);
        frame.i("random_range", b + 12);
    });
}

// Lays out 24 bytes from b. The callers put their own exe_type right behind it: a start at 644 has
// it at 668.
void sizeStageBlock(CKeyTreeBuilder& t, uint32_t b)
{
    t.f("x", b);
    t.f("y", b + 4);
    t.i("use_random", b + 8);
    t.table("random_range", [b](CKeyTreeBuilder& range) {
        range.f("x", b + 12);
        range.f("y", b + 16);
    });
    t.i("use_fix_rate", b + 20);
}

// Four integers, 16 bytes in all. The same block serves for a colour and for its random range.
void colourBlock(CKeyTreeBuilder& t, uint32_t b)
{
    t.i("r", b);
    t.i("g", b + 4);
    t.i("b", b + 8);
    t.i("a", b + 12);
}

// Lays out 124 bytes: the flag, a name of 100 bytes and five integers. The three blocks in
// occurKeys follow each other at that distance: 980, 1104, 1228.
void childBlock(CKeyTreeBuilder& t, uint32_t b)
{
    t.i("enable", b);
    t.s("particle_name", b + 4, kShortText);
    t.i("execute_particle_level", b + 104);
    t.table("delay", [b](CKeyTreeBuilder& delay) {
        delay.i("time", b + 108);
        delay.i("use_random", b + 112);
        delay.i("random_range", b + 116);
    });
    t.i("is_inherit", b + 120);
}

// Lays out 12 bytes. The two blocks below extend it by one field at b + 12, which makes them 16
// bytes long; a caller's stride has to match the kind it uses.
void valueBlock(CKeyTreeBuilder& t, uint32_t b)
{
    t.f("value", b);
    t.i("use_random", b + 4);
    t.f("random_range", b + 8);
}

void reversibleBlock(CKeyTreeBuilder& t, uint32_t b)
{
    valueBlock(t, b);
    t.i("is_reverse_value", b + 12);
}

void resistBlock(CKeyTreeBuilder& t, uint32_t b)
{
    valueBlock(t, b);
    t.f("add_resist", b + 12);
}

// The integer counterpart of valueBlock, also 12 bytes. The key of the value is passed in because
// it differs by table: "num" for particle_num, "time" for the age and the delay.
void rangedIntBlock(CKeyTreeBuilder& t, const char* valueKey, uint32_t b)
{
    t.i(valueKey, b);
    t.i("use_random", b + 4);
    t.i("random_range", b + 8);
}

void blockTable(CKeyTreeBuilder& t, const char* key, Block block, uint32_t b)
{
    // The block and its offset are captured by value. The block must be a plain function taking
    // just a builder and an offset; one that needs more arguments, such as xyzOf, has to be
    // wrapped in a lambda by its caller.
    t.table(key, [block, b](CKeyTreeBuilder& sub) { block(sub, b); });
}

// Lays out 72 bytes: the type, three values of 12 bytes, a resist of 16 and a frame block of 16.
// The resist therefore starts at 4 + 3 * 12 = 40 and the frame block at 56.
void rotationAxisBlock(CKeyTreeBuilder& t, uint32_t b)
{
    t.i("type", b);
    blockTable(t, "angle", valueBlock, b + 4);
    blockTable(t, "velocity", valueBlock, b + 16);
    blockTable(t, "acceleration", valueBlock, b + 28);
    blockTable(t, "resist", resistBlock, b + 40);
    frameBlock(t, b + 56);
}

// Lays out 64 bytes: three blocks of 16 and a frame block at b + 48. Unlike a rotation axis it has
// no type and no angle, and its values carry a reverse flag.
void spinAxisBlock(CKeyTreeBuilder& t, uint32_t b)
{
    blockTable(t, "velocity", reversibleBlock, b);
    blockTable(t, "acceleration", reversibleBlock, b + 16);
    blockTable(t, "velocity_resist", resistBlock, b + 32);
    frameBlock(t, b + 48);
}

// "x", "y" and "z" tables of one block kind of n bytes each.
void xyzOf(CKeyTreeBuilder& t, Block block, uint32_t n, uint32_t b)
{
    // n has to be the byte size of one block, or the axes overlap or leave gaps. Reversible blocks
    // from 2244 with n = 16 land at 2244, 2260 and 2276, and the next group starts at 2292.
    blockTable(t, "x", block, b);
    blockTable(t, "y", block, b + n);
    blockTable(t, "z", block, b + 2 * n);
}

void xyzFloats(CKeyTreeBuilder& t, uint32_t b)
{
    t.f("x", b);
    t.f("y", b + 4);
    t.f("z", b + 8);
}

void sixFaces(CKeyTreeBuilder& t, EParticleFieldType type, uint32_t b)
{
    // The order of the names is the order of the faces in the record, so it must not be sorted or
    // changed. Numbers lie 4 bytes apart and texts 256: for integers from 3000, "front" is at 3000
    // + 4 * 5 = 3020.
    const char* faces[] = {"left", "right", "top", "bottom", "back", "front"};
    for (uint32_t side = 0; side < 6; ++side) {
        if (type == EParticleFieldType::Int) t.i(faces[side], b + 4 * side);
        if (type == EParticleFieldType::Float) t.f(faces[side], b + 4 * side);
        if (type == EParticleFieldType::Text) t.s(faces[side], b + kLongText * side, kLongText);
    }
}

void sixFacesTable(CKeyTreeBuilder& t, const char* key, EParticleFieldType type, uint32_t b)
{
    t.table(key, [type, b](CKeyTreeBuilder& faces) { sixFaces(faces, type, b); });
}

// Covers the bytes from 628 up to 920. The use_middle and use_end flags lie between the stages in
// the record, which is why they are keys beside the stage tables; a start stage has no such flag.
void spriteKeys(CKeyTreeBuilder& sprite)
{
    sprite.i("blend_mode", 628);
    sprite.i("use_z_buffer", 632);
    sprite.i("culling_aspect", 636);
    sprite.i("use_billboard", 640);
    sprite.table("size", [](CKeyTreeBuilder& size) {
        size.table("start", [](CKeyTreeBuilder& start) {
            sizeStageBlock(start, 644);
            start.i("exe_type", 668);
        });
        size.i("use_middle", 672);
        size.table("middle", [](CKeyTreeBuilder& middle) {
            sizeStageBlock(middle, 676);
            middle.i("exe_type", 700);
            middle.f("timing", 704);
            // The tempo offsets here and in the other stage tables are repeated in the list that
            // the file reader upgrades, so a tempo that moves must be changed in both places.
            middle.i("tempo", 708);
        });
        size.i("use_end", 712);
        size.table("end", [](CKeyTreeBuilder& end) {
            sizeStageBlock(end, 716);
            end.i("exe_type", 740);
            end.i("tempo", 744);
        });
        frameBlock(size, 748);
    });
    sprite.table("color", [](CKeyTreeBuilder& color) {
        color.i("culc_mode", 764);
        color.table("start", [](CKeyTreeBuilder& start) {
            colourBlock(start, 768);
            start.i("use_random", 784);
            // The range starts after the colour's 16 bytes and the flag: 768 + 16 + 4 = 788.
            blockTable(start, "random_range", colourBlock, 788);
        });
        color.i("use_middle", 804);
        color.table("middle", [](CKeyTreeBuilder& middle) {
            colourBlock(middle, 808);
            middle.f("timing", 824);
            middle.i("tempo", 828);
            middle.i("use_random", 832);
            blockTable(middle, "random_range", colourBlock, 836);
            middle.i("only_alpha", 852);
        });
        color.i("use_end", 856);
        color.table("end", [](CKeyTreeBuilder& end) {
            colourBlock(end, 860);
            end.i("tempo", 876);
            end.i("use_random", 880);
            blockTable(end, "random_range", colourBlock, 884);
            end.i("only_alpha", 900);
        });
        frameBlock(color, 904);
    });
}

void occurKeys(CKeyTreeBuilder& occur)
{
    occur.table("particle_num", [](CKeyTreeBuilder& t) { rangedIntBlock(t, "num", 920); });
    occur.i("use_particle_age", 932);
    occur.table("particle_age", [](CKeyTreeBuilder& t) { rangedIntBlock(t, "time", 936); });
    occur.i("patturn", 948);
    occur.i("count", 952);
    occur.i("suspend_time", 956);
    occur.i("use_delay", 960);
    // The ranged block ends at 964 + 12 = 976, where the order key of this table follows.
    occur.table("delay", [](CKeyTreeBuilder& t) {
        rangedIntBlock(t, "time", 964);
        t.i("order", 976);
    });
    blockTable(occur, "same_time_make_particle", childBlock, 980);
    blockTable(occur, "endress_make_particle", childBlock, 1104);
    blockTable(occur, "lost_time_make_particle", childBlock, 1228);
}

void soundKeys(CKeyTreeBuilder& sound)
{
    // One sound takes 264 bytes, a text of 256 and two integers, so the second starts at 1352 +
    // 264 = 1616.
    const auto play = [](CKeyTreeBuilder& t, uint32_t b) {
        t.s("filename", b, kLongText);
        t.i("loop", b + 256);
        t.i("play_per_particle", b + 260);
    };
    // Capturing play by reference works because table runs the function before it returns and does
    // not store it.
    sound.table("same_time_play", [&](CKeyTreeBuilder& t) { play(t, 1352); });
    sound.table("lost_time_play", [&](CKeyTreeBuilder& t) { play(t, 1616); });
}

// Covers the bytes from 1880 up to 2028. The flag of each shape is a key next to that shape's
// table, so a reader of the tree finds the shape's values whether the flag is set or not.
void locationKeys(CKeyTreeBuilder& location)
{
    location.i("use_bounding_point", 1880);
    location.i("use_bounding_circle", 1884);
    location.table("circle", [](CKeyTreeBuilder& circle) {
        circle.f("radius", 1888);
        blockTable(circle, "rotate", xyzFloats, 1892);
        circle.i("make_type", 1904);
        circle.i("spectrum_type", 1908);
        circle.f("first_angle", 1912);
        circle.f("interval_angle", 1916);
        circle.f("interval_duration_angle", 1920);
    });
    location.i("use_bounding_sphere", 1924);
    location.table("sphere", [](CKeyTreeBuilder& sphere) {
        sphere.f("radius", 1928);
        sphere.i("make_type", 1932);
        sphere.i("spectrum_type", 1936);
        sphere.f("latitude_angle", 1940);
        sphere.f("longitude_angle", 1944);
        sphere.i("use_base_point_select_range", 1948);
        sphere.f("latitude_select_range", 1952);
        sphere.f("longitude_select_range", 1956);
    });
    location.i("use_bounding_box", 1960);
    location.table("box", [](CKeyTreeBuilder& box) {
        sixFacesTable(box, "size", EParticleFieldType::Float, 1964);
        blockTable(box, "rotate", xyzFloats, 1988);
        box.i("make_type", 2000);
        sixFacesTable(box, "aspect", EParticleFieldType::Int, 2004);
    });
}

// The axes are stored in the order z, x, y, each 72 bytes long. Putting them in alphabetical order
// would need the offsets to stay with their keys: z is at 2028, x at 2100 and y at 2172.
void rotateKeys(CKeyTreeBuilder& rotate)
{
    blockTable(rotate, "z", rotationAxisBlock, 2028);
    blockTable(rotate, "x", rotationAxisBlock, 2100);
    blockTable(rotate, "y", rotationAxisBlock, 2172);
}

// Three blocks of 16 bytes, 48 in all; xyzValues below takes 36. An attract stage at 2552 thus has
// its exe_type at 2600, and a turn radius stage at 4920 has its own at 4956.
void xyzReversible(CKeyTreeBuilder& t, uint32_t b)
{
    xyzOf(t, reversibleBlock, 16, b);
}

void xyzValues(CKeyTreeBuilder& t, uint32_t b)
{
    xyzOf(t, valueBlock, 12, b);
}

// Covers the bytes from 2244 up to 4880. The spelling of a key, such as "regist", is part of the
// path that findParticleField matches, so correcting it would break lookups by the present name.
void moveKeys(CKeyTreeBuilder& move)
{
    blockTable(move, "velocity", xyzReversible, 2244);
    blockTable(move, "acceleration", xyzReversible, 2292);
    move.table("regist", [](CKeyTreeBuilder& t) { xyzOf(t, resistBlock, 16, 2340); });
    move.i("use_base_point", 2388);
    move.i("use_absolute_vector", 2392);
    blockTable(move, "absolute_vector", xyzValues, 2396);
    move.i("use_circle", 2432);
    move.table("circle", [](CKeyTreeBuilder& circle) {
        blockTable(circle, "rotate", xyzFloats, 2436);
        circle.i("diffuse_type", 2448);
        circle.i("diffuse_order", 2452);
        circle.f("first_diffuse_angle", 2456);
        circle.f("diffuse_angle", 2460);
        circle.f("diffuse_duration_angle", 2464);
    });
    move.i("use_sphere", 2468);
    move.table("sphere", [](CKeyTreeBuilder& sphere) {
        blockTable(sphere, "latitude_angle", valueBlock, 2472);
        blockTable(sphere, "longitude_angle", valueBlock, 2484);
        sphere.i("diffuse_type", 2496);
    });
    move.table("attract", [](CKeyTreeBuilder& attract) {
        // The start values go straight into "attract", so their paths have no stage name:
        // "move.attract.x.value" beside "move.attract.middle.x.value".
        xyzReversible(attract, 2500);
        attract.i("use_middle", 2548);
        attract.table("middle", [](CKeyTreeBuilder& middle) {
            xyzReversible(middle, 2552);
            middle.i("exe_type", 2600);
            middle.f("timing", 2604);
            middle.i("tempo", 2608);
        });
        attract.i("use_end", 2612);
        attract.table("end", [](CKeyTreeBuilder& end) {
            xyzReversible(end, 2616);
            end.i("exe_type", 2664);
            end.i("tempo", 2668);
        });
        blockTable(attract, "power", reversibleBlock, 2672);
    });
    move.i("use_gravity", 2688);
    move.table("gravity", [](CKeyTreeBuilder& gravity) {
        gravity.f("acceleration", 2692);
        gravity.f("factor", 2696);
    });
    move.i("use_earth", 2700);
    move.table("earth", [](CKeyTreeBuilder& earth) {
        earth.f("height", 2704);
        earth.f("restitution", 2708);
        earth.i("touch_action", 2712);
        earth.s("touch_sound_filename", 2716, kLongText);
    });
    move.i("use_box_range", 2972);
    move.table("box_range", [](CKeyTreeBuilder& box) {
        sixFacesTable(box, "size", EParticleFieldType::Float, 2976);
        sixFacesTable(box, "aspect", EParticleFieldType::Int, 3000);
        sixFacesTable(box, "restitution", EParticleFieldType::Float, 3024);
        sixFacesTable(box, "touch_action", EParticleFieldType::Int, 3048);
        // Six texts of 256 bytes take 1536, which brings the next field to 3072 + 1536 = 4608.
        sixFacesTable(box, "touch_sound_files", EParticleFieldType::Text, 3072);
    });
    move.i("use_sphere_range", 4608);
    move.table("sphere_range", [](CKeyTreeBuilder& sphere) {
        sphere.f("radius", 4612);
        sphere.f("restitution", 4616);
        sphere.i("touch_action", 4620);
        sphere.s("touch_sound_filename", 4624, kLongText);
    });
}

// Covers the bytes from 4880 up to 5364, the end of the old layout. As in "attract", the start
// radii are keys of the "radius" table itself.
void turnKeys(CKeyTreeBuilder& turn)
{
    turn.table("radius", [](CKeyTreeBuilder& radius) {
        xyzValues(radius, 4880);
        radius.i("use_middle", 4916);
        radius.table("middle", [](CKeyTreeBuilder& middle) {
            xyzValues(middle, 4920);
            middle.i("exe_type", 4956);
            middle.f("timing", 4960);
            middle.i("tempo", 4964);
        });
        radius.i("use_end", 4968);
        radius.table("end", [](CKeyTreeBuilder& end) {
            xyzValues(end, 4972);
            end.i("exe_type", 5008);
            end.i("tempo", 5012);
        });
    });
    turn.table("first_angle", [](CKeyTreeBuilder& first) {
        first.i("use_absolute_vector", 5016);
        xyzFloats(first, 5020);
        first.i("use_uniform", 5032);
        first.table("uniform", [](CKeyTreeBuilder& uniform) {
            uniform.f("first_value", 5036);
            uniform.f("duration", 5040);
        });
        first.i("use_random", 5044);
    });
    turn.table("angular_velocity", [](CKeyTreeBuilder& angular) {
        blockTable(angular, "x", spinAxisBlock, 5048);
        blockTable(angular, "y", spinAxisBlock, 5112);
        blockTable(angular, "z", spinAxisBlock, 5176);
        angular.i("use_middle", 5240);
        angular.table("middle", [](CKeyTreeBuilder& middle) {
            // This stage holds one reversible value an axis, not the 64-byte spin block that the
            // start uses.
            xyzReversible(middle, 5244);
            middle.i("exe_type", 5292);
            middle.f("timing", 5296);
            middle.i("tempo", 5300);
        });
        angular.i("use_end", 5304);
        angular.table("end", [](CKeyTreeBuilder& end) {
            xyzReversible(end, 5308);
            end.i("exe_type", 5356);
            end.i("tempo", 5360);
        });
    });
}

// The order of the calls sets the order of both the tree and the field list, and it is not the
// order of the offsets: is_no_anim at 616 comes before animation.filename at 360. The record's
// reserved and reserved_word members get no key, so they cannot be reached by path.
void rootKeys(CKeyTreeBuilder& root)
{
    root.i("is_use_particle", 0);
    root.s("particle_name", 4, kShortText);
    root.s("texture_filename", 104, kLongText);
    root.i("is_no_anim", 616);
    root.table("animation", [](CKeyTreeBuilder& animation) {
        animation.s("filename", 360, kLongText);
        animation.i("loop", 620);
        animation.i("use_random_start_time", 624);
    });
    root.table("sprite", spriteKeys);
    root.table("occur", occurKeys);
    root.table("sound", soundKeys);
    root.table("location", locationKeys);
    root.table("rotate", rotateKeys);
    root.table("move", moveKeys);
    root.table("turn", turnKeys);
    root.i("version", 5364);
    root.i("texture_count", 5368);
    root.i("texture_use_count", 5372);
    root.i("texture_random", 5376);
    root.table("font", [](CKeyTreeBuilder& font) {
        font.s("name", 5380, kShortText);
        font.i("size", 5480);
        font.i("width", 5484);
    });
    // These five fields fill the 20 bytes from 5488 that parseParticleDefinition clears for a
    // version 2 record.
    root.table("polyline", [](CKeyTreeBuilder& polyline) {
        polyline.i("num", 5488);
        polyline.f("time", 5492);
        polyline.i("shulink_tail_enable", 5496);
        polyline.i("fade_tail_enable", 5500);
        polyline.i("sync_life_time", 5504);
    });
}

struct SFieldTable {
    SParticleKeyNode root;
    std::vector<SParticleField> fields;
    // The transparent comparison lets a string_view be looked up without making a string first.
    std::map<std::string, std::size_t, std::less<>> byPath;

    SFieldTable()
    {
        CKeyTreeBuilder builder(root, "", fields);
        rootKeys(builder);
        // Runs after the tree is complete and stores indices, which stay right even if the
        // vector's storage moves. If a path were listed twice, emplace would keep the first.
        for (std::size_t i = 0; i < fields.size(); ++i) byPath.emplace(fields[i].path, i);
    }
};

const SFieldTable& fieldTable()
{
    // Built by the first caller and never changed afterwards, so references and pointers into it
    // hold until the program's static objects are destroyed.
    static const SFieldTable table;
    return table;
}

unsigned char* bytesOf(SParticleParameter& record)
{
    return reinterpret_cast<unsigned char*>(&record);
}

const unsigned char* bytesOf(const SParticleParameter& record)
{
    return reinterpret_cast<const unsigned char*>(&record);
}

}  // namespace

const std::vector<SParticleField>& particleFields()
{
    return fieldTable().fields;
}

const SParticleKeyNode& particleKeyTree()
{
    return fieldTable().root;
}

// Only leaves are indexed, so "sprite.size.start.x" finds the field at offset 644, while the table
// path "sprite.size" gives null, as an unknown path does.
const SParticleField* findParticleField(std::string_view path)
{
    const auto& byPath = fieldTable().byPath;
    const auto it = byPath.find(path);
    return it == byPath.end() ? nullptr : &fieldTable().fields[it->second];
}

int32_t particleIntAt(const SParticleParameter& record, uint32_t offset)
{
    // An offset whose four bytes do not all fit in the record reads as 0, which a caller cannot
    // tell from a stored 0. Copying the bytes avoids any demand on alignment or on the member's
    // declared type.
    int32_t value = 0;
    if (offset + sizeof(value) <= sizeof(record))
        std::memcpy(&value, bytesOf(record) + offset, sizeof(value));
    return value;
}

void setParticleIntAt(SParticleParameter& record, uint32_t offset, int32_t value)
{
    // A write that would pass the end of the record is dropped without notice.
    if (offset + sizeof(value) <= sizeof(record))
        std::memcpy(bytesOf(record) + offset, &value, sizeof(value));
}

float particleFloatAt(const SParticleParameter& record, uint32_t offset)
{
    float value = 0.0f;
    if (offset + sizeof(value) <= sizeof(record))
        std::memcpy(&value, bytesOf(record) + offset, sizeof(value));
    return value;
}

void setParticleFloatAt(SParticleParameter& record, uint32_t offset, float value)
{
    if (offset + sizeof(value) <= sizeof(record))
        std::memcpy(bytesOf(record) + offset, &value, sizeof(value));
}

std::string particleText(const char* field, std::size_t size)
{
    // The search stops at size, so a field filled to its last byte needs no terminator and comes
    // back whole. Bytes after the first zero are ignored.
    const void* end = std::memchr(field, 0, size);
    return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

std::string particleTextAt(const SParticleParameter& record, const SParticleField& field)
{
    // The field's type is not checked here; the caller has to pass a text field, or the bytes of a
    // number come back as characters.
    if (field.offset + field.size > sizeof(record)) return {};
    return particleText(reinterpret_cast<const char*>(bytesOf(record) + field.offset), field.size);
}

bool setParticleTextAt(SParticleParameter& record, const SParticleField& field, std::string_view text)
{
    if (field.offset + field.size > sizeof(record)) return false;
    unsigned char* target = bytesOf(record) + field.offset;
    // Clearing the whole field first terminates the new text and leaves no tail of a longer old
    // one. It also means that a text that is too long empties the field as well as returning
    // false, whereas a field outside the record returns false with nothing changed.
    std::memset(target, 0, field.size);
    // One byte is kept for the terminator: a field of 100 takes 99 bytes and refuses 100.
    if (text.size() >= field.size) return false;
    if (!text.empty()) std::memcpy(target, text.data(), text.size());
    return true;
}

}  // namespace Vaskel
