// The sound script classes on a headless application whose sound device
// captures what it mixes: create and load with their reuse rules, voices
// that overlap, stops by volume, refused loops, seeks, placeholders, 3D
// sounds and the listener.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "App/AppGlobals.h"
#include "App/CApp.h"
#include "App/CTask.h"
#include "CHeadlessApp.h"
#include "CScopedEnvironment.h"
#include "Platform/MessageBox.h"
#include "Platform/Messages.h"
#include "Script/CSquirrel.h"
#include "Script/ScriptConsole.h"
#include "ScriptChecks.h"
#include "Sound/CSoundGroupManager.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/CSoundEncoder.h"
#include "Vurne/TestClock.h"

namespace {

using Vaskel::CApp;
using Vurne::CSoundEncoder;

constexpr uint32_t kFrameMs = 10;  // 480 mixed frames per engine frame

// Fixture that plays real files through a script. SetUp writes the sounds, runChecked runs a
// script on the headless application, and capturedLeft reads back what was mixed. A test that
// reads the capture must do so after runChecked, because reading shuts the application down.
class SoundScriptTest : public testing::Test {
protected:
    void SetUp() override
    {
        // At 48000 Hz in stereo, 9600 floats are 4800 sample frames, which is 100 ms. The 96000
        // floats of the tone are 48000 frames, which is 1 s. The scripts below count on both
        // lengths.
        std::filesystem::create_directories(m_app.folder() / "media" / "sound");
        // 100 ms of a constant 0.25, and 1 s of a quiet tone.
        TestFiles::writeBytes("media/sound/tick.wav",
                              CSoundEncoder::encode(CSoundEncoder::EFormat::WavFloat,
                                                    std::vector<float>(9600, 0.25f), 2, 48000));
        std::vector<float> tone(96000);
        // The samples are interleaved, so i / 2 gives the left and right sample of a frame the
        // same value.
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.1f * std::sin(static_cast<float>(i / 2) * 0.05f);
        TestFiles::writeBytes("media/sound/tone.ogg",
                              CSoundEncoder::encode(CSoundEncoder::EFormat::OggVorbis, tone, 2, 48000));
        TestFiles::writeBytes("media/sound/tone.flac",
                              CSoundEncoder::encode(CSoundEncoder::EFormat::Flac, tone, 2, 48000));
    }
    // The application goes while the capture setting is still there.
    void TearDown() override { shutdown(); }
    // Runs twice in tests that read the capture, once from capturedLeft and again from TearDown,
    // so a second shutdown has to be harmless.
    void shutdown() { m_app.shutdown(); }

    // Runs a script that checks itself, for `frameCount` frames.
    void runChecked(const std::string& script, int frameCount)
    {
        // The first argument creates the global app object, which is why the scripts can use app
        // without making it. A failed ASSERT here leaves only this function, and the test that
        // called it goes on.
        m_app.writeStartScript(ScriptChecks::checkedScript("::app <- SQApp(\"app\")\n", script));
        ASSERT_EQ(m_app.create(64, 48, "SoundScriptTest"), 0);
        // frameCount has to exceed the frames the script waits for, or its last checks are not
        // reached. The first test waits 15 + 15 frames and runs 40.
        EXPECT_EQ(m_app.run(frameCount, kFrameMs), 0);
        ScriptChecks::expectFinished(m_app);
    }

