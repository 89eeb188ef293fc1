// The blob library: the stream methods on a blob, blob-only methods, the
// metamethods and the global byte-casting helpers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "StdlibTestVm.h"

namespace {

// Makes a blob with `bytes` and leaves it on the top of the stack.
SQInteger makeBlob(StdlibTestVm& vm, const std::vector<unsigned char>& bytes)
{
    // The bytes are copied straight into the blob's memory, not through its write methods, so the
    // position stays at 0. The returned index counts from the bottom of the stack and stays right
    // while results pile up above the blob.
    EXPECT_TRUE(vm.call("blob", {static_cast<SQInteger>(bytes.size())})) << vm.lastError();
    SQUserPointer data = nullptr;
    EXPECT_TRUE(SQ_SUCCEEDED(sqstd_getblob(vm.v, -1, &data)));
    // An empty vector may have a null data pointer, which memcpy must not be given even for a
    // length of 0.
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    return sq_gettop(vm.v);
}

// Returns a copy, so the result stays as it is when a later write changes or moves the blob's
// memory. A value that is not a blob gives an empty vector, the same as an empty blob.
std::vector<unsigned char> blobBytes(StdlibTestVm& vm, SQInteger idx)
{
    SQUserPointer data = nullptr;
    if (SQ_FAILED(sqstd_getblob(vm.v, idx, &data))) return {};
    auto* p = static_cast<unsigned char*>(data);
    return std::vector<unsigned char>(p, p + sqstd_getblobsize(vm.v, idx));
}

// Calls a method and returns its integer result, with -999 standing for null, as eos gives before
// the end. The result is popped, so a relative index such as -1 means the same object in the next
// call.
SQInteger intMethod(StdlibTestVm& vm, SQInteger obj, const char* name, const std::vector<Arg>& args = {})
{
    EXPECT_TRUE(vm.method(obj, name, args)) << name << ": " << vm.lastError();
    SQInteger result = vm.type() == OT_NULL ? -999 : vm.integer();
    sq_pop(vm.v, 1);
    return result;
}

TEST(StdlibBlobTest, NewBlobIsZeroFilledAtPositionZero)
{
    StdlibTestVm vm;
    ASSERT_TRUE(vm.call("blob", {5}));
    SQInteger b = sq_gettop(vm.v);
    EXPECT_EQ(blobBytes(vm, b), std::vector<unsigned char>(5, 0));
    EXPECT_EQ(intMethod(vm, b, "len"), 5);
    EXPECT_EQ(intMethod(vm, b, "tell"), 0);
    EXPECT_EQ(intMethod(vm, b, "eos"), -999);
    ASSERT_TRUE(vm.call("blob"));
    EXPECT_EQ(intMethod(vm, -1, "len"), 0);
    EXPECT_EQ(intMethod(vm, -1, "eos"), 1);
}

TEST(StdlibBlobTest, NegativeSizeIsRefused)
{
    StdlibTestVm vm;
    EXPECT_FALSE(vm.call("blob", {-1}));
    EXPECT_EQ(vm.lastError(), "cannot create blob with negative size");
}

// One number format: `value` is written with `format`, must be stored as `bytes`, and must read
// back as `readBack`. The double can hold the integer results as well as the float ones; isFloat
// says which script type is expected.
struct NumberCase {
    char format;
    Arg value;
    std::vector<unsigned char> bytes;
    bool isFloat;
    double readBack;
};

class StdlibBlobNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(StdlibBlobNumberTest, WritesLittleEndianAndReadsBack)
{
    const NumberCase& c = GetParam();
    StdlibTestVm vm;
    SQInteger b = makeBlob(vm, {});
    ASSERT_TRUE(vm.method(b, "writen", {c.value, static_cast<SQInteger>(c.format)})) << vm.lastError();
    EXPECT_EQ(blobBytes(vm, b), c.bytes);
    EXPECT_EQ(intMethod(vm, b, "tell"), static_cast<SQInteger>(c.bytes.size()));
    // Reading starts at the current position, which the write has moved to the end, so the test
    // goes back to 0 first.
    EXPECT_EQ(intMethod(vm, b, "seek", {0}), 0);
    ASSERT_TRUE(vm.method(b, "readn", {static_cast<SQInteger>(c.format)})) << vm.lastError();
    if (c.isFloat) {
        ASSERT_EQ(vm.type(), OT_FLOAT);
        EXPECT_EQ(vm.number(), static_cast<SQFloat>(c.readBack));
    } else {
        ASSERT_EQ(vm.type(), OT_INTEGER);
        EXPECT_EQ(vm.integer(), static_cast<SQInteger>(c.readBack));
    }
}

// Values too wide for the format lose their high bits: 0x12345 as 'w' is stored as 45 23 and reads
// back as 0x2345. The byte 0xC8 reads back as -56 with the signed 'c' and as 200 with 'b'. A float
// given to an integer format is cut off, 7.9 to 7, and an integer given to 'f' is converted, 2 to
// 2.0. 'd' stores 8 bytes but still reads back as the script's float type.
INSTANTIATE_TEST_SUITE_P(
    Formats, StdlibBlobNumberTest,
    ::testing::Values(NumberCase{'i', SQInteger{-2}, {0xFE, 0xFF, 0xFF, 0xFF}, false, -2},
                      NumberCase{'l', SQInteger{0x12345678}, {0x78, 0x56, 0x34, 0x12}, false, 0x12345678},
                      NumberCase{'s', SQInteger{-2}, {0xFE, 0xFF}, false, -2},
                      NumberCase{'w', SQInteger{0xFFFE}, {0xFE, 0xFF}, false, 0xFFFE},
                      NumberCase{'w', SQInteger{0x12345}, {0x45, 0x23}, false, 0x2345},
                      NumberCase{'c', SQInteger{200}, {0xC8}, false, -56},
                      NumberCase{'b', SQInteger{200}, {0xC8}, false, 200},
                      NumberCase{'b', SQFloat{7.9f}, {0x07}, false, 7},
                      NumberCase{'f', SQFloat{1.5f}, {0x00, 0x00, 0xC0, 0x3F}, true, 1.5},
                      NumberCase{'f', SQInteger{2}, {0x00, 0x00, 0x00, 0x40}, true, 2.0},
                      NumberCase{'d', SQFloat{1.5f}, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, true, 1.5}));

TEST(StdlibBlobTest, ReadingPastTheEndIsAnIoError)
{
    StdlibTestVm vm;
    SQInteger b = makeBlob(vm, {1, 2});
    // 'i' needs 4 bytes and the blob has 2, so the read fails as a whole instead of giving a
    // partial number.
    EXPECT_FALSE(vm.method(b, "readn", {SQInteger{'i'}}));
    EXPECT_EQ(vm.lastError(), "io error");
    EXPECT_FALSE(vm.method(b, "readn", {SQInteger{'z'}}));
    EXPECT_EQ(vm.lastError(), "invalid format");
    EXPECT_FALSE(vm.method(b, "writen", {1, SQInteger{'z'}}));
    EXPECT_EQ(vm.lastError(), "invalid format");
}

TEST(StdlibBlobTest, WritingInsideOverwritesAndPastTheEndGrows)
{
    StdlibTestVm vm;
    SQInteger b = makeBlob(vm, {1, 2, 3});
    EXPECT_EQ(intMethod(vm, b, "seek", {2}), 0);
    // The low byte 0x0B replaces the 3 at position 2, and the high byte 0x0A lands past the old
    // end, so the blob grows from 3 to 4 bytes and the position is at the new end.
    ASSERT_TRUE(vm.method(b, "writen", {0x0A0B, SQInteger{'s'}}));
    EXPECT_EQ(blobBytes(vm, b), (std::vector<unsigned char>{1, 2, 0x0B, 0x0A}));
    EXPECT_EQ(intMethod(vm, b, "eos"), 1);
}

// One seek and its outcome. A refused seek returns -1 as an ordinary result, not a script error,
// and leaves the position where it was.
struct SeekCase {
    SQInteger offset;
    char origin;
    SQInteger result;
    SQInteger position;  // afterwards; starts at 2 in a 4-byte blob
};

class StdlibBlobSeekTest : public ::testing::TestWithParam<SeekCase> {};

TEST_P(StdlibBlobSeekTest, MovesInsideTheBlobOnly)
{
    const SeekCase& c = GetParam();
    StdlibTestVm vm;
    SQInteger b = makeBlob(vm, {1, 2, 3, 4});
    ASSERT_EQ(intMethod(vm, b, "seek", {2}), 0);
    EXPECT_EQ(intMethod(vm, b, "seek", {c.offset, static_cast<SQInteger>(c.origin)}), c.result);
    EXPECT_EQ(intMethod(vm, b, "tell"), c.position);
}

// The position starts at 2 of 4. Position 4, just behind the last byte, is allowed; 5 and anything
// below 0 are not. So -3 from the current position would be -1 and is refused. The last case adds
// 2147483647 to 2, a sum that does not fit in 32 bits and must be refused, not wrap round to a
// negative position.
INSTANTIATE_TEST_SUITE_P(Origins, StdlibBlobSeekTest,
                         ::testing::Values(SeekCase{0, 'b', 0, 0}, SeekCase{4, 'b', 0, 4},
                                           SeekCase{5, 'b', -1, 2}, SeekCase{-1, 'b', -1, 2},
                                           SeekCase{1, 'c', 0, 3}, SeekCase{-3, 'c', -1, 2},
                                           SeekCase{-1, 'e', 0, 3}, SeekCase{0, 'e', 0, 4},
                                           SeekCase{1, 'e', -1, 2}, SeekCase{2147483647, 'c', -1, 2}));

TEST(StdlibBlobTest, SeekWithUnknownOriginIsAnError)
{
    StdlibTestVm vm;
    SQInteger b = makeBlob(vm, {1});
    // Unlike a target out of range, an unknown origin fails the call itself.
    EXPECT_FALSE(vm.method(b, "seek", {0, SQInteger{'x'}}));
    EXPECT_EQ(vm.lastError(), "invalid origin");
}

TEST(StdlibBlobTest, ResizeZeroFillsAndClampsThePosition)
{
    StdlibTestVm vm;
    SQInteger b = makeBlob(vm, {1, 2, 3, 4});
    ASSERT_TRUE(vm.method(b, "seek", {0, SQInteger{'e'}}));
    ASSERT_TRUE(vm.method(b, "resize", {6}));
    EXPECT_EQ(blobBytes(vm, b), (std::vector<unsigned char>{1, 2, 3, 4, 0, 0}));
    // Growing leaves the position at 4, the old end, and does not move it to the new one.
    // Shrinking to 2 below would leave it outside the blob, so there it is pulled back to 2.
    EXPECT_EQ(intMethod(vm, b, "tell"), 4);
    ASSERT_TRUE(vm.method(b, "resize", {2}));
    EXPECT_EQ(blobBytes(vm, b), (std::vector<unsigned char>{1, 2}));
    EXPECT_EQ(intMethod(vm, b, "tell"), 2);
    EXPECT_FALSE(vm.method(b, "resize", {-1}));
}

TEST(StdlibBlobTest, SwapReversesWholeUnitsAndLeavesTheTail)
{
    StdlibTestVm vm;
    SQInteger b = makeBlob(vm, {1, 2, 3, 4, 5});
    ASSERT_TRUE(vm.method(b, "swap2"));
    EXPECT_EQ(blobBytes(vm, b), (std::vector<unsigned char>{2, 1, 4, 3, 5}));
    // Works on the result of swap2, not on the first bytes: 2 1 4 3 becomes 3 4 1 2. The fifth
    // byte does not fill a unit of either size and stays.
    ASSERT_TRUE(vm.method(b, "swap4"));
    EXPECT_EQ(blobBytes(vm, b), (std::vector<unsigned char>{3, 4, 1, 2, 5}));
}

TEST(StdlibBlobTest, ReadblobTakesWhatIsLeft)
{
    StdlibTestVm vm;
    SQInteger b = makeBlob(vm, {1, 2, 3, 4});
    ASSERT_TRUE(vm.method(b, "seek", {1}));
    ASSERT_TRUE(vm.method(b, "readblob", {2})) << vm.lastError();
    EXPECT_EQ(blobBytes(vm, -1), (std::vector<unsigned char>{2, 3}));
    // The position is 3 after the first read, so one byte is left and the huge request is cut down
    // to it. Asking again at the end is an error, not an empty blob. The blobs read stay on the
    // stack, which does no harm because `b` counts from the bottom.
    ASSERT_TRUE(vm.method(b, "readblob", {2147483647})) << vm.lastError();
    EXPECT_EQ(blobBytes(vm, -1), (std::vector<unsigned char>{4}));
    EXPECT_FALSE(vm.method(b, "readblob", {1}));
    EXPECT_EQ(vm.lastError(), "no data left to read");
    EXPECT_FALSE(vm.method(b, "readblob", {-1}));
}

TEST(StdlibBlobTest, WriteblobAppendsAnotherBlob)
{
    StdlibTestVm vm;
    SQInteger a = makeBlob(vm, {1, 2});
    SQInteger b = makeBlob(vm, {7, 8, 9});
    ASSERT_TRUE(vm.method(a, "seek", {0, SQInteger{'e'}}));
    // Slot passes the value at that stack index as the argument; a plain number would be passed as
    // an integer, which the last check shows to be refused. The result is the number of bytes
    // written.
    EXPECT_EQ(intMethod(vm, a, "writeblob", {Slot{b}}), 3);
    EXPECT_EQ(blobBytes(vm, a), (std::vector<unsigned char>{1, 2, 7, 8, 9}));
    EXPECT_FALSE(vm.method(a, "writeblob", {SQInteger{5}})) << "the argument must be a blob";
}

// A blob written into itself gets its bytes as they were before the write,
// also when the write grows it (and so moves its bytes) and when the copy
// overlaps its source.
TEST(StdlibBlobTest, WriteblobOfTheBlobItselfWritesItsOldBytes)
{
    // `size` is the length of the blob and `position` the place where it is written into itself.
    struct Case {
        const char* name;
        size_t size;
        size_t position;
    };
    const Case cases[] = {
        {"empty", 0, 0},
        {"at the start", 5, 0},
        {"in the middle, growing", 5, 2},
        {"at the end, doubling", 5, 5},
        {"large, growing from the middle", 1000000, 500000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StdlibTestVm vm;
        std::vector<unsigned char> old(c.size);
        // The values run from 1 to 251 and start over. None is 0, so bytes that were only
        // zero-filled show up, and the period is not a power of two, so a copy shifted by such a
        // distance does not match by chance.
        for (size_t i = 0; i < c.size; ++i) old[i] = static_cast<unsigned char>(i % 251 + 1);
        SQInteger b = makeBlob(vm, old);
        ASSERT_TRUE(vm.method(b, "seek", {static_cast<SQInteger>(c.position)}));
        EXPECT_EQ(intMethod(vm, b, "writeblob", {Slot{b}}), static_cast<SQInteger>(c.size));
        // The old bytes before the position stay and the whole old content follows. As the
        // position is at most the size, the write always reaches the old end and nothing of the
        // tail is left. Five bytes 1 to 5 written at position 2 give 1 2 1 2 3 4 5, with the
        // position at 7.
        std::vector<unsigned char> expected(old.begin(),
                                            old.begin() + static_cast<std::ptrdiff_t>(c.position));
        expected.insert(expected.end(), old.begin(), old.end());
        EXPECT_TRUE(blobBytes(vm, b) == expected);
        EXPECT_EQ(intMethod(vm, b, "tell"), static_cast<SQInteger>(c.position + c.size));
    }
}

TEST(StdlibBlobTest, IndexingReadsAndWritesBytes)
{
    StdlibTestVm vm;
    SQInteger b = makeBlob(vm, {10, 20, 30});
    sq_pushinteger(vm.v, 1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm.v, b))) << vm.lastError();
    EXPECT_EQ(vm.integer(), 20);
    sq_pop(vm.v, 1);
    sq_pushinteger(vm.v, 2);
    // Only the low byte is stored, so 0x1FF ends up as 0xFF.
    sq_pushinteger(vm.v, 0x1FF);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_set(vm.v, b))) << vm.lastError();
    EXPECT_EQ(blobBytes(vm, b), (std::vector<unsigned char>{10, 20, 0xFF}));
    // The nearest indexes outside the valid 0 to 2, one on each side. Both reading and writing
    // must fail there, and a write must not grow the blob the way writen does.
    for (SQInteger index : {-1, 3}) {
        sq_pushinteger(vm.v, index);
        EXPECT_TRUE(SQ_FAILED(sq_get(vm.v, b))) << index;
        sq_pushinteger(vm.v, index);
        sq_pushinteger(vm.v, 0);
        EXPECT_TRUE(SQ_FAILED(sq_set(vm.v, b))) << index;
    }
}

