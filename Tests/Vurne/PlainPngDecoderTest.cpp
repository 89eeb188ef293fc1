// The direct decoder of plain PNG files against libpng's own decode of the
// same files: every filter, RGB and RGBA, image data split over chunks give
// libpng's bytes; every file out of the plain form is left to libpng before
// the target is asked for memory, so its outcome stays libpng's.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Image/PlainPngDecoder.h"
#include "Vurne/ImageCodec.h"

using namespace Vurne;

namespace {

// Builds small PNG files byte by byte from a description, then decodes them along separate paths
// and compares the results. SPlainPng describes the picture; MakePng turns it into pixels,
// filtered rows, a zlib stream and chunks, in that order. DecodePlainPng is called directly with a
// counting target, which shows whether it took the file itself, while DecodeWithEngine and
// DecodeWithLibpng feed ExpectSameOutcome. The direct call matters because the engine's result
// alone would look the same if libpng had done the work. Files out of the plain form come from an
// unusual spec, an extra chunk or edits to the finished bytes.
struct SPlainPng {
    int width = 0;
    int height = 0;
    int channels = 4;               // 3: RGB, 4: RGBA
    // Must hold at least one entry, since the row number is taken modulo its size.
    std::vector<uint8_t> filters;   // the filter of row y is filters[y % size]
    int idatParts = 1;              // the image data split over this many IDAT chunks
    int windowBits = 15;            // the zlib window the stream declares
    std::vector<uint8_t> trailing;  // bytes after the zlib stream in the image data
    // The header still declares the full height, so the stream ends early for it.
    int rowsMissing = 0;            // rows left out of the image data
};

// Pixels with smooth runs and noise, so that every filter has work to do.
std::vector<uint8_t> SamplePixels(const SPlainPng& spec)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(spec.width) * spec.height * spec.channels);
    uint32_t noise = 12345;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Stepped for every byte from a fixed seed, so the same spec gives the same pixels on each
        // run; only every fifth byte uses the value.
        noise = noise * 1103515245u + 12345u;
        const size_t x = i % (static_cast<size_t>(spec.width) * spec.channels);
        bytes[i] = static_cast<uint8_t>((i % 5 == 0) ? (noise >> 16) : x * 3 + i / 97);
    }
    return bytes;
}

uint8_t Predict(uint8_t filter, uint8_t left, uint8_t up, uint8_t upLeft)
{
    switch (filter) {
        case 1:
            return left;
        case 2:
            return up;
        case 3:
            // The sum is taken as int, so 255 and 255 give 510 and then 255 rather than wrapping
            // first.
            return static_cast<uint8_t>((left + up) >> 1);
        case 4: {
            const int estimate = left + up - upLeft;
            const int a = std::abs(estimate - left), b = std::abs(estimate - up),
                      c = std::abs(estimate - upLeft);
            // The order of the tests settles ties: left before up before upLeft. With left 50, up
            // 60 and upLeft 52 the estimate is 58, the distances are 8, 2 and 6, and up is chosen.
            return a <= b && a <= c ? left : (b <= c ? up : upLeft);
        }
        default:
            return 0;
    }
}

