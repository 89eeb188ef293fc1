// Save and load of the tween records and the shake effects: round trips,
// the record's bytes, and damaged records that must be refused cleanly.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "App/CFile.h"
#include "FrameTimingFixture.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Tween/CEffectRandomShake.h"
#include "Tween/CEffectShake.h"
#include "Tween/CTweenValue.h"
#include "Tween/EasingType.h"

using namespace Vaskel;
using Vurne::Vector3D;

namespace {

using TestFiles::putWord;
using TestFiles::readBytes;
using TestFiles::wordAt;
using TestFiles::writeBytes;

// Gives each test one file to work on. Tests write it through saveToFile, may change its bytes
// with readBytes, putWord and writeBytes, and then open it again with a new CFile to load from.
class TweenRecordTest : public FrameTimingFixture {
protected:
    void SetUp() override
    {
        // An override replaces the base version, so the frame timing has to be set up by this call
        // before a test moves the clock.
        FrameTimingFixture::SetUp();
        m_path = (TestPaths::makeTempDir("tween-record") / "state.bin").string();
    }

    // Writes whatever `save` writes into a fresh file; its result.
    template <class Save>
    int saveToFile(Save save)
    {
        CFile file;
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // int, so a failed open is reported and the save still runs. The file is not closed by
        // hand: it goes out of scope on return, before a test reads the bytes.
        EXPECT_EQ(file.open(m_path, 0, 1, 0), 0);
        return save(file);
    }

    // A record caught in mid-run, with scale and rate away from their default of 1, so that a
    // field lost on the way shows up. start() keeps the scale, which is set first so that the
    // scaled value computed by setTimer() includes it.
    CTweenValue3D runningVector()
    {
        CTweenValue3D tween;
        tween.m_scale = 1.5f;
        tween.m_rate = 0.75f;
        tween.start(Vector3D(1, 2, 3), Vector3D(-4, 8, 0.5f), 1200, static_cast<int>(EasingType::BounceOut4));
        tween.setTimer(450.0f);
        return tween;
    }

    std::string m_path;
};

// Compares the ten saved fields and leaves out m_clock, which the record does not hold. Floats are
// compared exactly because the file stores their bits.
void expectSameFields(const CTweenValue3D& a, const CTweenValue3D& b)
{
    EXPECT_EQ(a.m_duration, b.m_duration);
    EXPECT_EQ(a.m_timer, b.m_timer);
    EXPECT_EQ(a.m_start, b.m_start);
    EXPECT_EQ(a.m_end, b.m_end);
    EXPECT_EQ(a.m_scaledValue, b.m_scaledValue);
    EXPECT_EQ(a.m_value, b.m_value);
    EXPECT_EQ(a.m_easing, b.m_easing);
    EXPECT_EQ(a.m_active, b.m_active);
    EXPECT_EQ(a.m_scale, b.m_scale);
    EXPECT_EQ(a.m_rate, b.m_rate);
}

}  // namespace

TEST_F(TweenRecordTest, FloatRecordHasOneCheckedWordPerField)
{
    CTweenValue1D tween;
    tween.start(2.0f, 6.0f, 800, 12);
    tween.setTimer(200.0f);
    ASSERT_EQ(saveToFile([&](CFile& f) { return tween.save(f); }), 1);
    const std::vector<uint8_t> bytes = readBytes(m_path);
    // One leading word, then ten fields of 8 bytes: a check word and the value.
    ASSERT_EQ(bytes.size(), 4u + 10u * 8u);
    // The leading word is the file position where the record ends, which lets a reader skip the
    // record whatever is inside it.
    EXPECT_EQ(wordAt(bytes, 0), 84u);
    // A field's check word is its own position in the file, so field 0 holds 4, field 1 holds 12
    // and field 9 holds 76. The values follow 4 bytes later, which gives the offsets 8, 16, 56 and
    // 64 below.
    for (uint32_t field = 0; field < 10; ++field) EXPECT_EQ(wordAt(bytes, 4 + 8 * field), 4 + 8 * field);
    EXPECT_EQ(wordAt(bytes, 8), std::bit_cast<uint32_t>(800.0f));   // duration
    EXPECT_EQ(wordAt(bytes, 16), std::bit_cast<uint32_t>(200.0f));  // timer
    EXPECT_EQ(wordAt(bytes, 56), 12u);                              // easing
    EXPECT_EQ(wordAt(bytes, 64), 1u);                               // active
}

