// Save-state framing: exact bytes of a record, round trips, and damaged or
// cut records that must fail cleanly and leave the stream at a sane place.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "App/CFile.h"
#include "App/SStateRecord.h"
#include "App/StateValues.h"
#include "ByteIO/CByteWriter.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/CRandom.h"

using namespace Vaskel;

namespace {

using TestFiles::appendWord;
using TestFiles::readBytes;
using TestFiles::wordAt;
using TestFiles::writeBytes;

// Writes a record of the given 32-bit fields at the current position.
int saveWords(CFile& file, const std::vector<uint32_t>& values)
{
    // The start position has to be kept and handed to end, since the record's first word names a
    // position known only once the fields are written.
    const uint32_t start = SStateRecord::begin(file);
    bool complete = true;
    for (uint32_t value : values) {
        // Each field is preceded by a check word holding its own file position, which lets a
        // reader notice that it is out of step.
        SStateRecord::putCheckWord(file);
        if (!writeU32(file, value)) {
            complete = false;
            break;
        }
    }
    // Runs even after a failed write, so that a record once begun is also ended.
    SStateRecord::end(file, start);
    return complete ? 1 : 0;
}

// Reads up to `count` 32-bit fields of a record.
int loadWords(CFile& file, size_t count, std::vector<uint32_t>& values)
{
    values.clear();
    // An end position of 0 means the record could not be opened; the loop is then skipped, but
    // close is still called.
    const uint32_t end = SStateRecord::open(file);
    bool failed = end == 0;
    for (size_t i = 0; i < count && !failed; ++i) {
        uint32_t value = 0;
        // The check word is tested before the value is read. Values read before a failure stay in
        // the vector, which the tests use to see how far reading got.
        if (!SStateRecord::expectCheckWord(file) || !readU32(file, value)) {
            failed = true;
            break;
        }
        values.push_back(value);
    }
    // Close receives both the end position and the failure flag: it yields the result and also
    // decides where the stream is left.
    return SStateRecord::close(file, end, failed);
}

class StateRecordTest : public ::testing::Test {
protected:
    void SetUp() override { m_path = (TestPaths::makeTempDir("state-record") / "state.bin").string(); }

    // A file of `padding` zero bytes followed by one two-field record.
    void writePaddedRecord(uint32_t padding, uint32_t first, uint32_t second)
    {
        CFile file;
        ASSERT_EQ(file.open(m_path, 0, 1, 0), 0);
        // The padding moves the record away from position 0, so absolute positions in its words
        // cannot be mistaken for offsets within the record.
        const std::vector<uint8_t> zeros(padding, 0);
        ASSERT_EQ(file.write(zeros.data(), padding), padding);
        ASSERT_EQ(saveWords(file, {first, second}), 1);
    }

    std::string m_path;
};

}  // namespace

TEST_F(StateRecordTest, TwoFieldRecordHasTheDocumentedBytes)
{
    writePaddedRecord(100, 0xAABBCCDD, 7);
    const std::vector<uint8_t> bytes = readBytes(m_path);
    ASSERT_EQ(bytes.size(), 120u);
    // The record starts at 100 and takes 20 bytes: the end position 120, then check word 104
    // stored at 104 with its value at 108, then check word 112 stored at 112 with its value at
    // 116.
    const uint32_t expected[] = {120, 104, 0xAABBCCDD, 112, 7};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(wordAt(bytes, 100 + 4 * i), expected[i]) << "word " << i;
    EXPECT_EQ(bytes[100], 120);  // little-endian
}

TEST_F(StateRecordTest, ReadsBackAndSkipsFieldsItDoesNotKnow)
{
    writePaddedRecord(100, 11, 22);
    CFile file(m_path);
    std::vector<uint32_t> values;
    struct Case {
        size_t fieldsKnown;
        int result;
        std::vector<uint32_t> values;
    };
    // Knowing fewer fields than were saved is no error: the rest is skipped. Asking for a third
    // field fails at 120, where the file ends, yet the first two values are kept. The stream
    // stands at 120 after each case.
    const Case cases[] = {{2, 1, {11, 22}}, {1, 1, {11}}, {0, 1, {}}, {3, 0, {11, 22}}};
    for (const Case& c : cases) {
        ASSERT_EQ(file.seekStart(100), 0);
        EXPECT_EQ(loadWords(file, c.fieldsKnown, values), c.result) << c.fieldsKnown;
        EXPECT_EQ(values, c.values) << c.fieldsKnown;
        EXPECT_EQ(file.getPosition(), 120u) << c.fieldsKnown;
    }
}

