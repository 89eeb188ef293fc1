// The character's own update: the face steps, the voice level and the
// weight flags, and what it does before a model has loaded.
#include <gtest/gtest.h>

#include "CharacterTestSupport.h"
#include "Model/CModelFace.h"
#include "Model/CModelFaceActionManager.h"
#include "Sound/CSound.h"

using namespace Vaskel;

namespace {

// A voice whose state the test sets.
class CTestVoice : public CSound {
public:
    int isPlaying() override { return playing; }
    int isPaused() override { return paused; }
    float getPulse() override { return pulse; }

    int playing = 1;
    int paused = 0;
    float pulse = 3.0f;
};

// The face calls have to cope with a null face here. Ten frames of 16 make 160, past the 100 given
// to focusFace, so the focus weight has arrived at exactly 1.0 although no model was ever loaded.
TEST_F(CharacterTest, WithoutAModelOnlyTheModelAndTheActionsRun)
{
    auto* character = new CModelCharacter("bare");
    EXPECT_EQ(character->getFace(), nullptr);
    character->makeFace("a", "1", "2", "3", "4");
    character->setFace("a");
    character->focusFace(100, 1.0f, 0, 0);
    for (int f = 0; f < 10; ++f) {
        frame(16);
        EXPECT_EQ(character->update(), 0);
    }
    EXPECT_EQ(character->getFaceActions().getFaceState().weight.m_scaledValue, 1.0f);
    EXPECT_EQ(character->load(path("missing.bin")), -1);
    EXPECT_EQ(character->getFace(), nullptr);
    character->release();
}

// The expression "a" made before the second load tells the faces apart: an empty list afterwards
// means a new face. Frame names belong to the character instead, so "neck" outlives the load while
// the eye's name, never set here, reads "eye_L1".
TEST_F(CharacterTest, EachLoadGivesAFreshFaceAndKeepsTheFrameNames)
{
    CModelCharacter* character = loadedCharacter();
    character->makeFace("a", "1", "2", "3", "4");
    character->setFrameName_Head("neck");
    const CModelFace* first = character->getFace();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(character->load(path("figure.bin")), 0);
    EXPECT_TRUE(character->getFace()->getExpressions().empty());
    EXPECT_EQ(character->getFrameName_Head(), "neck");
    EXPECT_EQ(character->getFrameName_EyeL(), "eye_L1");
    EXPECT_EQ(character->load(path("missing.bin")), -1);
    EXPECT_NE(character->getFace(), nullptr);  // a failed load keeps the face
    character->release();
}

// One state of the voice and whether a single update should then leave the mouth weight above
// zero.
struct SVoiceCase {
    const char* name;
    bool hasVoice;
    int playing, paused;
    bool mouthMoves;
};

TEST_F(CharacterTest, OnlyAPlayingUnpausedVoiceMovesTheMouth)
{
    const SVoiceCase cases[] = {
        {"playing", true, 1, 0, true},
        {"paused", true, 1, 1, false},
        {"stopped", true, 0, 0, false},
        {"no voice", false, 0, 0, false},
    };
    for (const SVoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new character for each case keeps a mouth opened by one case from counting in the
        // next.
        CModelCharacter* character = loadedCharacter();
        auto* voice = new CTestVoice();
        voice->playing = c.playing;
        voice->paused = c.paused;
        if (c.hasVoice) character->setVoice(voice);
        // Gives up the test's own reference. With a voice set, the character's reference keeps it
        // alive; in the "no voice" case this was the last one, so voice must not be used below
        // this line.
        voice->release();
        frame(16);
        character->update();
        EXPECT_EQ(character->getFace()->getMouthWeight() > 0.0f, c.mouthMoves);
        character->setVoice(nullptr);
        character->release();
    }
}

// Three updates of one character, each building on the state left by the one before: flag off,
// flag on with values out of range, then a face change under way.
TEST_F(CharacterTest, MouthWeightReachesTheFaceOnlyWithItsFlagAndNoChange)
{
    CModelCharacter* character = loadedCharacter();
    character->setMouseWeight(1.5f);
    frame(16);
    character->update();
    EXPECT_EQ(character->getFace()->getMouthWeight(), 0.0f);  // the flag is off by default

    character->enableMouseWeight(1);
    character->enableFaceWeightOverride(1);
    // Both weights lie outside 0 to 1 and are expected at the nearer end: the mouth's 1.5, still
    // set from above, arrives as 1.0, and this -2.0 as 0.0.
    character->setFaceWeightOverride(-2.0f);
    frame(16);
    character->update();
    EXPECT_EQ(character->getFace()->getMouthWeight(), 1.0f);
    EXPECT_EQ(character->getFace()->getProgressA(), 0.0f);

    character->makeFace("slow", "1", "2", "3", "4");
    character->setMouseWeight(0.5f);
    // Starting the change before the update is what holds the 0.5 back. The mouth does not keep
    // its earlier 1.0 either, but reads 0.0.
    character->setFace("slow");
    frame(16);
    character->update();
    EXPECT_EQ(character->getFace()->getMouthWeight(), 0.0f);  // a change is running
    character->release();
}

// After the test's release the character holds the only reference. Setting the same voice must not
// drop that reference before taking the new one, or the voice would be destroyed in between; a
// count of 1 afterwards also shows that no extra reference was left behind.
TEST_F(CharacterTest, TheSameVoiceGivenAgainStaysAlive)
{
    auto* character = new CModelCharacter("chara");
    auto* voice = new CTestVoice();
    character->setVoice(voice);
    voice->release();
    character->setVoice(character->getVoice());
    EXPECT_EQ(character->getVoice()->getRefCount(), 1);
    character->release();
}

}  // namespace