TEST_F(TweenRecordTest, VectorRecordRoundTripRestoresEverythingButTheClock)
{
    CTweenValue3D saved = runningVector();
    nextFrame(16);
    saved.update();
    ASSERT_EQ(saveToFile([&](CFile& f) { return saved.save(f); }), 1);
    // The six single-word fields take 8 bytes each. Start, end, value and scaled value are vectors
    // and take 16: one check word for all three floats. Together that is 116 bytes.
    EXPECT_EQ(readBytes(m_path).size(), 4u + 6u * 8u + 4u * 16u);

    CTweenValue3D loaded;
    // A marker that would change if load() wrote the clock.
    loaded.m_clock = 77;
    CFile file(m_path);
    EXPECT_EQ(loaded.load(file), 1);
    EXPECT_EQ(file.getPosition(), file.getSize());
    expectSameFields(loaded, saved);
    EXPECT_EQ(loaded.m_clock, 77u);

    // The loaded record advances by the frame's step at its first update.
    nextFrame(16);
    const float before = loaded.m_timer;
    loaded.update();
    EXPECT_NEAR(loaded.m_timer - before, 16.0f * 0.75f, 1e-3);
}

TEST_F(TweenRecordTest, FloatRecordRoundTrip)
{
    CTweenValue1D saved;
    saved.m_scale = -2.0f;
    // A zero duration and an easing beyond the last curve: start() already settles both, so what
    // is saved is an ended record on 9 with easing 0, scaled to 9 * -2 = -18.
    saved.start(-3.0f, 9.0f, 0, 400);
    CTweenValue1D other;
    other.start(1.0f, 2.0f, 500, 40);
    ASSERT_EQ(saveToFile([&](CFile& f) { return saved.save(f) + other.save(f); }), 2);
    CTweenValue1D a, b;
    CFile file(m_path);
    EXPECT_EQ(a.load(file), 1);
    EXPECT_EQ(b.load(file), 1);
    EXPECT_EQ(a.m_value, 9.0f);
    EXPECT_EQ(a.m_scaledValue, -18.0f);
    EXPECT_EQ(a.m_easing, 0);
    EXPECT_EQ(a.m_active, 0);
    EXPECT_EQ(b.m_easing, 40);
    EXPECT_EQ(b.m_active, 1);
}

TEST_F(TweenRecordTest, CutRecordIsRefusedAndKeepsWhatWasRead)
{
    const CTweenValue3D saved = runningVector();
    ASSERT_EQ(saveToFile([&](CFile& f) { return saved.save(f); }), 1);
    const std::vector<uint8_t> whole = readBytes(m_path);
    // Tries each cut from an empty file to one byte short of the whole record.
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        writeBytes(m_path, std::vector<uint8_t>(whole.begin(), whole.begin() + length));
        CTweenValue3D loaded;
        loaded.m_rate = 5.0f;
        CFile file(m_path);
        EXPECT_EQ(loaded.load(file), 0);
        EXPECT_EQ(loaded.m_rate, 5.0f);  // the last field is never reached
        // 20 bytes hold the leading word and two whole fields, duration and timer, so from this
        // length on the timer has been read. Fields read before the cut keep their loaded values
        // although load() fails.
        if (length >= 20) {
            EXPECT_EQ(loaded.m_timer, saved.m_timer);
        }
    }
}

TEST_F(TweenRecordTest, WrongCheckWordFailsOnlyItsOwnRecord)
{
    const CTweenValue3D first = runningVector();
    CTweenValue1D second;
    second.start(0.0f, 4.0f, 300, 3);
    ASSERT_EQ(saveToFile([&](CFile& f) { return first.save(f) + second.save(f); }), 2);
    std::vector<uint8_t> bytes = readBytes(m_path);
    putWord(bytes, 4 + 8 * 2, 12345);  // the check word of the third field (start)
    writeBytes(m_path, bytes);

    CFile file(m_path);
    CTweenValue3D damaged;
    EXPECT_EQ(damaged.load(file), 0);
    EXPECT_EQ(damaged.m_timer, first.m_timer);  // read before the damage
    EXPECT_EQ(damaged.m_start, Vector3D());     // not read
    // After a failed field, load() moves to the end named by the leading word. That is what lets
    // the next record load normally, and it works because the damage left that word intact.
    EXPECT_EQ(file.getPosition(), wordAt(bytes, 0));
    CTweenValue1D next;
    EXPECT_EQ(next.load(file), 1);
    EXPECT_EQ(next.m_end, 4.0f);
    EXPECT_EQ(next.m_easing, 3);
}