TEST_F(StateRecordTest, ReadingOneWordEarlyFailsAtTheFirstCheckWord)
{
    writePaddedRecord(100, 11, 22);
    std::vector<uint8_t> bytes = readBytes(m_path);
    // The word at 96 names position 200: the reader skips there.
    bytes[96] = 200;
    writeBytes(m_path, bytes);
    CFile file(m_path);
    // Starting at 96 takes 200 as the end position. The next word, at 100, should then hold 100
    // but holds the real record's end word 120, so no value is read. Close still moves to 200,
    // although the file has only 120 bytes.
    ASSERT_EQ(file.seekStart(96), 0);
    std::vector<uint32_t> values;
    EXPECT_EQ(loadWords(file, 2, values), 0);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(file.getPosition(), 200u);
}

TEST_F(StateRecordTest, DamagedEndWordsNeverMoveTheReaderBackwards)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Builds a one-field record at position 8 with a chosen end word; its check word 12 and value
    // 5 are correct, and 20 would be the right end.
    auto record = [](uint32_t endWord) {
        std::vector<uint8_t> bytes(8, 0);
        appendWord(bytes, endWord);
        appendWord(bytes, 12);
        appendWord(bytes, 5);
        return bytes;
    };
    // The end words 0, 4 and 10 all lie before position 12, where the end word itself stops, so
    // none can be a real end. The last case has only two of the end word's four bytes.
    const Case cases[] = {
        {"end word 0", record(0)},
        {"end word before the record", record(4)},
        {"end word inside the end word", record(10)},
        {"cut inside the end word", {0, 0, 0, 0, 0, 0, 0, 0, 20, 0}},
    };
    for (const Case& c : cases) {
        writeBytes(m_path, c.bytes);
        CFile file(m_path);
        ASSERT_EQ(file.seekStart(8), 0);
        std::vector<uint32_t> values;
        EXPECT_EQ(loadWords(file, 1, values), 0) << c.name;
        // A failed load may leave the stream further on, but not before the record's start, so a
        // caller cannot be sent back over data it has already read.
        EXPECT_GE(file.getPosition(), 8u) << c.name;
    }
}

TEST_F(StateRecordTest, StringsRoundTripAndBadCountsFail)
{
    {
        // The inner scope ends the writer before the bytes are read back.
        CFile file;
        ASSERT_EQ(file.open(m_path, 0, 1, 0), 0);
        EXPECT_EQ(writeString(file, ""), 1);
        EXPECT_EQ(writeString(file, "save \xE3\x81\x82"), 1);
    }
    const std::vector<uint8_t> bytes = readBytes(m_path);
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(wordAt(bytes, 0), 1u);  // the empty string: count 1 and one 0 byte
    EXPECT_EQ(bytes[4], 0);

    CFile file(m_path);
    // Starts out non-empty so that reading the empty string is seen to replace the old text.
    std::string text = "stale";
    EXPECT_EQ(readString(file, text), 1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(readString(file, text), 1);
    EXPECT_EQ(text, "save \xE3\x81\x82");

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        std::string text;
    };
    // Count and payload are given separately, so a case can claim more bytes than it stores.
    auto stored = [](uint32_t count, const std::string& payload) {
        ByteIO::CByteWriter bytes;
        bytes.u32(count);
        bytes.text(payload);
        return bytes.release();
    };
    // The count covers the terminating 0 when there is one, but neither a missing terminator nor
    // an early one is an error. Too few bytes for the count is an error, and the caller's string
    // then keeps its old text. The explicit length 5 is needed because a plain literal would end
    // at the embedded 0.
    const Case cases[] = {
        {"count 0 is the empty text", stored(0, ""), 1, ""},
        {"stops at the first 0 byte", stored(5, std::string("ab\0cd", 5)), 1, "ab"},
        {"no terminating 0", stored(3, "abc"), 1, "abc"},
        {"count past the end of the file", stored(0xFFFFFFF0u, "abc"), 0, "keep"},
        {"one byte short", stored(4, "abc"), 0, "keep"},
        {"cut inside the count", {1, 0}, 0, "keep"},
    };
    for (const Case& c : cases) {
        writeBytes(m_path, c.bytes);
        CFile damaged(m_path);
        std::string value = "keep";
        EXPECT_EQ(readString(damaged, value), c.result) << c.name;
        EXPECT_EQ(value, c.text) << c.name;
    }
}