// The filtered rows, each led by its filter byte.
std::vector<uint8_t> FilteredRows(const SPlainPng& spec, const std::vector<uint8_t>& pixels)
{
    const size_t rowBytes = static_cast<size_t>(spec.width) * spec.channels;
    const size_t stride = static_cast<size_t>(spec.channels);
    std::vector<uint8_t> rows;
    for (int y = 0; y < spec.height - spec.rowsMissing; ++y) {
        const uint8_t filter = spec.filters[static_cast<size_t>(y) % spec.filters.size()];
        const uint8_t* row = pixels.data() + y * rowBytes;
        // The first row has no row above, so up and upLeft count as 0 there.
        const uint8_t* prior = y > 0 ? row - rowBytes : nullptr;
        rows.push_back(filter);
        for (size_t i = 0; i < rowBytes; ++i) {
            const uint8_t left = i >= stride ? row[i - stride] : 0;
            const uint8_t up = prior ? prior[i] : 0;
            const uint8_t upLeft = prior && i >= stride ? prior[i - stride] : 0;
            // Neighbours are the unfiltered pixels, which a decoder has already restored when it
            // reaches this byte. The difference wraps modulo 256: 5 less a prediction of 10 is
            // stored as 251. A filter number above 4 keeps its byte at the row's head but predicts
            // 0, so the row is stored raw.
            rows.push_back(static_cast<uint8_t>(row[i] - Predict(filter > 4 ? 0 : filter, left, up, upLeft)));
        }
    }
    return rows;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& raw, int windowBits)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // Asked for after deflateInit2, the bound covers the whole output, which lets a single deflate
    // call with Z_FINISH reach the end of the stream.
    std::vector<uint8_t> out(deflateBound(&stream, raw.size()));
    stream.next_in = const_cast<uint8_t*>(raw.data());
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& body)
{
    // The length counts the body alone, while the CRC below covers type and body. An empty IEND
    // thus takes 4 + 4 + 0 + 4 = 12 bytes.
    PutBigEndian(file, static_cast<uint32_t>(body.size()));
    // Kept as an index, since the inserts may move the vector's storage.
    const size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), body.begin(), body.end());
    PutBigEndian(
        file, static_cast<uint32_t>(crc32(0, file.data() + start, static_cast<uInt>(file.size() - start))));
}

std::vector<uint8_t> Header(int width, int height, uint8_t depth, uint8_t colour, uint8_t interlace)
{
    std::vector<uint8_t> body;
    PutBigEndian(body, static_cast<uint32_t>(width));
    PutBigEndian(body, static_cast<uint32_t>(height));
    // The two zeros are the compression and filter methods. With them the body is 4 + 4 + 5 = 13
    // bytes and the whole IHDR chunk 25, which the layout cases rely on to cut it out.
    body.insert(body.end(), {depth, colour, 0, 0, interlace});
    return body;
}

// The file of spec, with `extra` chunks put between IHDR and the image data.
std::vector<uint8_t> MakePng(const SPlainPng& spec,
                             const std::vector<std::pair<const char*, std::vector<uint8_t>>>& extra = {})
{
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    PutChunk(file, "IHDR", Header(spec.width, spec.height, 8, spec.channels == 4 ? 6 : 2, 0));
    for (const auto& [type, body] : extra) PutChunk(file, type, body);
    std::vector<uint8_t> data = Compress(FilteredRows(spec, SamplePixels(spec)), spec.windowBits);
    // Added before the split, so these bytes lie inside an IDAT chunk and its CRC is right for
    // them.
    data.insert(data.end(), spec.trailing.begin(), spec.trailing.end());
    // Rounded up, so no more than idatParts chunks come out: 11 bytes in 3 parts give 4, 4 and 3.
    const size_t part = (data.size() + spec.idatParts - 1) / spec.idatParts;
    for (size_t start = 0; start < data.size(); start += part)
        PutChunk(
            file, "IDAT",
            std::vector<uint8_t>(data.begin() + start, data.begin() + std::min(data.size(), start + part)));
    PutChunk(file, "IEND", {});
    return file;
}

SPlainPng Spec(int width, int height, int channels, std::vector<uint8_t> filters)
{
    SPlainPng spec;
    spec.width = width;
    spec.height = height;
    spec.channels = channels;
    spec.filters = std::move(filters);
    return spec;
}

// spec with one change made by `change`.
template <typename Change>
SPlainPng With(SPlainPng spec, Change change)
{
    // Works on a copy, so one base spec can serve many cases.
    change(spec);
    return spec;
}

struct SOutcome {
    bool decoded = false;
    std::string error;
    std::vector<uint8_t> rgba;
};