TEST_F(TweenRecordTest, EasingThatNamesNoCurveLoadsAsLinear)
{
    CTweenValue1D saved;
    saved.start(0.0f, 10.0f, 1000, 5);
    ASSERT_EQ(saveToFile([&](CFile& f) { return saved.save(f); }), 1);
    std::vector<uint8_t> bytes = readBytes(m_path);
    putWord(bytes, 4 + 8 * 6 + 4, 0x7FFFFFFF);  // the easing's value
    writeBytes(m_path, bytes);
    CTweenValue1D loaded;
    CFile file(m_path);
    // A number outside the curves is no reason to refuse the record: load() succeeds and replaces
    // it with 0, as start() does. A quarter of the time then gives 10 * 0.25 = 2.5.
    EXPECT_EQ(loaded.load(file), 1);
    EXPECT_EQ(loaded.m_easing, 0);
    loaded.setTimer(250.0f);
    EXPECT_EQ(loaded.m_value, 2.5f);
}

TEST_F(TweenRecordTest, ShakeContinuesAfterARoundTrip)
{
    CEffectShake saved;
    saved.start(Vector3D(4, 2, 0), Vector3D(8, 4, 0), 120, 1, 1000, 5, 2);
    saved.setRate(0.5f);
    // 23 frames of 10 ms put the save at 230 ms, inside the second 120 ms period and not on a
    // boundary between two.
    for (int i = 0; i < 23; ++i) nextFrame(10), saved.update();
    ASSERT_EQ(saveToFile([&](CFile& f) { return saved.save(f); }), 1);

    CEffectShake loaded;
    CFile file(m_path);
    ASSERT_EQ(loaded.load(file), 1);
    EXPECT_EQ(file.getPosition(), file.getSize());
    EXPECT_EQ(loaded.getMode(), 1);
    EXPECT_EQ(loaded.m_period, 120u);
    EXPECT_EQ(loaded.m_halfPeriod, saved.m_halfPeriod);
    EXPECT_EQ(loaded.m_sign, saved.m_sign);
    // Both shakes see the same frames, so their offsets must match exactly at each step. The loop
    // ends with the saved one, and the check after it makes sure that the loaded one ended on the
    // same frame.
    while (saved.isActive()) {
        nextFrame(10);
        saved.update();
        loaded.update();
        ASSERT_EQ(*loaded.getOffset(), *saved.getOffset());
    }
    EXPECT_EQ(loaded.isActive(), 0);
}

TEST_F(TweenRecordTest, RandomShakeDrawsTheSameTargetsAfterARoundTrip)
{
    CEffectRandomShake saved;
    saved.start(Vector3D(5, 5, 5), Vector3D(5, 5, 5), 50, 0, 1000, 0, 0);
    for (int i = 0; i < 17; ++i) nextFrame(10), saved.update();
    ASSERT_EQ(saveToFile([&](CFile& f) { return saved.save(f); }), 1);

    CEffectRandomShake loaded;
    CFile file(m_path);
    ASSERT_EQ(loaded.load(file), 1);
    EXPECT_EQ(file.getPosition(), file.getSize());
    // Counts the frames on which the offset changed. Without it, two shakes that both stood still
    // would pass the comparison.
    int newTargets = 0;
    while (saved.isActive()) {
        const Vector3D before = *saved.getOffset();
        nextFrame(10);
        saved.update();
        loaded.update();
        ASSERT_EQ(*loaded.getOffset(), *saved.getOffset());
        if (!(before == *saved.getOffset())) ++newTargets;
    }
    EXPECT_GT(newTargets, 5);
}