TEST_F(StateRecordTest, RandomStateRoundTripReplaysTheDraws)
{
    Vurne::CRandom original;
    original.Seed(1234);
    // Fifty draws move the generator away from its freshly seeded position, so the saved index
    // matters too.
    for (int i = 0; i < 50; ++i) original.GetUInt32();
    {
        CFile file;
        ASSERT_EQ(file.open(m_path, 0, 1, 0), 0);
        EXPECT_EQ(saveRandomState(file, original), 1);
    }
    // Two words, the index and the state size, come before the 2496 state bytes, which are 624
    // words of 4 bytes.
    EXPECT_EQ(readBytes(m_path).size(), 8u + 2496u);
    CFile file(m_path);
    Vurne::CRandom restored;
    ASSERT_EQ(loadRandomState(file, restored), 1);
    // 700 draws are more than the 624 state words, so the comparison runs past a regeneration of
    // the whole state.
    for (int i = 0; i < 700; ++i) ASSERT_EQ(restored.GetUInt32(), original.GetUInt32());
}

TEST_F(StateRecordTest, DamagedRandomStateLeavesTheStateWordsAlone)
{
    Vurne::CRandom source;
    source.Seed(99);
    std::vector<uint8_t> words(source.GetMersenneTwisterSize());
    source.GetMersenneTwister(words.data());

    struct Case {
        const char* name;
        uint32_t sizeWord;
        size_t stateBytes;
    };
    // One case has a size word other than 2496, the other has the right size but only 2000 bytes
    // behind it.
    const Case cases[] = {
        {"size differs", 1000, 1000},
        {"state cut short", 2496, 2000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        appendWord(bytes, 17);
        appendWord(bytes, c.sizeWord);
        bytes.insert(bytes.end(), words.begin(), words.begin() + c.stateBytes);
        writeBytes(m_path, bytes);

        Vurne::CRandom target;  // default seed
        CFile file(m_path);
        EXPECT_EQ(loadRandomState(file, target), 0) << c.name;
        EXPECT_EQ(target.GetMersenneTwisterCount(), 17u) << c.name;  // the index is taken at once
        // A default-seeded generator with only its index set to 17 must draw the same number as
        // the target, which shows that the target's words were not replaced.
        Vurne::CRandom fresh;
        fresh.SetMersenneTwisterCount(17);
        EXPECT_EQ(target.GetUInt32(), fresh.GetUInt32()) << c.name;  // but not the words
    }
}

TEST_F(StateRecordTest, FileWithoutAFileDoesNothing)
{
    CFile file((TestPaths::makeTempDir("state-record-missing") / "missing.bin").string());
    EXPECT_EQ(file.isOpened(), 0);
    uint8_t byte = 0;
    EXPECT_EQ(file.read(&byte, 1), 0u);
    EXPECT_EQ(file.getPosition(), 0u);
    EXPECT_EQ(file.getSize(), 0u);
    EXPECT_EQ(file.getLoadData(), nullptr);
    EXPECT_EQ(file.flush(), -1);

    // A CFile that was never opened behaves like one whose path is missing: transfers report 0
    // bytes, seeks report -1, and close does no harm.
    CFile nothing;
    EXPECT_EQ(nothing.write("x", 1), 0u);
    EXPECT_EQ(nothing.seekStart(0), -1);
    EXPECT_EQ(nothing.seek(1), -1);
    EXPECT_EQ(nothing.seekEnd(0), -1);
    EXPECT_EQ(nothing.load(), 0u);
    nothing.close();
    std::vector<uint32_t> values;
    EXPECT_EQ(loadWords(nothing, 1, values), 0);
}
