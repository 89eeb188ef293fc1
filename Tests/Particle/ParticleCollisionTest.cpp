// The ground, box and sphere colliders of a particle system, run directly
// on a motion state: the touch_action mapping, contact at the boundary,
// wraps to a face that is off, bounces on two faces, the ground before the
// box, the sphere bounce and zero vectors. Touch sounds are logged.
#include <gtest/gtest.h>

#include <functional>

#include "Particle/CBox.h"
#include "Particle/CGround.h"
#include "Particle/CParticleCollision.h"
#include "Particle/CSphere.h"
#include "ParticleTestSupport.h"

namespace {

using namespace ParticleTest;
using Vaskel::CParticle;
using Vaskel::SParticleDefinition;
using Vaskel::SParticleParameter;
using Vurne::Vector3D;

// collide() takes these four vectors by reference and changes them in place, so one value serves
// as both input and result. The brace lists in the tests fill them in this order, and {} leaves a
// vector at its default.
struct SMotion {
    Vector3D position;
    Vector3D previous;
    Vector3D velocity;
    Vector3D direction;
};

class ParticleCollisionTest : public ParticleFixture {
protected:
    // Lets the tweak edit a definition made with count 0 and hands out the collider of the system
    // built from it; collide() gets its motion from the caller. It gives null when make() fails,
    // so callers assert the result before using it.
    Vaskel::Particle::CParticleCollision* collision(const std::function<void(SParticleParameter&)>& tweak)
    {
        SParticleDefinition definition = makeDefinition(0);
        tweak(definition.parameter);
        CParticle* system = make(definition);
        // Emptied after the system is built, so the log then holds only what later collide() calls
        // add. A second collider in the same test starts with an empty log too.
        soundLog().clear();
        return system ? system->collision() : nullptr;
    }
    static int collide(Vaskel::Particle::CParticleCollision* c, SMotion& m)
    {
        return c->collide(m.position, m.previous, m.velocity, m.direction);
    }
};

TEST_F(ParticleCollisionTest, TouchActionsMapPerCollider)
{
    // The expected modes use the numbers that collide() returns in the tests below: 1 vanish, 2
    // bounce, 3 wrap, 0 nothing. Action 2 separates the colliders: a box face or the sphere turns
    // it into 3, while the ground has no wrap and gets 0. Actions outside 0 to 2, here 3 and -1,
    // give 0 everywhere.
    const struct {
        int action;
        int ground;
        int wrapping;  // box face and sphere
    } cases[] = {{0, 1, 1}, {1, 2, 2}, {2, 0, 3}, {3, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        auto* all = collision([&](SParticleParameter& p) {
            p.move_use_earth = 1;
            p.move_earth_touch_action = c.action;
            p.move_use_box_range = 1;
            p.move_box_range_aspect.left = 1;
            p.move_box_range_touch_action.left = c.action;
            p.move_use_sphere_range = 1;
            p.move_sphere_range_radius = 10.0f;
            p.move_sphere_range_touch_action = c.action;
        });
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(all->isEnabled(), 1);
        EXPECT_EQ(all->ground()->mode, c.ground);
        EXPECT_EQ(all->box()->faces[Vaskel::Particle::CBox::kLeft].mode, c.wrapping);
        EXPECT_EQ(all->sphere()->mode, c.wrapping);
    }
    auto* none = collision([](SParticleParameter&) {});
    ASSERT_NE(none, nullptr);
    SMotion m{{0.0f, -100.0f, 0.0f}, {}, {}, {}};
    EXPECT_EQ(none->isEnabled(), 0);
    EXPECT_EQ(collide(none, m), 0);
}

TEST_F(ParticleCollisionTest, GroundTouchesAtItsHeightAndSoundsEveryTime)
{
    // Resting exactly at height 0 already counts as contact. A bounce turns velocity -2 into 1,
    // which is -2 x -0.5; vanishing leaves it at -2. Action 2 gives the ground no mode, so the
    // result is 0, but the touch still sounds.
    const struct {
        const char* name;
        int action;
        float y;
        int result;
        float velocityY;
        int sounds;
    } cases[] = {
        {"above", 1, 0.01f, 0, -2.0f, 0},
        {"resting on it", 1, 0.0f, 2, 1.0f, 1},
        {"below, bounce", 1, -3.0f, 2, 1.0f, 1},
        {"below, vanish", 0, -3.0f, 1, -2.0f, 1},
        {"below, mode none", 2, -3.0f, 0, -2.0f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* ground = collision([&](SParticleParameter& p) {
            p.move_use_earth = 1;
            p.move_earth_restitution = 0.5f;
            p.move_earth_touch_action = c.action;
            setText(p.move_earth_touch_sound_filename, sizeof p.move_earth_touch_sound_filename, "thud.wav");
        });
        ASSERT_NE(ground, nullptr);
        SMotion m{{1.0f, c.y, 2.0f}, {1.0f, 5.0f, 2.0f}, {0.0f, -2.0f, 0.0f}, {1.0f, -1.0f, 0.0f}};
        EXPECT_EQ(collide(ground, m), c.result);
        EXPECT_FLOAT_EQ(m.velocity.y, c.velocityY);
        // The vector holds as many copies of the line as sounds are expected, so 0 asks for an
        // empty log.
        EXPECT_EQ(soundLog(), std::vector<std::string>(static_cast<size_t>(c.sounds), "play thud.wav"));
        if (c.result == 2) {
            EXPECT_EQ(m.position.y, 0.0f);
            EXPECT_EQ(m.previous.y, 0.0f);
            // The direction is reflected up and damped: (1, 1, 0) / sqrt 2 x 0.5.
            EXPECT_NEAR(m.direction.x, 0.35355f, 1e-4f);
            EXPECT_NEAR(m.direction.y, 0.35355f, 1e-4f);
        }
    }
}

TEST_F(ParticleCollisionTest, BoxFacesWrapBounceAndVanishInOrder)
{
    using Vaskel::Particle::CBox;
    // The first four sizes are left -50, right 50, top 40 and bottom -40. Only the right and top
    // faces get a sound, so the log shows which of them were touched and in which order. The
    // caller's edit comes last and switches on the faces it needs.
    const auto box = [&](const std::function<void(SParticleParameter&)>& faces) {
        return collision([&](SParticleParameter& p) {
            p.move_use_box_range = 1;
            p.move_box_range_size = {-50.0f, 50.0f, 40.0f, -40.0f, 30.0f, -30.0f};
            p.move_box_range_restitution = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
            setText(p.move_box_range_touch_sound_files.right.text, 256, "right.wav");
            setText(p.move_box_range_touch_sound_files.top.text, 256, "top.wav");
            faces(p);
        });
    };

    // The left face is off, yet the right face wraps to its coordinate.
    auto* wrap = box([](SParticleParameter& p) {
        p.move_box_range_aspect.right = 1;
        p.move_box_range_touch_action.right = 2;
    });
    ASSERT_NE(wrap, nullptr);
    EXPECT_EQ(wrap->box()->faces[CBox::kLeft].enabled, 0);
    SMotion m{{60.0f, 0.0f, 0.0f}, {}, {1.0f, 0.0f, 0.0f}, {}};
    EXPECT_EQ(collide(wrap, m), 3);
    EXPECT_EQ(m.position.x, -50.0f);
    EXPECT_EQ(soundLog(), std::vector<std::string>{"play right.wav"});

    // Past two bouncing faces: both axes turn back, both sounds play.
    auto* corner = box([](SParticleParameter& p) {
        p.move_box_range_aspect.right = p.move_box_range_aspect.top = 1;
        p.move_box_range_touch_action.right = p.move_box_range_touch_action.top = 1;
    });
    ASSERT_NE(corner, nullptr);
    // x 60 is past 50 and y 45 is past 40, so both are set back to their face. Each crossing flips
    // and halves only its own part of the velocity: 2 becomes -1, 4 becomes -2, and z keeps its 1.
    m = {{60.0f, 45.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {2.0f, 4.0f, 1.0f}, {}};
    EXPECT_EQ(collide(corner, m), 2);
    EXPECT_EQ(m.position, Vector3D(50.0f, 40.0f, 0.0f));
    EXPECT_EQ(m.previous, Vector3D(50.0f, 40.0f, 0.0f));
    EXPECT_EQ(m.velocity, Vector3D(-1.0f, -2.0f, 1.0f));
    EXPECT_EQ(m.direction, Vector3D());
    EXPECT_EQ(soundLog(), (std::vector<std::string>{"play right.wav", "play top.wav"}));

    // A vanishing face ends the test: the top face after it is not reached.
    soundLog().clear();
    auto* vanish = box([](SParticleParameter& p) {
        p.move_box_range_aspect.right = p.move_box_range_aspect.top = 1;
        p.move_box_range_touch_action.right = 0;
        p.move_box_range_touch_action.top = 1;
    });
    ASSERT_NE(vanish, nullptr);
    m = {{60.0f, 45.0f, 0.0f}, {}, {2.0f, 4.0f, 0.0f}, {}};
    EXPECT_EQ(collide(vanish, m), 1);
    EXPECT_EQ(m.position.y, 45.0f);
    EXPECT_EQ(soundLog(), std::vector<std::string>{"play right.wav"});
}

TEST_F(ParticleCollisionTest, GroundIsTestedBeforeTheBox)
{
    auto* both = collision([](SParticleParameter& p) {
        p.move_use_earth = 1;
        p.move_earth_touch_action = 1;
        p.move_earth_restitution = 1.0f;
        p.move_use_box_range = 1;
        p.move_box_range_aspect.bottom = 1;
        // The bottom at 10 lies above the ground at 0, so the point at y -1 is past both. A box
        // tested first would give 1, as its face vanishes. The ground sets y to 0, still below 10,
        // so result 2 also shows that a ground touch ends the test.
        p.move_box_range_size.bottom = 10.0f;
        p.move_box_range_touch_action.bottom = 0;
    });
    ASSERT_NE(both, nullptr);
    SMotion m{{0.0f, -1.0f, 0.0f}, {}, {0.0f, -1.0f, 0.0f}, {}};
    EXPECT_EQ(collide(both, m), 2);
    EXPECT_EQ(m.position.y, 0.0f);
}

TEST_F(ParticleCollisionTest, SphereBouncesOntoItsSurfaceAndWrapsAcross)
{
    const auto sphere = [&](int action) {
        return collision([action](SParticleParameter& p) {
            p.move_use_sphere_range = 1;
            p.move_sphere_range_radius = 10.0f;
            p.move_sphere_range_restitution = 0.5f;
            p.move_sphere_range_touch_action = action;
            setText(p.move_sphere_range_touch_sound_filename, 256, "ping.wav");
        });
    };
    auto* bounce = sphere(1);
    ASSERT_NE(bounce, nullptr);
    // The point moves back along its own line from the centre, from 12 to 10. Velocity 3 becomes
    // -1.5 and direction 2 becomes -1: the direction is halved from its own length here, not
    // brought to length 1 first as in the ground case.
    SMotion m{{0.0f, 12.0f, 0.0f}, {0.0f, 5.0f, 0.0f}, {0.0f, 3.0f, 0.0f}, {0.0f, 2.0f, 0.0f}};
    EXPECT_EQ(collide(bounce, m), 2);
    EXPECT_NEAR(m.position.Length(), 10.0f, 1e-5f);
    EXPECT_EQ(m.position, Vector3D(0.0f, 10.0f, 0.0f));
    EXPECT_FLOAT_EQ(m.velocity.y, -1.5f);
    EXPECT_FLOAT_EQ(m.direction.y, -1.0f);
    EXPECT_EQ(soundLog(), std::vector<std::string>{"play ping.wav"});

    auto* wrap = sphere(2);
    ASSERT_NE(wrap, nullptr);
    // A wrap goes to the opposite point of the surface and drops the overshoot: z 12 ends at -10,
    // not at -8.
    m = {{0.0f, 0.0f, 12.0f}, {}, {}, {}};
    EXPECT_EQ(collide(wrap, m), 3);
    EXPECT_EQ(m.position, Vector3D(0.0f, 0.0f, -10.0f));

    // Zero vectors stay zero: no NaN from normalising them.
    auto* flat = collision([](SParticleParameter& p) {
        p.move_use_sphere_range = 1;
        p.move_sphere_range_touch_action = 1;
    });
    ASSERT_NE(flat, nullptr);
    // With the point at the centre and no motion, there is no direction to normalise, yet the
    // contact must still be reported as a bounce.
    m = {};
    EXPECT_EQ(collide(flat, m), 2);
    EXPECT_EQ(m.position, Vector3D());
    EXPECT_EQ(m.velocity, Vector3D());
    EXPECT_EQ(m.direction, Vector3D());
}

}  // namespace
