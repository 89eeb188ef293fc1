// The movie player on generated clips with a stepped clock: the frame shown
// at given times (exact pixels), passes, pause, seek, time scale, the times,
// uploads, and the sound that the mixer pulls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Movie/CMovieSoundBuffer.h"
#include "MovieTestSupport.h"
#include "Render/CTexture.h"
#include "Sound/CSoundDevice.h"
#include "Sound/CStreamVoices.h"
#include "Vurne/ICore.h"

using namespace Vurne;
using MovieTest::MakeClip;
using MovieTest::SSteppedMovie;

namespace {

// Encoded on the first call and kept for the rest of the run, so the tests share one clip. Handing
// out a const reference is enough, since SSteppedMovie::open stores its own copy of the bytes.
const std::vector<uint8_t>& defaultClip()
{
    static const std::vector<uint8_t> clip = MakeClip();
    return clip;
}

// Owns one reference to a dynamic texture and gives it back in the destructor. Copying is deleted
// because two owners would release the same reference twice.
struct STexture {
    explicit STexture(int w = 64, int h = 48) : texture(CTexture::Create(w, h, CTexture::EKind::Dynamic)) {}
    ~STexture() { SafeRelease(texture); }
    STexture(const STexture&) = delete;
    STexture& operator=(const STexture&) = delete;

    void fill(uint32_t colour) { texture->fill(colour); }
    // The flat colour of the texture, or 0 with a failure when it is not flat.
    uint32_t flatColour() const
    {
        uint32_t first;
        std::memcpy(&first, texture->pixels(), 4);
        // Goes through the bytes four at a time and compares each pixel with the first one, so one
        // wrong pixel at an edge is enough to fail. memcpy reads the pixel without assuming that
        // the byte buffer is aligned for uint32_t.
        for (size_t i = 0; i < texture->byteCount(); i += 4) {
            uint32_t pixel;
            std::memcpy(&pixel, texture->pixels() + i, 4);
            if (pixel != first) {
                ADD_FAILURE() << "pixel " << i / 4 << " is " << std::hex << pixel << ", pixel 0 is " << first;
                return 0;
            }
        }
        return first;
    }

    CTexture* texture;
};

// Moves the clock in steps of at most one frame, updating the movie after
// each step as the engine does once per drawn frame.
void advance(SSteppedMovie& m, int ms, ITexture* texture, int stepMs = 16)
{
    // The last step is shortened so that the clock lands exactly on the asked time: 100 ms in
    // steps of 16 is six full steps and one of 4. With ms at zero or below nothing happens, not
    // even an update.
    while (ms > 0) {
        const int step = std::min(ms, stepMs);
        *m.now += static_cast<uint32_t>(step);
        m.movie->UpdateTexture(texture);
        ms -= step;
    }
}

// Takes the low byte of the flat colour as the frame index, then checks the whole colour against
// the one the clip writer gives that index. A blended or damaged colour therefore fails here even
// when its low byte happens to look like the right frame.
int shownFrame(STexture& t)
{
    const uint32_t colour = t.flatColour();
    const int index = static_cast<int>(colour & 0xFF);
    EXPECT_EQ(colour, MovieClipFrameColour(index)) << "not a frame colour: " << std::hex << colour;
    return index;
}

// Opens the default clip and uploads once before each test, so t already holds frame 0 while the
// movie is still stopped. A failed open ends SetUp with a fatal failure, and the test body is then
// skipped.
class MovieTestBase : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m.open(defaultClip()), 0);
        m.movie->UpdateTexture(t.texture);
    }

    SSteppedMovie m;
    STexture t;
};

TEST_F(MovieTestBase, ReportsSizeAndLength)
{
    EXPECT_EQ(m.movie->GetWidth(), 64);
    EXPECT_EQ(m.movie->GetHeight(), 48);
    EXPECT_EQ(m.movie->GetTotalTime(), 2000);
    EXPECT_EQ(m.movie->GetTime(), 0);
    EXPECT_EQ(m.movie->IsPlaying(), 0);
}

