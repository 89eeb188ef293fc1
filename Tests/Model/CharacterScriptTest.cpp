// SQModelCharacter through the real script host: its method table, strict
// argument types, the voice, lip timelines and the save record in an SQFile.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "CharacterTestSupport.h"
#include "Model/CModelFace.h"
#include "Model/CModelFaceActionManager.h"
#include "Model/SQModelCharacter.h"

using namespace Vaskel;
using Vaskel::Squirrel::SQModelCharacter;

namespace {

// Drives the character through scripts and then inspects the same objects from C++. A script that
// runs to its end gives an empty string, while a failed expect throws and its message becomes the
// result that the assertion prints. Objects stored with <- live in the script's root table, so
// later scripts and the C++ lookups of the same test still find them. Time moves only when a test
// asks for frames.
const char* const kPrelude =
    "function expect(actual, wanted, what) {\n"
    "  if (actual != wanted) throw what + \": got \" + actual + \", wanted \" + wanted\n"
    "}\n"
    "function typeError(f) { try { f() } catch (e) { return e } return \"no error\" }\n";

class CharacterScriptTest : public CharacterTest {
protected:
    // The prelude goes in front of each source. Its typeError returns "no error" when the call
    // passes, so a call that should have been refused shows up as a mismatch.
    std::string run(const std::string& source) { return testApp.run(std::string(kPrelude) + source); }
    SQModelCharacter& object(const char* name)
    {
        // Looks up the name given to the constructor, not the script variable. It must belong to a
        // living SQModelCharacter, because the cast's result is dereferenced at once.
        return *dynamic_cast<SQModelCharacter*>(testApp.task->findObject(name));
    }
    // The clock moves 16 ms before each update, so the first update already sees time passed. Only
    // the named object is updated.
    void frames(const char* name, int count)
    {
        for (int f = 0; f < count; ++f) {
            frame(16);
            testApp.task->findObject(name)->update();
        }
    }
    // The path enters the script literal unescaped, so it must hold no quote or backslash.
    std::string quoted(const std::string& name) const { return "\"" + path(name) + "\""; }
};

TEST_F(CharacterScriptTest, MethodTableHasTheFaceMethodsAndLacksTheMaterialSetters)
{
    // The names are looked up in the class, so no object is needed. The second loop expects false:
    // binding one of those names fails the test just as losing one from the first loop does.
    ASSERT_EQ(
        run("foreach (m in [\"initFace\", \"makeFace\", \"setFace\", \"addFace\", \"setChangeFaceSpeed\",\n"
            "    \"focusFace\", \"addFocusFace\", \"focusEye\", \"addFocusEye\", \"faceLookAt\",\n"
            "    \"setFrameName_EyeL\", \"setFrameName_EyeR\", \"setFrameName_Head\",\n"
            "    \"setFrameName_SpineRoot\", \"faceEffect\", \"addFaceEffect\", \"setMouseWeight\",\n"
            "    \"loadLipTimeline\", \"setVoice\", \"getFocusEyeTimer\", \"getFocusFaceTimer\",\n"
            "    \"setFocusEyeTimer\", \"setFocusFaceTimer\", \"loadModel\", \"serialize\", "
            "\"getPriority\"])\n"
            "  expect(m in SQModelCharacter, true, m)\n"
            "foreach (m in [\"link\", \"setMaterialTable\", \"setMaterialTexture\", \"setMaterialSampler\",\n"
            "    \"setMorph\", \"setMorphWeight\"])\n"
            "  expect(m in SQModelCharacter, false, m)\n"),
        "");
}

TEST_F(CharacterScriptTest, LoadModelReplacesTheMeshes)
{
    // One mesh after two loads means the second replaced the first instead of adding to it. The
    // failed load then shows that the old meshes are not kept as a fallback.
    ASSERT_EQ(run("c <- SQModelCharacter(\"c\")\n"
                  "expect(c.loadModel(" +
                  quoted("figure.bin") +
                  "), 0, \"first load\")\n"
                  "expect(c.loadModel(" +
                  quoted("figure.bin") +
                  "), 0, \"second load\")\n"
                  "expect(c.getMeshNum(\"\"), 1, \"the meshes of the last load\")\n"
                  "expect(c.loadModel(" +
                  quoted("missing.bin") +
                  "), -1, \"missing file\")\n"
                  "expect(c.getMeshNum(\"\"), 0, \"a failed load leaves no meshes\")\n"),
              "");
    EXPECT_EQ(object("c").getModel(), object("c").getCharacter()) << "still the same character";
}

TEST_F(CharacterScriptTest, ClonesWorkAndShareTheCharacter)
{
    ASSERT_EQ(run("c <- SQModelCharacter(\"c\"); c.loadModel(" + quoted("figure.bin") +
                  ")\n"
                  "d <- clone c\n"
                  "expect(d.getMeshNum(\"\"), 1, \"the clone's meshes\")\n"
                  "d.focusEye(0.5, 300, 2, 0)\n"
                  "expect(c.getFocusEyeTimer(), d.getFocusEyeTimer(), \"one character\")\n"
                  "c = null\n"
                  "expect(d.getMeshName(\"\", 0), \"body\", \"the clone outlives the original\")\n"),
              "");
    // The clone is found by its type, since by now the original has been released and no other
    // character object was made.
    SQModelCharacter* clone = nullptr;
    for (Vaskel::CTaskObject* candidate : testApp.task->getObjectList())
        if (auto* character = dynamic_cast<SQModelCharacter*>(candidate)) clone = character;
    ASSERT_NE(clone, nullptr);
    // A higher count would mean that the original kept a reference after c = null, a lower one
    // that the clone uses the character without holding it.
    EXPECT_EQ(clone->getCharacter()->getRefCount(), 2) << "the clone and its model slot";
}

TEST_F(CharacterScriptTest, ArgumentsAreCheckedStrictly)
{
    // Each refused call has a single argument of the wrong type. Numbers are not converted between
    // int and float: 700 is refused where 700.0 is accepted.
    ASSERT_EQ(
        run("c <- SQModelCharacter(\"c\")\n"
            "local bad = \"Incorrect function argument\"\n"
            "expect(typeError(function() { c.focusEye(1, 300, 2, 100) }), bad, \"int target\")\n"
            "expect(typeError(function() { c.focusEye(0.5, 300.0, 2, 100) }), bad, \"float duration\")\n"
            "expect(typeError(function() { c.addFace(\"a\", 1.5) }), bad, \"float time\")\n"
            "expect(typeError(function() { c.setVoice(3) }), bad, \"int name\")\n"
            "expect(typeError(function() { c.setFocusEyeTimer(700) }), bad, \"int timer\")\n"
            "c.focusEye(0.5, 300, 2, 100)\n"),
        "");
    const CModelFaceActionManager& actions = object("c").getCharacter()->getFaceActions();
    EXPECT_EQ(actions.getEyeIndex(), 0);
    // The script gives the target before the duration, while the C++ focusEye takes the duration
    // first. A binding that forgot the swap would show here as an end of 300 and a duration of
    // 0.5.
    EXPECT_EQ(actions.getEyeState().weight.m_end, 0.5f);
    EXPECT_EQ(actions.getEyeState().weight.m_duration, 300.0f);
    EXPECT_EQ(actions.getEyeState().weight.m_easing, 2);
    EXPECT_EQ(actions.getEyeState().delay, 100.0f);
}

TEST_F(CharacterScriptTest, FocusTimersRunAndJump)
{
    ASSERT_EQ(run("c <- SQModelCharacter(\"c\")\n"
                  "c.focusEye(1.0, 500, 0, 0)\n"
                  "c.addFocusEye(0.0, 500, 0, 1000)\n"
                  "c.setFocusEyeTimer(700.0)\n"
                  "expect(c.getFocusEyeTimer(), 700.0, \"eye timer\")\n"
                  "expect(c.getFocusFaceTimer(), 0.0, \"idle face timer\")\n"),
              "");
    // The queue lasts 500 + 1000 + 500 = 2000 ms. From 700, these 3200 ms run well past its end,
    // so the timer must stop at 2000 and not go on to 3900.
    frames("c", 200);
    ASSERT_EQ(run("expect(c.getFocusEyeTimer(), 2000.0, \"eye timer at the end\")\n"), "");
}

TEST_F(CharacterScriptTest, VoiceIsASoundObjectOrNothing)
{
    // setVoice takes the object's name, "voice", not the variable s. The root table keeps the
    // sounds and the sprite alive for the scripts run below.
    ASSERT_EQ(run("c <- SQModelCharacter(\"c\")\n"
                  "s <- SQSound(\"voice\")\n"
                  "s3 <- SQSound3D(\"voice3d\")\n"
                  "p <- SQSprite(\"picture\")\n"
                  "c.setVoice(\"voice\")\n"),
              "");
    CModelCharacter& character = *object("c").getCharacter();
    EXPECT_NE(character.getVoice(), nullptr);
    // The order matters: each case that expects no voice follows one that holds a voice, so it
    // proves that the old voice is dropped and not merely that none was set.
    const std::pair<const char*, bool> cases[] = {{"\"\"", false},
                                                  {"\"voice3d\"", true},
                                                  {"\"picture\"", false},
                                                  {"\"voice\"", true},
                                                  {"\"nobody\"", false}};
    for (const auto& [name, held] : cases) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run(std::string("c.setVoice(") + name + ")\n"), "");
        EXPECT_EQ(character.getVoice() != nullptr, held);
    }
}

