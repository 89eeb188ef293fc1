// Particle motion against its closed forms: drag 0 and drag 1, the step
// size not mattering, spin periods restarting at their boundaries, the
// orbit, the random sign, attraction without a life, a bounce restarting the
// motion, and add_resist carrying K through 1. Definitions and inputs that
// would give NaN or endless loops stay finite and end.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Particle/CParticleCollision.h"
#include "Particle/ParticleMotion.h"
#include "ParticleTestSupport.h"

namespace {

using namespace ParticleTest;
using Vaskel::CParticle;
using Vaskel::SParticleDefinition;
using Vaskel::SParticleParameter;
using Vaskel::Particle::CParticleObject;
using Vurne::Vector3D;

using Tweak = std::function<void(SParticleParameter&)>;

class ParticleMotionTest : public ParticleFixture {
protected:
    // A started one-particle system (or count particles) at the origin.
    CParticle* started(const Tweak& tweak, int count = 1)
    {
        SParticleDefinition definition = makeDefinition(count);
        tweak(definition.parameter);
        CParticle* system = make(definition);
        if (!system) return nullptr;
        system->restart();
        system->play();
        return system;
    }
    static const CParticleObject& first(CParticle* system) { return *system->particles().front(); }
};

// Drag 0 is used as k = 0.99999: velocity A + V s, path A s + V s^2 / 2.
// Drag 1 (k = 0): velocity A e^-s whatever V is, path A (1 - e^-s).
TEST_F(ParticleMotionTest, DragZeroAndDragOneFollowTheirClosedForms)
{
    CParticle* free = started([](SParticleParameter& p) {
        p.move_velocity.x.value = 2.0f;
        p.move_acceleration.x.value = 0.1f;
    });
    ASSERT_NE(free, nullptr);
    free->advance(1000.0f);  // s = 60
    EXPECT_NEAR(first(free).motion().position.x, 2.0f * 60.0f + 0.1f * 3600.0f / 2.0f, 0.5f);
    EXPECT_NEAR(first(free).motion().currentVelocity.x, 2.0f + 0.1f * 60.0f, 0.01f);

    CParticle* damped = started([](SParticleParameter& p) {
        p.move_velocity.x.value = 10.0f;
        p.move_acceleration.x.value = 5.0f;
        p.move_regist.x.value = 1.0f;
    });
    ASSERT_NE(damped, nullptr);
    damped->advance(50.0f);  // s = 3
    EXPECT_NEAR(first(damped).motion().position.x, 10.0f * (1.0f - std::exp(-3.0f)), 0.01f);
    EXPECT_NEAR(first(damped).motion().currentVelocity.x, 10.0f * std::exp(-3.0f), 1e-4f);
    damped->advance(950.0f);
    EXPECT_NEAR(first(damped).motion().position.x, 10.0f, 0.1f);
}

TEST_F(ParticleMotionTest, OneLongStepEndsWhereSixtyFrameStepsEnd)
{
    const Tweak everything = [](SParticleParameter& p) {
        p.move_velocity.x.value = 1.5f;
        p.move_velocity.y.value = 3.0f;
        p.move_acceleration.z.value = 0.2f;
        p.move_regist.x.value = 0.05f;
        p.move_regist.y.value = 0.02f;
        p.move_regist.y.add_resist = 0.001f;
        p.move_use_gravity = 1;
        p.move_gravity_acceleration = 0.05f;
        p.move_gravity_factor = 1.0f;
        p.move_use_absolute_vector = 1;
        p.move_absolute_vector.x.value = 100.0f;
        p.move_attract = {{1.0f, 0, 0.0f, 0}, {1.0f, 0, 0.0f, 0}, {1.0f, 0, 0.0f, 0}};
        p.move_attract_use_end = 1;
        p.move_attract_end = {{3.0f, 0, 0.0f, 0}, {3.0f, 0, 0.0f, 0}, {3.0f, 0, 0.0f, 0}};
        p.move_attract_power.value = 0.5f;
        p.occur_use_particle_age = 1;
        p.occur_particle_age.value = 5000;
        p.rotate_x.velocity.value = 4.0f;
        p.rotate_x.resist.value = 0.1f;
        p.turn_radius.y.value = 20.0f;
        p.turn_angular_velocity_y.velocity.value = 2.0f;
    };
    const struct {
        const char* name;
        int collision;
    } cases[] = {{"free", 0}, {"sub-steps under a far box", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Tweak tweak = [&](SParticleParameter& p) {
            everything(p);
            if (!c.collision) return;
            p.move_use_box_range = 1;
            p.move_box_range_aspect.top = 1;
            p.move_box_range_size.top = 1.0e6f;
        };
        CParticle* once = started(tweak);
        CParticle* framed = started(tweak);
        ASSERT_NE(once, nullptr);
        ASSERT_NE(framed, nullptr);
        ASSERT_EQ(once->collision()->isEnabled(), c.collision);
        once->advance(1000.0f);
        for (int frame = 0; frame < 60; ++frame) framed->advance(1000.0f / 60.0f);
        const Vector3D a = first(once).getPosition();
        const Vector3D b = first(framed).getPosition();
        EXPECT_NEAR(a.x, b.x, 1e-3f * std::fabs(a.x) + 1e-3f);
        EXPECT_NEAR(a.y, b.y, 1e-3f * std::fabs(a.y) + 1e-3f);
        EXPECT_NEAR(a.z, b.z, 1e-3f * std::fabs(a.z) + 1e-3f);
        EXPECT_NEAR(first(once).rotation(0).angle, first(framed).rotation(0).angle, 1e-2f);
    }
}

// With acceleration 1 and no drag the angle grows as s^2 / 2 from each
// restart: 450 degrees per 500 ms period, however the steps fall.
TEST_F(ParticleMotionTest, SpinPeriodRestartsExactlyAtItsBoundaries)
{
    const Tweak spin = [](SParticleParameter& p) {
        p.rotate_x.acceleration.value = 1.0f;
        p.rotate_x.frame = {1, 500, 0, 0};
    };
    CParticle* system = started(spin);
    ASSERT_NE(system, nullptr);
    system->advance(480.0f);
    system->advance(40.0f);
    EXPECT_NEAR(first(system).rotation(0).elapsed, 20.0f, 1e-3f);
    EXPECT_NEAR(first(system).rotation(0).angle, 450.0f + 1.2f * 1.2f / 2.0f, 0.05f);
    system->advance(490.0f);
    EXPECT_NEAR(first(system).rotation(0).elapsed, 10.0f, 1e-3f);
    EXPECT_NEAR(first(system).rotation(0).angle, 900.0f + 0.6f * 0.6f / 2.0f, 0.1f);

    // One step across two boundaries is split at both.
    CParticle* leap = started(spin);
    ASSERT_NE(leap, nullptr);
    leap->advance(1010.0f);
    EXPECT_NEAR(first(leap).rotation(0).angle, first(system).rotation(0).angle, 0.1f);
}

TEST_F(ParticleMotionTest, OrbitTurnsOnlyOnAxesWithARadius)
{
    CParticle* system = started([](SParticleParameter& p) {
        p.turn_radius.y.value = 5.0f;
        p.turn_angular_velocity_x.velocity.value = 3.0f;
        p.turn_angular_velocity_y.velocity.value = 3.0f;
    });
    ASSERT_NE(system, nullptr);
    system->advance(1000.0f);
    const auto& orbit = first(system).orbit();
    EXPECT_EQ(orbit.angles.x, 0.0f);
    EXPECT_NEAR(orbit.angles.y, 180.0f, 0.5f);
    // (0, 0, 5) turned 180 degrees about y.
    EXPECT_NEAR(first(system).getPosition().z, -5.0f, 0.05f);
}

TEST_F(ParticleMotionTest, ReverseSignFlipsOnlyTheAxisThatAsksForIt)
{
    CParticle* system = started(
        [](SParticleParameter& p) {
            p.move_velocity.x.value = 1.0f;
            p.move_velocity.y.value = 1.0f;
            p.move_velocity.z = {1.0f, 0, 0.0f, 1};
        },
        200);
    ASSERT_NE(system, nullptr);
    int negativeZ = 0;
    for (const CParticleObject* particle : system->particles()) {
        const Vector3D& v = particle->motion().velocity;
        EXPECT_EQ(v.x, 1.0f);
        EXPECT_EQ(v.y, 1.0f);
        ASSERT_EQ(std::fabs(v.z), 1.0f);
        negativeZ += v.z < 0.0f;
    }
    EXPECT_GT(negativeZ, 60);
    EXPECT_LT(negativeZ, 140);
}

// Without a life the attraction does not stage: it pulls by direction x
// start x power every frame, and the orbit keeps its start radius.
TEST_F(ParticleMotionTest, EndlessLifePullsByTheStartAttraction)
{
    CParticle* system = started([](SParticleParameter& p) {
        p.move_use_absolute_vector = 1;
        p.move_absolute_vector.x.value = 100.0f;
        p.move_attract.x.value = 2.0f;
        p.move_attract_use_end = 1;
        p.move_attract_end.x.value = 50.0f;
        p.move_attract_power.value = 3.0f;
        p.turn_radius.x.value = 7.0f;
        p.turn_radius_use_end = 1;
        p.turn_radius_end.x.value = 1.0f;
    });
    ASSERT_NE(system, nullptr);
    system->advance(1000.0f);
    EXPECT_NEAR(first(system).motion().position.x, 2.0f * 3.0f * 60.0f, 0.01f);
    EXPECT_EQ(first(system).orbit().radius.x, 7.0f);
}

// Falling at one unit per frame onto the ground 54 below: the ground is
// reached at 900 ms; the bounce restarts the motion there, upwards.
TEST_F(ParticleMotionTest, BounceRestartsTheMotionFromTheGround)
{
    CParticle* system = started([](SParticleParameter& p) {
        p.move_velocity.y.value = -1.0f;
        p.move_use_earth = 1;
        p.move_earth_height = -54.0f;
        p.move_earth_restitution = 0.5f;
        p.move_earth_touch_action = 1;
    });
    ASSERT_NE(system, nullptr);
    float total = 0.0f;
    while (first(system).motion().elapsed >= total - 1e-3f && total < 2000.0f) {
        system->advance(10.0f);
        total += 10.0f;
    }
    EXPECT_NEAR(total, 900.0f, 10.0f);
    const auto& motion = first(system).motion();
    EXPECT_LT(motion.elapsed, 10.0f);
    EXPECT_NEAR(motion.velocity.y, 0.5f, 1e-3f);
    EXPECT_GE(motion.position.y, -54.0f);
}

TEST_F(ParticleMotionTest, ResistCrossingOneStaysFinite)
{
    // K = 0.9 + 0.01 s is 1 at s = 10, a node of the integration.
    const float spin = Vaskel::Particle::integrateSpin(1.0f, 0.9f, 0.01f, 2.0f, 0.0f, 10.0f);
    EXPECT_TRUE(std::isfinite(spin));
    EXPECT_TRUE(std::isfinite(Vaskel::Particle::spinVelocity(2.0f, 1.0f, 0.9f, 0.01f, 10.0f)));

    CParticle* system = started([](SParticleParameter& p) {
        p.move_velocity.x.value = 1.0f;
        p.move_acceleration.x.value = 0.5f;
        p.move_regist.x.value = 0.1f;
        p.move_regist.x.add_resist = 0.01f;
        p.rotate_z.velocity.value = 1.0f;
        p.rotate_z.resist.value = 0.1f;
        p.rotate_z.resist.add_resist = 0.01f;
    });
    ASSERT_NE(system, nullptr);
    for (int frame = 0; frame < 20; ++frame) system->advance(16.0f);
    EXPECT_TRUE(std::isfinite(first(system).getPosition().x));
    EXPECT_TRUE(std::isfinite(first(system).rotation(2).angle));
}

// Values a file or a script table can hold: nothing hangs, crashes or
// carries NaN from one particle to the next.
TEST_F(ParticleMotionTest, HostileDefinitionsEndEveryFrame)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const struct {
        const char* name;
        Tweak tweak;
    } cases[] = {
        {"tiny spin period",
         [](SParticleParameter& p) {
             p.rotate_y.velocity.value = 1.0f;
             p.rotate_y.frame = {1, 0, 1, 1};  // a period picked in 0..1 ms
         }},
        {"period at the epsilon",
         [](SParticleParameter& p) {
             p.turn_radius.x.value = 1.0f;
             p.turn_angular_velocity_x.frame = {1, 0, 1, 0};
         }},
        {"NaN everywhere",
         [nan](SParticleParameter& p) {
             p.move_velocity.x.value = nan;
             p.move_regist.y.value = nan;
             p.turn_radius.z.value = nan;
             p.turn_radius_use_middle = 1;
             p.turn_radius_middle_timing = nan;
             p.sprite_size_use_middle = 1;
             p.sprite_size_middle_timing = nan;
             p.move_use_sphere_range = 1;
             p.move_sphere_range_radius = nan;
             p.move_sphere_range_touch_action = 1;
         }},
        {"infinite gravity on a ground",
         [inf](SParticleParameter& p) {
             p.move_use_gravity = 1;
             p.move_gravity_acceleration = inf;
             p.move_gravity_factor = 1.0f;
             p.move_use_earth = 1;
             p.move_earth_touch_action = 1;
         }},
        {"huge life and staging",
         [](SParticleParameter& p) {
             p.occur_use_particle_age = 1;
             p.occur_particle_age.value = 2000000000;
             p.move_attract_use_middle = 1;
             p.move_attract_middle_timing = 0.0f;
             p.move_attract_middle_tempo = -7;
             p.move_attract_end_tempo = 5000;
             p.sprite_color_use_middle = 1;
             p.sprite_color_middle_timing = 1.0f;
         }},
        {"negative sphere and ground radius",
         [](SParticleParameter& p) {
             p.move_use_sphere_range = 1;
             p.move_sphere_range_radius = -5.0f;
             p.move_sphere_range_touch_action = 1;
             p.move_use_earth = 1;
             p.move_earth_height = 1.0e30f;
             p.move_earth_touch_action = 7;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CParticle* system = started(c.tweak, 4);
        ASSERT_NE(system, nullptr);
        const float steps[] = {16.0f, 1.0e6f, 0.001f, 5000.0f, 16.0f};
        for (float step : steps) system->advance(step);
        // Every particle keeps its own state: each is as finite as a fresh
        // one of the same definition after one ordinary frame.
        CParticle* fresh = started(c.tweak);
        ASSERT_NE(fresh, nullptr);
        fresh->advance(16.0f);
        const Vector3D allowed = first(fresh).getPosition();
        for (const CParticleObject* particle : system->particles()) {
            const Vector3D& position = particle->getPosition();
            EXPECT_TRUE(std::isfinite(position.x) || !std::isfinite(allowed.x)) << position.x;
            EXPECT_TRUE(std::isfinite(position.y) || !std::isfinite(allowed.y)) << position.y;
            EXPECT_TRUE(std::isfinite(position.z) || !std::isfinite(allowed.z)) << position.z;
        }
    }
    // A huge single step takes a bounded number of integration pieces.
    CParticle* system = started([](SParticleParameter& p) { p.move_velocity.x.value = 1.0f; });
    ASSERT_NE(system, nullptr);
    system->advance(3.0e9f);
    EXPECT_TRUE(std::isfinite(first(system).motion().position.x));
}

}  // namespace
