/*
 * Builds one flat particle system with its behaviours switched on and runs it until it is ready to
 * be measured. Two small helpers fill a single axis each, everythingOn combines them with motion,
 * size and colour into a definition, and SBehaviourScene turns that definition into a live system.
 * The definition carries only the path of the animation sheet, so the scene writes that file
 * before it creates the system. Benchmarks then work on the scene's system pointer directly, and
 * the scene releases the system and deletes the sheet when it ends.
 */
#pragma once
// A running 2D particle system with every behaviour on, for the particle
// benchmarks: spin on three axes, the turn on three axes, resisted motion
// with staged attraction and gravity, staged size and colour, a three-frame
// animation, and a ground and a box to collide with.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "App/CApp.h"
#include "CTestApp.h"
#include "Particle/CParticle.h"
#include "Vurne/IRenderDevice.h"

namespace ParticleBench {

using namespace Vaskel;

// One frame at 60 per second, in milliseconds.
inline constexpr float kFrameMs = 16.666666f;

// Fills one spin axis. The velocity is given as a base and its double, so 2 yields 2, 1 and 4; the
// brace lists here go by position and depend on the order of the members.
inline void spinAxis(SParticleRotationAxis& axis, float velocity)
{
    axis.velocity = {velocity, 1, velocity * 2.0f};
    axis.acceleration.value = 0.05f;
    axis.resist = {0.02f, 0, 0.0f, 0.0001f};
    axis.frame = {1, 700, 1, 900};
}

// Works like spinAxis, but sets only the value member of the acceleration and the resistance.
// Whatever else they hold is left alone, so the definition has to be cleared beforehand.
inline void turnAxis(SParticleAngularAxis& axis, float velocity)
{
    axis.velocity = {velocity, 1, velocity * 2.0f, 1};
    axis.acceleration.value = 0.02f;
    axis.velocity_resist.value = 0.01f;
    axis.frame = {1, 1200, 0, 0};
}

// Returns the definition by value; the caller chooses only the particle count and the animation
// path.
inline SParticleDefinition everythingOn(int particles, const std::string& animationFile)
{
    SParticleDefinition definition;
    // Must come before the assignments, which cover only part of the parameter block and would be
    // wiped by a later clear.
    definition.clear();
    auto& p = definition.parameter;
    p.is_use_particle = 1;
    p.occur_particle_num.value = particles;
    p.occur_use_particle_age = 1;
    p.occur_particle_age = {2500, 1, 4000};
    p.texture_count = 1;
    p.texture_use_count = 1;
    p.polyline_time = -1.0f;
    // The path goes into a fixed array. snprintf ends it with a null and cuts a path that is too
    // long, which would then no longer name the sheet.
    std::snprintf(p.animation_filename, sizeof p.animation_filename, "%s", animationFile.c_str());
    p.animation_loop = 1;
    p.animation_use_random_start_time = 1;

    // Each axis gets its own speed, so the three do not turn in step.
    spinAxis(p.rotate_x, 2.0f);
    spinAxis(p.rotate_y, 3.0f);
    spinAxis(p.rotate_z, 4.0f);
    p.turn_radius = {{20.0f, 1, 40.0f}, {10.0f, 0, 0.0f}, {15.0f, 0, 0.0f}};
    p.turn_radius_use_middle = 1;
    p.turn_radius_middle = {{2.0f, 0, 0.0f}, {2.0f, 0, 0.0f}, {2.0f, 0, 0.0f}};
    p.turn_radius_middle_exe_type = 1;
    p.turn_radius_middle_timing = 0.4f;
    p.turn_radius_middle_tempo = 3;
    p.turn_radius_use_end = 1;
    p.turn_radius_end_tempo = 7;
    p.turn_first_angle_use_random = 1;
    turnAxis(p.turn_angular_velocity_x, 2.0f);
    turnAxis(p.turn_angular_velocity_y, 3.0f);
    turnAxis(p.turn_angular_velocity_z, 5.0f);

    p.move_velocity = {{1.0f, 1, 3.0f, 1}, {4.0f, 1, 6.0f, 0}, {0.5f, 0, 0.0f, 1}};
    p.move_acceleration.x.value = 0.02f;
    p.move_regist = {{0.02f, 0, 0.0f, 0.0f}, {0.01f, 0, 0.0f, 0.0001f}, {0.03f, 0, 0.0f, 0.0f}};
    p.move_use_circle = 1;
    p.move_circle_diffuse_type = 1;
    p.move_attract = {{1.0f, 0, 0.0f, 0}, {1.0f, 0, 0.0f, 0}, {1.0f, 0, 0.0f, 0}};
    p.move_attract_use_middle = 1;
    // On x the attraction changes sign, from 1 at the start to -2 in the middle stage.
    p.move_attract_middle = {{-2.0f, 0, 0.0f, 0}, {0.5f, 0, 0.0f, 0}, {1.0f, 0, 0.0f, 0}};
    p.move_attract_middle_timing = 0.5f;
    p.move_attract_middle_tempo = 4;
    p.move_attract_use_end = 1;
    p.move_attract_end_tempo = 9;
    p.move_attract_power.value = 0.3f;
    p.move_use_gravity = 1;
    p.move_gravity_acceleration = 0.08f;
    p.move_gravity_factor = 1.0f;
    p.move_use_earth = 1;
    p.move_earth_height = -200.0f;
    p.move_earth_restitution = 0.6f;
    p.move_earth_touch_action = 1;
    p.move_use_box_range = 1;
    p.move_box_range_size = {-300.0f, 300.0f, 400.0f, -400.0f, 300.0f, -300.0f};
    // The six box lists run in parallel. Here the fourth entry is 0 and belongs to the fourth
    // size, -400; the other five are 1.
    p.move_box_range_aspect = {1, 1, 1, 0, 1, 1};
    p.move_box_range_restitution = {0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f};
    p.move_box_range_touch_action = {1, 1, 1, 1, 2, 2};

    p.sprite_size_start = {8.0f, 8.0f, 1, 12.0f, 12.0f, 1};
    p.sprite_size_start_exe_type = 1;
    p.sprite_size_use_middle = 1;
    p.sprite_size_middle = {2.0f, 2.0f, 0, 0.0f, 0.0f, 1};
    p.sprite_size_middle_exe_type = 1;
    p.sprite_size_middle_timing = 0.3f;
    p.sprite_size_middle_tempo = 12;
    p.sprite_size_use_end = 1;
    p.sprite_size_end = {0.1f, 0.1f, 0, 0.0f, 0.0f, 0};
    p.sprite_size_end_exe_type = 1;
    p.sprite_size_frame = {1, 800, 0, 0};
    // Over the three stages the last component falls from 255 through 200 to 0.
    p.sprite_color_start = {255, 240, 200, 255};
    p.sprite_color_use_middle = 1;
    p.sprite_color_middle = {255, 120, 40, 200};
    p.sprite_color_middle_timing = 0.5f;
    p.sprite_color_use_end = 1;
    p.sprite_color_end = {80, 20, 10, 0};
    p.sprite_color_end_tempo = 2;
    // One name, to agree with the texture_count of 1 above.
    definition.textureNames = {"bench-missing.png"};
    return definition;
}

// The system made, started and run into its steady state (every particle
// started and moving).
struct SBehaviourScene {
    // Members are built in this order and destroyed in reverse, so the application exists before
    // app is read from it and outlives the system released in the destructor.
    Harness::CTestApp base{
        Harness::STestAppOptions().named("bench").sized(640, 480).withDevice(Harness::EDevice::Cpu)};
    CApp* app = base.app;
    CParticle* system = nullptr;
    std::string animationPath;

    explicit SBehaviourScene(int particles)
    {
        animationPath = (std::filesystem::temp_directory_path() / "vaskel-bench-sheet.txt").string();
        // The temporary stream closes at the end of this statement, so the three lines are written
        // out before the system is created from the path.
        std::ofstream(animationPath) << "80,0,0,8,8\n80,8,0,8,8\n80,16,0,8,8\n";
        system = CParticle::createParticle("bench", everythingOn(particles, animationPath));
        system->set3DMode(0);
        system->restart();
        system->play();
        // 120 steps of 16.67 ms make about two seconds of simulated time, spent here so that the
        // benchmarks do not time the start-up.
        for (int frame = 0; frame < 120; ++frame) system->advance(kFrameMs);
    }
    ~SBehaviourScene()
    {
        system->release();
        std::filesystem::remove(animationPath);
    }
    // A copy would hold the same system pointer and release it a second time.
    SBehaviourScene(const SBehaviourScene&) = delete;
    SBehaviourScene& operator=(const SBehaviourScene&) = delete;
};

}  // namespace ParticleBench