// Writes the count, then the values as pairs of a time in seconds and a mouth weight. The count is
// written as given and need not match the values, which lets a test make damaged files.
void writeLipFile(const std::string& file, int32_t count, const std::vector<float>& values)
{
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&count), 4);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 4));
}

TEST_F(CharacterScriptTest, LipTimelinePlaysOnTheSystemClock)
{
    writeLipFile(path("line.lip"), 3, {0.0f, 0.2f, 0.1f, 0.8f, 0.25f, 0.4f});
    writeLipFile(path("cut.lip"), 9, {0.0f, 0.6f, 0.1f});
    writeLipFile(path("none.lip"), -3, {0.0f, 0.6f});
    ASSERT_EQ(run("c <- SQModelCharacter(\"c\")\n"
                  "c.loadLipTimeline(" +
                  quoted("line.lip") + ")\n"),
              "");
    SQModelCharacter& c = object("c");
    std::vector<float> weights;
    // The timeline empties itself once its last key has been reached; the limit of 50 ends the
    // loop if it never does.
    while (!c.getLipTimeline().isEmpty() && weights.size() < 50) {
        frames("c", 1);
        weights.push_back(c.getCharacter()->getMouseWeight());
    }
    EXPECT_EQ(weights.size(), 16u);  // past 0.25 s after 16 frames of 16 ms
    EXPECT_EQ(weights.front(), 0.2f);
    // Index 8 is the ninth frame, at 144 ms, between the keys at 0.1 s and 0.25 s. The weight
    // holds at 0.8 until the next key; blending towards 0.4 would give about 0.68 here.
    EXPECT_EQ(weights[8], 0.8f);
    EXPECT_EQ(weights.back(), 0.4f);

    // cut.lip claims nine keys but holds one pair and half of another, so one key is read.
    // none.lip has a negative count and must also clear the key left by cut.lip.
    const std::pair<const char*, size_t> files[] = {{"cut.lip", 1}, {"none.lip", 0}, {"missing.lip", 0}};
    for (const auto& [file, keys] : files) {
        SCOPED_TRACE(file);
        ASSERT_EQ(run("c.loadLipTimeline(" + quoted(file) + ")\n"), "");
        EXPECT_EQ(c.getLipTimeline().getKeys().size(), keys);
    }
}