    // The left channel of everything mixed, after shutdown wrote it.
    std::vector<float> capturedLeft()
    {
        shutdown();
        const std::vector<uint8_t> bytes = TestFiles::readBytes(m_app.folder() / "capture.wav");
        std::vector<float> left;
        // The samples start at byte 58, after the header. A stereo frame is two 4-byte floats, so
        // the loop steps by 8 and copies only the first 4 bytes, the left sample. The bound drops
        // an incomplete frame at the end.
        for (size_t at = 58; at + 8 <= bytes.size(); at += 8) {
            float sample;
            std::memcpy(&sample, &bytes[at], 4);
            left.push_back(sample);
        }
        return left;
    }

private:
    // Must be declared before m_capture, whose initializer asks it for the folder. Members are
    // destroyed in reverse order, so the variable would be gone before the application; this is
    // why TearDown shuts the application down explicitly.
    CHeadlessApp m_app{"sqsound"};
    CScopedEnvironment m_capture{"VURNE_AUDIO_CAPTURE", (m_app.folder() / "capture.wav").string()};
};

// A loaded sound spreads its plays over ten voices, while a created one has a single voice that
// starts again. The 15 frames after the first burst last 150 ms, so the 100 ms voices have ended
// before the created sound plays and the two parts do not mix.
TEST_F(SoundScriptTest, LoadedSoundsOverlapInTenVoicesAndCreatedOnesInOne)
{
    runChecked(R"(
        local loaded = SQSound("loaded")
        expect(loaded.load("media/sound/tick.wav"), 0, "load")
        for (local i = 0; i < 12; i++) loaded.play()
        SQMATH_RET_1 = 1.0; frames(15)
        local created = SQSound("created")
        expect(created.create("media/sound/tick.wav"), 0, "create")
        created.play(); created.play()
        expect(created.getTotalTime(), 100, "total time")
        frames(15)
    )",
               40);
    const std::vector<float> left = capturedLeft();
    const float loudest = *std::max_element(left.begin(), left.end());
    // Ten voices of 0.25 add up to 2.5, where all twelve would give 3.0. The sum lies above 1.0,
    // so this also needs a capture that does not clip.
    EXPECT_FLOAT_EQ(loudest, 2.5f) << "twelve plays of ten voices: ten sound together";
    // One pass of the file is 4800 samples of exactly 0.25. If the second play sounded along with
    // the first, those samples would be 0.5 and the count would drop. Exact comparison works
    // because 0.25 has an exact float form and the source is an uncompressed float file.
    EXPECT_EQ(std::count(left.begin(), left.end(), 0.25f), 4800) << "two plays of one voice restart it";
}

// Tells apart a volume so small that nothing is heard, which leaves the sound playing, and a
// volume of 0, which stops it. The 50 ms fade spans five frames, so the sound still plays after 3
// frames and has stopped after 7.
TEST_F(SoundScriptTest, VolumeZeroStopsAndAlmostZeroSilencesWhilePlaying)
{
    runChecked(R"(
        local s = SQSound("s")
        s.create("media/sound/tone.ogg")
        s.play(); Suspend()
        s.setVolume(0.0005, 0, 0)
        expect(s.isPlaying(), 1, "a tiny volume keeps playing")
        frames(3)
        expect(s.isPlaying(), 1, "still playing")
        expect(s.getVolume(), 0.0005, "its own volume")
        s.setVolume(0.0, 0, 0)
        expect(s.isPlaying(), 0, "volume 0 stops at once")
        s.setVolume(1.0, 0, 0); s.play(); Suspend()
        s.setVolume(0.0, 50, 0)
        frames(3)
        expect(s.isPlaying(), 1, "fading")
        frames(4)
        expect(s.isPlaying(), 0, "the fade to 0 ended in a stop")
    )",
               20);
    const std::vector<float> left = capturedLeft();
    // Frame 1 plays; frames 2 to 4 are silent at volume 0.
    EXPECT_TRUE(std::any_of(left.begin(), left.begin() + 480, [](float s) { return s != 0.0f; }));
    // Frame 1 ends at sample 480. The check begins 120 samples later, so the start of frame 2 is
    // left out, and it runs to the end of frame 3 at 1440.
    EXPECT_TRUE(std::all_of(left.begin() + 600, left.begin() + 1440, [](float s) { return s == 0.0f; }));
}

// The refused calls have an end before the start, a negative bound, or two equal bounds that are
// not 0. Three passes of 100 ms last 30 frames, so the sound must still play after 25 and be
// finished after 35. Had one of the calls with a count of 1 been taken, it would have ended far
// sooner.
TEST_F(SoundScriptTest, RefusedLoopsKeepTheLastGoodOne)
{
    runChecked(R"(
        local s = SQSound("s")
        s.load("media/sound/tick.wav")
        s.setLoop(3, 0, 0)
        s.setLoop(1, 10, 5); s.setLoop(1, -1, 5); s.setLoop(1, 0, -1)
        s.setLoop(3, 5, 5)
        s.play()
        frames(25)
        expect(s.isPlaying(), 1, "three passes of 100 ms")
        frames(10)
        expect(s.isPlaying(), 0, "done after 300 ms")
    )",
               40);
}