TEST_F(TweenRecordTest, DamagedShakeRecordsAreRefusedAndSkipped)
{
    CEffectRandomShake saved;
    saved.start(Vector3D(5, 5, 5), Vector3D(1, 1, 1), 50, 0, 1000, 0, 0);
    // Puts more data behind the shake, so that a load stopping at the end of its record differs
    // from one running to the end of the file.
    CTweenValue1D after;
    after.start(0.0f, 1.0f, 10, 0);
    ASSERT_EQ(saveToFile([&](CFile& f) { return saved.save(f) + after.save(f); }), 2);
    const std::vector<uint8_t> whole = readBytes(m_path);
    const uint32_t shakeEnd = wordAt(whole, 0);
    // A random shake is stored as two records in a row: the plain shake, then a second one with
    // the generator. The word at the end of the first gives the end of the second.
    const uint32_t randomEnd = wordAt(whole, shakeEnd);
    // Damage: a nested tween's check word, the shake's own field, the generator record's size word.
    const struct {
        const char* name;
        size_t at;
        // The end of whichever of the two records holds the damage. If the first fails, load()
        // stops there and does not go on to the second.
        uint32_t endsAt;
    } cases[] = {
        {"nested time tween", 4 + 4 + 4, shakeEnd},
        {"period field", shakeEnd - 16, shakeEnd},
        {"generator size", shakeEnd + 4 + 4 + 4, randomEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the undamaged bytes each time, so a case has just one wrong word.
        std::vector<uint8_t> bytes = whole;
        putWord(bytes, c.at, 999999);
        writeBytes(m_path, bytes);
        CEffectRandomShake loaded;
        CFile file(m_path);
        EXPECT_EQ(loaded.load(file), 0);
        if (c.endsAt == shakeEnd)
            EXPECT_EQ(file.getPosition(), shakeEnd);
        else
            EXPECT_EQ(file.getPosition(), randomEnd);
    }
}

// Writes the tween_record fuzz target's seeds into the folder
// VASKEL_TWEEN_SEEDS names (run on purpose: scripts/write-fuzz-seeds): the four
// records the target reads, in its order, for one easing of each curve family
// in both shake modes, caught running, settling and finished.
TEST_F(TweenRecordTest, DISABLED_WriteFuzzSeeds)
{
    const char* folder = std::getenv("VASKEL_TWEEN_SEEDS");
    // Stops the test here when the variable is not set, since building a std::string from a null
    // pointer is undefined. The DISABLED_ prefix keeps the test out of a normal run.
    ASSERT_NE(folder, nullptr);
    // Against the 600 ms run, 7 frames are 70 ms and early, 58 are 580 ms and just before the end,
    // and 70 are 700 ms and past it.
    const struct {
        const char* name;
        EasingType easing;
        int shakeMode;
        int frames;  // 10 ms each, of a 600 ms run
    } seeds[] = {
        {"power_running", EasingType::PowerInOut3, 0, 20},   {"back_running", EasingType::BackOut5, 1, 35},
        {"elastic_settling", EasingType::ElasticIn2, 1, 58}, {"bounce_running", EasingType::BounceOut4, 0, 7},
        {"sine_finished", EasingType::SineInOut2, 1, 70},
    };
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.name);
        const int easing = static_cast<int>(seed.easing);
        CTweenValue1D scalar;
        CTweenValue3D vector;
        CEffectShake shake;
        CEffectRandomShake randomShake;
        scalar.start(-2.0f, 7.0f, 600, easing);
        vector.start(Vector3D(1, 2, 3), Vector3D(-4, 8, 0.5f), 600, easing);
        shake.start(Vector3D(4, 2, 0), Vector3D(8, 4, 1), 90, seed.shakeMode, 600, easing, easing);
        randomShake.start(Vector3D(5, 5, 5), Vector3D(1, 2, 3), 40, seed.shakeMode, 600, easing, 0);
        for (int i = 0; i < seed.frames; ++i) {
            nextFrame(10);
            scalar.update();
            vector.update();
            shake.update();
            randomShake.update();
        }
        const std::string path = std::string(folder) + "/" + seed.name + ".bin";
        CFile file;
        ASSERT_EQ(file.open(path, 0, 1, 0), 0);
        // Each save adds 1, so 4 means that all were written. A failure here is reported and the
        // remaining seeds are still produced.
        EXPECT_EQ(scalar.save(file) + vector.save(file) + shake.save(file) + randomShake.save(file), 4);
    }
}