// libpng's simplified reader, as the engine used it for every file.
SOutcome DecodeWithLibpng(const std::vector<uint8_t>& file)
{
    SOutcome outcome;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    // The simplified API needs a zeroed structure with its version set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        outcome.error = std::string("PNG: ") + image.message;
        return outcome;
    }
    image.format = PNG_FORMAT_RGBA;
    outcome.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    // A row stride of 0 asks for tightly packed rows, the layout the counting target also hands
    // out.
    outcome.decoded = png_image_finish_read(&image, nullptr, outcome.rgba.data(), 0, nullptr) != 0;
    if (!outcome.decoded) outcome.error = std::string("PNG: ") + image.message;
    png_image_free(&image);
    return outcome;
}

SOutcome DecodeWithEngine(const std::vector<uint8_t>& file)
{
    SOutcome outcome;
    SImage image;
    outcome.decoded = DecodeImage(file.data(), file.size(), image, outcome.error);
    outcome.rgba = image.rgba;
    return outcome;
}

void ExpectSameOutcome(const SOutcome& engine, const SOutcome& libpng)
{
    EXPECT_EQ(engine.decoded, libpng.decoded);
    EXPECT_EQ(engine.error, libpng.error);
    // Pixels are compared only when both decoded, because a failed decode may leave its buffer
    // partly filled.
    if (engine.decoded && libpng.decoded) {
        EXPECT_TRUE(engine.rgba == libpng.rgba) << "pixels differ";
    }
}

// Calls of a target that gives memory of its own.
struct SCountingTarget {
    int calls = 0;
    std::vector<uint8_t> pixels;
    PixelTarget target()
    {
        // The function keeps a pointer to this object, which must stay in place for as long as the
        // target is used.
        return [this](int width, int height) {
            ++calls;
            // Four bytes a pixel even for RGB files, since the output is RGBA. The 0xCD fill makes
            // bytes the decoder skips show up as a difference, where zeros could pass for black.
            pixels.assign(static_cast<size_t>(width) * height * 4, 0xCD);
            return pixels.data();
        };
    }
};

TEST(PlainPngDecoder, PlainFilesGiveLibpngsBytes)
{
    // The single-filter sets put each filter on the first row too, where nothing lies above. The
    // mixed set needs five rows to run through: 3x2 uses only 4 and 0, while 17x5 uses all five.
    const std::vector<std::vector<uint8_t>> filterSets = {{0}, {1}, {2}, {3}, {4}, {4, 0, 3, 1, 2}};
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 2}, {17, 5}, {64, 9}};
    for (const int channels : {3, 4})
        for (const auto& filters : filterSets)
            for (const auto& [width, height] : sizes)
                for (const int parts : {1, 3}) {
                    const SPlainPng spec = With(Spec(width, height, channels, filters),
                                                [&](SPlainPng& s) { s.idatParts = parts; });
                    SCOPED_TRACE(testing::Message()
                                 << channels << " channels, " << width << "x" << height << ", first filter "
                                 << int(filters[0]) << ", " << parts << " IDAT chunks");
                    const std::vector<uint8_t> file = MakePng(spec);
                    const SOutcome libpng = DecodeWithLibpng(file);
                    ASSERT_TRUE(libpng.decoded) << libpng.error;
                    SCountingTarget counting;
                    // Stops here unless the direct decoder took the file; DecodeWithEngine below
                    // could not tell which decoder ran.
                    ASSERT_EQ(DecodePlainPng(file.data(), file.size(), counting.target()),
                              EPlainPng::Decoded);
                    EXPECT_EQ(counting.calls, 1);
                    EXPECT_TRUE(counting.pixels == libpng.rgba) << "pixels differ";
                    ExpectSameOutcome(DecodeWithEngine(file), libpng);
                }
}

