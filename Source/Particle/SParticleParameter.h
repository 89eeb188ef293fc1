#pragma once
// SParticleParameter: the complete description of one particle system, stored
// as the first 5556 bytes of a ".particle" file and copied whole into every
// system made from it. Plain data: little-endian, 32-bit fields one after
// another without gaps, so the bytes of a file are the bytes of the record.
//
// Member names follow the script-table key paths with "." written as "_",
// keeping the keys' own spellings ("patturn", "endress", "culc_mode",
// "regist", "shulink"). A flag is an int, 0 off and any other value on.
// Units: milliseconds of the particle clock, degrees, per-frame (1/60 s)
// velocities and accelerations, colour channels 0..255; a tempo is an
// easing code. A random_range is the other end of a uniform range whose
// first end is the value beside it.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace Vaskel {

static_assert(std::endian::native == std::endian::little, "the record is stored in host byte order");

// value (num or time in its table) with an optional random other end.
struct SParticleRangedInt {
    int32_t value;
    int32_t use_random;
    int32_t random_range;
};

struct SParticleRangedFloat {
    float value;
    int32_t use_random;
    float random_range;
};

// A ranged float whose drawn value changes sign with probability 1/2 when
// is_reverse_value is on.
struct SParticleReversibleFloat {
    float value;
    int32_t use_random;
    float random_range;
    int32_t is_reverse_value;
};

// A resistance: the factor used is 1 - value, changed by add_resist per frame.
struct SParticleResist {
    float value;
    int32_t use_random;
    float random_range;
    float add_resist;
};

// A cycle length in ms; without use_frame the particle's life is the cycle.
struct SParticleFrameSpan {
    int32_t use_frame;
    int32_t time;
    int32_t use_random;
    int32_t random_range;
};

struct SParticleSizeKey {
    float x;
    float y;
    int32_t use_random;
    float random_range_x;
    float random_range_y;
    int32_t use_fix_rate;  // keep the x:y ratio of the stored pair
};

struct SParticleColor {
    int32_t r;
    int32_t g;
    int32_t b;
    int32_t a;
};

struct SParticleFloat3 {
    float x;
    float y;
    float z;
};

template <typename T>
struct SParticleXyz {
    T x;
    T y;
    T z;
};

template <typename T>
struct SParticleSixSides {
    T left;
    T right;
    T top;
    T bottom;
    T back;
    T front;
};

struct SParticleText256 {
    char text[256];
};

// A child system that goes with a particle system.
struct SChildParticle {
    int32_t enable;
    char particle_name[100];
    int32_t execute_particle_level;  // 0: one child per system; other: one per particle
    SParticleRangedInt delay;        // wait before the child starts
    int32_t is_inherit;              // the child's emitter follows the particle
};

struct SParticleRotationAxis {
    int32_t type;
    SParticleRangedFloat angle;
    SParticleRangedFloat velocity;
    SParticleRangedFloat acceleration;
    SParticleResist resist;
    SParticleFrameSpan frame;
};

struct SParticleAngularAxis {
    SParticleReversibleFloat velocity;
    SParticleReversibleFloat acceleration;
    SParticleResist velocity_resist;
    SParticleFrameSpan frame;
};

struct SParticleParameter {
    static constexpr std::size_t kSize = 5556;
    static constexpr std::size_t kOldLayoutSize = 5364;  // files written before the version field
    static constexpr std::size_t kKeyedEnd = 5508;       // bytes from here on have no table key
    static constexpr int32_t kCurrentVersion = 4;

    int32_t is_use_particle;
    char particle_name[100];
    char texture_filename[256];
    char animation_filename[256];
    int32_t is_no_anim;
    int32_t animation_loop;
    int32_t animation_use_random_start_time;

