// Sound groups, type volumes and volume controls over several frames of a
// real application on a headless core: ducking and release with their fades,
// the silent jump, an immediate type volume, and what a soft reset keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

#include "App/CApp.h"
#include "App/CAppSystemState.h"
#include "CHeadlessApp.h"
#include "Script/SQApp.h"
#include "Sound/CNullSound.h"
#include "Sound/CSoundGroupManager.h"
#include "Sound/SoundFactory.h"
#include "Vurne/TestClock.h"

namespace {

using Vaskel::CApp;
using Vaskel::CSoundGroupManager;
using Vaskel::SSoundGroup;
using Vaskel::SVolumeControl;

// A fade of 100 ms therefore takes five frames, each covering a fifth of the distance.
constexpr uint32_t kFrameMs = 20;  // one frame advances every tween by 20 ms

// Every test gets its own application. The cached app and manager pointers are valid only between
// SetUp and TearDown. Tests change groups and types through the script object and check the effect
// on the manager's own objects.
class SoundGroupTest : public testing::Test {
protected:
    void SetUp() override
    {
        // If this fails, GoogleTest skips the test body, so no test runs with the null pointers
        // below, but TearDown is still called.
        ASSERT_EQ(m_headless.create(320, 240, "SoundGroupTest"), 0);
        app = CApp::instance;
        manager = app->soundGroupManager;
    }
    void TearDown() override { m_headless.shutdown(); }

    // What the main loop does for the sound groups in one frame, followed by
    // the owners' updates, which clear `changed` once they sent the volume.
    void frame()
    {
        Vurne::StepTestClock(kFrameMs);
        const float ms = static_cast<float>(kFrameMs);
        // For 20 ms the first argument is 1.2; it is capped at 5, while the second passes the
        // milliseconds on unclamped. Both are set before the manager updates, so the update sees
        // the time of this frame.
        app->setFrameTime(std::clamp(ms * 0.060000002f, 0.0f, 5.0f), ms);
        manager->update();
    }
    // Clears only this one flag. Whatever isChanging still reports afterwards comes from a running
    // fade or a type volume, not from a change that waits to be sent.
    static void ownerSent(SVolumeControl* control) { control->changed = 0; }

    // A sound's play and stop, as far as its control sees them.
    static void play(SVolumeControl* control)
    {
        control->playing = 1;
        control->changed = 1;
        // With first set, the next update jumps to the target instead of fading. Stopping sets it
        // too, which is why a stopped sound is at 0 after one frame.
        control->first = 1;
    }
    static void stop(SVolumeControl* control)
    {
        control->playing = 0;
        control->changed = 1;
        control->first = 1;
    }