TEST_F(MovieTestBase, FirstFrameShowsBeforePlay)
{
    // The stepped clock moves on by 500 ms, but without Play the movie's own time has to stay at
    // 0.
    advance(m, 500, t.texture);
    EXPECT_EQ(shownFrame(t), 0);
    EXPECT_EQ(m.movie->GetTime(), 0);
}

TEST_F(MovieTestBase, ShowsTheFrameDueAtEachTime)
{
    struct SCase {
        int atMs;
        int frame;
    };
    // At 10 frames per second a frame lasts 100 ms, so the frame due is the time divided by 100,
    // rounded down: 1234 ms gives frame 12. The pairs 99/100 and 999/1000 sit on both sides of a
    // frame change.
    const SCase cases[] = {{0, 0}, {99, 0}, {100, 1}, {150, 1}, {999, 9}, {1000, 10}, {1234, 12}, {1999, 19}};
    ASSERT_EQ(m.movie->Play(1), 0);
    int now = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE("at " + std::to_string(c.atMs) + " ms");
        advance(m, c.atMs - now, t.texture);
        now = c.atMs;
        // The first case advances by 0 ms, which makes no update at all, so this call is what
        // updates the movie after Play. In the other cases it repeats an update at an unchanged
        // time, which must change nothing.
        m.movie->UpdateTexture(t.texture);
        EXPECT_EQ(shownFrame(t), c.frame);
        EXPECT_EQ(m.movie->GetTime(), c.atMs);
    }
}