TEST(PlainPngDecoder, OtherFilesAreLeftToLibpng)
{
    const SPlainPng plain = Spec(19, 7, 4, {4, 1, 2, 3, 0});
    struct SCase {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<SCase> cases;
    cases.push_back({"a gamma chunk", MakePng(plain, {{"gAMA", {0, 0, 0x55, 0xF0}}})});
    // Uses an RGB spec, because tRNS is not allowed beside a full alpha channel; its six bytes are
    // three 16-bit samples.
    cases.push_back({"a transparent colour", MakePng(Spec(19, 7, 3, {0}), {{"tRNS", {0, 1, 0, 2, 0, 3}}})});
    cases.push_back({"a text chunk", MakePng(plain, {{"tEXt", {'a', 0, 'b'}}})});
    cases.push_back({"a 16 KiB zlib window", MakePng(With(plain, [](SPlainPng& s) { s.windowBits = 14; }))});
    cases.push_back({"data after the zlib stream", MakePng(With(plain, [](SPlainPng& s) {
                         s.trailing = {1, 2, 3};
                     }))});
    cases.push_back({"a row too few", MakePng(With(plain, [](SPlainPng& s) { s.rowsMissing = 1; }))});
    // Rows 0, 2, 4 and 6 are valid and 1, 3 and 5 are not, so the first row gives no hint, yet the
    // target must still go unasked.
    cases.push_back({"an unknown filter", MakePng(With(plain, [](SPlainPng& s) { s.filters = {0, 5}; }))});
    std::vector<uint8_t> badCrc = MakePng(plain);
    // From the end come 12 bytes of IEND and 4 of CRC, so size - 20 is the fourth byte from the
    // end of the body. The stored CRC is left as it was.
    badCrc[badCrc.size() - 20] ^= 0x40;  // inside the last IDAT chunk's body
    cases.push_back({"a wrong CRC", badCrc});
    std::vector<uint8_t> truncated = MakePng(plain);
    truncated.resize(truncated.size() - 12);  // no IEND
    cases.push_back({"no IEND", truncated});
    cases.push_back({"the signature alone", std::vector<uint8_t>(truncated.begin(), truncated.begin() + 8)});
    for (const auto& [depth, colour, interlace] :
         {std::tuple<uint8_t, uint8_t, uint8_t>{16, 6, 0}, {8, 3, 0}, {8, 0, 0}, {8, 6, 1}}) {
        std::vector<uint8_t> file = MakePng(plain);
        std::vector<uint8_t> other = {file.begin(), file.begin() + 8};
        // PutChunk computes a fresh CRC, so the header is refused for its layout and not for a
        // checksum. The image data stays that of 8-bit RGBA and need not fit the new header; only
        // equal outcomes are asked for.
        PutChunk(other, "IHDR", Header(plain.width, plain.height, depth, colour, interlace));
        other.insert(other.end(), file.begin() + 8 + 25, file.end());
        cases.push_back({"another layout", other});
    }
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.name);
        SCountingTarget counting;
        EXPECT_EQ(DecodePlainPng(test.file.data(), test.file.size(), counting.target()), EPlainPng::NotPlain);
        // No call may happen before the refusal, or the caller would have handed out memory for a
        // picture that libpng then decodes again.
        EXPECT_EQ(counting.calls, 0);
        ExpectSameOutcome(DecodeWithEngine(test.file), DecodeWithLibpng(test.file));
    }
}

TEST(PlainPngDecoder, ATargetWithoutMemoryFailsAsBefore)
{
    // A plain file is needed here: any other would end as NotPlain before the target is asked.
    const std::vector<uint8_t> file = MakePng(Spec(8, 8, 4, {0}));
    const PixelTarget none = [](int, int) -> uint8_t* { return nullptr; };
    EXPECT_EQ(DecodePlainPng(file.data(), file.size(), none), EPlainPng::NoMemory);
    std::string error;
    EXPECT_FALSE(DecodeImageInto(file.data(), file.size(), none, error));
    EXPECT_EQ(error, "out of memory");
}

}  // namespace
