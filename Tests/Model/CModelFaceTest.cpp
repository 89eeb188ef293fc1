// The face of a character on the test clock: the expression queue with its
// loop entry, changes, the blink and the lip sync.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CharacterTestSupport.h"
#include "Model/CModelFace.h"

using namespace Vaskel;

namespace {

class FaceTest : public CharacterTest {
protected:
    FaceTest() : character(loadedCharacter()) {}
    ~FaceTest() override { character->release(); }
    CModelFace& face() { return *character->getFace(); }

    CModelCharacter* character;
};

TEST_F(FaceTest, QueueShowsEachEntryAfterItsTimeAndWrapsAtLoop)
{
    character->makeFace("a", "a1", "a2", "b2", "b1");
    character->makeFace("b", "x1", "x2", "y2", "y1");
    character->addFace("a", 0);
    character->addFace("b", 500);
    character->addFace("LOOP", 0);

    // Frames of 16 ms: a change at speed 0.15 takes 7 frames. "b" comes once
    // 500 ms have passed since "a" was shown; "a" again on the frame after
    // the change to "b" has ended; "LOOP" itself is never shown.
    std::vector<std::pair<int, std::string>> shown;
    std::string last;
    for (int f = 1; f <= 80; ++f) {
        frame(16);
        character->update();
        if (face().getCurrentName() != last) {
            last = face().getCurrentName();
            shown.emplace_back(f, last);
        }
    }
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "a"}, {33, "b"}, {40, "a"}, {72, "b"}, {79, "a"}};
    EXPECT_EQ(shown, expected);
}

TEST_F(FaceTest, ChangesEndWithThePairsAtRest)
{
    character->makeFace("smile", "smileA", "smileA2", "smileB2", "smileB");
    character->makeFace("smile", "other", "other", "other", "other");  // the first one stays
    character->setFace("smile");
    EXPECT_TRUE(face().isChanging());
    EXPECT_EQ(face().getPairATo(), "smileA");
    EXPECT_EQ(face().getPairBTo(), "smileB");
    for (int f = 0; f < 7; ++f) {
        frame(16);
        character->update();
    }
    EXPECT_FALSE(face().isChanging());
    EXPECT_EQ(face().getPairAFrom(), "smileA");
    EXPECT_EQ(face().getPairATo(), "smileA2");
    EXPECT_EQ(face().getPairBFrom(), "smileB");
    EXPECT_EQ(face().getPairBTo(), "smileB2");
    EXPECT_EQ(face().getProgressA(), 0.0f);

    // An instant expression, and a name never made: both end on the next update.
    character->setChangeFaceSpeed("smile", 0);
    character->setChangeFaceSpeed("missing", 100);  // changes nothing
    for (const char* name : {"smile", "never made"}) {
        SCOPED_TRACE(name);
        character->setFace(name);
        EXPECT_EQ(face().getProgressA(), 1.0f);
        frame(16);
        character->update();
        EXPECT_FALSE(face().isChanging());
    }
    EXPECT_EQ(face().getPairAFrom(), "");
    EXPECT_EQ(face().getExpressions().count("missing"), 0u);
    EXPECT_EQ(face().getExpressions().at("never made").changeSpeed, 0.0f);
}

struct SLipCase {
    const char* name;
    float level;
    float target;     // mouth target while the level holds
    float firstStep;  // weight after one 16 ms frame
};

TEST_F(FaceTest, LipSyncFollowsTheVoiceLevel)
{
    const SLipCase cases[] = {
        {"at threshold closes", 0.22f, 1.0f, 0.0f},
        {"quiet opens to level", 0.5f, 0.5f, 0.96000003f * 0.05f * 0.5f},
        {"loud opens to 0.75", 3.0f, 0.75f, 0.96000003f * 0.05f * 0.75f},
    };
    for (const SLipCase& c : cases) {
        SCOPED_TRACE(c.name);
        face().updateLipSync(0.0f);  // rest
        frame(16);
        face().updateLipSync(c.level);
        EXPECT_FLOAT_EQ(face().getMouthTarget(), c.target);
        EXPECT_FLOAT_EQ(face().getMouthWeight(), c.firstStep);
    }

    // A loud voice: up to the target, down below 0, back to the target.
    face().updateLipSync(0.0f);
    float highest = 0.0f;
    int atTarget = 0;
    for (int f = 0; f < 60; ++f) {
        frame(16);
        face().updateLipSync(3.0f);
        highest = std::max(highest, face().getMouthWeight());
        EXPECT_GE(face().getMouthWeight(), 0.0f);
        if (face().getMouthWeight() == 0.75f) ++atTarget;
    }
    EXPECT_EQ(highest, 0.75f);
    // The turn at the top; after falling below 0 the jump back to the top,
    // and the turn again on the next frame.
    EXPECT_EQ(atTarget, 3);
}

TEST_F(FaceTest, LipSyncHoldsStillDuringAChange)
{
    character->setFace("slow");  // speed 0: the change still runs until the next update
    face().updateLipSync(3.0f);
    EXPECT_EQ(face().getMouthWeight(), 0.0f);
}

struct SBlinkCase {
    const char* name;
    float timeScale;
    std::vector<float> weights;  // per frame once the blink has begun
};

TEST_F(FaceTest, BlinkWaitsItsPauseOnTheClockThenClosesAndOpens)
{
    const SBlinkCase cases[] = {
        {"normal", 1.0f, {0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f}},
        {"double speed", 2.0f, {0.5f, 1.0f, 0.5f, 0.0f}},
    };
    for (const SBlinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* fresh = loadedCharacter("blinker");
        fresh->setTimeScale(c.timeScale);
        CModelFace& blinker = *fresh->getFace();
        const uint32_t pause = blinker.getNextBlinkInterval();
        EXPECT_EQ(pause % 300, 0u);
        const uint32_t start = now();
        // The pause runs on the clock, whatever the time scale.
        while (!blinker.isBlinking()) {
            ASSERT_LE(now() - start, 6000u);
            frame(10);
            blinker.update();
        }
        EXPECT_GE(now() - start, pause);
        EXPECT_LT(now() - start, pause + 10);
        std::vector<float> weights;
        while (blinker.isBlinking() && weights.size() < 20) {
            frame(16);
            blinker.update();
            weights.push_back(blinker.getBlinkWeight());
        }
        EXPECT_EQ(weights, c.weights);
        fresh->release();
    }
}

TEST_F(FaceTest, FacesMadeAtOneClockReadingDrawTheSamePause)
{
    auto* other = loadedCharacter("twin");
    EXPECT_EQ(other->getFace()->getNextBlinkInterval(), face().getNextBlinkInterval());
    other->release();
}

}  // namespace
