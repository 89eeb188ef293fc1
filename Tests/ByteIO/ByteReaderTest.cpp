/*
 * Checks that a byte reader gives the same little-endian values and the same sticky failure
 * whether it reads from memory or pulls from a stream callback. The field tests share one byte
 * table, one fake stream and one list of expectations, so the sources are held to identical
 * results. The remaining tests cover what differs by source: a stream may have no known length,
 * may deliver a field in pieces and cannot lend out a view of its bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "ByteIO/CByteReader.h"

using ByteIO::CByteReader;

namespace {

// The 29 bytes must stay in the order in which expectFields reads them, because a reader has no
// field markers to resynchronise on.
const std::vector<std::uint8_t> kFields = {
    0x81,                                            // u8
    0x34, 0x12,                                      // u16
    0x78, 0x56, 0x34, 0x12,                          // u32
    0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01,  // u64
    0xfe, 0xff,                                      // i16 -2
    0x00, 0x00, 0xc0, 0x3f,                          // f32 1.5
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xc0,  // f64 -2.5
};

// A stream over a byte vector that hands out at most `chunk` bytes per call,
// the way a file or pipe may.
ByteIO::PullSource streamOver(const std::vector<std::uint8_t>& bytes, std::size_t chunk = 1000)
{
    // The offset lives behind a shared pointer so that copies of the callback continue from one
    // position. The vector itself is captured by reference and must outlive any reader built on
    // the stream.
    auto position = std::make_shared<std::size_t>(0);
    return [&bytes, position, chunk](void* buffer, std::size_t size) {
        // At the end of the data this gives 0, which is how the source says it has run dry. With a
        // chunk of 3, eight bytes need at least three calls, for example 3, 3 and 2.
        const std::size_t count = std::min({size, chunk, bytes.size() - *position});
        std::memcpy(buffer, bytes.data() + *position, count);
        *position += count;
        return count;
    };
}

void expectFields(CByteReader& reader)
{
    EXPECT_EQ(reader.u8(), 0x81u);
    EXPECT_EQ(reader.u16(), 0x1234u);
    EXPECT_EQ(reader.u32(), 0x12345678u);
    EXPECT_EQ(reader.u64(), 0x0123456789abcdefull);
    EXPECT_EQ(reader.i16(), -2);
    EXPECT_EQ(reader.f32(), 1.5f);
    EXPECT_EQ(reader.f64(), -2.5);
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(reader.position(), kFields.size());
}

}  // namespace

TEST(ByteReader, ReadsLittleEndianFieldsFromASpanAndAStream)
{
    CByteReader overSpan(kFields);
    expectFields(overSpan);
    EXPECT_TRUE(overSpan.atEnd());

    CByteReader overSizedStream(streamOver(kFields), kFields.size());
    expectFields(overSizedStream);
    EXPECT_TRUE(overSizedStream.atEnd());

    // A short-read stream of unknown length still yields whole fields.
    CByteReader overTrickle(streamOver(kFields, 3));
    expectFields(overTrickle);
    EXPECT_FALSE(overTrickle.knowsSize());
}

TEST(ByteReader, SignedReadsSignExtend)
{
    // Eight bytes cover the reads of 1, 1, 2 and 4 exactly, so the 64-bit read needs a fresh
    // reader.
    const std::vector<std::uint8_t> ones(8, 0xff);
    CByteReader reader(ones.data(), ones.size());
    EXPECT_EQ(reader.i8(), -1);
    EXPECT_EQ(reader.i8(), -1);
    EXPECT_EQ(reader.i16(), -1);
    EXPECT_EQ(reader.i32(), -1);
    CByteReader wide(ones.data(), ones.size());
    EXPECT_EQ(wide.i64(), -1);
}

TEST(ByteReader, AFieldPastTheEndFailsWithoutMovingAndStaysFailed)
{
    const std::uint8_t three[] = {1, 2, 3};
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "span");
        const std::vector<std::uint8_t> bytes(three, three + 3);
        // The stream is told its length of 3, so like the span it must refuse a four-byte field
        // with the position still at 0.
        CByteReader reader = stream ? CByteReader(streamOver(bytes), 3) : CByteReader(three, 3);
        EXPECT_EQ(reader.u32(), 0u);
        EXPECT_TRUE(reader.failed());
        EXPECT_EQ(reader.position(), 0u);
        // Sticky: even a field that would fit now reads as zero.
        EXPECT_EQ(reader.u8(), 0u);
        // Starting from 7 shows that a failed read overwrites its target with zero.
        std::uint16_t value = 7;
        EXPECT_FALSE(reader.read(value));
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(reader.position(), 0u);
    }
}

TEST(ByteReader, AStreamEndingEarlyFailsAndZeroesTheField)
{
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    CByteReader reader(streamOver(bytes));  // length unknown: the source runs dry mid-field
    // The nines reveal whether the field is cleared: three bytes do arrive, yet all four must end
    // as zero.
    std::uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(reader.bytes(out, 4));
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(std::count(out, out + 4, 0), 4);
}

TEST(ByteReader, CountChecksRejectWhatCannotFitBeforeAllocating)
{
    const std::vector<std::uint8_t> bytes(16, 0);
    struct Case {
        std::uint64_t count;
        std::uint64_t elementSize;
        bool fits;
    };
    // The last row is 2^63 elements of 2 bytes. Its product wraps to 0 in 64 bits, so a check that
    // simply multiplied would let it through.
    const Case cases[] = {
        {16, 1, true},
        {4, 4, true},
        {0, 1000, true},
        {17, 1, false},
        {5, 4, false},
        {std::numeric_limits<std::uint64_t>::max(), 2, false},  // the byte size overflows
        {std::numeric_limits<std::uint64_t>::max() / 2 + 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.elementSize);
        // A refused count also fails the reader, so a reader shared between rows would carry one
        // failure into the next.
        CByteReader reader(bytes.data(), bytes.size());
        EXPECT_EQ(reader.fits(c.count, c.elementSize), c.fits);
        EXPECT_EQ(reader.ok(), c.fits);
    }
    CByteReader reader(bytes.data(), bytes.size());
    EXPECT_TRUE(reader.bytes(std::size_t{1} << 40).empty());  // no terabyte allocation
    EXPECT_TRUE(reader.failed());

    // Without a known length there is nothing to compare with, so 1048576 elements pass although
    // the source holds 16 bytes. A byte size that overflows is still refused.
    CByteReader unknown(streamOver(bytes));
    EXPECT_TRUE(unknown.fits(1u << 20));
    EXPECT_FALSE(unknown.fits(std::numeric_limits<std::uint64_t>::max(), 2));
}

TEST(ByteReader, SkipViewBytesAndText)
{
    const std::vector<std::uint8_t> bytes = {'a', 'b', 'c', 'd', 'e', 'f'};
    CByteReader reader(bytes.data(), bytes.size());
    EXPECT_TRUE(reader.skip(1));
    EXPECT_EQ(reader.text(2), "bc");
    const auto view = reader.view(2);
    // Stops the test here on a wrong size, since the next line indexes the view.
    ASSERT_EQ(view.size(), 2u);
    EXPECT_EQ(view[0], 'd');
    EXPECT_EQ(reader.remaining(), 1u);
    EXPECT_FALSE(reader.skip(2));
    EXPECT_TRUE(reader.failed());

    // One byte per call means that skipping five has to keep pulling until all five are consumed.
    CByteReader stream(streamOver(bytes, 1));
    EXPECT_TRUE(stream.skip(5));
    EXPECT_EQ(stream.bytes(1), std::vector<std::uint8_t>{'f'});
    // Even a view of zero bytes fails on a stream.
    EXPECT_TRUE(stream.view(0).empty());
    EXPECT_TRUE(stream.failed()) << "a stream cannot lend its bytes";
}

TEST(ByteReader, ADecoderCanMarkTheInputBad)
{
    const std::uint8_t bytes[] = {5, 0};
    CByteReader reader(bytes, 2);
    // A decoder can reject a value that was read correctly, here 5 against a limit of 4, and the
    // reader then counts as failed just as after a short read.
    if (reader.u8() > 4) reader.fail();
    EXPECT_FALSE(reader);
    EXPECT_EQ(reader.u8(), 0u);
}
