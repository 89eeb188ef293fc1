// The eye-focus, face-focus and face-effect queues on the test clock:
// delays, moves, the queue timers and jumps along a queue.
#include <gtest/gtest.h>

#include "CharacterTestSupport.h"
#include "Model/CModelFaceActionManager.h"

using namespace Vaskel;

namespace {

class FaceActionTest : public CharacterTest {
protected:
    FaceActionTest() : character(new CModelCharacter("chara")) {}
    ~FaceActionTest() override { character->release(); }
    CModelFaceActionManager& actions() { return character->getFaceActions(); }
    const CModelFaceActionState& eye() { return actions().getEyeState(); }

    // Rise to 1 over 500 ms, then wait 1,000 ms and fall to 0 over 500 ms.
    void riseWaitFall()
    {
        character->focusEye(500, 1.0f, 0, 0);
        character->addFocusEye(500, 0.0f, 0, 1000);
    }

    CModelCharacter* character;
};

TEST_F(FaceActionTest, EyeQueueRisesWaitsAndFallsWhileItsTimerCounts)
{
    riseWaitFall();
    EXPECT_EQ(actions().getEyeIndex(), 0);
    struct SMark {
        float timer;
        float weight;
    };
    std::vector<SMark> marks;
    float previous = 0.0f;
    for (int f = 0; f < 140; ++f) {
        frame(16);
        character->update();
        const float timer = character->getFocusEyeTimer();
        EXPECT_GE(timer, previous) << "frame " << f;
        previous = timer;
        marks.push_back({timer, eye().weight.m_scaledValue});
    }
    EXPECT_EQ(previous, 2000.0f);
    EXPECT_EQ(eye().weight.m_scaledValue, 0.0f);
    for (const SMark& mark : marks) {
        if (mark.timer >= 500.0f && mark.timer <= 1500.0f) {
            EXPECT_EQ(mark.weight, 1.0f) << mark.timer;
        }
        if (mark.timer < 500.0f) {
            EXPECT_NEAR(mark.weight, mark.timer / 500.0f, 1e-4f);
        }
        if (mark.timer > 1500.0f) {
            EXPECT_NEAR(mark.weight, (2000.0f - mark.timer) / 500.0f, 1e-4f);
        }
    }
}

TEST_F(FaceActionTest, SetTimerJumpsIntoTheQueueAndHoldsThere)
{
    riseWaitFall();
    character->setFocusEyeTimer(700.0f);
    EXPECT_EQ(actions().getEyeIndex(), 1);
    EXPECT_EQ(eye().weight.m_scaledValue, 1.0f);  // the first action is complete
    EXPECT_EQ(eye().delayCountdown, 800.0f);      // 200 ms into the second one's delay
    EXPECT_EQ(character->getFocusEyeTimer(), 700.0f);
    frame(16);
    character->update();
    EXPECT_EQ(character->getFocusEyeTimer(), 716.0f);

    // Past the whole queue: the last action stands at its target.
    character->setFocusEyeTimer(5000.0f);
    EXPECT_EQ(actions().getEyeIndex(), 1);
    EXPECT_EQ(eye().weight.m_scaledValue, 0.0f);

    // Into the first move: half way up.
    character->setFocusEyeTimer(250.0f);
    EXPECT_EQ(actions().getEyeIndex(), 0);
    EXPECT_FLOAT_EQ(eye().weight.m_scaledValue, 0.5f);
}

TEST_F(FaceActionTest, SetTimerOnAnEmptyQueueOnlyMarksTheStateActive)
{
    character->setFocusFaceTimer(300.0f);
    EXPECT_EQ(actions().getFaceIndex(), -1);
    EXPECT_EQ(actions().getFaceState().active, 1);
    EXPECT_EQ(character->getFocusFaceTimer(), 0.0f);
}

TEST_F(FaceActionTest, FocusReplacesTheQueueWhileAddAppends)
{
    riseWaitFall();
    character->focusEye(300, 0.5f, 2, 100);
    EXPECT_EQ(actions().getEyeIndex(), 0);
    EXPECT_EQ(eye().delay, 100.0f);
    EXPECT_EQ(eye().weight.m_end, 0.5f);
    EXPECT_EQ(eye().weight.m_duration, 300.0f);
    EXPECT_EQ(eye().weight.m_easing, 2);

    // An action added after the queue has finished starts on the next frame.
    for (int f = 0; f < 40; ++f) {
        frame(16);
        character->update();
    }
    EXPECT_EQ(character->getFocusEyeTimer(), 400.0f);
    character->addFocusEye(100, 0.0f, 0, 0);
    frame(16);
    character->update();
    EXPECT_EQ(actions().getEyeIndex(), 1);
    EXPECT_EQ(character->getFocusEyeTimer(), 400.0f);
}

TEST_F(FaceActionTest, EffectsAndTheTimeScale)
{
    character->faceEffect("blush", 200, 1.0f, 0, 0);
    character->addFaceEffect("pale", 200, 0.5f, 0, 0);
    EXPECT_EQ(actions().getEffectState().effectName, "blush");
    character->setTimeScale(0.5f);
    EXPECT_EQ(actions().getEffectState().weight.m_rate, 0.5f);
    EXPECT_EQ(eye().timeScale, 0.5f);
    // At half speed the 200 ms move takes 400 ms of frames.
    for (int f = 0; f < 25; ++f) {
        frame(16);
        character->update();
    }
    EXPECT_EQ(actions().getEffectState().effectName, "blush");
    frame(16);
    character->update();
    frame(16);
    character->update();
    EXPECT_EQ(actions().getEffectState().effectName, "pale");
    character->faceEffect("none", 0, 0.0f, 0, 0);
    EXPECT_EQ(actions().getEffectIndex(), 0);
    EXPECT_EQ(actions().getEffectState().weight.m_scaledValue, 0.0f);
}

}  // namespace
