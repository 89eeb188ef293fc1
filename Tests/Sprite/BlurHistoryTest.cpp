// The afterimage history: which frames it keeps and draws, and its record.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "App/CFile.h"
#include "App/IntVectorField.h"
#include "App/StateValues.h"
#include "Sprite/SBlurHistory.h"
#include "TestFiles.h"
#include "TestPaths.h"

using Vaskel::CFile;
using Vaskel::SBlurHistory;
using Vaskel::SDrawInstance;

namespace {

// The mark goes into a corner and a UV, so instances with different marks count as different
// pictures and equal marks as a still one.
SDrawInstance instanceMarked(float mark)
{
    SDrawInstance instance;
    instance.rows[0] = Vurne::Vector4D(mark, 0.0f, 0.0f, 1.0f);
    instance.colours[0] = 0xFF00FF00u;
    instance.uvs[3] = Vurne::Vector2D(mark, 1.0f);
    return instance;
}

// Draws `frames` frames; a moving owner draws a new picture each time.
void drawFrames(SBlurHistory& history, int frames, bool moving)
{
    // Each frame needs this order: begin it, push as many instances as beginFrame was told, then
    // build the list from the frames held. A still owner pushes mark 0 every time.
    for (int f = 0; f < frames; ++f) {
        history.beginFrame(1);
        history.pushInstance(instanceMarked(moving ? static_cast<float>(f) : 0.0f));
        history.buildFrameList();
    }
}

// One setting of the history and what 30 drawn frames must leave behind. The numbers in drawList
// are positions in the held frames, where 0 is the oldest and the last is the current one.
struct SListCase {
    const char* name;
    int mode;
    int order;
    bool moving;
    size_t frames;
    std::vector<int> drawList;
};

// An interval of 100 ms is 100 x 0.06 = 6 frames, so three afterimages have ages 18, 12 and 6.
// With 24 frames held the current one is 23, and the afterimages are 23 - 18 = 5, 11 and 17. Mode
// 1 holds 18, so the current one is 17 and age 18 would give -1, which becomes 0.
TEST(BlurHistoryTest, FramesKeptAndDrawn)
{
    const SListCase cases[] = {
        // keep = 4 x 100 x 0.06 = 24; afterimage ages 18, 12, 6.
        {"mode 0, oldest first", 0, 1, true, 24, {5, 11, 17, 23}},
        {"mode 0, current first", 0, 0, true, 24, {23, 17, 11, 5}},
        // keep = 18: the oldest afterimage (age 18) falls back to frame 0.
        {"mode 1", 1, 1, true, 18, {0, 5, 11, 17}},
        {"mode 1, still picture: no trail", 1, 1, false, 18, {17}},
        {"mode 0, still picture: one afterimage for the run", 0, 1, false, 24, {17, 23}},
    };
    for (const SListCase& c : cases) {
        SCOPED_TRACE(c.name);
        SBlurHistory history;
        history.count = 3;
        history.intervalMs = 100;
        history.mode = c.mode;
        history.order = c.order;
        // Thirty frames are more than either mode keeps, so the oldest have already been dropped
        // when the sizes are checked.
        drawFrames(history, 30, c.moving);
        EXPECT_EQ(history.frames.size(), c.frames);
        EXPECT_EQ(history.drawList, c.drawList);
    }
}

TEST(BlurHistoryTest, GrowingTrailLetsTheOldestFrameStandIn)
{
    SBlurHistory history;
    // With ten frames drawn the current one is 9. Ages 18 and 12 both reach back before the first
    // frame and fall to frame 0, which is listed once and not twice.
    history.count = 3;
    history.intervalMs = 100;
    drawFrames(history, 10, true);
    // Ages 18 and 12 are not there yet; age 6 is frame 3; frame 0 stands in.
    EXPECT_EQ(history.drawList, (std::vector<int>{0, 3, 9}));
}

// A history left at its defaults has no afterimages, so each new frame replaces the one before and
// the current frame is always position 0.
TEST(BlurHistoryTest, WithoutTrailOnlyTheCurrentFrameIsHeld)
{
    SBlurHistory history;
    drawFrames(history, 5, true);
    EXPECT_EQ(history.frames.size(), 1u);
    EXPECT_EQ(history.drawList, (std::vector<int>{0}));
}

TEST(BlurHistoryTest, HugeIntervalsSaturate)
{
    SBlurHistory history;
    history.count = 1000;
    history.intervalMs = 0xFFFFFFF0u;  // a negative script value taken as unsigned
    // The true value is about 1001 x 4294967280 x 0.06, far above 32 bits. It must stop at the
    // largest value, since a wrapped result could be small and throw frames away.
    EXPECT_EQ(history.keepCount(), 0xFFFFFFFFu);
    // Entry 0 is the oldest afterimage, 1000 intervals back, so its age passes 32 bits too.
    EXPECT_EQ(history.ageOf(0), 0xFFFFFFFFu);
    drawFrames(history, 3, true);
    EXPECT_EQ(history.frames.size(), 3u);
}

// With fade on, entry i of n gets alpha x (i + 1) / n, so 0.8 over four entries gives 0.2, 0.4,
// 0.6 and 0.8. Order 1 draws the oldest first, which makes the current frame the strongest. With
// fade off every entry has the plain alpha.
TEST(BlurHistoryTest, FadingWeights)
{
    SBlurHistory history;
    history.alpha = 0.8f;
    history.fade = 1;
    history.order = 1;
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(history.weightAt(i, 4), expected[i]);
    history.fade = 0;
    EXPECT_FLOAT_EQ(history.weightAt(0, 4), 0.8f);
}

constexpr uint32_t kMarker = 0x4D52414Bu;  // a word written after the record

// Saves and loads a history through a file in a temporary folder. The marker word behind the
// record shows whether a load stopped exactly at the record's end, even when it failed.
class BlurHistoryRecordTest : public testing::Test {
protected:
    void SetUp() override { m_path = TestPaths::makeTempDir("blur-record") / "state.bin"; }

