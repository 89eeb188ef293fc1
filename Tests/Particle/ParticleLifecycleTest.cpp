// The particle clock with a fixed seed: lives and rebirths, start waits and
// the time past them, the end sound and the lost-time child, endless lives,
// stop and seek.
#include <gtest/gtest.h>

#include <algorithm>

#include "ParticleTestSupport.h"

namespace {

using namespace ParticleTest;
using Vaskel::CParticle;
using Vaskel::SParticleDefinition;
using Vaskel::Particle::CParticleObject;

// Runs whole particle systems through advance() with chosen steps in milliseconds and compares
// ages, finished lives and waits with sums that can be done by hand. withLife sets a fixed life
// and a number of lives on top of makeDefinition, and started() takes such a definition through
// make, restart and play. From there a test steps the system and reads the particles, or counts
// entries in the sound log. Time left over when a wait or a life ends is carried on, so the size
// of each step matters to the expected numbers.
SParticleDefinition withLife(int count, int life, int lives)
{
    SParticleDefinition definition = makeDefinition(count);
    definition.parameter.occur_use_particle_age = 1;
    definition.parameter.occur_particle_age.value = life;
    definition.parameter.occur_count = lives;
    return definition;
}

class ParticleLifecycleTest : public ParticleFixture {
protected:
    // Returns null when make fails, so callers assert on the result first. restart comes before
    // play; the seek test makes these calls itself because it has to act between the two.
    CParticle* started(const SParticleDefinition& definition)
    {
        CParticle* system = make(definition);
        if (!system) return nullptr;
        system->restart();
        system->play();
        return system;
    }
    // Needs a system with at least one particle, as front() on an empty list is undefined.
    static const CParticleObject& first(CParticle* system) { return *system->particles().front(); }
    // Matches whole entries, so "play pop.wav" and "loop pop.wav" are counted apart.
    static int count(const std::string& entry)
    {
        return static_cast<int>(std::count(soundLog().begin(), soundLog().end(), entry));
    }
};

TEST_F(ParticleLifecycleTest, ThreeLivesAreTwoRebirthsThenDeath)
{
    CParticle* system = started(withLife(1, 1000, 3));
    ASSERT_NE(system, nullptr);
    system->advance(10.0f);  // ends the start wait of 0: 10 ms into the first life
    EXPECT_EQ(first(system).isStarted(), 1);
    EXPECT_FLOAT_EQ(first(system).getAge(), 10.0f);
    // 10 + 990 reaches 1000 exactly, and that already ends the life: the age is back at 0 with one
    // life done.
    system->advance(990.0f);
    EXPECT_EQ(first(system).getLivesDone(), 1);
    EXPECT_FLOAT_EQ(first(system).getAge(), 0.0f);
    system->advance(1000.0f);
    EXPECT_EQ(first(system).getLivesDone(), 2);
    // 2999 ms in total, one short of the end of the third life. The next millisecond kills the
    // particle, and with its only particle dead the system turns inactive.
    system->advance(999.0f);
    EXPECT_EQ(first(system).isAlive(), 1);
    EXPECT_EQ(system->isActive(), 1);
    system->advance(1.0f);
    EXPECT_EQ(first(system).isAlive(), 0);
    EXPECT_EQ(system->isActive(), 0);
}

TEST_F(ParticleLifecycleTest, LivesWithoutLimitAreRebornForEver)
{
    const struct {
        const char* name;
        // Either setting removes the limit: a count of 0, or a pattern of 1 even though the count
        // says 3.
        int lives;
        int pattern;
    } cases[] = {{"count 0", 0, 0}, {"pattern on", 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SParticleDefinition definition = withLife(1, 100, c.lives);
        definition.parameter.occur_patturn = c.pattern;
        CParticle* system = started(definition);
        ASSERT_NE(system, nullptr);
        // 1600 ms hold about 16 lives of 100 ms, well past the 3 that the second case would
        // otherwise allow.
        for (int frame = 0; frame < 100; ++frame) system->advance(16.0f);
        EXPECT_EQ(first(system).isAlive(), 1);
        EXPECT_GT(first(system).getLivesDone(), 10);
    }
}

TEST_F(ParticleLifecycleTest, StartWaitsAddTheDelayPerIndexOrOnce)
{
    const struct {
        int order;
        // With order 0 the wait is 100 + 50 * (index + 1), so even the first particle waits 150
        // and the fourth 300. With order 1 each waits 100 + 50.
        float waits[4];
    } cases[] = {{0, {150.0f, 200.0f, 250.0f, 300.0f}}, {1, {150.0f, 150.0f, 150.0f, 150.0f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        SParticleDefinition definition = withLife(4, 1000, 1);
        definition.parameter.occur_suspend_time = 100;
        definition.parameter.occur_use_delay = 1;
        definition.parameter.occur_delay.value = 50;
        definition.parameter.occur_delay_order = c.order;
        CParticle* system = started(definition);
        ASSERT_NE(system, nullptr);
        // Read before any advance, so the waits must be in place once started() returns.
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(system->particles()[i]->getStartWait(), c.waits[i]);
    }
}

TEST_F(ParticleLifecycleTest, TheFrameEndingAWaitGivesTheRestToTheLife)
{
    SParticleDefinition definition = withLife(1, 1000, 1);
    definition.parameter.occur_suspend_time = 30;
    CParticle* system = started(definition);
    ASSERT_NE(system, nullptr);
    system->advance(20.0f);
    EXPECT_EQ(first(system).isStarted(), 0);
    // 10 ms of the wait of 30 are left; the other 30 of this step become the age.
    system->advance(40.0f);
    EXPECT_EQ(first(system).isStarted(), 1);
    EXPECT_FLOAT_EQ(first(system).getAge(), 30.0f);
}

TEST_F(ParticleLifecycleTest, RebirthKeepsTheTimePastTheLifeEnd)
{
    CParticle* system = started(withLife(1, 1000, 0));
    ASSERT_NE(system, nullptr);
    system->advance(1.0f);
    system->advance(1024.0f);  // age 1025
    EXPECT_EQ(first(system).getLivesDone(), 1);
    // 1025 - 1000 = 25 goes into the next life, and the particle stays started instead of going
    // back to waiting.
    EXPECT_FLOAT_EQ(first(system).getAge(), 25.0f);
    EXPECT_EQ(first(system).isStarted(), 1);
}

TEST_F(ParticleLifecycleTest, EndSoundAndLostTimeChildStartOnceWhenTheLastParticleDies)
{
    SParticleDefinition spark = withLife(2, 100, 1);
    setText(spark.parameter.particle_name, sizeof spark.parameter.particle_name, "spark");
    // Cached before the parent is made, because the parent refers to it by name and its child
    // system must exist before the first frame.
    cache(spark);
    SParticleDefinition definition = withLife(2, 200, 2);
    setText(definition.parameter.sound_lost_time_play_filename,
            sizeof definition.parameter.sound_lost_time_play_filename, "end.wav");
    setText(definition.parameter.sound_same_time_play_filename,
            sizeof definition.parameter.sound_same_time_play_filename, "start.wav");
    auto& lost = definition.parameter.occur_lost_time_make_particle;
    lost.enable = 1;
    setText(lost.particle_name, sizeof lost.particle_name, "spark");
    CParticle* system = started(definition);
    ASSERT_NE(system, nullptr);
    CParticle* child = system->slotSystem(CParticle::kLostTime);
    ASSERT_NE(child, nullptr);
    // Logged once for two particles, and before any advance.
    EXPECT_EQ(count("play start.wav"), 1);

    // Two lives of 200 ms end at 400 ms; the frame of 30 ms that crosses
    // it leaves 20 ms for the child's particles.
    for (int frame = 0; frame < 13; ++frame) system->advance(30.0f);
    EXPECT_EQ(system->isActive(), 1);
    EXPECT_EQ(count("play end.wav"), 0);
    EXPECT_EQ(child->isPlaying(), 0);
    system->advance(30.0f);
    EXPECT_EQ(system->isActive(), 0);
    EXPECT_EQ(count("play end.wav"), 1);
    EXPECT_EQ(child->isPlaying(), 1);
    // The parent is no longer active, yet it counts as running as long as its child plays.
    EXPECT_TRUE(system->isRunning());
    EXPECT_FLOAT_EQ(child->particles().front()->getAge(), 20.0f);

    // Another 600 ms outlast the child's single life of 100 ms. The end sound must not repeat
    // while the dead parent is still being advanced.
    for (int frame = 0; frame < 20; ++frame) system->advance(30.0f);
    EXPECT_EQ(count("play end.wav"), 1);
    EXPECT_EQ(child->isActive(), 0);
    EXPECT_FALSE(system->isRunning());
}

TEST_F(ParticleLifecycleTest, PerParticleEndSoundsPlayAtDeathNeverAtRebirth)
{
    SParticleDefinition definition = withLife(3, 100, 2);
    setText(definition.parameter.sound_lost_time_play_filename,
            sizeof definition.parameter.sound_lost_time_play_filename, "pop.wav");
    definition.parameter.sound_lost_time_play_play_per_particle = 1;
    definition.parameter.sound_lost_time_play_loop = 1;
    CParticle* system = started(definition);
    ASSERT_NE(system, nullptr);
    system->advance(1.0f);
    // At 151 ms all three particles are in their second life, so a sound at rebirth would show
    // here. At 251 ms all are dead, giving one play entry and one loop entry each.
    system->advance(150.0f);
    EXPECT_EQ(count("play pop.wav"), 0);
    system->advance(100.0f);
    EXPECT_EQ(count("play pop.wav"), 3);
    EXPECT_EQ(count("loop pop.wav"), 3);
}

TEST_F(ParticleLifecycleTest, EndlessLivesKeepTheSystemActiveUntilStopped)
{
    CParticle* system = started(makeDefinition(5));
    ASSERT_NE(system, nullptr);
    // No life is set, and a duration of -1 stands for a system without an end.
    EXPECT_FLOAT_EQ(system->getDuration(), -1.0f);
    for (int frame = 0; frame < 200; ++frame) system->advance(100.0f);
    EXPECT_EQ(system->isActive(), 1);
    // Takes effect at once, with no further advance needed.
    system->stop();
    EXPECT_EQ(system->isActive(), 0);
    EXPECT_EQ(system->isPlaying(), 0);
    EXPECT_FALSE(system->isRunning());
}

TEST_F(ParticleLifecycleTest, SeekOnASystemNotPlayedRunsItThatFarOnceItPlays)
{
    CParticle* system = make(withLife(2, 5000, 1));
    ASSERT_NE(system, nullptr);
    system->restart();
    system->seek(1000.0f);
    // The seek is kept as a negative delay and no particle moves yet.
    EXPECT_FLOAT_EQ(system->getDelay(), -1000.0f);
    EXPECT_EQ(first(system).isStarted(), 0);
    system->play();
    // The first played frame uses up the whole delay: 16 + 1000 = 1016 ms reach the particle.
    system->advance(16.0f);
    EXPECT_FLOAT_EQ(system->getDelay(), 0.0f);
    EXPECT_FLOAT_EQ(first(system).getAge(), 1016.0f);
}

TEST_F(ParticleLifecycleTest, APositiveDelayHoldsTheSystemBack)
{
    CParticle* system = started(withLife(1, 5000, 1));
    ASSERT_NE(system, nullptr);
    system->setDelay(50.0f);
    system->advance(30.0f);
    EXPECT_EQ(first(system).isStarted(), 0);
    // 20 ms of the delay are left after the first step, so this one gives the particle 30 - 20 =
    // 10.
    system->advance(30.0f);
    EXPECT_FLOAT_EQ(first(system).getAge(), 10.0f);
}

}  // namespace