TEST(StdlibBlobTest, CloneOwnsItsBytes)
{
    StdlibTestVm vm;
    SQInteger b = makeBlob(vm, {1, 2});
    ASSERT_TRUE(SQ_SUCCEEDED(sq_clone(vm.v, b))) << vm.lastError();
    SQInteger copy = sq_gettop(vm.v);
    // Writes to the copy only; if the two shared their memory, the original would begin with 9 as
    // well.
    ASSERT_TRUE(vm.method(copy, "writen", {9, SQInteger{'b'}}));
    EXPECT_EQ(blobBytes(vm, copy), (std::vector<unsigned char>{9, 2}));
    EXPECT_EQ(blobBytes(vm, b), (std::vector<unsigned char>{1, 2}));
}

TEST(StdlibBlobTest, StreamWithoutDataIsRefused)
{
    StdlibTestVm vm;
    // An instance of the base class has no stream behind it, so its methods must report an error.
    ASSERT_TRUE(vm.call("stream"));
    EXPECT_FALSE(vm.method(-1, "len"));
    EXPECT_EQ(vm.lastError(), "the stream is invalid");
}

TEST(StdlibBlobTest, CreateblobGivesAWritableBuffer)
{
    StdlibTestVm vm;
    // The returned pointer is the blob's own memory, and the blob is left on the top of the stack.
    // What is stored through the pointer is therefore what readn finds.
    auto* data = static_cast<unsigned char*>(sqstd_createblob(vm.v, 3));
    ASSERT_NE(data, nullptr);
    data[0] = 42;
    EXPECT_EQ(sqstd_getblobsize(vm.v, -1), 3);
    EXPECT_EQ(intMethod(vm, -1, "readn", {SQInteger{'b'}}), 42);
    sq_pushinteger(vm.v, 1);
    // The integer just pushed is now on the top; for a value that is not a blob the size is -1,
    // which cannot be mistaken for an empty blob's 0.
    EXPECT_EQ(sqstd_getblobsize(vm.v, -1), -1);
}