    // Writes the record followed by the marker word; the record's result.
    int save(const SBlurHistory& history)
    {
        CFile file;
        EXPECT_EQ(file.open(m_path.string(), 0, 1, 0), 0);
        const int result = history.serialize(file);
        Vaskel::writeU32(file, kMarker);
        return result;
    }

    // Loads into `history`; the result, and whether the marker follows.
    int load(SBlurHistory& history, bool& atEnd)
    {
        CFile file(m_path.string());
        const int result = history.deserialize(file);
        uint32_t marker = 0;
        // Read whatever deserialize answered. The marker starts at 0, so a failed read cannot pass
        // for a match.
        atEnd = Vaskel::readU32(file, marker) == 1 && marker == kMarker;
        return result;
    }

    // Two frames of three instances, marked 0, 1, 2 and 10, 11, 12, so that swapped frames or
    // instances show up. An interval of 50 ms is 3 frames, and the trail is long enough to hold
    // both.
    static SBlurHistory sample()
    {
        SBlurHistory history;
        history.count = 2;
        history.intervalMs = 50;
        history.alpha = 0.5f;
        history.order = 0;
        history.fade = 1;
        for (int f = 0; f < 2; ++f) {
            history.beginFrame(3);
            for (int i = 0; i < 3; ++i) history.pushInstance(instanceMarked(static_cast<float>(f * 10 + i)));
        }
        history.buildFrameList();
        return history;
    }