    int32_t sprite_blend_mode;
    int32_t sprite_use_z_buffer;
    int32_t sprite_culling_aspect;
    int32_t sprite_use_billboard;
    SParticleSizeKey sprite_size_start;
    int32_t sprite_size_start_exe_type;
    int32_t sprite_size_use_middle;
    SParticleSizeKey sprite_size_middle;
    int32_t sprite_size_middle_exe_type;
    float sprite_size_middle_timing;
    int32_t sprite_size_middle_tempo;
    int32_t sprite_size_use_end;
    SParticleSizeKey sprite_size_end;
    int32_t sprite_size_end_exe_type;
    int32_t sprite_size_end_tempo;
    SParticleFrameSpan sprite_size_frame;
    int32_t sprite_color_culc_mode;
    SParticleColor sprite_color_start;
    int32_t sprite_color_start_use_random;
    SParticleColor sprite_color_start_random_range;
    int32_t sprite_color_use_middle;
    SParticleColor sprite_color_middle;
    float sprite_color_middle_timing;
    int32_t sprite_color_middle_tempo;
    int32_t sprite_color_middle_use_random;
    SParticleColor sprite_color_middle_random_range;
    int32_t sprite_color_middle_only_alpha;
    int32_t sprite_color_use_end;
    SParticleColor sprite_color_end;
    int32_t sprite_color_end_tempo;
    int32_t sprite_color_end_use_random;
    SParticleColor sprite_color_end_random_range;
    int32_t sprite_color_end_only_alpha;
    SParticleFrameSpan sprite_color_frame;

    SParticleRangedInt occur_particle_num;
    int32_t occur_use_particle_age;
    SParticleRangedInt occur_particle_age;
    int32_t occur_patturn;
    int32_t occur_count;
    int32_t occur_suspend_time;
    int32_t occur_use_delay;
    SParticleRangedInt occur_delay;
    int32_t occur_delay_order;
    SChildParticle occur_same_time_make_particle;
    SChildParticle occur_endress_make_particle;
    SChildParticle occur_lost_time_make_particle;

    char sound_same_time_play_filename[256];
    int32_t sound_same_time_play_loop;
    int32_t sound_same_time_play_play_per_particle;
    char sound_lost_time_play_filename[256];
    int32_t sound_lost_time_play_loop;
    int32_t sound_lost_time_play_play_per_particle;

    int32_t location_use_bounding_point;
    int32_t location_use_bounding_circle;
    float location_circle_radius;
    SParticleFloat3 location_circle_rotate;
    int32_t location_circle_make_type;
    int32_t location_circle_spectrum_type;
    float location_circle_first_angle;
    float location_circle_interval_angle;
    float location_circle_interval_duration_angle;
    int32_t location_use_bounding_sphere;
    float location_sphere_radius;
    int32_t location_sphere_make_type;
    int32_t location_sphere_spectrum_type;
    float location_sphere_latitude_angle;
    float location_sphere_longitude_angle;
    int32_t location_sphere_use_base_point_select_range;
    float location_sphere_latitude_select_range;
    float location_sphere_longitude_select_range;
    int32_t location_use_bounding_box;
    SParticleSixSides<float> location_box_size;
    SParticleFloat3 location_box_rotate;
    int32_t location_box_make_type;
    SParticleSixSides<int32_t> location_box_aspect;

    SParticleRotationAxis rotate_z;
    SParticleRotationAxis rotate_x;
    SParticleRotationAxis rotate_y;

