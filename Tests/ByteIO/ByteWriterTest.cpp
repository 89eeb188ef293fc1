/*
 * Checks that a byte writer produces the same little-endian bytes in its own buffer and through a
 * sink callback. One field sequence is written both ways and compared with one expected table, and
 * a separate test feeds written bytes to the reader to confirm that the two agree. The rest covers
 * a sink that takes too little and the patching of bytes already in the buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ByteIO/CByteReader.h"
#include "ByteIO/CByteWriter.h"

using ByteIO::CByteReader;
using ByteIO::CByteWriter;

namespace {

void writeFields(CByteWriter& writer)
{
    writer.u8(0x81);
    writer.u16(0x1234);
    writer.u32(0x12345678);
    writer.u64(0x0123456789abcdefull);
    writer.i8(-1);
    writer.i16(-2);
    writer.i32(-3);
    writer.i64(-4);
    writer.f32(1.5f);
    writer.f64(-2.5);
    writer.text("ok");
}

// Must follow writeFields call for call, 44 bytes in total. The text adds just its two characters,
// with no length or terminator.
const std::vector<std::uint8_t> kExpected = {0x81, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xef, 0xcd, 0xab, 0x89,
                                             0x67, 0x45, 0x23, 0x01, 0xff, 0xfe, 0xff, 0xfd, 0xff, 0xff, 0xff,
                                             0xfc, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0xc0,
                                             0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xc0, 'o',  'k'};

}  // namespace

TEST(ByteWriter, WritesLittleEndianFieldsToABufferAndASink)
{
    CByteWriter toBuffer;
    writeFields(toBuffer);
    EXPECT_TRUE(toBuffer.ok());
    EXPECT_EQ(toBuffer.buffer(), kExpected);
    EXPECT_EQ(toBuffer.position(), kExpected.size());

    std::vector<std::uint8_t> sunk;
    CByteWriter toSink([&sunk](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        sunk.insert(sunk.end(), bytes, bytes + size);
        return size;
    });
    writeFields(toSink);
    EXPECT_TRUE(toSink.ok());
    // Nothing is flushed first, so the bytes must have reached the sink by the time the writes
    // return.
    EXPECT_EQ(sunk, kExpected);
}

TEST(ByteWriter, WhatItWritesReadsBack)
{
    CByteWriter writer;
    // The argument's type sets the field width, so these four calls write 2, 4, 4 and 8 bytes.
    writer.write(std::uint16_t{65535});
    writer.write(std::int32_t{-123456});
    writer.write(3.25f);
    writer.write(-0.0);
    const auto bytes = writer.release();
    CByteReader reader(bytes);
    EXPECT_EQ(reader.u16(), 65535u);
    EXPECT_EQ(reader.i32(), -123456);
    EXPECT_EQ(reader.f32(), 3.25f);
    // Negative zero compares equal to zero, so the sign bit is tested instead of the value.
    EXPECT_TRUE(std::signbit(reader.f64()));
    EXPECT_TRUE(reader.atEnd());
    EXPECT_TRUE(writer.buffer().empty());
}

TEST(ByteWriter, AShortWriteIsReportedAndStopsLaterWrites)
{
    std::size_t room = 5;  // a sink that fills up after five bytes
    std::size_t calls = 0;
    CByteWriter writer([&](const void*, std::size_t size) {
        ++calls;
        const std::size_t took = std::min(size, room);
        room -= took;
        return took;
    });
    EXPECT_TRUE(writer.u32(1));
    // The first write leaves room for one byte, so the sink takes 1 of 2. That byte still counts,
    // which makes the position 5.
    EXPECT_FALSE(writer.u16(2));
    EXPECT_TRUE(writer.failed());
    EXPECT_EQ(writer.position(), 5u);
    EXPECT_FALSE(writer.u8(3));
    EXPECT_EQ(calls, 2u) << "nothing is written after a short write";
}

TEST(ByteWriter, PatchesALengthWrittenBeforeItsBlock)
{
    CByteWriter writer;
    // Holds the place of the length, which is filled in once the block's size is known.
    writer.u32(0);
    writer.text("abc");
    EXPECT_TRUE(writer.patchU32(0, 3));
    EXPECT_EQ(writer.buffer(), (std::vector<std::uint8_t>{3, 0, 0, 0, 'a', 'b', 'c'}));
    // A four-byte field at offset 4 would end at 8, but the buffer holds 7 bytes.
    EXPECT_FALSE(writer.patchU32(4, 1)) << "the field would run past the end";
    EXPECT_TRUE(writer.failed());
}