// Follows one object through its reuse. Creating the same file again only stops it, another file
// reopens it with volume and pan kept, and load starts afresh at volume 1.0. A missing file
// answers -1 and leaves a placeholder that still accepts calls. The tone lasts 1000 ms, so a seek
// to 500 leaves 500.
TEST_F(SoundScriptTest, SeekAndReuseRules)
{
    runChecked(R"(
        local s = SQSound("s")
        expect(s.create("media/sound/tone.flac"), 0, "create")
        s.setVolume(0.5, 0, 0)
        s.setPan(-0.5, 0, 0)
        s.play(); s.pause()
        s.seek(500)
        expect(s.isPaused(), 1, "a seek does not resume a paused sound")
        expect(s.getRemainTime(), 500, "the position moved")
        s.onResume(); Suspend()
        s.seek(250)
        expect(s.isPlaying(), 1, "a playing sound plays on from the new place")
        expect(s.create("media/sound/tone.flac"), 0, "the same file again")
        expect(s.isPlaying(), 0, "stopped, not reopened")
        expect(s.create("media/sound/tone.ogg"), 0, "another file")
        expect(s.getVolume(), 0.5, "the reopened sound keeps its volume")
        expect(s.getPan(), -0.5, "and its pan")
        expect(s.load("media/sound/tone.ogg"), 0, "loaded whole")
        expect(s.getVolume(), 1.0, "a new sound")
        expect(s.create("media/sound/none.ogg"), -1, "missing")
        expect(s.isPlaying(), 0, "placeholder")
        expect(s.getVolume(), 0.0, "placeholder volume")
        expect(s.getTotalTime(), 0, "placeholder length")
        app.defineSoundGroup("se")
        s.addSoundGroup("se", 1, 0.5); s.addSoundGroup("nothing", 1, 0.5)
        s.play(); s.setVolume(1.0, 100, 0); s.setVolumeTimer(50.0)
        expect(s.getVolumeTimer(), 50.0, "the placeholder keeps its timer")
        expect(s.load("media/sound/none.ogg"), -1, "load missing")
        ::held <- s
        expectError(function() { ::held.setVolume(1, 0, 0) }, "an integer volume")
        expectError(function() { ::held.create(5) }, "a number for a name")
    )",
               5);
}

// getMove3D returns null and hands the position over in SQMATH_RET_1 to SQMATH_RET_3, with
// SQMATH_RET_4 set to 0. The move takes 100 ms, or ten frames, so twelve frames are enough to
// arrive.
TEST_F(SoundScriptTest, PositionedSoundsAndTheListener)
{
    runChecked(R"(
        local bell = SQSound3D("bell")
        expect(bell.getPulse(), 0.0, "placeholder")
        expect(bell.load("media/sound/tick.wav"), 0, "load")
        bell.move3D(4.0, 0.0, 0.0, 0, 0)
        expect(bell.getMove3D(), null, "no value")
        expect(SQMATH_RET_1, 4.0, "x"); expect(SQMATH_RET_2, 0.0, "y"); expect(SQMATH_RET_4, 0.0, "cleared")
        bell.move3D(0.0, 0.0, 4.0, 100, 0)
        expect(bell.isMoving(), 1, "moving")
        local listener = SQSoundDevice("ears")
        listener.rotateListener(0.0, 90.0, 0.0, 0, 0)
        bell.play()
        expect(bell.getPulse(), 0.0, "3D sounds answer no pulse")
        frames(12)
        expect(bell.isMoving(), 0, "arrived")
        bell.getMove3D()
        expect(SQMATH_RET_3, 4.0, "z")
        expect(bell.create("media/sound/none.wav"), -1, "missing")
        expect(bell.isMoving(), 0, "placeholder")
    )",
               20);
}

}  // namespace