    std::filesystem::path m_path;
};

TEST_F(BlurHistoryRecordTest, RoundTrip)
{
    const SBlurHistory saved = sample();
    ASSERT_EQ(saved.frames.size(), 2u);
    ASSERT_EQ(save(saved), 1);
    SBlurHistory loaded;
    bool atEnd = false;
    ASSERT_EQ(load(loaded, atEnd), 1);
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(loaded.count, saved.count);
    EXPECT_EQ(loaded.intervalMs, saved.intervalMs);
    EXPECT_EQ(loaded.alpha, saved.alpha);
    EXPECT_EQ(loaded.order, saved.order);
    EXPECT_EQ(loaded.fade, saved.fade);
    EXPECT_EQ(loaded.drawList, saved.drawList);
    // The sizes have to match before the loop, which indexes both lists by the saved size.
    ASSERT_EQ(loaded.frames.size(), saved.frames.size());
    for (size_t f = 0; f < saved.frames.size(); ++f) {
        ASSERT_EQ(loaded.frames[f].size(), 3u);
        EXPECT_EQ(std::memcmp(loaded.frames[f].data(), saved.frames[f].data(), 3 * sizeof(SDrawInstance)), 0);
    }
}

TEST_F(BlurHistoryRecordTest, DamagedRecordsFailAndLeaveTheStreamAtTheirEnd)
{
    // Offsets in the record: 8 count, 48 frame count, 56 first frame's
    // instance count; the draw list's length word closes the record, before
    // its entries.
    struct SDamage {
        // When fromEnd is set, offset is not used and the word is placed at the draw list's length
        // instead.
        const char* name;
        size_t offset;
        uint32_t value;
        bool fromEnd;
    };
    const SDamage damages[] = {
        {"bad check word", 4, 0x12345678u, false},
        {"frame count beyond the record", 48, 0x7FFFFFFFu, false},
        {"instance count beyond the record", 56, 0x00FFFFFFu, false},
        {"draw list beyond the record", 0, 0x40000000u, true},
    };
    ASSERT_EQ(save(sample()), 1);
    const std::vector<uint8_t> original = TestFiles::readBytes(m_path);
    const size_t recordEnd = original.size() - 4;
    // Counts back from the record's end over the 4-byte entries and then over the length word
    // itself. With two entries, that is 12 bytes before the end.
    const size_t listLength = recordEnd - 4 * sample().drawList.size() - 4;
    for (const SDamage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Each case starts from the undamaged bytes, so only one word is wrong at a time.
        std::vector<uint8_t> bytes = original;
        const size_t at = damage.fromEnd ? listLength : damage.offset;
        TestFiles::putWord(bytes, at, damage.value);
        TestFiles::writeBytes(m_path, bytes);
        SBlurHistory loaded;
        bool atEnd = false;
        EXPECT_EQ(load(loaded, atEnd), 0);
        // A failed load must still move to the record's end, so that whatever follows in the same
        // stream can be read.
        EXPECT_TRUE(atEnd);
        EXPECT_LE(loaded.frames.size(), 2u);
        // Whatever was kept stays drawable: every afterimage is walked each frame.
        EXPECT_LE(loaded.count, SBlurHistory::kMaxLoadedCount);
    }
    // Cut short inside the second frame.
    std::vector<uint8_t> cut(original.begin(), original.begin() + 300);
    TestFiles::writeBytes(m_path, cut);
    SBlurHistory loaded;
    bool atEnd = false;
    // The cut also removes the marker, so only the result is checked here.
    EXPECT_EQ(load(loaded, atEnd), 0);
}

TEST_F(BlurHistoryRecordTest, CountsAreHeldToTheLimitOnEveryPath)
{
    // An older save with more afterimages than a trail holds loads, cut to the limit.
    SBlurHistory saved = sample();
    // Set after the frames were built, so only the stored count is extreme and the frames stay as
    // sample made them.
    saved.count = 0xFFFFFFFFu;
    ASSERT_EQ(save(saved), 1);
    SBlurHistory loaded;
    bool atEnd = false;
    EXPECT_EQ(load(loaded, atEnd), 1);
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(loaded.count, SBlurHistory::kMaxLoadedCount);
    // The writer stores the count a trail can hold.
    const std::vector<uint8_t> bytes = TestFiles::readBytes(m_path);
    // Takes the count straight from byte 8 of the file, which shows that the limit was applied
    // while writing and not only while loading.
    uint32_t written = 0;
    std::memcpy(&written, bytes.data() + 8, 4);
    EXPECT_EQ(written, SBlurHistory::kMaxLoadedCount);
}

TEST_F(BlurHistoryRecordTest, FailedLoadKeepsTheFieldsReadBeforeTheFailure)
{
    ASSERT_EQ(save(sample()), 1);
    std::vector<uint8_t> bytes = TestFiles::readBytes(m_path);
    // Flipping all eight bits is certain to change the check word, whatever it was.
    bytes[28] ^= 0xFFu;  // the check word before the order flag
    TestFiles::writeBytes(m_path, bytes);
    SBlurHistory loaded;
    // 7 differs from the saved order 0 and fade 1, so a value that was read by mistake would be
    // noticed.
    loaded.order = 7;
    loaded.fade = 7;
    bool atEnd = false;
    EXPECT_EQ(load(loaded, atEnd), 0);
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(loaded.count, 2u);
    EXPECT_EQ(loaded.intervalMs, 50u);
    EXPECT_EQ(loaded.alpha, 0.5f);
    EXPECT_EQ(loaded.order, 7) << "read after the failure: untouched";
    EXPECT_EQ(loaded.fade, 7);
}

// The last argument of readIntVector is the position where the record ends. Three items take 4
// bytes for the length and 12 for the values, so an end of 16 fits, while 12 leaves room for only
// two items and must be refused.
TEST_F(BlurHistoryRecordTest, IntVectorReadRefusesLengthsBeyondTheEnd)
{
    {
        // The block ends the writing file object before the same path is opened for reading.
        CFile file;
        ASSERT_EQ(file.open(m_path.string(), 0, 1, 0), 0);
        ASSERT_EQ(Vaskel::writeIntVector(file, {-1, 7, 0x7FFFFFFF}), 1);
    }
    std::vector<int> items;
    {
        CFile file(m_path.string());
        ASSERT_EQ(Vaskel::readIntVector(file, items, 16), 1);
        EXPECT_EQ(items, (std::vector<int>{-1, 7, 0x7FFFFFFF}));
    }
    {
        CFile file(m_path.string());
        EXPECT_EQ(Vaskel::readIntVector(file, items, 12), 0) << "the record ends before the last item";
    }
}

}  // namespace