    CHeadlessApp m_headless{"soundgroup", CHeadlessApp::EFolder::Keep};
    CApp* app = nullptr;
    CSoundGroupManager* manager = nullptr;
    Vaskel::Squirrel::SQApp script{"app"};
};

TEST_F(SoundGroupTest, DuckingFadesDownAndReleaseFadesBackUp)
{
    script.defineSoundGroup("bgm");
    SSoundGroup* bgm = manager->findGroup("bgm");
    SVolumeControl* music = manager->addVolumeControl();
    SVolumeControl* voice = manager->addVolumeControl();
    // The arguments are the ducking factor, the priority and the group. Music at priority 1 falls
    // to 0.25 once something of higher priority plays in the group.
    music->addGroup(0.25f, 1, bgm);
    music->fadeDownMs = 100;
    music->fadeUpMs = 200;
    voice->addGroup(0.5f, 2, bgm);

    play(music);
    frame();
    EXPECT_EQ(bgm->peak, 1);
    EXPECT_FLOAT_EQ(music->level.m_scaledValue, 1.0f) << "alone in its group";

    play(voice);
    // The way from 1.0 to 0.25 is 0.75, so over 100 ms each frame takes off 0.15. The sixth value
    // checks that the level then rests at the target and does not run past it.
    const float down[] = {0.85f, 0.7f, 0.55f, 0.4f, 0.25f, 0.25f};
    for (size_t i = 0; i < std::size(down); ++i) {
        frame();
        SCOPED_TRACE("ducking frame " + std::to_string(i));
        // prevPeak lags one frame behind: in the first ducking frame it still holds the 1 from
        // when music played alone.
        EXPECT_EQ(bgm->prevPeak, i == 0 ? 1 : 2);
        EXPECT_EQ(bgm->peak, 2);
        EXPECT_NEAR(music->level.m_scaledValue, down[i], 1e-5f);
        EXPECT_FLOAT_EQ(voice->level.m_scaledValue, 1.0f) << "the highest priority is never ducked";
    }

    stop(voice);
    frame();
    EXPECT_EQ(bgm->peak, 1) << "the peak drops in the frame the voice stops";
    EXPECT_FLOAT_EQ(voice->level.m_scaledValue, 0.0f) << "a stopped sound jumps to silence";
    EXPECT_NEAR(music->level.m_scaledValue, 0.25f + 0.75f * 0.1f, 1e-5f) << "the release fades over 200 ms";
    // Ten more frames after the one above make eleven steps, one more than 200 ms would need if
    // each step were exact.
    for (int i = 0; i < 10; ++i) frame();  // frame steps fall a hair short of 20 ms
    EXPECT_FLOAT_EQ(music->level.m_scaledValue, 1.0f);
    EXPECT_EQ(music->level.m_active, 0);

    // Both conditions are needed for isChanging to report 0: the tween has come to rest, and the
    // owner has cleared the flag that play set.
    ownerSent(music);
    frame();
    EXPECT_EQ(music->isChanging(), 0) << "nothing moved: the owner need not send again";
}

TEST_F(SoundGroupTest, DuckingRulesByPriority)
{
    struct SCase {
        const char* name;
        int priority, otherPriority;
        float duck;
        float expected;
    };
    // The negative case is ducked although nothing else plays, so the priority it is measured
    // against must lie above its own -1. The last two cases show the factor limited to the range 0
    // to 1 before it becomes the target.
    const SCase cases[] = {
        {"equal_priorities_do_not_duck", 3, 3, 0.5f, 1.0f},
        {"lower_priority_ducks", 1, 3, 0.5f, 0.5f},
        {"negative_priority_is_ducked_alone", -1, 0, 0.5f, 0.5f},
        {"zero_priority_alone_is_not_ducked", 0, 0, 0.5f, 1.0f},
        {"factor_above_one_counts_as_one", 1, 3, 1.7f, 1.0f},
        {"factor_below_zero_counts_as_zero", 1, 3, -0.5f, 0.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A group per case keeps priorities and peaks of one case out of the next.
        const std::string group = c.name;
        script.defineSoundGroup(group.c_str());
        SVolumeControl* control = manager->addVolumeControl();
        SVolumeControl* other = manager->addVolumeControl();
        control->addGroup(c.duck, c.priority, manager->findGroup(group));
        other->addGroup(1.0f, c.otherPriority, manager->findGroup(group));
        play(control);
        // A priority of 0 here means that the other control is linked to the group but stays
        // stopped.
        if (c.otherPriority != 0) play(other);
        frame();
        EXPECT_FLOAT_EQ(control->level.m_scaledValue, c.expected) << "the first update jumps to the target";
        // The pointer is passed by reference and set to null, so the caller is not left with one
        // to a freed control.
        manager->removeVolumeControl(control);
        manager->removeVolumeControl(other);
        EXPECT_EQ(control, nullptr);
    }
    EXPECT_TRUE(manager->controls().empty());
}

TEST_F(SoundGroupTest, TwoDuckingGroupsMultiplyAndRelinkingReplaces)
{
    script.defineSoundGroup("a");
    script.defineSoundGroup("b");
    SVolumeControl* ducked = manager->addVolumeControl();
    SVolumeControl* loud = manager->addVolumeControl();
    ducked->addGroup(0.9f, 0, manager->findGroup("a"));
    ducked->addGroup(0.5f, 1, manager->findGroup("a"));
    ASSERT_EQ(ducked->links.size(), 1u) << "one link per group, the second call wins";
    EXPECT_EQ(ducked->links[0].priority, 1);
    ducked->addGroup(0.5f, 1, manager->findGroup("b"));
    ducked->addGroup(0.5f, 1, nullptr);
    EXPECT_EQ(ducked->links.size(), 2u) << "a null group is ignored";
    loud->addGroup(1.0f, 2, manager->findGroup("a"));
    loud->addGroup(1.0f, 2, manager->findGroup("b"));
    play(ducked);
    play(loud);
    frame();
    // Outranked in both groups, the control gets 0.5 * 0.5 = 0.25. Had the first link to "a" kept
    // its 0.9, the result would be 0.45.
    EXPECT_FLOAT_EQ(ducked->level.m_scaledValue, 0.25f);
}

TEST_F(SoundGroupTest, SilenceJumpsInsteadOfFading)
{
    script.defineSoundGroup("se");
    SVolumeControl* control = manager->addVolumeControl();
    control->addGroup(1.0f, 0, manager->findGroup("se"));
    // With fades this long one frame could move the level by only 0.02, so reaching 0 or 1 within
    // a single frame proves a jump.
    control->fadeDownMs = control->fadeUpMs = 1000;
    play(control);
    frame();
    ASSERT_FLOAT_EQ(control->level.m_scaledValue, 1.0f);

    script.setSoundGroupVolume("se", 0.0f, 0.0f, 0);
    frame();
    EXPECT_FLOAT_EQ(control->groupProduct, 0.0f);
    EXPECT_EQ(control->silent, 1);
    EXPECT_FLOAT_EQ(control->level.m_scaledValue, 0.0f) << "a silent group cuts at once";

    script.setSoundGroupVolume("se", 0.5f, 0.0f, 0);
    frame();
    // The group's own volume shows up in groupProduct only; level carries the ducking and the
    // jumps to and from silence, and so returns to 1.0 here.
    EXPECT_FLOAT_EQ(control->groupProduct, 0.5f);
    EXPECT_EQ(control->silent, 0);
    EXPECT_FLOAT_EQ(control->level.m_scaledValue, 1.0f) << "leaving silence jumps back";

    control->typeVolume = &manager->getTypeVolume(9);
    script.setSoundTypeVolume(9, 0.0f, 0.0f, 0);
    frame();
    EXPECT_FLOAT_EQ(control->level.m_scaledValue, 0.0f) << "a type volume of exactly 0 is silence";

    // The type has to be audible again before the stop below, or the level would be 0 already and
    // the check would say nothing about stopping.
    script.setSoundTypeVolume(9, 1.0f, 0.0f, 0);
    frame();
    stop(control);
    frame();
    EXPECT_FLOAT_EQ(control->level.m_scaledValue, 0.0f) << "a stopped sound jumps to 0";
    play(control);
    frame();
    EXPECT_FLOAT_EQ(control->level.m_scaledValue, 1.0f) << "playing again jumps to the target";
}

TEST_F(SoundGroupTest, ImmediateTypeVolumeReachesItsSoundsForTwoUpdates)
{
    SVolumeControl* control = manager->addVolumeControl();
    play(control);
    frame();
    // Clears the flag left by play, so that the isChanging checks below depend on the type volume
    // alone.
    ownerSent(control);

    script.setSoundTypeVolume(5, 0.5f, 0.0f, 0);  // a type never used before
    Vaskel::SSoundTypeVolume& entry = manager->getTypeVolume(5);
    EXPECT_FLOAT_EQ(entry.volume->m_scaledValue, 0.5f) << "created at 1.0, then at once at 0.5";
    control->typeVolume = &entry;
    EXPECT_EQ(control->isChanging(), 1);

    frame();
    // The update moves the mark of the immediate change from active to prevActive, and either one
    // keeps isChanging at 1. Only the second update clears both.
    EXPECT_EQ(entry.prevActive, 1);
    EXPECT_EQ(entry.active, 0);
    EXPECT_EQ(control->isChanging(), 1) << "the frame after the change still re-applies";
    ownerSent(control);
    frame();
    EXPECT_EQ(control->isChanging(), 0);

    script.setSoundTypeVolume(5, 1.0f, 100.0f, 0);
    EXPECT_EQ(entry.active, 0) << "a timed change runs through the tween";
    frame();
    EXPECT_EQ(entry.active, 1);
    // From 0.5 to 1.0 over 100 ms is 0.1 per frame. active is raised by the update that moves the
    // tween, not by the script call.
    EXPECT_NEAR(entry.volume->m_scaledValue, 0.6f, 1e-5f);
}

TEST_F(SoundGroupTest, ScriptTimesClampAtZeroAndSaturate)
{
    script.defineSoundGroup("bgm");
    SSoundGroup* bgm = manager->findGroup("bgm");
    struct SCase {
        const char* name;
        float durationMs;
        float expected;
    };
    // Durations end up as whole milliseconds without sign. The upper limit reads 4294967296
    // because the largest unsigned 32-bit value, 4294967295, has no exact float and rounds up to
    // it.
    const SCase cases[] = {
        {"negative", -5.0f, 0.0f},
        {"nan", std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {"fraction_truncated", 99.9f, 99.0f},
        {"huge_saturates", 1.0e20f, 4294967296.0f},
        {"infinite_saturates", std::numeric_limits<float>::infinity(), 4294967296.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        script.setSoundGroupVolume("bgm", 0.5f, c.durationMs, 0);
        EXPECT_EQ(bgm->volume.m_duration, c.expected);
        script.setSoundTypeVolume(1, 0.5f, c.durationMs, 0);
        EXPECT_EQ(manager->getTypeVolume(1).volume->m_duration, c.expected);
        // Back to 1.0 without a fade, so every case starts from the same volume. The NaN check
        // after the loop also relies on the 1.0 set here by the last case.
        script.setSoundGroupVolume("bgm", 1.0f, 0.0f, 0);
        script.setSoundTypeVolume(1, 1.0f, 0.0f, 0);
    }
    script.setSoundGroupVolume("bgm", std::numeric_limits<float>::quiet_NaN(), 0.0f, 0);
    EXPECT_EQ(bgm->volume.m_scaledValue, 1.0f) << "a NaN volume is ignored";
}

TEST_F(SoundGroupTest, SoftResetKeepsGroupsTypeVolumesAndControls)
{
    app->pushTask("MAIN");
    script.defineSoundGroup("bgm");
    script.setSoundGroupVolume("bgm", 0.5f, 0.0f, 0);
    script.setSoundTypeVolume(4, 0.25f, 0.0f, 0);
    // These addresses are compared again after the reset. Equal values alone would not do, since a
    // control keeps raw pointers to its groups and its type volume.
    SSoundGroup* bgm = manager->findGroup("bgm");
    Vaskel::SSoundTypeVolume* movies = &manager->getTypeVolume(4);
    SVolumeControl* control = manager->addVolumeControl();
    control->addGroup(0.5f, 1, bgm);
    // Many more groups and types must not move the ones a control points at.
    for (int i = 0; i < 200; ++i) {
        script.defineSoundGroup(("g" + std::to_string(i)).c_str());
        manager->getTypeVolume(100 + i);
    }

    // The reset is requested through this flag first and then carried out by the direct call,
    // without running a main loop.
    app->systemState->softResetRequested = 1;
    ASSERT_EQ(app->softReset(), 0);
    EXPECT_EQ(app->soundGroupManager, manager);
    EXPECT_EQ(manager->findGroup("bgm"), bgm);
    EXPECT_EQ(&manager->getTypeVolume(4), movies);
    EXPECT_FLOAT_EQ(bgm->volume.m_scaledValue, 0.5f);
    EXPECT_FLOAT_EQ(movies->volume->m_scaledValue, 0.25f);
    script.defineSoundGroup("bgm");
    EXPECT_FLOAT_EQ(bgm->volume.m_scaledValue, 0.5f) << "defining it again keeps its volume";
    ASSERT_EQ(manager->controls().size(), 1u);
    EXPECT_EQ(manager->controls()[0].get(), control);
    manager->removeVolumeControl(control);
}

TEST_F(SoundGroupTest, RemovingAControlKeepsTheOthersInOrder)
{
    SVolumeControl* a = manager->addVolumeControl();
    SVolumeControl* b = manager->addVolumeControl();
    SVolumeControl* c = manager->addVolumeControl();
    manager->removeVolumeControl(b);
    EXPECT_EQ(b, nullptr);
    ASSERT_EQ(manager->controls().size(), 2u);
    EXPECT_EQ(manager->controls()[0].get(), a);
    EXPECT_EQ(manager->controls()[1].get(), c);
    // Allocated here but released by removeVolumeControl, so the test must not delete it again.
    SVolumeControl* unregistered = new SVolumeControl();
    manager->removeVolumeControl(unregistered);
    EXPECT_EQ(unregistered, nullptr) << "freed although never registered";
    SVolumeControl* none = nullptr;
    // A null pointer is accepted and leaves the list as it was.
    manager->removeVolumeControl(none);
    EXPECT_EQ(manager->controls().size(), 2u);
    // a and c stay registered: the manager frees them at shutdown.
}

}  // namespace

namespace {

TEST_F(SoundGroupTest, FactoriesHandBackOpenedSoundsOrNothing)
{
    const size_t before = manager->controls().size();
    EXPECT_EQ(Vaskel::loadSound("no/such/file.wav"), nullptr);
    EXPECT_EQ(Vaskel::createSound3D("no/such/file.wav"), nullptr);
    EXPECT_EQ(manager->controls().size(), before) << "a failed open gives its volume control back";

    // A local of the test body, so it is destroyed before TearDown shuts the application down.
    Vaskel::CNullSound placeholder;
    script.defineSoundGroup("se");
    EXPECT_EQ(placeholder.addSoundGroup("se", 1, 0.5f), 0) << "placeholders keep group links";
    // A group that was never defined is refused with -1 and is not created on the fly.
    EXPECT_EQ(placeholder.addSoundGroup("none", 1, 0.5f), -1);
    EXPECT_EQ(placeholder.getVolume(), 0.0f);
    EXPECT_EQ(placeholder.getTotalTime(), 0);
    placeholder.setVolume(0.0f, 0u, 0);  // a stop for channel 0, which the device ignores
    // The one additional control belongs to the placeholder; the two failed opens above left none
    // behind.
    EXPECT_EQ(manager->controls().size(), before + 1);
}

}  // namespace