    SParticleXyz<SParticleReversibleFloat> move_velocity;
    SParticleXyz<SParticleReversibleFloat> move_acceleration;
    SParticleXyz<SParticleResist> move_regist;
    int32_t move_use_base_point;
    int32_t move_use_absolute_vector;
    SParticleXyz<SParticleRangedFloat> move_absolute_vector;
    int32_t move_use_circle;
    SParticleFloat3 move_circle_rotate;
    int32_t move_circle_diffuse_type;
    int32_t move_circle_diffuse_order;
    float move_circle_first_diffuse_angle;
    float move_circle_diffuse_angle;
    float move_circle_diffuse_duration_angle;
    int32_t move_use_sphere;
    SParticleRangedFloat move_sphere_latitude_angle;
    SParticleRangedFloat move_sphere_longitude_angle;
    int32_t move_sphere_diffuse_type;
    SParticleXyz<SParticleReversibleFloat> move_attract;
    int32_t move_attract_use_middle;
    SParticleXyz<SParticleReversibleFloat> move_attract_middle;
    int32_t move_attract_middle_exe_type;
    float move_attract_middle_timing;
    int32_t move_attract_middle_tempo;
    int32_t move_attract_use_end;
    SParticleXyz<SParticleReversibleFloat> move_attract_end;
    int32_t move_attract_end_exe_type;
    int32_t move_attract_end_tempo;
    SParticleReversibleFloat move_attract_power;
    int32_t move_use_gravity;
    float move_gravity_acceleration;
    float move_gravity_factor;
    int32_t move_use_earth;
    float move_earth_height;
    float move_earth_restitution;
    int32_t move_earth_touch_action;
    char move_earth_touch_sound_filename[256];
    int32_t move_use_box_range;
    SParticleSixSides<float> move_box_range_size;
    SParticleSixSides<int32_t> move_box_range_aspect;
    SParticleSixSides<float> move_box_range_restitution;
    SParticleSixSides<int32_t> move_box_range_touch_action;
    SParticleSixSides<SParticleText256> move_box_range_touch_sound_files;
    int32_t move_use_sphere_range;
    float move_sphere_range_radius;
    float move_sphere_range_restitution;
    int32_t move_sphere_range_touch_action;
    char move_sphere_range_touch_sound_filename[256];

    SParticleXyz<SParticleRangedFloat> turn_radius;
    int32_t turn_radius_use_middle;
    SParticleXyz<SParticleRangedFloat> turn_radius_middle;
    int32_t turn_radius_middle_exe_type;
    float turn_radius_middle_timing;
    int32_t turn_radius_middle_tempo;
    int32_t turn_radius_use_end;
    SParticleXyz<SParticleRangedFloat> turn_radius_end;
    int32_t turn_radius_end_exe_type;
    int32_t turn_radius_end_tempo;
    int32_t turn_first_angle_use_absolute_vector;
    SParticleFloat3 turn_first_angle;
    int32_t turn_first_angle_use_uniform;
    float turn_first_angle_uniform_first_value;
    float turn_first_angle_uniform_duration;
    int32_t turn_first_angle_use_random;
    SParticleAngularAxis turn_angular_velocity_x;
    SParticleAngularAxis turn_angular_velocity_y;
    SParticleAngularAxis turn_angular_velocity_z;
    // The middle and end stages of the orbit speed are carried by the record
    // and its table only; particles do not use them.
    int32_t turn_angular_velocity_use_middle;
    SParticleXyz<SParticleReversibleFloat> turn_angular_velocity_middle;
    int32_t turn_angular_velocity_middle_exe_type;
    float turn_angular_velocity_middle_timing;
    int32_t turn_angular_velocity_middle_tempo;
    int32_t turn_angular_velocity_use_end;
    SParticleXyz<SParticleReversibleFloat> turn_angular_velocity_end;
    int32_t turn_angular_velocity_end_exe_type;
    int32_t turn_angular_velocity_end_tempo;

    int32_t version;
    int32_t texture_count;
    int32_t texture_use_count;
    int32_t texture_random;
    char font_name[100];
    int32_t font_size;
    int32_t font_width;
    int32_t polyline_num;
    float polyline_time;  // negative: no trails
    int32_t polyline_shulink_tail_enable;
    int32_t polyline_fade_tail_enable;
    int32_t polyline_sync_life_time;
    uint8_t reserved[44];   // kept as read, never interpreted
    int32_t reserved_word;  // cleared for old-layout and version-2 files
};

static_assert(sizeof(SParticleRotationAxis) == 72);
static_assert(sizeof(SParticleAngularAxis) == 64);
static_assert(sizeof(SChildParticle) == 124);
static_assert(sizeof(SParticleParameter) == SParticleParameter::kSize);
static_assert(alignof(SParticleParameter) == 4);

}  // namespace Vaskel