TEST_F(MovieTestBase, PlaysTheAskedNumberOfPasses)
{
    struct SCase {
        const char* name;
        int count;
        int atMs;
        int playing;
        int frame;
        int timeMs;
    };
    // A pass lasts 2000 ms. With three passes, 2150 ms is 150 ms into the second, so frame 1;
    // after the third the time stays at 2000 and the last frame, 19, stays up. Endless play at
    // 60,250 ms has done 30 whole passes and is 250 ms into the next, so frame 2.
    const SCase cases[] = {
        {"once_before_end", 1, 1999, 1, 19, 1999}, {"once_at_end", 1, 2000, 0, 19, 2000},
        {"zero_is_once", 0, 2500, 0, 19, 2000},    {"three_second_pass", 3, 2150, 1, 1, 150},
        {"three_last_pass", 3, 5950, 1, 19, 1950}, {"three_after_end", 3, 6100, 0, 19, 2000},
        {"endless_far_on", -1, 60'250, 1, 2, 250},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new movie and clock for each case, so that atMs counts from this case's own Play.
        SSteppedMovie movie;
        STexture texture;
        ASSERT_EQ(movie.open(defaultClip()), 0);
        ASSERT_EQ(movie.movie->Play(c.count), 0);
        // Steps of 50 ms, half a frame, still meet every frame but keep the endless case to 1205
        // updates.
        advance(movie, c.atMs, texture.texture, 50);
        EXPECT_EQ(movie.movie->IsPlaying(), c.playing);
        EXPECT_EQ(shownFrame(texture), c.frame);
        EXPECT_EQ(movie.movie->GetTime(), c.timeMs);
    }
}

TEST_F(MovieTestBase, OneLongClockStepEndsOrWrapsThePasses)
{
    // Three passes take 6000 ms, and the clock jumps 600,000 ms before a single update. The player
    // has to find the end from the elapsed time, not by meeting each pass boundary in turn.
    ASSERT_EQ(m.movie->Play(3), 0);
    *m.now += 10 * 60 * 1000;
    m.movie->UpdateTexture(t.texture);
    EXPECT_EQ(m.movie->IsPlaying(), 0);
    EXPECT_EQ(shownFrame(t), 19);

    ASSERT_EQ(m.movie->Play(-1), 0);  // from the start again after the end
    *m.now += 10 * 60 * 1000 + 1230;
    m.movie->UpdateTexture(t.texture);
    EXPECT_EQ(m.movie->IsPlaying(), 1);
    // The 600,000 ms are 300 whole passes and drop out, which leaves 1230 ms into the current one:
    // frame 12.
    EXPECT_EQ(shownFrame(t), 12);
}

TEST_F(MovieTestBase, PauseHoldsTheClockAndResumeGoesOn)
{
    ASSERT_EQ(m.movie->Play(1), 0);
    advance(m, 500, t.texture);
    EXPECT_EQ(m.movie->Pause(), 0);
    EXPECT_EQ(m.movie->IsPaused(), 1);
    // These 1000 ms must not count. The time holds at 500, and after Resume another 250 ms make
    // 750, which is frame 7; counting the pause would give frame 17.
    advance(m, 1000, t.texture);
    EXPECT_EQ(shownFrame(t), 5);
    EXPECT_EQ(m.movie->GetTime(), 500);
    // A paused movie still counts as playing; Pause and Stop differ in this.
    EXPECT_EQ(m.movie->IsPlaying(), 1);
    EXPECT_EQ(m.movie->Resume(), 0);
    EXPECT_EQ(m.movie->IsPaused(), 0);
    advance(m, 250, t.texture);
    EXPECT_EQ(shownFrame(t), 7);
}

TEST_F(MovieTestBase, StopReturnsToTheStart)
{
    ASSERT_EQ(m.movie->Play(1), 0);
    advance(m, 1500, t.texture);
    EXPECT_EQ(m.movie->Stop(), 0);
    // Stop resets the time, but the texture keeps its old pixels until an update writes frame 0
    // into it.
    m.movie->UpdateTexture(t.texture);
    EXPECT_EQ(m.movie->IsPlaying(), 0);
    EXPECT_EQ(m.movie->GetTime(), 0);
    EXPECT_EQ(shownFrame(t), 0);
    EXPECT_EQ(m.movie->Pause(), -1) << "nothing to pause";
}

TEST_F(MovieTestBase, SeekLandsOnTheExactFrameAndClamps)
{
    struct SCase {
        int seekMs;
        int timeMs;
        int frame;
    };
    // Key frames are every 4th frame: most seeks decode forward from one.
    const SCase cases[] = {{1000, 1000, 10},   {1550, 1550, 15}, {300, 300, 3}, {-5, 0, 0},
                           {99'999, 2000, 19}, {1999, 1999, 19}, {100, 100, 1}};
    // The cases run on one stopped movie, so backward seeks such as 1550 to 300 are covered too.
    // For 1550 the frame is 15 and the key frame before it is 12, so frames 13 to 15 are decoded
    // on top. Times outside the clip are clamped: -5 to 0, and 99,999 to the length of 2000, where
    // the last frame shows.
    for (const SCase& c : cases) {
        SCOPED_TRACE("seek " + std::to_string(c.seekMs));
        m.movie->Seek(c.seekMs);
        m.movie->UpdateTexture(t.texture);
        EXPECT_EQ(m.movie->GetTime(), c.timeMs);
        EXPECT_EQ(shownFrame(t), c.frame);
    }
}

TEST_F(MovieTestBase, SeekWhilePlayingGoesOnFromThere)
{
    ASSERT_EQ(m.movie->Play(1), 0);
    advance(m, 1700, t.texture);
    // Playback counts on from the seek target: 1000 plus 120 ms is 1120, frame 11. Had the old
    // position been kept, it would be at 1820 and show frame 18.
    m.movie->Seek(1000);
    advance(m, 120, t.texture);
    EXPECT_EQ(shownFrame(t), 11);
    EXPECT_EQ(m.movie->IsPlaying(), 1);
}

TEST_F(MovieTestBase, TimeScaleSetsThePace)
{
    struct SCase {
        float scale;
        int frame;
    };
    // The scale multiplies the 1000 ms that pass: 0.5 gives 500 ms and frame 5, while 2.0 reaches
    // the end at 2000 ms and holds frame 19. Zero, negative and NaN scales must all leave the
    // movie standing on frame 0.
    const SCase cases[] = {{0.5f, 5}, {1.0f, 10}, {2.0f, 19}, {0.0f, 0}, {-1.0f, 0}, {NAN, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale));
        SSteppedMovie movie;
        STexture texture;
        ASSERT_EQ(movie.open(defaultClip()), 0);
        movie.movie->SetTimeScale(c.scale);
        ASSERT_EQ(movie.movie->Play(1), 0);
        advance(movie, 1000, texture.texture);
        EXPECT_EQ(shownFrame(texture), c.frame);
    }
}

TEST_F(MovieTestBase, NullTextureAdvancesWithoutWriting)
{
    // A fill of known colour shows whether anything was written. With a null texture the movie's
    // time must go on regardless, so the first update with a real texture shows frame 7 at once
    // and not frame 0.
    t.fill(0x12345678);
    ASSERT_EQ(m.movie->Play(1), 0);
    advance(m, 700, nullptr);
    EXPECT_EQ(t.flatColour(), 0x12345678u);
    EXPECT_EQ(m.movie->GetTime(), 700);
    m.movie->UpdateTexture(t.texture);
    EXPECT_EQ(shownFrame(t), 7);
}

TEST_F(MovieTestBase, FrameIsScaledToTheTexture)
{
    // One texture is smaller than the 64 x 48 frame and one larger, and neither size divides
    // evenly. Since the frame is one flat colour, scaling must return exactly that colour in every
    // pixel, the last row and column included.
    STexture small(7, 5);
    STexture large(130, 99);
    m.movie->Seek(800);
    m.movie->UpdateTexture(small.texture);
    // The second upload happens at the same movie time as the first. It must still write, because
    // it goes to another texture.
    m.movie->UpdateTexture(large.texture);
    EXPECT_EQ(shownFrame(small), 8);
    EXPECT_EQ(shownFrame(large), 8);
}

TEST(MovieOpen, OpenAgainReplacesTheFileAndAFailureLeavesNothingOpen)
{
    SSteppedMovie m;
    STexture t;
    SMovieClip wide;
    wide.width = 32;
    wide.height = 16;
    wide.frameCount = 5;
    ASSERT_EQ(m.open(defaultClip()), 0);
    ASSERT_EQ(m.movie->Play(-1), 0);
    // Opened while the first clip plays endlessly; neither its size nor its playing state may
    // carry over. Five frames at 10 per second make the 500 ms checked below.
    ASSERT_EQ(m.open(MakeClip(wide), "wide.mkv"), 0);
    EXPECT_EQ(m.movie->GetWidth(), 32);
    EXPECT_EQ(m.movie->GetTotalTime(), 500);
    EXPECT_EQ(m.movie->IsPlaying(), 0) << "a new file starts stopped";

    // The name was not added to the file system, so the open fails. It must still close wide.mkv:
    // size and length fall to 0, Play refuses, and an update leaves the texture's pixels alone.
    EXPECT_LT(m.movie->Open("missing.mkv", 0), 0);
    EXPECT_EQ(m.movie->GetWidth(), 0);
    EXPECT_EQ(m.movie->GetTotalTime(), 0);
    EXPECT_EQ(m.movie->Play(1), -1);
    t.fill(0x12345678);
    m.movie->UpdateTexture(t.texture);
    EXPECT_EQ(t.flatColour(), 0x12345678u);
}

TEST(MovieDevice, CoreGivesANewMovieEachCall)
{
    ICore* core = CreateVurne();
    ASSERT_NE(core, nullptr);
    core->CreateFileSystem()->Release();
    IMovie* a = core->GetMovieDevice();
    IMovie* b = core->GetMovieDevice();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_LT(a->Open("no such movie.mkv", 0), 0);
    // One movie is released before the core and the other after it, so both orders are covered.
    SafeRelease(a);
    ReleaseVurne(core);
    EXPECT_EQ(b->IsPlaying(), 0) << "a movie may outlive the core";
    SafeRelease(b);
}

// ---- sound ----

// Peak and the number of upward zero crossings of the left channel.
struct SToneFacts {
    float peak = 0;
    int crossings = 0;
    // Starts true and is cleared by the first frame whose left and right samples differ.
    bool channelsEqual = true;
};

// Expects interleaved stereo, left sample first. Stopping at i + 1 keeps a stray last sample from
// being read as a pair, and an empty block gives peak 0 and no crossings.
SToneFacts measure(const std::vector<float>& stereo)
{
    SToneFacts facts;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        facts.peak = std::max(facts.peak, std::fabs(stereo[i]));
        if (stereo[i] != stereo[i + 1]) facts.channelsEqual = false;
        // Counts the step from below zero to zero or above, which a tone makes once per period.
        // The first frame has no predecessor, hence i >= 2.
        if (i >= 2 && stereo[i - 2] < 0 && stereo[i] >= 0) ++facts.crossings;
    }
    return facts;
}

// The sound device's mixer with the movies' stream voices attached, as the
// core sets it up; pulled by hand.
struct SMixer {
    SMixer() { device->setStreamVoices(voices); }
    ~SMixer() { device->Release(); }
    SMixer(const SMixer&) = delete;
    SMixer& operator=(const SMixer&) = delete;

    std::vector<float> pull(int frames)
    {
        // Two floats per frame, starting at zero so that samples the device leaves untouched read
        // as silence.
        std::vector<float> mix(static_cast<size_t>(frames) * 2, 0.0f);
        device->pull(mix.data(), frames);
        return mix;
    }

    std::shared_ptr<CStreamVoices> voices = std::make_shared<CStreamVoices>();
    CSoundDevice* device = new CSoundDevice(CSoundDevice::EOutput::None, nullptr);
};

TEST(MovieSound, MixerPullsTheToneAtTheMoviesGain)
{
    struct SCase {
        const char* name;
        float volume;
        float peak;
    };
    // The clip's tone has a peak of 0.5, and the volume is clamped to 0..1 before it is applied.
    // So 3.0 still gives 0.5, 0.5 gives 0.25, and -1.0 is silent rather than phase-inverted.
    const SCase cases[] = {{"full", 1.0f, 0.5f},
                           {"half", 0.5f, 0.25f},
                           {"muted", 0.0f, 0.0f},
                           {"above_one_clamps", 3.0f, 0.5f},
                           {"negative_clamps", -1.0f, 0.0f}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the movie and so destroyed after it: the movie leaves the voices while
        // the mixer still exists.
        SMixer mixer;
        SSteppedMovie m(mixer.voices);
        ASSERT_EQ(m.open(defaultClip()), 0);
        EXPECT_EQ(mixer.voices->count(), 1);
        m.movie->SetVolume(c.volume);
        ASSERT_EQ(m.movie->Play(1), 0);
        // Updates drive the sound as well as the picture, so 300 ms of play must leave enough in
        // the buffer for the 200 ms pulled next.
        advance(m, 300, nullptr);
        const SToneFacts facts = measure(mixer.pull(9600));  // 200 ms
        EXPECT_NEAR(facts.peak, c.peak, 0.002f);
        EXPECT_TRUE(facts.channelsEqual);
        // A muted tone is all zeros and has no crossings to count. Otherwise 1000 periods per
        // second over 200 ms make 200, with a margin of 2 for periods cut at the ends of the
        // block.
        if (c.peak > 0) {
            EXPECT_NEAR(facts.crossings, 200, 2) << "a 1 kHz tone";
        }
    }
}

TEST(MovieSound, PauseStopAndSeekActOnTheSound)
{
    SMixer mixer;
    SSteppedMovie m(mixer.voices);
    ASSERT_EQ(m.open(defaultClip()), 0);
    advance(m, 300, nullptr);
    EXPECT_EQ(measure(mixer.pull(4800)).peak, 0.0f) << "silent before play";

    ASSERT_EQ(m.movie->Play(1), 0);
    advance(m, 300, nullptr);
    ASSERT_EQ(m.movie->Pause(), 0);
    EXPECT_EQ(measure(mixer.pull(4800)).peak, 0.0f) << "silent while paused";
    ASSERT_EQ(m.movie->Resume(), 0);
    // The clock has not moved since Pause, so this sound can only come from what was buffered
    // before it. Pause must hold the buffer, where Stop and Seek empty it.
    EXPECT_GT(measure(mixer.pull(4800)).peak, 0.4f) << "the held sound goes on";

    ASSERT_EQ(m.movie->Stop(), 0);
    EXPECT_EQ(measure(mixer.pull(4800)).peak, 0.0f) << "stop drops the sound";

    ASSERT_EQ(m.movie->Play(1), 0);
    advance(m, 200, nullptr);
    m.movie->Seek(1500);
    // Pulled before any update after the seek, so sound left over from around 200 ms would be
    // heard here. The 100 ms of play that follow fill the buffer from the new position.
    EXPECT_EQ(measure(mixer.pull(4800)).peak, 0.0f) << "seek drops the old sound";
    advance(m, 100, nullptr);
    EXPECT_GT(measure(mixer.pull(4800)).peak, 0.4f) << "sound from the new position";

    // The destructor of m calls SafeRelease on the same member again, so releasing early relies on
    // the pointer being cleared here.
    SafeRelease(m.movie);
    EXPECT_EQ(mixer.voices->count(), 0) << "a released movie leaves the mixer";
}

TEST(MovieSound, PictureTimingIsTheSameWithoutAMixer)
{
    // These voices are attached to no device, so nobody takes the sound that the first movie
    // produces. Its picture must follow the clock and not wait for the sound to be consumed.
    auto voices = std::make_shared<CStreamVoices>();
    SSteppedMovie heard(voices);
    SSteppedMovie unheard;
    STexture a;
    STexture b;
    ASSERT_EQ(heard.open(defaultClip()), 0);
    ASSERT_EQ(unheard.open(defaultClip()), 0);
    heard.movie->Play(1);
    unheard.movie->Play(1);
    // Forty steps of 37 ms cover 1480 ms. As 37 does not divide the 100 ms of a frame, the updates
    // fall at changing offsets within the frames.
    for (int step = 0; step < 40; ++step) {
        advance(heard, 37, a.texture, 37);
        advance(unheard, 37, b.texture, 37);
        ASSERT_EQ(shownFrame(a), shownFrame(b)) << "step " << step;
    }
}

TEST(MovieSound, BufferKeepsTheNewestSoundWhenNobodyPulls)
{
    CMovieSoundBuffer buffer;
    std::vector<float> block(2 * 1000);
    for (int round = 0; round < 40; ++round) {  // 40,000 frames into a 24,000 frame buffer
        // Each sample holds its own frame number, so the values read back tell which frames
        // survived. Numbers up to 39,999 are exact in a float.
        for (int i = 0; i < 1000; ++i) block[2 * i] = block[2 * i + 1] = static_cast<float>(round * 1000 + i);
        buffer.push(block.data(), 1000);
    }
    EXPECT_EQ(buffer.bufferedFrames(), CMovieSoundBuffer::kCapacityFrames);
    std::vector<float> out(4);
    ASSERT_EQ(buffer.pull(out.data(), 2), 2);
    // The oldest frames are the ones dropped: 40,000 pushed less 24,000 kept makes frame 16,000
    // the first one left. out[1] is its right channel, so the next frame is at out[2].
    EXPECT_EQ(out[0], static_cast<float>(40'000 - CMovieSoundBuffer::kCapacityFrames));
    EXPECT_EQ(out[2], out[0] + 1);
}

}  // namespace