struct CastCase {
    const char* function;
    Arg argument;
    bool isFloat;
    SQInteger bits;  // the integer result, or the float result's bit pattern
};

class StdlibBlobCastTest : public ::testing::TestWithParam<CastCase> {};

TEST_P(StdlibBlobCastTest, ReinterpretsBytes)
{
    const CastCase& c = GetParam();
    StdlibTestVm vm;
    ASSERT_TRUE(vm.call(c.function, {c.argument})) << vm.lastError();
    if (c.isFloat) {
        ASSERT_EQ(vm.type(), OT_FLOAT);
        SQFloat f = vm.number();
        SQInteger bits;
        // Copies the bit pattern without converting the value, which relies on SQFloat and
        // SQInteger having the same width. Comparing bits is exact, also for the odd number that
        // swapping the bytes of 1.0 gives.
        std::memcpy(&bits, &f, sizeof bits);
        EXPECT_EQ(bits, c.bits);
    } else {
        ASSERT_EQ(vm.type(), OT_INTEGER);
        EXPECT_EQ(vm.integer(), c.bits);
    }
}

// 0x3F800000 is the bit pattern of 1.0. castf2i turns the integer 2 into 2.0 before taking its
// bits, hence 0x40000000. swap2 uses just the low 16 bits: 0x7F12FF counts as 0x12FF and gives
// 0xFF12, with no sign extension.
INSTANTIATE_TEST_SUITE_P(Globals, StdlibBlobCastTest,
                         ::testing::Values(CastCase{"casti2f", SQInteger{0x3F800000}, true, 0x3F800000},
                                           CastCase{"castf2i", SQFloat{1.0f}, false, 0x3F800000},
                                           CastCase{"castf2i", SQInteger{2}, false, 0x40000000},
                                           CastCase{"swap2", SQInteger{0x1234}, false, 0x3412},
                                           CastCase{"swap2", SQInteger{0x7F12FF}, false, 0xFF12},
                                           CastCase{"swap4", SQInteger{0x12345678}, false, 0x78563412},
                                           CastCase{"swapfloat", SQFloat{1.0f}, true, 0x0000803F}));

TEST(StdlibBlobScriptTest, IndexingIterationCloneAndClasses)
{
    StdlibTestVm vm;
    ASSERT_TRUE(vm.run(R"(
local b = blob(3)
b[0] = 65
print((b[1] = 0x142) + "\n")
local s = ""
foreach (i, v in b) s += i + ":" + v + " "
print(s + typeof b + "\n")
try { b[3] } catch (e) { print(e + "\n") }
try { b[-1] = 1 } catch (e) { print(e + "\n") }
local c = clone b
c[0] = 1
print(b[0] + " " + c[0] + "\n")
print((b instanceof blob) + " " + (b instanceof stream) + "\n")
)")) << vm.lastError();
    // The assignment `b[1] = 0x142` has the value 322, while the blob keeps just the low byte
    // 0x42, which the loop shows as 66. Changing the clone's first byte to 1 leaves the 65 in the
    // original.
    EXPECT_EQ(vm.output,
              "322\n0:65 1:66 2:0 blob\nthe index '3' does not exist\nthe index '-1' does not exist\n65 "
              "1\ntrue true\n");
}

}  // namespace