TEST_F(CharacterScriptTest, RecordRoundTripsThroughAnSQFile)
{
    ASSERT_EQ(run("c <- SQModelCharacter(\"c\")\n"
                  "expect(c.loadModel(" +
                  quoted("figure.bin") +
                  "), 0, \"load\")\n"
                  "c.makeFace(\"a\", \"a1\", \"a2\", \"b2\", \"b1\")\n"
                  "c.setFace(\"a\")\n"
                  "c.addFace(\"a\", 100)\n"
                  "c.addFace(\"LOOP\", 0)\n"),
              "");
    // 320 ms of play move the queue along, so the saved state differs from that of a fresh face.
    frames("c", 20);
    // The same state is written twice, giving two records of equal length. d has no model at
    // first, so it skips the first record but still lands at its end; that position is the length
    // of one record, and reading the second must end at twice that.
    ASSERT_EQ(run("f <- SQFile(\"f\")\n"
                  "expect(f.open(" +
                  quoted("save.dat") +
                  ", 1, 0), 0, \"open for writing\")\n"
                  "expect(c.serialize(\"f\"), 1, \"serialize\")\n"
                  "expect(c.serialize(\"f\"), 1, \"serialize again\")\n"
                  "expect(f.open(" +
                  quoted("save.dat") +
                  ", 0, 0), 0, \"open for reading\")\n"
                  "d <- SQModelCharacter(\"d\")\n"
                  "expect(d.deserialize(\"f\"), 0, \"no model: skipped\")\n"
                  "local first = f.getFilePosition()\n"
                  "expect(d.loadModel(" +
                  quoted("figure.bin") +
                  "), 0, \"load\")\n"
                  "expect(d.deserialize(\"f\"), 1, \"deserialize\")\n"
                  "expect(f.getFilePosition(), 2 * first, \"at the end of the second record\")\n"
                  "expect(d.serialize(\"nofile\"), 0, \"no such file object\")\n"),
              "");
    // No frame has run since the save, so c still holds exactly what was written and can be
    // compared with d directly.
    const CModelFace& saved = *object("c").getCharacter()->getFace();
    const CModelFace& restored = *object("d").getCharacter()->getFace();
    EXPECT_EQ(restored.getCurrentName(), saved.getCurrentName());
    EXPECT_EQ(restored.getQueue().names, saved.getQueue().names);
    EXPECT_EQ(restored.getQueue().index, saved.getQueue().index);
    EXPECT_EQ(restored.getQueueTimer(), saved.getQueueTimer());
}

}  // namespace
